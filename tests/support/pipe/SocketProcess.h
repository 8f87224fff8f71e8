#pragma once
// The process behind a listening Unix-domain socket, for tests that signal a
// service or watch it end: its id, and a bounded wait for its end.

#include <filesystem>
#include <sys/types.h>

namespace testsupport {

// The process listening on the SOCK_SEQPACKET socket at `path`; -1 when none.
pid_t ListeningProcess(const std::filesystem::path& path);

// Waits (30 s at most) until the process has ended; false when it still runs.
bool WaitUntilGone(pid_t pid);

} // namespace testsupport

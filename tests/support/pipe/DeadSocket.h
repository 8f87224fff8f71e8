#pragma once
// What a pipe server that died without cleaning up leaves behind: its bound
// socket file, which nobody listens on any more.

#include <filesystem>

namespace testsupport {

// Binds a socket at `path` (making its missing folders, private) and closes
// it again, so the file stays; false when that could not be done.
bool LeaveDeadSocket(const std::filesystem::path& path);

} // namespace testsupport

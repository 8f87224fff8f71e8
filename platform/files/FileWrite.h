#pragma once
// Writing files that must not be seen half-written: whole writes that survive
// short writes and signals, and private temporary files that a caller then
// moves into place (rename) or publishes only if the name is free (link).

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Makes an empty file private to the user (0600) where nothing is at the
// path yet, so that what is written into it later is never readable by
// others, whatever the umask; an existing file (or link) is left as it is.
// False when a file could not be made.
bool MakePrivateFileIfMissing(const std::filesystem::path& path);

// Writes every byte, continuing short writes and writes cut by a signal.
bool WriteAll(int fd, std::string_view bytes);

// Flushes a folder's entries to disk, so that a file just made in it is
// still there after a crash: 0, or the errno value.
int SyncFolder(const std::filesystem::path& folder);

// Creates a new 0600 file in `folder` (never following or reusing a name),
// writes `bytes`, flushes it to disk and closes it. On success `tempPath` names
// the file and 0 is returned; on failure nothing is left behind and the errno
// value is returned.
int WriteTempFile(const std::filesystem::path& folder, std::string_view bytes, std::string& tempPath);

} // namespace platform

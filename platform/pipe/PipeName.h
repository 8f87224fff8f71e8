#pragma once
// Where a pipe lives. Both programs map a pipe name the same way, so
// "\\.\PIPE\QUELVIX\QX-SERVICE" and "\\.\PIPE\QUELVIX\qx-service" are one
// socket: the "\\.\PIPE\" prefix (any case) is dropped, the rest is put in
// lower case (ASCII letters) and every "\" becomes a folder separator, below a
// folder private to the user in $XDG_RUNTIME_DIR.

#include <filesystem>
#include <string_view>

namespace platform {

// The private folder that holds every pipe of this user.
std::filesystem::path PipeRoot();

// The socket path of a pipe name. Empty when the name is refused: no
// "\\.\PIPE\" prefix, an empty, "." or ".." part, a "/" or NUL in it
// (EINVAL), or a path too long for a socket address (ENAMETOOLONG); the
// reason goes to *error when given.
std::filesystem::path PipePath(std::string_view name, int* error = nullptr);

} // namespace platform

/*
 * Recreates what a dead pipe server leaves behind by binding a Unix socket at a path and closing
 * it without unlinking it. The socket file therefore stays, with nobody listening on it.
 */
#include "tests/support/pipe/DeadSocket.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace testsupport {

bool LeaveDeadSocket(const std::filesystem::path& path)
{
    sockaddr_un addr{};
    // The path and its terminating NUL must fit in sun_path, hence the >= test.
    if (path.native().size() >= sizeof addr.sun_path)
        return false;
    // The folders it makes are private, as those of the server that died.
    std::error_code ec;
    std::vector<std::filesystem::path> made;
    // Only the folders missing before create_directories are collected, so existing ones keep
    // their permissions. Errors are ignored here; a folder that could not be made makes bind fail.
    for (auto dir = path.parent_path(); !dir.empty() && !std::filesystem::exists(dir, ec); dir = dir.parent_path())
        made.push_back(dir);
    std::filesystem::create_directories(path.parent_path(), ec);
    for (const auto& dir : made)
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (fd < 0)
        return false;
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

} // namespace testsupport

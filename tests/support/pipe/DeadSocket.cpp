#include "tests/support/pipe/DeadSocket.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace testsupport {

bool LeaveDeadSocket(const std::filesystem::path& path)
{
    sockaddr_un addr{};
    if (path.native().size() >= sizeof addr.sun_path)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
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

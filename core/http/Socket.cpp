/*
 * Reset closes any descriptor held before taking the new one; with no argument it only closes.
 */
#include "core/http/Socket.h"

#include <unistd.h>

namespace msg {

void CSocket::Reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

} // namespace msg

#include "platform/pipe/PipeEvent.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

PipeEvent::PipeEvent()
{
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0)
        error_ = errno;
}

PipeEvent::~PipeEvent()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void PipeEvent::Set()
{
    if (fd_ < 0)
        return;
    const uint64_t one = 1;
    // The counter only has to be non-zero; a write that would overflow it
    // finds it set already.
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void PipeEvent::Reset()
{
    if (fd_ < 0)
        return;
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof value);
}

bool PipeEvent::IsSet() const
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

} // namespace platform

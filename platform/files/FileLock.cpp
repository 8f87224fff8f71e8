/*
 * Takes an exclusive flock once, at construction, and keeps the descriptor only while the lock is
 * held, so destruction releases it.
 */
#include "platform/files/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

CFileLock::CFileLock(const std::filesystem::path& path)
{
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    int rc;
    do
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        state_ = State::Held;
        return;
    }
    error_ = errno;
    // EWOULDBLOCK means another open file holds it; the descriptor is closed in either case.
    state_ = error_ == EWOULDBLOCK ? State::HeldElsewhere : State::Failed;
    ::close(fd_);
    fd_ = -1;
}

CFileLock::~CFileLock()
{
    if (fd_ >= 0)
        ::close(fd_);   // lets the lock go
}

} // namespace platform

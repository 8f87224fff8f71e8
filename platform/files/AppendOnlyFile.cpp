/*
 * Opens a log file for appending under strict checks, then writes whole texts through one
 * descriptor the object owns. Open accepts only a plain file owned by the effective user, reached
 * without a link, and leaves it 0600 and blocking. Append, TryLock, Unlock, Size and IsAt all act
 * on that descriptor and fail or do nothing once it is closed. Error() keeps the reason of the
 * last failed Open until the next Open clears it.
 */
#include "platform/files/AppendOnlyFile.h"

#include "platform/files/FileWrite.h"

#include <cerrno>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// What a path that is no plain file holds, for the error.
const char* KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a plain file";
}

} // namespace

bool CAppendOnlyFile::Open(const std::filesystem::path& path)
{
    Close();
    error_.clear();
    // Without blocking: a FIFO in the file's place would otherwise hold the
    // open until someone reads it. Only a plain file is then kept.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat named {};
        // ENXIO is what a nonblocking write-only open gives for a FIFO with no reader, and EISDIR
        // what a folder gives; only then is the name looked at to say what it is, and any other
        // errno (ELOOP for a link, say) is reported as it stands.
        if ((error == ENXIO || error == EISDIR) && ::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
            error_ = std::string("not a regular file: ") + KindOf(named.st_mode);
        else
            error_ = std::strerror(error);
        return false;
    }
    struct stat st {};
    // When fstat fails, st stays zeroed and KindOf calls it not a plain file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = std::string("not a regular file: ") + KindOf(st.st_mode);
        ::close(fd);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error_ = "not a regular file of this user";
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK was needed only for the open; it is cleared here so later writes wait for room
    // rather than stopping short.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Only the nine permission bits are compared: 0644 is changed to 0600, while 0600 skips the
    // fchmod.
    if ((st.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0) {
        error_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

CAppendOnlyFile::CAppendOnlyFile(CAppendOnlyFile&& other) noexcept : fd_(other.fd_), error_(std::move(other.error_))
{
    other.fd_ = -1;
}

CAppendOnlyFile& CAppendOnlyFile::operator=(CAppendOnlyFile&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        error_ = std::move(other.error_);
        other.fd_ = -1;
    }
    return *this;
}

void CAppendOnlyFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool CAppendOnlyFile::Append(std::string_view text)
{
    return fd_ >= 0 && WriteAll(fd_, text);
}

} // namespace platform

namespace platform {

long long CAppendOnlyFile::Size() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

bool CAppendOnlyFile::IsAt(const std::filesystem::path& path) const
{
    struct stat open {}, named {};
    if (fd_ < 0 || ::fstat(fd_, &open) != 0 || ::lstat(path.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool CAppendOnlyFile::TryLock(std::chrono::milliseconds patience)
{
    if (fd_ < 0)
        return false;
    // A patience of 0 puts until at now, so a busy lock is tried once; EINTR retries at once, and
    // any other error ends the attempt.
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CAppendOnlyFile::Unlock()
{
    if (fd_ >= 0)
        ::flock(fd_, LOCK_UN);
}

} // namespace platform

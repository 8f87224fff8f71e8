/*
 * Runs the server end of a pipe. Listen maps the name to a socket path, makes the folders on the
 * way private, and takes an exclusive flock on a ".lock" file beside the socket. It then removes a
 * socket file left by a dead server and binds and listens on a non-blocking SOCK_SEQPACKET socket.
 * Accept hands each peer that passes check_ to a PipeConnection, polling between tries. Every
 * failure goes through Fail, whose Close undoes what Listen had opened and removes the socket file
 * before it lets the lock go.
 */
#include "platform/pipe/PipeListener.h"

#include "platform/pipe/PipeName.h"
#include "platform/pipe/PipeWait.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kBacklog = 8;

} // namespace

PipeListener::~PipeListener()
{
    Close();
}

PipeStatus PipeListener::Fail(int error)
{
    error_ = error;
    Close();
    return PipeStatus::Error;
}

// The lock lasts as long as lockFd_ stays open. LOCK_NB makes a second server fail at once with
// EADDRINUSE instead of waiting, and O_NOFOLLOW refuses a symbolic link at the lock path.
bool PipeListener::TakeLock()
{
    const auto lockPath = path_.native() + ".lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        error_ = errno;
        return false;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        error_ = (errno == EWOULDBLOCK) ? EADDRINUSE : errno;
        ::close(lockFd_);
        lockFd_ = -1;
        return false;
    }
    return true;
}

// With the lock held no server runs, so a socket at the path is a dead
// server's. Anything that is not a socket is left alone.
bool PipeListener::ClearStaleSocket()
{
    struct stat st{};
    if (::lstat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        error_ = errno;
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        error_ = EEXIST;
        return false;
    }
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
        error_ = errno;
        return false;
    }
    return true;
}

PipeStatus PipeListener::Listen(std::string_view pipeName, PeerCheck check)
{
    // A second Listen on the same object first gives up the socket and lock of the first.
    Close();
    foreignFolder_.clear();
    int reason = 0;
    path_ = PipePath(pipeName, &reason);
    if (path_.empty())
        return Fail(reason);
    check_ = check ? std::move(check) : SameUserOnly();
    // Every folder from the pipe root down is made private to the user.
    const PeerTrust folders = CheckSocketFolders(PipeRoot(), path_.parent_path(), true);
    foreignFolder_ = folders.foreignFolder;
    if (!folders.trusted)
        return Fail(folders.error);
    if (!TakeLock() || !ClearStaleSocket()) {
        const int error = error_;
        path_.clear();   // the socket there is not ours to remove
        return Fail(error);
    }

    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return Fail(errno);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // This fits because PipePath refuses any path whose length reaches sun_path, so the copy with
    // its NUL stays inside the field.
    std::memcpy(addr.sun_path, path_.c_str(), path_.native().size() + 1);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int error = errno;
        // Bind failed, so the file at the path is not this socket's; clearing path_ keeps Close
        // from unlinking it.
        path_.clear();
        return Fail(error);
    }
    ::chmod(path_.c_str(), 0600);
    // path_ is still set here, so Fail's Close also removes the socket file that was just bound.
    if (::listen(fd_, kBacklog) != 0)
        return Fail(errno);
    error_ = 0;
    return PipeStatus::Ok;
}

PipeStatus PipeListener::Accept(PipeConnection& peer, int timeoutMs, const PipeEvent* stop)
{
    if (fd_ < 0) {
        error_ = EBADF;
        return PipeStatus::Error;
    }
    // One deadline serves the whole loop. With 500 ms, a wake after 300 ms that finds no peer,
    // because it left before accept4, waits only the remaining 200 ms.
    const PipeDeadline deadline(timeoutMs);
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            // A refused peer ends this call rather than waiting for the next one.
            if (!CheckSocketPeer(fd, path_, check_).trusted) {
                ::close(fd);
                return PipeStatus::Refused;
            }
            peer = PipeConnection(fd);
            return PipeStatus::Ok;
        }
        // ECONNABORTED is a peer that hung up while still queued, so the next one is tried.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error_ = errno;
            return PipeStatus::Error;
        }
        int error = 0;
        const PipeStatus waited = WaitFd(fd_, POLLIN, deadline.RemainingMs(), stop, &error);
        if (waited == PipeStatus::Error)
            error_ = error;
        if (waited != PipeStatus::Ok)
            return waited;
    }
}

void PipeListener::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    // The lock goes last, so no new server binds before the file is gone.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    path_.clear();
}

} // namespace platform

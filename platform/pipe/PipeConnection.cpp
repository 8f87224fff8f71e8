/*
 * Client end of a local pipe over an AF_UNIX sequenced-packet socket. Connect applies the folder
 * rule before connecting and the peer rule before any byte moves, keeping the descriptor only when
 * both pass; trust_ tells why a Refused came. Send, Receive and WaitUntilRead try the nonblocking
 * call first and, when it would block, wait in WaitFd until the deadline or the stop event, then
 * retry. Fail records the errno and maps peer hang-ups to Closed.
 */
#include "platform/pipe/PipeConnection.h"

#include "platform/pipe/PipeName.h"
#include "platform/pipe/PipeWait.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

bool PeerGone(int error)
{
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN;
}

// The time a poll for "read by the peer" sleeps between looks; there is no
// event for it, so it is looked at, growing to a few milliseconds.
int NextLookMs(int lookMs)
{
    // Doubles each look, capped at 8: 1, 2, 4, 8, 8 ms.
    return std::min(lookMs * 2, 8);
}

} // namespace

PipeConnection::~PipeConnection()
{
    Close();
}

PipeConnection::PipeConnection(PipeConnection&& other) noexcept : fd_(other.fd_), error_(other.error_)
{
    other.fd_ = -1;
}

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

PipeStatus PipeConnection::Fail(int error)
{
    error_ = error;
    // EPIPE, ECONNRESET and ENOTCONN count as the peer being gone and give Closed rather than
    // Error, while error_ still holds the errno.
    return PeerGone(error) ? PipeStatus::Closed : PipeStatus::Error;
}

PipeStatus PipeConnection::Connect(std::string_view pipeName, const PeerCheck& check)
{
    Close();
    trust_ = PeerTrust{};
    int reason = 0;
    const auto path = PipePath(pipeName, &reason);
    if (path.empty()) {
        error_ = reason;
        return PipeStatus::Error;
    }
    // Whoever could put a socket into a folder that is not ours would be
    // served by us: such a folder is not even connected to.
    if (const PeerTrust folders = CheckSocketFolders(PipeRoot(), path.parent_path(), false); !folders.trusted) {
        error_ = folders.error;
        // With make false, foreignFolder is set only for a folder that stands there but is not a
        // private one of ours.
        if (folders.foreignFolder.empty())
            return PipeStatus::Error;   // a missing folder: nobody serves the pipe
        trust_ = folders;
        return PipeStatus::Refused;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error_ = errno;
        return PipeStatus::Error;
    }
    // Any connect failure, a missing socket or one that nobody listens on included, is an Error
    // with its errno.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error_ = errno;
        ::close(fd);
        return PipeStatus::Error;
    }
    // Closed before a byte went either way.
    if (const PeerTrust peer = CheckSocketPeer(fd, path, check); !peer.trusted) {
        ::close(fd);
        trust_ = peer;
        error_ = peer.error;
        return PipeStatus::Refused;
    }
    fd_ = fd;
    error_ = 0;
    return PipeStatus::Ok;
}

PipeStatus PipeConnection::Send(std::string_view message, int timeoutMs, const PipeEvent* stop)
{
    if (fd_ < 0)
        return Fail(ENOTCONN);
    if (message.empty()) {
        error_ = EINVAL;
        return PipeStatus::Error;
    }
    const PipeDeadline deadline(timeoutMs);
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; MSG_DONTWAIT leaves all
        // waiting to WaitFd and the deadline.
        const ssize_t n = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return PipeStatus::Ok;   // a sequenced packet goes whole or not at all
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Fail(errno);
        int error = 0;
        const PipeStatus waited = WaitFd(fd_, POLLOUT, deadline.RemainingMs(), stop, &error);
        if (waited == PipeStatus::Error)
            return Fail(error);
        // TimedOut or Stopped from the wait is passed on as it is; Ok loops back to send again.
        if (waited != PipeStatus::Ok)
            return waited;
    }
}

PipeStatus PipeConnection::Receive(std::string& message, std::size_t maxBytes, int timeoutMs,
                                   const PipeEvent* stop, bool* truncated)
{
    message.clear();
    if (truncated)
        *truncated = false;
    if (fd_ < 0)
        return Fail(ENOTCONN);
    // At least one byte, so the vector always has storage behind data().
    std::vector<char> buffer(std::max<std::size_t>(maxBytes, 1));
    const PipeDeadline deadline(timeoutMs);
    for (;;) {
        iovec io{buffer.data(), maxBytes};
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(fd_, &header, MSG_DONTWAIT);
        if (n > 0) {
            message.assign(buffer.data(), static_cast<std::size_t>(n));
            // Beyond maxBytes the kernel drops the rest of the packet and sets MSG_TRUNC: a
            // 300-byte message with maxBytes 256 gives 256 bytes and truncated true.
            if (truncated)
                *truncated = (header.msg_flags & MSG_TRUNC) != 0;
            return PipeStatus::Ok;
        }
        // A zero return is the peer's orderly close, not an error, so error_ is reset.
        if (n == 0) {
            error_ = 0;
            return PipeStatus::Closed;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Fail(errno);
        int error = 0;
        const PipeStatus waited = WaitFd(fd_, POLLIN, deadline.RemainingMs(), stop, &error);
        if (waited == PipeStatus::Error)
            return Fail(error);
        if (waited != PipeStatus::Ok)
            return waited;
    }
}

PipeStatus PipeConnection::WaitUntilRead(int timeoutMs, const PipeEvent* stop)
{
    if (fd_ < 0)
        return Fail(ENOTCONN);
    // A sent message stays charged to the sender until the peer has read it.
    const PipeDeadline deadline(timeoutMs);
    int lookMs = 1;
    for (;;) {
        int unread = 0;
        // A count of 0 means the peer has read everything sent.
        if (::ioctl(fd_, SIOCOUTQ, &unread) != 0)
            return Fail(errno);
        if (unread == 0)
            return PipeStatus::Ok;
        const int remaining = deadline.RemainingMs();
        if (remaining == 0)
            return PipeStatus::TimedOut;
        // A negative remaining is taken as no limit, so the growing look alone sets the sleep;
        // otherwise the step never passes the deadline, so remaining 3 with lookMs 8 sleeps 3.
        const int step = remaining < 0 ? lookMs : std::min(lookMs, remaining);
        int error = 0;
        // No events are asked, so, as the branch below reads it, an Ok means a hang-up; any other
        // outcome that is not Stopped or Error is taken as the step having passed.
        const PipeStatus waited = WaitFd(fd_, 0, step, stop, &error);
        if (waited == PipeStatus::Stopped)
            return waited;
        if (waited == PipeStatus::Error)
            return Fail(error);
        if (waited == PipeStatus::Ok) {
            // Hung up with messages unread: they are lost with the peer.
            if (::ioctl(fd_, SIOCOUTQ, &unread) == 0 && unread == 0)
                return PipeStatus::Ok;
            return Fail(EPIPE);
        }
        lookMs = NextLookMs(lookMs);
    }
}

void PipeConnection::Shutdown()
{
    // Ends both directions but keeps the descriptor: the peer sees the end, while this object owns
    // the socket until Close.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void PipeConnection::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace platform

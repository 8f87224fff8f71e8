/*
 * Carries service control requests over a Unix-domain SOCK_SEQPACKET socket. Each connection
 * carries one fixed-size ControlRequest and one ControlAnswer, both as raw struct bytes. Ask uses
 * ConnectTo, which checks the socket's folder before connecting and the peer after, then sends,
 * waits with poll and reads one answer; failing to reach the service yields not active with a
 * stopped status. Listen binds the server socket and uses WhoListens to tell a live server, a
 * stranger's socket and a leftover file apart. The server then reads with TakeRequest and replies
 * with SendAnswer.
 */
#include "platform/svc/ControlChannel.h"

#include "platform/peer/PeerCheck.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

bool MakeAddress(const fs::path& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// A connection to the service at `path`, or -1. A socket that is not to be
// trusted (see `trust`) is not connected to, or closed before a byte went out.
int ConnectTo(const fs::path& path, PeerTrust& trust)
{
    // Checks the socket's folder without creating it, so no connect is tried in a folder that
    // fails the check.
    trust = CheckSocketFolders(path.parent_path(), path.parent_path(), false);
    sockaddr_un addr;
    if (!trust.trusted || !MakeAddress(path, addr))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // The peer is checked before Ask sends anything, so a peer that fails the check is closed
    // without receiving the request.
    trust = CheckSocketPeer(fd, path, SameUserOnly());
    if (!trust.trusted) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A negative timeoutMs waits without limit. A hang-up also wakes it, and the following recv then
// returns 0.
bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

ServiceStatus StoppedStatus()
{
    ServiceStatus s;
    s.serviceType = kServiceWin32OwnProcess;
    s.currentState = kServiceStopped;
    return s;
}

} // namespace

bool CControlChannel::PeerIsSameUser(int connection)
{
    return CheckSocketPeer(connection, {}, SameUserOnly()).trusted;
}

ControlAnswer CControlChannel::Ask(const fs::path& socketPath, ControlRequest request, int timeoutMs)
{
    ControlAnswer answer;
    PeerTrust trust;
    const int fd = ConnectTo(socketPath, trust);
    if (fd < 0) {
        answer.error = kErrorServiceNotActive;
        answer.status = StoppedStatus();
        return answer;
    }
    if (::send(fd, &request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
        ::close(fd);
        answer.error = kErrorServiceNotActive;
        answer.status = StoppedStatus();
        return answer;
    }
    if (!WaitReadable(fd, timeoutMs)) {
        ::close(fd);
        // The status is left as constructed, since the service accepted the connection and may
        // still be running.
        answer.error = kErrorServiceRequestTimeout;
        return answer;
    }
    ControlAnswer received;
    const ssize_t n = ::recv(fd, &received, sizeof received, 0);
    ::close(fd);
    // A message of any other size, including 0 bytes, is treated as no answer.
    if (n != static_cast<ssize_t>(sizeof received)) {
        // The service went away while handling the request.
        answer.error = kErrorServiceNotActive;
        answer.status = StoppedStatus();
        return answer;
    }
    return received;
}

CControlChannel::Listener CControlChannel::WhoListens(const fs::path& socketPath, fs::path* where)
{
    PeerTrust trust;
    const int fd = ConnectTo(socketPath, trust);
    if (fd >= 0) {
        ::close(fd);
        return Listener::Own;
    }
    // With no connection made and no foreign folder reported, the socket is taken as having nobody
    // listening, which lets Listen remove the file.
    if (trust.foreignFolder.empty())
        return Listener::None;
    if (where)
        *where = trust.foreignFolder;
    return Listener::Stranger;
}

int CControlChannel::Listen(const fs::path& socketPath, uint32_t& error)
{
    error = kErrorSuccess;
    sockaddr_un addr;
    if (!MakeAddress(socketPath, addr)
        || !CheckSocketFolders(socketPath.parent_path(), socketPath.parent_path(), true).trusted) {
        error = kErrorInvalidParameter;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = kErrorInvalidParameter;
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // A file left by a process that died keeps the name; a live one owns
        // it, and a stranger's is not ours to take away.
        const Listener who = errno == EADDRINUSE ? WhoListens(socketPath) : Listener::Stranger;
        // Any bind error other than EADDRINUSE counts as a stranger's socket and ends as access
        // denied. Only None, which follows EADDRINUSE, goes on to remove the file.
        if (who != Listener::None) {
            ::close(fd);
            error = who == Listener::Own ? kErrorServiceAlreadyRunning : kErrorAccessDenied;
            return -1;
        }
        ::unlink(socketPath.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            error = kErrorServiceAlreadyRunning;
            return -1;
        }
    }
    // Private by its own mode too, not only by its folder's.
    if (::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        error = kErrorInvalidParameter;
        return -1;
    }
    return fd;
}

bool CControlChannel::TakeRequest(int connection, ControlRequest& request)
{
    // MSG_DONTWAIT makes this return false at once when no request has arrived yet. A message of
    // any other size is refused too.
    const ssize_t n = ::recv(connection, &request, sizeof request, MSG_DONTWAIT);
    return n == static_cast<ssize_t>(sizeof request);
}

// The result is not checked. MSG_NOSIGNAL keeps a client that has already left from raising
// SIGPIPE in the server.
void CControlChannel::SendAnswer(int connection, const ControlAnswer& answer)
{
    ::send(connection, &answer, sizeof answer, MSG_NOSIGNAL);
}

} // namespace platform

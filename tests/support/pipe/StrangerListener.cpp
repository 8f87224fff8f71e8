/*
 * Runs a listening server in a forked child and talks to it over two pipes. The parent closes the
 * stop pipe to end the child. The child writes its report to the other pipe: "R" once it listens,
 * "C" for each peer it keeps, and for each message an "M", a native-order 32-bit length and the
 * bytes. Start binds the socket in the parent and waits for "R". Stop closes the stop pipe first,
 * reads the report until the child's exit closes it, reaps the child and removes the socket file.
 */
#include "tests/support/pipe/StrangerListener.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

// Serves as both the listen backlog and the number of peers kept at once; a peer accepted beyond
// it is closed and not reported.
constexpr int kMaxPeers = 8;
constexpr int kReadyWaitMs = 10000;

void Report(int fd, const void* bytes, size_t size)
{
    (void)!::write(fd, bytes, size);
}

void ReportMessage(int reportFd, const char* bytes, ssize_t n)
{
    // A message "hi" goes out as "M", the size 2 in four bytes, then "hi": seven bytes in all,
    // which Parse reads back.
    const uint32_t size = static_cast<uint32_t>(n);
    Report(reportFd, "M", 1);
    Report(reportFd, &size, sizeof size);
    Report(reportFd, bytes, size);
}

// Serves every peer at once until the stop pipe closes: each gets the offer
// when it is taken, and whatever it sends is reported. Only system calls:
// this runs in the child of a process with threads.
[[noreturn]] void RunStranger(int listenFd, int stopFd, int reportFd, const char* offer, size_t offerSize,
                              bool otherUser)
{
    // The order is groups, then group, then user: once the user id is no longer root, the first
    // two calls would be refused.
    if (otherUser
        && (::setgroups(0, nullptr) != 0 || ::setgid(StrangerListener::kStrangerUid) != 0
            || ::setuid(StrangerListener::kStrangerUid) != 0))
        ::_exit(2);
    // The peer's credentials are those of the process that listens.
    if (::listen(listenFd, kMaxPeers) != 0)
        ::_exit(3);
    // Sent only after listen, so a test that connects once Start has returned finds the socket
    // accepting.
    Report(reportFd, "R", 1);
    int peers[kMaxPeers];
    int count = 0;
    char buffer[2048];
    for (;;) {
        // Slot 0 is the listening socket, slot 1 the stop pipe, and the rest are the peers in
        // order.
        pollfd p[2 + kMaxPeers] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (int i = 0; i < count; ++i)
            p[2 + i] = {peers[i], POLLIN, 0};
        if (::poll(p, 2 + count, -1) < 0) {
            if (errno == EINTR)
                continue;
            ::_exit(4);
        }
        // Closing the parent's end makes the stop pipe readable or hung up, and either one ends
        // the child.
        if (p[1].revents)
            ::_exit(0);
        // The loop runs downward, so the last peer, moved into a removed one's place, has already
        // been handled in this round.
        for (int i = count - 1; i >= 0; --i) {
            if (!p[2 + i].revents)
                continue;
            // Zero means the peer closed and a negative result means an error; either one drops
            // the peer.
            const ssize_t n = ::recv(peers[i], buffer, sizeof buffer, 0);
            if (n > 0) {
                ReportMessage(reportFd, buffer, n);
            } else {
                ::close(peers[i]);
                peers[i] = peers[--count];
            }
        }
        if (p[0].revents & POLLIN) {
            const int peer = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer >= 0 && count < kMaxPeers) {
                // MSG_NOSIGNAL below keeps a peer that has already left from ending the child with
                // SIGPIPE.
                Report(reportFd, "C", 1);
                ::send(peer, offer, offerSize, MSG_NOSIGNAL);
                peers[count++] = peer;
            } else if (peer >= 0) {
                ::close(peer);
            }
        }
    }
}

bool ReadReady(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    // A child that exits before listening closes its report end, so poll returns and read gives 0:
    // the result is false without the full wait.
    return ::poll(&p, 1, kReadyWaitMs) == 1 && ::read(fd, &byte, 1) == 1 && byte == 'R';
}

std::string ReadAll(int fd)
{
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file comes once the child's write end closes at its exit, because Start already
        // closed the parent's copy.
        if (n <= 0)
            return all;
        all.append(buffer, static_cast<size_t>(n));
    }
}

StrangerListener::Seen Parse(const std::string& report)
{
    StrangerListener::Seen seen;
    for (size_t at = 0; at < report.size();) {
        if (report[at] == 'C') {
            ++seen.connections;
            ++at;
            continue;
        }
        uint32_t size = 0;
        // An unknown byte or a header cut short ends the parse; a size past the end takes only
        // what is left.
        if (report[at] != 'M' || at + 1 + sizeof size > report.size())
            break;
        std::memcpy(&size, report.data() + at + 1, sizeof size);
        at += 1 + sizeof size;
        seen.received += report.substr(at, size);
        at += size;
    }
    return seen;
}

} // namespace

bool StrangerListener::BecomesAnotherUser()
{
    return ::geteuid() == 0;
}

StrangerListener::~StrangerListener()
{
    Stop();
}

bool StrangerListener::Start(const std::filesystem::path& socketPath, const std::string& offer, bool otherUser)
{
    sockaddr_un addr{};
    // Refuses a second Start while a child runs, a path with no room for its terminating NUL, and
    // another user when not running as root.
    if (pid_ >= 0 || socketPath.native().size() >= sizeof addr.sun_path || (otherUser && !BecomesAnotherUser()))
        return false;
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    int stop[2] = {-1, -1}, report[2] = {-1, -1};
    // Binding here puts the socket file in place before Start returns; the child inherits the
    // socket and listens on it.
    const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && ::pipe2(stop, O_CLOEXEC) == 0 && ::pipe2(report, O_CLOEXEC) == 0;
    if (made) {
        path_ = socketPath;
        pid_ = ::fork();
        if (pid_ == 0) {
            // The parent's ends, or closing them would never reach the child.
            ::close(stop[1]);
            ::close(report[0]);
            RunStranger(fd, stop[0], report[1], offer.data(), offer.size(), otherUser);
        }
    }
    // The parent keeps only the stop write end and the report read end; the child holds the rest.
    for (int end : {fd, stop[0], report[1]})
        if (end >= 0)
            ::close(end);
    stopFd_ = stop[1];
    reportFd_ = report[0];
    if (pid_ > 0 && ReadReady(reportFd_))
        return true;
    // Also reached after a failed fork or a child that never got ready: Stop reaps any child and
    // unlinks the path when one was set.
    Stop();
    return false;
}

StrangerListener::Seen StrangerListener::Stop()
{
    Seen seen;
    // Closed first, because ReadAll below ends only when the child has exited, and the child exits
    // on this close.
    if (stopFd_ >= 0)
        ::close(stopFd_);
    stopFd_ = -1;
    if (reportFd_ >= 0) {
        seen = Parse(ReadAll(reportFd_));
        ::close(reportFd_);
    }
    reportFd_ = -1;
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // With every member reset, a second call, such as the destructor's, returns an empty Seen.
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
    return seen;
}

} // namespace testsupport

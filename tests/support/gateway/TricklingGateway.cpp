/*
 * Serves one connection at a time on a background thread. It reads a request, then sends the
 * kReply head one byte at a time with a pause after each byte, followed by an endless run of 'x'
 * body bytes. A pipe wakes the thread: the destructor writes one byte to it and every poll watches
 * it. That byte is never read, so every later poll also returns at once, which ends both loops.
 */
#include "tests/support/gateway/TricklingGateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

// The announced 1048576 bytes, at the default of one byte per second, would take about twelve days
// to arrive.
constexpr const char* kReply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1048576\r\n\r\n";

} // namespace

TricklingGateway::TricklingGateway(std::chrono::milliseconds pause)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), pause_(pause)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0
        || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

TricklingGateway::~TricklingGateway()
{
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::close(fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// One connection at a time is all the tests need.
void TricklingGateway::Serve()
{
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents)
            return;
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        Trickle(connection);
        ::close(connection);
    }
}

void TricklingGateway::Trickle(int connection)
{
    // The request: whatever arrives until its head has ended and a moment passed.
    std::string request;
    char buffer[65536];
    for (;;) {
        pollfd fds[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Until the blank line that ends the head has arrived, the wait is unbounded. After it,
        // 100 ms of quiet ends the request, so a body sent along with the head is read too.
        if (::poll(fds, 2, request.find("\r\n\r\n") == std::string::npos ? -1 : 100) <= 0 || fds[1].revents)
            break;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    ++requests_;
    const int pauseMs = static_cast<int>(pause_.count());
    for (const char* byte = kReply;; ++byte) {
        const char c = *byte ? *byte : 'x';
        if (::send(connection, &c, 1, MSG_NOSIGNAL) != 1)
            return;
        pollfd wake{wake_[0], POLLIN, 0};
        if (::poll(&wake, 1, pauseMs) != 0)
            return;
        // At the terminating NUL an 'x' is sent and the pointer is stepped back, so the loop's
        // increment leaves it on the NUL again.
        if (!*byte)
            --byte;   // the body: the same byte for ever
    }
}

} // namespace testsupport

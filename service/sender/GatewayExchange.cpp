#include "service/sender/GatewayExchange.h"

#include "core/http/ReplyReader.h"

#include "platform/pipe/PipeEvent.h"
#include "platform/pipe/PipeWait.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace svc {

namespace {

constexpr size_t kReceiveBlock = 10000;

void Log(const LogSink& log, const std::string& line)
{
    if (log)
        log(line);
}

class Socket {
public:
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList()
    {
        if (head)
            ::freeaddrinfo(head);
    }
};

bool Resolve(const GatewayEndpoint& endpoint, AddressList& addresses, const LogSink& log)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::string port = std::to_string(endpoint.port);
    const int rc = ::getaddrinfo(endpoint.connectHost.c_str(), port.c_str(), &hints, &addresses.head);
    if (rc == 0 && addresses.head)
        return true;
    Log(log, "DNS resolution failed.\r\n");
    if (rc == EAI_NONAME || rc == EAI_AGAIN
#ifdef EAI_NODATA
        || rc == EAI_NODATA
#endif
    )
        Log(log, "Check Internet Connection.\r\n");
    else
        Log(log, "GetHostByName failed with error: " + std::to_string(rc) + "\r\n");
    return false;
}

// Connects to the first address that answers within the time-out.
ExchangeOutcome Connect(const AddressList& addresses, int timeoutMs, Socket& socket,
                        const platform::PipeEvent* stop)
{
    for (const addrinfo* a = addresses.head; a; a = a->ai_next) {
        socket.reset(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                              a->ai_protocol));
        if (socket.fd() < 0)
            continue;
        if (::connect(socket.fd(), a->ai_addr, a->ai_addrlen) == 0)
            return ExchangeOutcome::Replied;
        if (errno != EINPROGRESS)
            continue;
        const auto waited = platform::WaitFd(socket.fd(), POLLOUT, timeoutMs, stop);
        if (waited == platform::PipeStatus::Stopped)
            return ExchangeOutcome::Stopped;
        if (waited != platform::PipeStatus::Ok)
            continue;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            return ExchangeOutcome::Replied;
    }
    socket.reset(-1);
    return ExchangeOutcome::ConnectFailed;
}

// Sends every byte; the count sent, or -1 when nothing could be sent.
ExchangeOutcome SendAll(int fd, const std::string& text, int idleTimeoutMs,
                        const platform::PipeEvent* stop, long long& sent)
{
    sent = 0;
    while (static_cast<size_t>(sent) < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - static_cast<size_t>(sent),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto waited = platform::WaitFd(fd, POLLOUT, idleTimeoutMs, stop);
            if (waited == platform::PipeStatus::Stopped)
                return ExchangeOutcome::Stopped;
            if (waited == platform::PipeStatus::TimedOut)
                return ExchangeOutcome::TimedOut;
            if (waited == platform::PipeStatus::Ok)
                continue;
        }
        return ExchangeOutcome::SendFailed;
    }
    return ExchangeOutcome::Replied;
}

ExchangeOutcome Receive(int fd, int idleTimeoutMs, std::size_t maxBytes, const platform::PipeEvent* stop,
                        std::string& reply, int& error)
{
    char block[kReceiveBlock];
    msg::CReplyReader reader(maxBytes);
    // The parser reads the reply as received; the reader only says when it is whole.
    const auto done = [&] { reply = reader.Raw(); };
    while (!reader.Complete()) {
        const auto waited = platform::WaitFd(fd, POLLIN, idleTimeoutMs, stop);
        done();
        if (waited == platform::PipeStatus::Stopped)
            return ExchangeOutcome::Stopped;
        if (waited == platform::PipeStatus::TimedOut)
            return ExchangeOutcome::TimedOut;
        if (waited != platform::PipeStatus::Ok)
            return ExchangeOutcome::ReceiveFailed;
        const ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n > 0) {
            reader.Append(block, static_cast<size_t>(n));
            if (reader.TooLarge()) {
                done();
                error = EFBIG;
                return ExchangeOutcome::ReceiveFailed;
            }
            continue;
        }
        done();
        if (n == 0)
            return ExchangeOutcome::Replied;   // the gateway closed: the reply ends here
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        error = errno;
        return ExchangeOutcome::ReceiveFailed;
    }
    done();
    return ExchangeOutcome::Replied;
}

std::string SentLine(long long sent, size_t length)
{
    char line[96];
    std::snprintf(line, sizeof line, "Sent % lld of %zu\r\n", sent, length);
    return line;
}

} // namespace

ExchangeOutcome ExchangeWithGateway(const GatewayEndpoint& endpoint, const std::string& request,
                                    const std::string& shownRequest, std::string& reply,
                                    const LogSink& log, const platform::PipeEvent* stop)
{
    reply.clear();
    AddressList addresses;
    if (!Resolve(endpoint, addresses, log))
        return ExchangeOutcome::ResolveFailed;

    Log(log, "Connecting...\r\n");
    Socket socket;
    const ExchangeOutcome connected = Connect(addresses, endpoint.connectTimeoutMs, socket, stop);
    if (connected == ExchangeOutcome::Stopped) {
        Log(log, "Sending stopped.\r\n");
        return connected;
    }
    if (connected != ExchangeOutcome::Replied) {
        Log(log, "Could not connect.\r\n");
        return ExchangeOutcome::ConnectFailed;
    }
    Log(log, "Connected.\r\n");

    Log(log, "Sending: " + shownRequest + ".\r\n");
    long long sent = 0;
    const ExchangeOutcome sendOutcome = SendAll(socket.fd(), request, endpoint.idleTimeoutMs, stop, sent);
    Log(log, SentLine(sent, request.size()));
    if (sendOutcome != ExchangeOutcome::Replied) {
        Log(log, sendOutcome == ExchangeOutcome::Stopped ? "Sending stopped.\r\n"
                                                         : "The request could not be sent whole.\r\n");
        return sendOutcome == ExchangeOutcome::Stopped ? sendOutcome : ExchangeOutcome::SendFailed;
    }

    int error = 0;
    const ExchangeOutcome received =
        Receive(socket.fd(), endpoint.idleTimeoutMs, endpoint.maxReplyBytes, stop, reply, error);
    if (received == ExchangeOutcome::Stopped)
        Log(log, "Sending stopped while waiting for the reply.\r\n");
    else if (received == ExchangeOutcome::TimedOut)
        Log(log, "No reply from the gateway within " + std::to_string(endpoint.idleTimeoutMs)
                     + " ms.\r\n");
    else if (received == ExchangeOutcome::ReceiveFailed && error == EFBIG)
        Log(log, "The reply is larger than " + std::to_string(endpoint.maxReplyBytes)
                     + " bytes and was not read.\r\n");
    else if (received == ExchangeOutcome::ReceiveFailed)
        Log(log, "Receiving the reply failed: " + std::string(std::strerror(error)) + "\r\n");
    return received;
}

} // namespace svc

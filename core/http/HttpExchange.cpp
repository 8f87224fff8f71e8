/*
 * Runs one exchange through a run object that lives only for the call. Run connects, then writes,
 * then receives; each stage starts only when the one before returned Replied, and the last outcome
 * is stored in the reply. The run holds references to the caller's limits, stop, observer and
 * reply, so all of them must outlive the call. The socket it owns is closed when the run ends.
 * Every wait goes through Wait, which stops watching the stop event once the request is written in
 * full if the stop asks for that, and turns a stop or time-out into an outcome told to the
 * observer.
 */
#include "core/http/HttpExchange.h"

#include "core/http/Socket.h"
#include "platform/pipe/PipeEvent.h"
#include "platform/pipe/PipeWait.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>

namespace msg {
namespace {

// Size of the stack buffer each recv fills; a longer reply just takes more rounds of the receive
// loop.
constexpr std::size_t kReceiveBlock = 10240;

class CExchangeRun {
public:
    CExchangeRun(const ExchangeLimits& limits, const ExchangeStop& stop, const ExchangeObserver& observer,
                 HttpReply& reply)
        : limits_(limits), stop_(stop), observer_(observer), reply_(reply)
    {
    }

    ExchangeOutcome Run(const CAddressList& addresses, std::string_view request)
    {
        // Stopped stays the outcome when the stop was set before connecting; no socket is opened
        // then.
        ExchangeOutcome outcome = ExchangeOutcome::Stopped;
        if (StopSet())
            Tell(ExchangeStep::Stopped);
        else
            outcome = Connect(addresses);
        // Replied between stages only means the stage succeeded and the next may start; the final
        // Replied comes from Receive.
        if (outcome == ExchangeOutcome::Replied)
            outcome = Write(request);
        if (outcome == ExchangeOutcome::Replied)
            outcome = Receive();
        reply_.outcome = outcome;
        return outcome;
    }

private:
    // Each event also carries the reply bytes received so far, so a time-out or stop after some
    // data still tells how much arrived.
    void Tell(ExchangeStep step, long long count = 0, int error = 0) const
    {
        if (observer_)
            observer_(ExchangeEvent{step, count, error, static_cast<long long>(reply_.received)});
    }

    bool StopSet() const { return stop_.event && stop_.event->IsSet(); }

    // Null drops the stop event from the wait: once the whole request is written and the stop asks
    // to await the reply, a stop no longer cuts the reply short.
    const platform::PipeEvent* Watched() const
    {
        return reply_.written && stop_.awaitReplyOnceWritten ? nullptr : stop_.event;
    }

    // Ok, or the outcome that ends the exchange (told to the observer). A
    // time-out is told as `toldMs`, the limit that ran out.
    bool Wait(short events, int timeoutMs, ExchangeOutcome& failed, int toldMs = -1)
    {
        int error = 0;
        // Closed is passed on as ready, leaving the socket call that follows to find out what
        // happened.
        switch (platform::WaitFd(socket_.Fd(), events, timeoutMs, Watched(), &error)) {
        case platform::PipeStatus::Ok:
        case platform::PipeStatus::Closed:
            return true;
        case platform::PipeStatus::Stopped:
            Tell(ExchangeStep::Stopped);
            failed = ExchangeOutcome::Stopped;
            return false;
        case platform::PipeStatus::TimedOut:
            Tell(ExchangeStep::TimedOut, toldMs < 0 ? timeoutMs : toldMs, ETIMEDOUT);
            failed = ExchangeOutcome::TimedOut;
            return false;
        // Any other status ends the wait as ReceiveFailed without telling the observer.
        default:
            failed = ExchangeOutcome::ReceiveFailed;
            return false;
        }
    }

    ExchangeOutcome Connect(const CAddressList& addresses)
    {
        // EADDRNOTAVAIL is what ConnectFailed reports when the list is empty and no address was
        // tried.
        int error = EADDRNOTAVAIL;
        // An empty list still tells Connecting once, so the observer sees an attempt before the
        // ConnectFailed.
        if (addresses.Empty())
            Tell(ExchangeStep::Connecting);
        for (const addrinfo* a = addresses.First(); a; a = a->ai_next) {
            // Reset closes the previous address's socket before taking the new one; non-blocking,
            // so connect returns at once and the wait below bounds it.
            socket_.Reset(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
            if (!socket_.Valid()) {
                error = errno;
                Tell(ExchangeStep::SocketFailed, 0, error);
                continue;
            }
            Tell(ExchangeStep::SocketOpened);
            Tell(ExchangeStep::Connecting);
            if (::connect(socket_.Fd(), a->ai_addr, a->ai_addrlen) == 0)
                return Connected();
            error = errno;
            // A refusal or other immediate error moves on to the next address, keeping its errno
            // for the final report.
            if (error != EINPROGRESS)
                continue;
            ExchangeOutcome failed;
            // A time-out or failed wait moves on to the next address and is reported as ETIMEDOUT;
            // only a stop ends the loop here.
            if (!Wait(POLLOUT, limits_.connectTimeoutMs, failed)) {
                if (failed == ExchangeOutcome::Stopped)
                    return failed;
                error = ETIMEDOUT;
                continue;
            }
            // Writability alone does not mean connected: SO_ERROR holds the result of the
            // non-blocking connect, 0 for success; any other value is kept and the next address
            // tried.
            socklen_t length = sizeof error;
            if (::getsockopt(socket_.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error == 0)
                return Connected();
        }
        // The last socket is closed so no later stage uses it; error is that of the last address
        // tried.
        socket_.Reset();
        Tell(ExchangeStep::ConnectFailed, 0, error);
        return ExchangeOutcome::ConnectFailed;
    }

    ExchangeOutcome Connected()
    {
        Tell(ExchangeStep::Connected);
        return ExchangeOutcome::Replied;
    }

    ExchangeOutcome Write(std::string_view request)
    {
        Tell(ExchangeStep::Sending);
        std::size_t sent = 0;
        int error = 0;
        ExchangeOutcome failed = ExchangeOutcome::SendFailed;
        while (sent < request.size()) {
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the failure comes back as an
            // errno instead.
            const ssize_t n = ::send(socket_.Fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A full send buffer: the stop is checked first, then the wait for room is bounded by
            // the idle time-out, and a failed wait leaves its outcome in failed.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (StopSet()) {
                    Tell(ExchangeStep::Stopped);
                    failed = ExchangeOutcome::Stopped;
                    break;
                }
                if (Wait(POLLOUT, limits_.idleTimeoutMs, failed))
                    continue;
                break;
            }
            // A send returning 0 with no error is reported as EPIPE.
            error = n < 0 ? errno : EPIPE;
            break;
        }
        reply_.sent = sent;
        // written is what lets Watched drop the stop event for the receive stage.
        reply_.written = sent == request.size();
        // Sent is told even when the write broke off partway, with the count that did go out, e.g.
        // 300 of 1000 bytes.
        Tell(ExchangeStep::Sent, static_cast<long long>(sent));
        if (reply_.written)
            return ExchangeOutcome::Replied;
        // SendFailed is told only for a send error, and not when a stop is set; a time-out was
        // already told by Wait.
        if (error != 0 && !StopSet())
            Tell(ExchangeStep::SendFailed, 0, error);
        // A stop set by now makes the outcome Stopped whatever failed holds.
        return StopSet() ? ExchangeOutcome::Stopped : failed;
    }

    ExchangeOutcome Receive()
    {
        char buffer[kReceiveBlock];
        CReplyReader& reader = reply_.reader;
        // The deadline is fixed once, as receiving starts just after the request went out in full,
        // so slow pieces cannot stretch the reply: with an idle time-out of 60000 ms the reply
        // must end within 120000 ms.
        const int deadlineMs = ReplyDeadlineMs(limits_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        for (;;) {
            ExchangeOutcome failed;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                Tell(ExchangeStep::TimedOut, deadlineMs, ETIMEDOUT);
                return ExchangeOutcome::TimedOut;
            }
            // The wait that the deadline cuts short is told as the deadline.
            const bool deadlineFirst = left < limits_.idleTimeoutMs;
            // Example: idle 60000, deadline 120000, 45000 ms left: the wait lasts 45000 ms and a
            // time-out is told as 120000.
            if (!Wait(POLLIN, deadlineFirst ? static_cast<int>(left) : limits_.idleTimeoutMs, failed,
                      deadlineFirst ? deadlineMs : -1))
                return failed;
            const ssize_t n = ::recv(socket_.Fd(), buffer, sizeof buffer, 0);
            if (n > 0) {
                // The reader is asked after each piece: malformed or too large ends the exchange
                // at once, and complete ends it without waiting for the peer to close.
                reader.Append(buffer, static_cast<std::size_t>(n));
                reply_.received += static_cast<std::size_t>(n);
                Tell(ExchangeStep::Received, static_cast<long long>(reply_.received));
                if (reader.Malformed()) {
                    Tell(ExchangeStep::Malformed);
                    return ExchangeOutcome::Malformed;
                }
                if (reader.TooLarge()) {
                    // TooLarge is told with the limit, not the bytes received.
                    Tell(ExchangeStep::TooLarge, static_cast<long long>(reader.MaxBytes()));
                    return ExchangeOutcome::TooLarge;
                }
                if (reader.Complete())
                    return Downloaded(true);
                continue;
            }
            // Interrupted or spurious reads go back to waiting; the deadline still bounds them.
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n == 0 && Watched() && StopSet()) {
                // A stop that shut the connection down, not the server's end.
                Tell(ExchangeStep::Stopped);
                return ExchangeOutcome::Stopped;
            }
            if (n == 0 && reply_.received == 0) {
                // Not a reply of no bytes: the gateway answered nothing.
                Tell(ExchangeStep::NoReply);
                // NoReply still returns Replied, with complete false and nothing received, so the
                // caller reads the reply's fields to tell an empty answer from a whole one.
                return ExchangeOutcome::Replied;
            }
            // A close after some bytes: the framing decides, e.g. a reply with no length is whole
            // at the close, while one short of its Content-Length is cut.
            if (n == 0)
                return Downloaded(reader.CompleteAtClose());
            const int error = errno;
            // With bytes already in, any receive error is told as Cut, carrying the count and the
            // errno.
            if (reply_.received > 0)
                Tell(ExchangeStep::Cut, static_cast<long long>(reply_.received), error);
            else if (error == ECONNRESET)
                Tell(ExchangeStep::ConnectionReset);
            else
                Tell(ExchangeStep::ReceiveFailed, 0, error);
            return ExchangeOutcome::ReceiveFailed;
        }
    }

    // A whole and a cut reply both end as Replied; only reply.complete and the step told tell them
    // apart.
    ExchangeOutcome Downloaded(bool complete)
    {
        reply_.complete = complete;
        Tell(complete ? ExchangeStep::Downloaded : ExchangeStep::Cut, static_cast<long long>(reply_.received));
        return ExchangeOutcome::Replied;
    }

    // References to the caller's objects; RunHttpExchange keeps them valid for the whole run.
    const ExchangeLimits& limits_;
    const ExchangeStop& stop_;
    const ExchangeObserver& observer_;
    HttpReply& reply_;
    CSocket socket_;
};

} // namespace

ExchangeOutcome RunHttpExchange(const CAddressList& addresses, std::string_view request,
                                const ExchangeLimits& limits, const ExchangeStop& stop,
                                const ExchangeObserver& observer, HttpReply& reply)
{
    // The reply is reset first so nothing of an earlier exchange survives, and its reader takes
    // the limit from limits.
    reply = HttpReply();
    reply.reader = CReplyReader(limits.maxReplyBytes);
    return CExchangeRun(limits, stop, observer, reply).Run(addresses, request);
}

} // namespace msg

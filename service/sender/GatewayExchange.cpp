/*
 * Resolves the gateway's connection host, runs one HTTP exchange through msg::RunHttpExchange, and
 * turns each step and the final outcome into lines for the given sink. An observer lambda sees
 * every step event. It logs progress and keeps the latest errno and the time limit that ran out in
 * locals. After the exchange, LogOutcome reads those locals together with the reply to say how the
 * exchange ended. A failed resolution returns a default BatchExchange and makes no connection
 * attempt.
 */
#include "service/sender/GatewayExchange.h"

#include "core/http/ErrorWords.h"
#include "core/http/HttpExchange.h"

#include <cerrno>
#include <cstdio>

namespace svc {

namespace {

// A null sink is allowed; every line is then dropped.
void Log(const LogSink& log, const std::string& line)
{
    if (log)
        log(line);
}

bool Resolve(const GatewayEndpoint& endpoint, msg::CAddressList& addresses, const LogSink& log)
{
    // AF_UNSPEC lets the list take addresses of any family; a zero result is success.
    const int rc = addresses.Resolve(endpoint.connectHost, endpoint.port, AF_UNSPEC);
    if (rc == 0)
        return true;
    Log(log, "DNS resolution failed.\r\n");
    // Only a missing name or a temporary failure adds the connection hint; the error words are
    // logged for every failure.
    if (rc == EAI_NONAME || rc == EAI_AGAIN
#ifdef EAI_NODATA
        || rc == EAI_NODATA
#endif
    )
        Log(log, "Check Internet Connection.\r\n");
    // Every failure names its cause, a name that does not exist included.
    Log(log, "GetHostByName failed with error: " + addresses.ErrorWords() + "\r\n");
    return false;
}

std::string SentLine(long long sent, size_t length)
{
    char line[96];
    // The space flag in "% lld" puts a blank before a non-negative count, so 512 sent of 1024
    // gives "Sent  512 of 1024" with two blanks.
    std::snprintf(line, sizeof line, "Sent % lld of %zu\r\n", sent, length);
    return line;
}

// How an exchange that did not end with its reply ended; a failure of the
// system is named in its words with the number.
void LogOutcome(msg::ExchangeOutcome outcome, const msg::HttpReply& reply, int failure, long long timedOutMs,
                const GatewayEndpoint& endpoint, const LogSink& log)
{
    const bool written = reply.written;
    const std::string cause = failure != 0 ? ": " + msg::SystemErrorWords(failure) : std::string();
    const std::string arrived = std::to_string(reply.received) + " bytes";
    // Order matters: a partial reply is reported before the outcome is looked at, so a time-out
    // after 300 bytes logs the broken-off line rather than "No reply".
    if (written && reply.received > 0 && outcome == msg::ExchangeOutcome::TimedOut) {
        Log(log, "The reply of the gateway did not arrive whole within " + std::to_string(timedOutMs)
                     + " ms; it broke off after " + arrived + ".\r\n");
    } else if (written && reply.received > 0
               && (outcome == msg::ExchangeOutcome::ReceiveFailed
                   || (outcome == msg::ExchangeOutcome::Replied && !reply.complete))) {
        Log(log, "The reply of the gateway broke off after " + arrived + cause + ".\r\n");
    } else if (outcome == msg::ExchangeOutcome::ConnectFailed) {
        Log(log, "Could not connect.\r\n");
        Log(log, "Connect failed with error" + cause + "\r\n");
    } else if (!written) {
        Log(log, outcome == msg::ExchangeOutcome::Stopped ? "Sending stopped.\r\n"
                                                          : "The request could not be sent whole" + cause + ".\r\n");
    } else if (outcome == msg::ExchangeOutcome::TimedOut) {
        Log(log, "No reply from the gateway within " + std::to_string(timedOutMs) + " ms" + cause + ".\r\n");
    } else if (outcome == msg::ExchangeOutcome::ReceiveFailed) {
        Log(log, "Receiving the reply failed" + cause + "\r\n");
    } else if (outcome == msg::ExchangeOutcome::Malformed) {
        Log(log, "The reply of the gateway could not be read.\r\n");
    } else if (outcome == msg::ExchangeOutcome::TooLarge) {
        Log(log, "The reply is larger than " + std::to_string(endpoint.maxReplyBytes) + " bytes and was not read.\r\n");
    }
}

} // namespace

msg::BatchExchange ExchangeWithGateway(const GatewayEndpoint& endpoint, const msg::CRequestText& request,
                                       const LogSink& log, const platform::PipeEvent* stop)
{
    msg::CAddressList addresses;
    if (!Resolve(endpoint, addresses, log))
        return {};
    // Keeps "Connecting..." to one line even when the Connecting step is reported more than once.
    bool connecting = false;
    int failure = 0;   // errno of the step that failed
    // Starts at the idle limit; a TimedOut event replaces it with the limit it reports in count.
    long long timedOutMs = endpoint.idleTimeoutMs;   // the limit that ran out: a silence or the reply's deadline
    const auto observer = [&](const msg::ExchangeEvent& e) {
        // Any step carrying a nonzero error overwrites the last one, so the latest error reported
        // wins; a ConnectionReset step sets ECONNRESET itself.
        if (e.error != 0)
            failure = e.error;
        switch (e.step) {
        case msg::ExchangeStep::Connecting:
            if (!connecting)
                Log(log, "Connecting...\r\n");
            connecting = true;
            break;
        case msg::ExchangeStep::Connected: Log(log, "Connected.\r\n"); break;
        // The logged form of the request is shown here, not its wire bytes.
        case msg::ExchangeStep::Sending: Log(log, "Sending: " + request.Logged() + ".\r\n"); break;
        case msg::ExchangeStep::Sent: Log(log, SentLine(e.count, request.Wire().size())); break;
        case msg::ExchangeStep::ConnectionReset: failure = ECONNRESET; break;
        case msg::ExchangeStep::TimedOut: timedOutMs = e.count; break;
        default: break;
        }
    };
    msg::HttpReply reply;
    const auto outcome = msg::RunHttpExchange(addresses, request.Wire(),
                                              msg::ExchangeLimits{endpoint.connectTimeoutMs, endpoint.idleTimeoutMs, endpoint.maxReplyBytes},
                                              msg::ExchangeStop{stop, true}, observer, reply);
    LogOutcome(outcome, reply, failure, timedOutMs, endpoint, log);
    // Any received byte marks the exchange as having got a reply, even when it is not complete.
    return msg::BatchExchange{reply.reader.Text(), reply.written, reply.received > 0, reply.complete};
}

} // namespace svc

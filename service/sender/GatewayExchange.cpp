#include "service/sender/GatewayExchange.h"

#include "core/http/HttpExchange.h"

#include <cstdio>
#include <cstring>

namespace svc {

namespace {

void Log(const LogSink& log, const std::string& line)
{
    if (log)
        log(line);
}

bool Resolve(const GatewayEndpoint& endpoint, msg::CAddressList& addresses, const LogSink& log)
{
    const int rc = addresses.Resolve(endpoint.connectHost, endpoint.port, AF_UNSPEC);
    if (rc == 0)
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

std::string SentLine(long long sent, size_t length)
{
    char line[96];
    std::snprintf(line, sizeof line, "Sent % lld of %zu\r\n", sent, length);
    return line;
}

} // namespace

msg::BatchExchange ExchangeWithGateway(const GatewayEndpoint& endpoint, const msg::CRequestText& request,
                                       const LogSink& log, const platform::PipeEvent* stop)
{
    msg::CAddressList addresses;
    if (!Resolve(endpoint, addresses, log))
        return {};
    bool connecting = false;
    int receiveError = 0;
    const auto observer = [&](const msg::ExchangeEvent& e) {
        switch (e.step) {
        case msg::ExchangeStep::Connecting:
            if (!connecting)
                Log(log, "Connecting...\r\n");
            connecting = true;
            break;
        case msg::ExchangeStep::Connected: Log(log, "Connected.\r\n"); break;
        case msg::ExchangeStep::Sending: Log(log, "Sending: " + request.Logged() + ".\r\n"); break;
        case msg::ExchangeStep::Sent: Log(log, SentLine(e.count, request.Wire().size())); break;
        case msg::ExchangeStep::ConnectionReset: receiveError = ECONNRESET; break;
        case msg::ExchangeStep::ReceiveFailed: receiveError = e.error; break;
        default: break;
        }
    };
    msg::HttpReply reply;
    const auto outcome = msg::RunHttpExchange(addresses, request.Wire(),
                                              msg::ExchangeLimits{endpoint.connectTimeoutMs, endpoint.idleTimeoutMs, endpoint.maxReplyBytes},
                                              msg::ExchangeStop{stop, true}, observer, reply);
    if (outcome == msg::ExchangeOutcome::ConnectFailed)
        Log(log, "Could not connect.\r\n");
    else if (!reply.written)
        Log(log, outcome == msg::ExchangeOutcome::Stopped ? "Sending stopped.\r\n"
                                                          : "The request could not be sent whole.\r\n");
    else if (outcome == msg::ExchangeOutcome::TimedOut)
        Log(log, "No reply from the gateway within " + std::to_string(endpoint.idleTimeoutMs) + " ms.\r\n");
    else if (outcome == msg::ExchangeOutcome::ReceiveFailed)
        Log(log, "Receiving the reply failed: " + std::string(std::strerror(receiveError)) + "\r\n");
    else if (outcome == msg::ExchangeOutcome::Malformed)
        Log(log, "The reply of the gateway could not be read.\r\n");
    else if (outcome == msg::ExchangeOutcome::TooLarge)
        Log(log, "The reply is larger than " + std::to_string(endpoint.maxReplyBytes) + " bytes and was not read.\r\n");
    return msg::BatchExchange{reply.reader.Text(), reply.written, reply.received > 0};
}

} // namespace svc

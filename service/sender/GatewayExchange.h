#pragma once
// One HTTP exchange with the gateway over a plain TCP connection: connect
// (bounded by the connect time-out), send the whole request, read the reply
// until it is complete (end of connection, Content-Length or last chunk),
// each wait bounded by the idle time-out and cut short by the stop event.

#include "service/data/WorkerLink.h"

#include <cstdint>
#include <string>

namespace platform {
class PipeEvent;
}

namespace svc {

struct GatewayEndpoint {
    std::string connectHost;          // the name a connection resolves
    uint16_t port = 80;
    int connectTimeoutMs = 15000;
    int idleTimeoutMs = 60000;        // longest silence while sending or receiving
    std::size_t maxReplyBytes = std::size_t{64} << 20;   // a longer reply is refused as too large
};

enum class ExchangeOutcome {
    Replied,        // the reply is complete
    ResolveFailed,
    ConnectFailed,
    SendFailed,
    TimedOut,       // the reply so far is kept
    Stopped,        // the reply so far is kept
    ReceiveFailed,  // the reply so far is kept
};

// Sends `request` and collects the reply. `shownRequest` is what the log shows
// of it (the request with its secrets masked).
ExchangeOutcome ExchangeWithGateway(const GatewayEndpoint& endpoint, const std::string& request,
                                    const std::string& shownRequest, std::string& reply,
                                    const LogSink& log, const platform::PipeEvent* stop);

} // namespace svc

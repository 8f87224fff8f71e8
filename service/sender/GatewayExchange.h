#pragma once
// The service's run of the shared HTTP exchange: the gateway's connection host
// resolved for each exchange, and every step written as a line of the service
// log; a failure names its cause in the system's words with the number. The
// request is shown with its password masked.

#include "core/send/OutboxSend.h"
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

// Sends the request and collects the reply. A stop ends the exchange at once
// until the request has gone out whole; after that the reply is awaited
// (within the idle time-out and the reply's deadline) so that its results can be filed.
msg::BatchExchange ExchangeWithGateway(const GatewayEndpoint& endpoint, const msg::CRequestText& request,
                                       const LogSink& log, const platform::PipeEvent* stop);

} // namespace svc

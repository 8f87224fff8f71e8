#pragma once
// The five requests of the gateway interface, byte for byte: request line,
// header lines in their order, and the XML document of the send. Each request
// is built twice at once: the text that goes on the wire and the text that the
// traffic log shows, in which the password is masked.

#include "core/send/SendDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

// What every request needs to know.
struct RequestContext {
    bool viaProxy = false;          // absolute request targets for a proxy
    std::string gatewayHost;        // Host: and absolute targets
    std::uint16_t port = 80;        // the gateway's port, named through a proxy where it is not 80
    std::string manufacturer;       // first word of User-Agent (UTF-8)
    std::string userName;
    std::string password;
    std::string clientAppId;
    std::string appHash;
};

inline constexpr const char* kClientVersion = "2.3.0.545";
// Nullopt when a value that ends up in a header line or the request line
// (gateway host, manufacturer, client application id) holds a control character.
std::optional<CRequestText> BuildInboxRequest(const RequestContext& context);
std::optional<CRequestText> BuildDeliveryReportRequest(const RequestContext& context);
std::optional<CRequestText> BuildCreditRequest(const RequestContext& context);
std::optional<CRequestText> BuildSendersRequest(const RequestContext& context);
std::optional<CRequestText> BuildSendRequest(const RequestContext& context, const std::vector<MessageGroup>& groups);

// The account part of the send document.
SendAccount SendAccountOf(const RequestContext& context);

// No byte below 0x20 and no DEL.
bool IsSafeHeaderValue(std::string_view value);

} // namespace msg

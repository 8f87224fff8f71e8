#pragma once
// The five requests of the gateway interface, byte for byte: request line,
// header lines in their order, and the XML document of the send. Each request
// is built twice at once: the text that goes on the wire and the text that the
// traffic log shows, in which the password is masked.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

// What every request needs to know.
struct RequestContext {
    bool viaProxy = false;          // absolute request targets for a proxy
    std::string gatewayHost;        // Host: and absolute targets
    std::string manufacturer;       // first word of User-Agent (UTF-8)
    std::string userName;
    std::string password;
    std::string clientAppId;
    std::string appHash;
};

inline constexpr const char* kClientVersion = "2.3.0.545";
inline constexpr const char* kMaskedSecret = "********";

class CRequestText {
public:
    void Append(std::string_view text);
    // The wire gets the value, the log a mask.
    void AppendSecret(std::string_view value);
    void Append(const CRequestText& other);

    const std::string& Wire() const { return wire_; }
    const std::string& Logged() const { return logged_; }

private:
    std::string wire_;
    std::string logged_;
};

// One message element of the send: a text for all its recipients.
struct MessageGroup {
    std::string sender;
    std::string recipients;   // run of <gsm messageid="...">number</gsm>
    std::string text;
    std::string coding;       // 1 GSM 7-bit, anything else UCS-2
};


// Nullopt when a value that ends up in a header line or the request line
// (gateway host, manufacturer, client application id) holds a control character.
std::optional<CRequestText> BuildInboxRequest(const RequestContext& context);
std::optional<CRequestText> BuildDeliveryReportRequest(const RequestContext& context);
std::optional<CRequestText> BuildCreditRequest(const RequestContext& context);
std::optional<CRequestText> BuildSendersRequest(const RequestContext& context);
std::optional<CRequestText> BuildSendRequest(const RequestContext& context, const std::vector<MessageGroup>& groups);

// The body of the send request alone.
CRequestText BuildSendBody(const RequestContext& context, const std::vector<MessageGroup>& groups);

// No byte below 0x20 and no DEL.
bool IsSafeHeaderValue(std::string_view value);

} // namespace msg

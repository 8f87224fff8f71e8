#include "core/gateway/GatewayRequests.h"

#include "core/text/TextRules.h"

namespace msg {
namespace {

bool ContextIsSafe(const RequestContext& c)
{
    // userName and password are not checked here; they enter the request line only through
    // UrlEncode.
    return IsSafeHeaderValue(c.gatewayHost) && IsSafeHeaderValue(c.manufacturer)
           && IsSafeHeaderValue(c.clientAppId) && IsSafeHeaderValue(c.appHash);
}

// The gateway as a proxy must name it: its port too where it is not HTTP's
// own, or the proxy connects to port 80. A direct request names the host
// alone, as it always did.
std::string NamedHost(const RequestContext& c)
{
    // For example, port 8080 through a proxy gives host:8080, while port 80 or a direct connection
    // gives the host alone.
    if (!c.viaProxy || c.port == 80)
        return c.gatewayHost;
    return c.gatewayHost + ":" + std::to_string(c.port);
}

std::string Prefix(const RequestContext& c)
{
    // Through a proxy the target is an absolute URL; on a direct connection it is the path alone.
    return c.viaProxy ? "http://" + NamedHost(c) : std::string();
}

std::string HostLine(const RequestContext& c) { return "Host: " + NamedHost(c) + "\r\n"; }

std::string UserAgentLine(const RequestContext& c)
{
    return "User-Agent: " + c.manufacturer + " Messenger/" + kClientVersion + "\r\n";
}

// "<method> <prefix><path>?<user key>=<user>&password=<password><rest> HTTP/1.1"
CRequestText RequestLine(const RequestContext& c, const char* method, const char* path, const char* userKey,
                         const std::string& rest)
{
    CRequestText t;
    t.Append(std::string(method) + " " + Prefix(c) + path + "?" + userKey + "=" + UrlEncode(c.userName)
             + "&password=");
    // The password goes in through AppendSecret, apart from the text around it.
    t.AppendSecret(UrlEncode(c.password));
    t.Append(rest + " HTTP/1.1\r\n");
    return t;
}

std::optional<CRequestText> PullRequest(const RequestContext& c, const char* path, const std::string& rest)
{
    if (!ContextIsSafe(c))
        return std::nullopt;
    CRequestText t = RequestLine(c, "GET", path, "user", rest);
    // Only pull requests carry a Content-Type header; account requests name their user with
    // "username" instead of "user".
    t.Append(HostLine(c) + "Connection: Close\r\n" + "Content-Type: text/plain\r\n" + UserAgentLine(c)
             + "Content-Length: 0\r\n\r\n");
    return t;
}

std::optional<CRequestText> AccountRequest(const RequestContext& c, const char* method, const char* path,
                                           const std::string& rest)
{
    if (!ContextIsSafe(c))
        return std::nullopt;
    CRequestText t = RequestLine(c, method, path, "username", rest);
    t.Append(HostLine(c) + "Connection: Close\r\n" + UserAgentLine(c) + "Content-Length: 0\r\n\r\n");
    return t;
}

} // namespace

bool IsSafeHeaderValue(std::string_view value)
{
    // Rejects every byte below 0x20, which covers CR, LF and tab, and DEL; bytes from 0x80 up and
    // an empty value pass.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::optional<CRequestText> BuildInboxRequest(const RequestContext& context)
{
    return PullRequest(context, "/api/inbox", "&limit=0&output=json");
}

std::optional<CRequestText> BuildDeliveryReportRequest(const RequestContext& context)
{
    // The app id is appended as it is, not URL-encoded.
    return PullRequest(context, "/api/dlrpull", "&appid=" + context.clientAppId);
}

std::optional<CRequestText> BuildCreditRequest(const RequestContext& context)
{
    return AccountRequest(context, "POST", "/api/command", "&cmd=CREDITS&output=json");
}

std::optional<CRequestText> BuildSendersRequest(const RequestContext& context)
{
    return AccountRequest(context, "GET", "/api/v2/command/senders/", "&output=csv");
}

SendAccount SendAccountOf(const RequestContext& c)
{
    return SendAccount{c.userName, c.password, c.clientAppId, c.appHash};
}

std::optional<CRequestText> BuildSendRequest(const RequestContext& c, const std::vector<MessageGroup>& groups)
{
    if (!ContextIsSafe(c))
        return std::nullopt;
    // The send request has its own builder for headers and body; only the target, the Host value
    // and the User-Agent line come from here.
    return BuildSendPost(Prefix(c) + "/api/v3/sendsms/xml", NamedHost(c), UserAgentLine(c),
                         BuildSendBody(SendAccountOf(c), groups));
}

} // namespace msg

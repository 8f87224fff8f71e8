#include "core/gateway/GatewayRequests.h"

#include "core/text/TextRules.h"

namespace msg {
namespace {

bool ContextIsSafe(const RequestContext& c)
{
    return IsSafeHeaderValue(c.gatewayHost) && IsSafeHeaderValue(c.manufacturer)
           && IsSafeHeaderValue(c.clientAppId) && IsSafeHeaderValue(c.appHash);
}

std::string Prefix(const RequestContext& c)
{
    return c.viaProxy ? "http://" + c.gatewayHost : std::string();
}

std::string HostLine(const RequestContext& c) { return "Host: " + c.gatewayHost + "\r\n"; }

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
    t.AppendSecret(UrlEncode(c.password));
    t.Append(rest + " HTTP/1.1\r\n");
    return t;
}

std::optional<CRequestText> PullRequest(const RequestContext& c, const char* path, const std::string& rest)
{
    if (!ContextIsSafe(c))
        return std::nullopt;
    CRequestText t = RequestLine(c, "GET", path, "user", rest);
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

void CRequestText::Append(std::string_view text)
{
    wire_.append(text);
    logged_.append(text);
}

void CRequestText::AppendSecret(std::string_view value)
{
    wire_.append(value);
    logged_.append(kMaskedSecret);
}

void CRequestText::Append(const CRequestText& other)
{
    wire_ += other.wire_;
    logged_ += other.logged_;
}

bool IsSafeHeaderValue(std::string_view value)
{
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

CRequestText BuildSendBody(const RequestContext& c, const std::vector<MessageGroup>& groups)
{
    CRequestText body;
    body.Append("XML=\"<SMS><authentication><username>" + UrlEncode(c.userName) + "</username><password>");
    body.AppendSecret(UrlEncode(c.password));
    body.Append("</password></authentication><clientappid>" + c.clientAppId + "</clientappid><applicationhash>"
                + c.appHash + "</applicationhash>");
    std::string elements;
    for (const auto& g : groups) {
        const int coding = std::atoi(g.coding.c_str());
        elements += "<message>\r\n\t<sender>" + UrlEncode(g.sender) + "</sender>\r\n\t<text>"
                    + UrlEncode(XmlEscape(g.text)) + "</text>\r\n\t<datacoding>" + (coding == 1 ? "0" : "8")
                    + "</datacoding>\r\n\t<recipients>" + g.recipients
                    + "</recipients>\r\n\t<nopush>1</nopush>\r\n\t<type>LongSMS</type>\r\n</message>\r\n\r\n";
    }
    body.Append(elements);
    body.Append("</SMS>\"");
    return body;
}

std::optional<CRequestText> BuildSendRequest(const RequestContext& c, const std::vector<MessageGroup>& groups)
{
    if (!ContextIsSafe(c))
        return std::nullopt;
    const CRequestText body = BuildSendBody(c, groups);
    CRequestText t;
    t.Append("POST " + Prefix(c) + "/api/v3/sendsms/xml HTTP/1.1\r\n" + HostLine(c) + "Accept: */*\r\n"
             + "Connection: Keep-Alive\r\n" + UserAgentLine(c) + "Content-Type: text/plain\r\n"
             + "Content-Encoding: UTF-8\r\n" + "Content-length: " + std::to_string(body.Wire().size())
             + "\r\n\r\n");
    t.Append(body);
    return t;
}

} // namespace msg

/*
 * Builds the send request twice in step from an account and the message groups: the bytes for the
 * wire and a log copy in which the password is masked. The body is one XML="..." field holding the
 * SMS document; the POST around it states the body's wire length.
 */
#include "core/send/SendDocument.h"

#include "core/text/TextRules.h"

#include <cstdlib>

namespace msg {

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

std::string XmlUrlEncode(std::string_view text)
{
    // Escaping comes first, so the "&" and ";" it adds are themselves percent-encoded.
    return PercentEncode(XmlEscape(text), "-._~");
}

int DataCoding(const std::string& coding)
{
    // atoi reads "1" and " 01" as 1, giving 0; text with no leading number reads as 0, giving 8.
    return std::atoi(coding.c_str()) == 1 ? 0 : 8;
}

CRequestText BuildSendBody(const SendAccount& account, const std::vector<MessageGroup>& groups)
{
    CRequestText body;
    body.Append("XML=\"<SMS><authentication><username>" + XmlUrlEncode(account.userName) + "</username><password>");
    body.AppendSecret(XmlUrlEncode(account.password));
    body.Append("</password></authentication><clientappid>" + XmlUrlEncode(account.clientAppId)
                + "</clientappid><applicationhash>" + account.appHash + "</applicationhash>");
    std::string elements;
    for (const auto& g : groups) {
        elements += "<message>\r\n\t<sender>" + XmlUrlEncode(g.sender) + "</sender>\r\n\t<text>"
                    + XmlUrlEncode(g.text) + "</text>\r\n\t<datacoding>" + std::to_string(DataCoding(g.coding))
                    + "</datacoding>\r\n\t<recipients>" + g.recipients
                    + "</recipients>\r\n\t<nopush>1</nopush>\r\n\t<type>LongSMS</type>\r\n</message>\r\n\r\n";
    }
    body.Append(elements);
    body.Append("</SMS>\"");
    return body;
}

CRequestText BuildSendPost(const std::string& target, const std::string& gatewayHost,
                           const std::string& userAgentLine, const CRequestText& body)
{
    CRequestText t;
    t.Append("POST " + target + " HTTP/1.1\r\nHost: " + gatewayHost + "\r\nAccept: */*\r\n"
             + "Connection: Keep-Alive\r\n" + userAgentLine + "Content-Type: text/plain\r\n"
             + "Content-Encoding: UTF-8\r\n" + "Content-length: " + std::to_string(body.Wire().size())
             + "\r\n\r\n");
    t.Append(body);
    return t;
}

} // namespace msg

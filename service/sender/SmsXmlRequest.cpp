/*
 * Builds the text of an XML send request and its HTTP POST. The prefix carries the encoded account
 * and the application hash, each message adds one element per row group, and the suffix closes the
 * quoted XML value. The three pieces are joined in that order into the body, and BuildPostText
 * wraps the body with headers. MaskPassword rebuilds the same password element so it can find and
 * hide it in logged text.
 */
#include "service/sender/SmsXmlRequest.h"

#include "service/sender/XmlUrlEncode.h"

#include <cstdlib>

namespace svc {

namespace {

std::string PasswordElement(const std::string& encodedPassword)
{
    return "<password>" + encodedPassword + "</password>";
}

// Missing columns read as one static empty string, so short rows still give a complete message.
const std::string& Column(const Row& row, size_t index)
{
    static const std::string empty;
    return index < row.size() ? row[index] : empty;
}

} // namespace

std::string SmsXmlPrefix(const GatewayAccount& account, const std::string& appHash)
{
    return "XML=\"<SMS><authentication><username>" + XmlUrlEncode(account.userName)
         + "</username>" + PasswordElement(XmlUrlEncode(account.password))
         + "</authentication><clientappid>" + XmlUrlEncode(account.appId)
         + "</clientappid><applicationhash>" + appHash + "</applicationhash>";
}

std::string SmsXmlMessage(const Row& group)
{
    // Column 1 is written without encoding, while the sender (0) and text (2) pass through
    // XmlUrlEncode.
    return "<message>\r\n\t<sender>" + XmlUrlEncode(Column(group, 0)) + "</sender>\r\n\t<text>"
         + XmlUrlEncode(Column(group, 2)) + "</text>\r\n\t<datacoding>"
         + std::to_string(DataCoding(Column(group, 4))) + "</datacoding>\r\n\t<recipients>"
         + Column(group, 1)
         + "</recipients>\r\n\t<nopush>1</nopush>\r\n\t<type>LongSMS</type>\r\n</message>\r\n\r\n";
}

std::string SmsXmlSuffix()
{
    return "</SMS>\"";
}

int DataCoding(const std::string& coding)
{
    // Only "1" gives 0. Any other value gives 8, including text that atoi cannot read: "2" gives 8
    // and "" gives atoi 0, so also 8.
    return std::atoi(coding.c_str()) == 1 ? 0 : 8;
}

std::string BuildPostText(const std::string& gatewayHost, const std::string& body)
{
    // Content-length counts the bytes of body, so body must be complete before this call.
    return "POST /api/v3/sendsms/xml HTTP/1.1\r\n"
           "Host: " + gatewayHost + "\r\n"
           "Accept: */*\r\n"
           "Connection: Keep-Alive\r\n"
           "User-Agent: Solvane\r\n"
           "Content-Type: text/plain\r\n"
           "Content-Encoding: UTF-8\r\n"
           "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string MaskPassword(const std::string& text, const GatewayAccount& account)
{
    // The search text is built with the same encoding as SmsXmlPrefix, so it matches what was
    // actually sent.
    const std::string element = PasswordElement(XmlUrlEncode(account.password));
    const std::string masked = PasswordElement(kPasswordMask);
    std::string out = text;
    // The search resumes after the inserted mask, so the mask text is never searched again. Each
    // occurrence is replaced.
    for (auto at = out.find(element); at != std::string::npos;
         at = out.find(element, at + masked.size()))
        out.replace(at, element.size(), masked);
    return out;
}

} // namespace svc

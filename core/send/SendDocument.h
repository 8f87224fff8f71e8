#pragma once
// The send request's document, as both programs write it: one field XML="..."
// whose value is the SMS document. Every element's content is XML-escaped
// once and then percent-encoded (XmlUrlEncode); the message ids inside the
// recipients and the recipient numbers stand as the batch selection built
// them. Each request is built twice at once: the bytes that go on the wire
// and the text a log shows, in which the password is masked.

#include <string>
#include <string_view>
#include <vector>

namespace msg {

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

struct SendAccount {
    std::string userName;
    std::string password;
    std::string clientAppId;
    std::string appHash;
};

// XML-escaped ("&" then "<"), then percent-encoded with letters, digits, "-",
// ".", "_" and "~" kept: a&b<c becomes a%26amp%3Bb%26lt%3Bc, and a "+" stays
// a "+" after percent-decoding.
std::string XmlUrlEncode(std::string_view text);

// 0 for coding 1 (GSM 7-bit), 8 for anything else.
int DataCoding(const std::string& coding);

// XML="<SMS>...</SMS>" with the authentication, the client application id,
// the application hash and one message element per group.
CRequestText BuildSendBody(const SendAccount& account, const std::vector<MessageGroup>& groups);

// The POST of the body: "POST <target> HTTP/1.1", Host, Accept, Keep-Alive,
// the User-Agent line given, the content type and encoding, the length.
CRequestText BuildSendPost(const std::string& target, const std::string& gatewayHost,
                           const std::string& userAgentLine, const CRequestText& body);

} // namespace msg

// The send document both programs write: field encoding, message elements,
// the POST around it.

#include "core/send/SendDocument.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlUrlEncode, EscapesOnceThenPercentEncodes)
{
    // Only & and < are escaped as entities, so > goes straight to %3E. Existing entities are
    // escaped again ("&amp;" becomes "&amp;amp;"). Each UTF-8 byte is encoded separately, and only
    // letters, digits and -._~ pass through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"a&b<c", "a%26amp%3Bb%26lt%3Bc"},
        {"x>y", "x%3Ey"},
        {"&amp;", "%26amp%3Bamp%3B"},
        {"Az09-._~", "Az09-._~"},
        {"a b+c/d", "a%20b%2Bc%2Fd"},
        {"\xC3\xA9\xE2\x82\xAC", "%C3%A9%E2%82%AC"},
        {"a&b<c>\xC3\xA9", "a%26amp%3Bb%26lt%3Bc%3E%C3%A9"},
        {"<&lt;", "%26lt%3B%26amp%3Blt%3B"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(msg::XmlUrlEncode(text), encoded) << text;
}

TEST(SendDocument, MessageElementAndDataCoding)
{
    // Fields are sender, recipients, text and coding. Sender and text come out encoded, while the
    // recipients markup is inserted as it is.
    const msg::MessageGroup group{"Shop & Co", "<gsm messageid=\"id:7\">123</gsm>", "a&b<c", "1"};
    const std::string body = msg::BuildSendBody({}, {group}).Wire();
    EXPECT_NE(body.find("<message>\r\n\t<sender>Shop%20%26amp%3B%20Co</sender>\r\n\t<text>a%26amp%3Bb%26lt%3Bc"
                        "</text>\r\n\t<datacoding>0</datacoding>\r\n\t<recipients><gsm messageid=\"id:7\">123"
                        "</gsm></recipients>\r\n\t<nopush>1</nopush>\r\n\t<type>LongSMS</type>\r\n</message>"
                        "\r\n\r\n</SMS>\""),
              std::string::npos)
        << body;
    // Only "1" maps to data coding 0; every other value shown, including "", "0" and "x", maps to
    // 8.
    const std::pair<std::string, int> codings[] = {{"1", 0}, {"2", 8}, {"", 8}, {"x", 8}, {"0", 8}};
    for (const auto& [coding, dataCoding] : codings)
        EXPECT_EQ(msg::DataCoding(coding), dataCoding) << coding;
}

TEST(SendDocument, AccountFieldsAreEncodedAndThePasswordMaskedInTheLog)
{
    // Username, password, client app id and application hash; "HASH" comes through unchanged.
    const msg::SendAccount account{"user one", "p&ss<word", "app+id", "HASH"};
    const msg::CRequestText body = msg::BuildSendBody(account, {});
    EXPECT_EQ(body.Wire(), "XML=\"<SMS><authentication><username>user%20one</username><password>"
                           "p%26amp%3Bss%26lt%3Bword</password></authentication><clientappid>app%2Bid"
                           "</clientappid><applicationhash>HASH</applicationhash></SMS>\"");
    // Logged() is the same body with the password replaced by eight asterisks, so the encoded
    // password never reaches the log.
    EXPECT_EQ(body.Logged().find("p%26amp"), std::string::npos);
    EXPECT_NE(body.Logged().find("<password>********</password>"), std::string::npos);
    // Arguments are path, host, extra header lines and body. Content-length is the byte size of
    // the body's Wire() text.
    const msg::CRequestText post = msg::BuildSendPost("/api/v3/sendsms/xml", "gw.example", "User-Agent: Solvane\r\n", body);
    EXPECT_EQ(post.Wire(), "POST /api/v3/sendsms/xml HTTP/1.1\r\nHost: gw.example\r\nAccept: */*\r\n"
                           "Connection: Keep-Alive\r\nUser-Agent: Solvane\r\nContent-Type: text/plain\r\n"
                           "Content-Encoding: UTF-8\r\nContent-length: "
                               + std::to_string(body.Wire().size()) + "\r\n\r\n" + body.Wire());
}

} // namespace

/*
 * Tests the sender's request text and reply parsing. Fields are XML-escaped and then
 * percent-encoded, and the pieces are joined into one HTTP POST whose password can be masked for
 * display. The reply reader takes `<result>` lines only from the body after the first blank line,
 * including bodies cut into chunks.
 */
#include "service/sender/SendResults.h"
#include "service/sender/SmsXmlRequest.h"
#include "service/sender/XmlUrlEncode.h"

#include <gtest/gtest.h>

namespace {

using namespace svc;

TEST(XmlUrlEncode, EscapesOnceThenPercentEncodes)
{
    // Each case is escaped into XML entities first and then percent-encoded byte by byte, so "&"
    // becomes "&amp;" and then "%26amp%3B". An already-escaped "&amp;" is escaped again. Letters,
    // digits and "-._~" pass unchanged, a space becomes %20 rather than "+", and the bytes of é
    // and € are each encoded.
    const std::pair<std::string, std::string> cases[] = {
        {"a&b<c", "a%26amp%3Bb%26lt%3Bc"},
        {"x>y", "x%3Ey"},
        {"&amp;", "%26amp%3Bamp%3B"},
        {"Az09-._~", "Az09-._~"},
        {"a b+c/d", "a%20b%2Bc%2Fd"},
        {"\xC3\xA9\xE2\x82\xAC", "%C3%A9%E2%82%AC"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(XmlUrlEncode(text), encoded) << text;
}

TEST(SmsXmlRequest, MessageElementAndDataCoding)
{
    // Sender and text come out encoded, while the recipients string is inserted verbatim inside
    // `<recipients>`. Each element sits on its own CRLF-and-tab line, and the message ends with a
    // blank line.
    EXPECT_EQ(SmsXmlMessage({"Shop & Co", "<gsm messageid=\"id:7\">123</gsm>", "a&b<c", "", "1"}),
              "<message>\r\n\t<sender>Shop%20%26amp%3B%20Co</sender>\r\n\t<text>a%26amp%3Bb%26lt%3Bc"
              "</text>\r\n\t<datacoding>0</datacoding>\r\n\t<recipients><gsm messageid=\"id:7\">123"
              "</gsm></recipients>\r\n\t<nopush>1</nopush>\r\n\t<type>LongSMS</type>\r\n</message>"
              "\r\n\r\n");
    // Only "1" maps to data coding 0; every other value, including empty, unknown and "0", falls
    // back to 8.
    const std::pair<std::string, int> codings[] = {{"1", 0}, {"2", 8}, {"", 8}, {"x", 8}, {"0", 8}};
    for (const auto& [coding, dataCoding] : codings)
        EXPECT_EQ(DataCoding(coding), dataCoding) << coding;
}

TEST(SmsXmlRequest, HeadAndMaskedPassword)
{
    const GatewayAccount account{"user one", "p&ss<word", "app"};
    // Prefix and suffix with nothing between them give a document with no messages. Username and
    // password are escaped and encoded like message fields.
    const std::string body = SmsXmlPrefix(account, "HASH") + SmsXmlSuffix();
    EXPECT_EQ(body, "XML=\"<SMS><authentication><username>user%20one</username><password>"
                    "p%26amp%3Bss%26lt%3Bword</password></authentication><clientappid>app"
                    "</clientappid><applicationhash>HASH</applicationhash></SMS>\"");
    // The headers are fixed except Host, taken from the argument, and Content-length, which must
    // equal the body's byte count.
    const std::string text = BuildPostText("gw.example", body);
    EXPECT_EQ(text, "POST /api/v3/sendsms/xml HTTP/1.1\r\nHost: gw.example\r\nAccept: */*\r\n"
                    "Connection: Keep-Alive\r\nUser-Agent: Solvane\r\nContent-Type: text/plain\r\n"
                    "Content-Encoding: UTF-8\r\nContent-length: "
                        + std::to_string(body.size()) + "\r\n\r\n" + body);
    // The masked text must lose the encoded password entirely and show eight asterisks inside the
    // password element.
    const std::string shown = MaskPassword(text, account);
    EXPECT_EQ(shown.find("p%26amp"), std::string::npos);
    EXPECT_NE(shown.find("<password>********</password>"), std::string::npos);
}

// The message id is "app:" followed by pkId, and the number after the colon is what the parser
// reports as pkId.
std::string Result(int status, int pkId)
{
    return "<result><status>" + std::to_string(status) + "</status><messageid>app:"
         + std::to_string(pkId) + "</messageid><destination>38761</destination></result>";
}

TEST(SendResults, ReadsResultLinesOfTheBody)
{
    // The result placed in a header line must be ignored, because only lines after the blank line
    // count. Body lines may end in CRLF or bare LF, extra blank lines are skipped, and a negative
    // status such as -13 is kept.
    const std::string reply = "HTTP/1.1 200 OK\r\nX: " + Result(9, 9) + "\r\n\r\n<results>\r\n"
                            + Result(0, 1) + "\r\n" + Result(-13, 2) + "\n\n" + Result(5, 3)
                            + "\r\n</results>\r\n";
    const auto results = ParseSendResults(reply);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].status, 0);
    EXPECT_EQ(results[0].pkId, 1);
    EXPECT_EQ(results[1].status, -13);
    EXPECT_EQ(results[1].pkId, 2);
    EXPECT_EQ(results[2].pkId, 3);
}

TEST(SendResults, LinesThatAreNotResults)
{
    const std::string noBlankLine = "HTTP/1.1 200 OK\r\n" + Result(0, 1) + "\r\n";
    // Every reply here must yield nothing: one has no blank line and so no body, and the other
    // three are a messageid without a colon, a result line missing its final ">", and a result
    // without a messageid.
    const std::string cases[] = {
        noBlankLine,
        "HTTP/1.1 200 OK\r\n\r\n<result><status>0</status><messageid>1</messageid>"
        "<destination>1</destination></result>\r\n",                       // no colon
        "HTTP/1.1 200 OK\r\n\r\n<result><status>0</status><messageid>a:1</messageid>"
        "<destination>1</destination></result\r\n",                         // no closing ">"
        "HTTP/1.1 200 OK\r\n\r\n<results><result><status>-5</status></result></results>\r\n",
    };
    for (const auto& reply : cases)
        EXPECT_TRUE(ParseSendResults(reply).empty()) << reply;
}

TEST(SendResults, ChunkSizeLinesJoinACutResultLine)
{
    const std::string line = Result(2, 15);
    // The pkId 15 result is cut after byte 30, with a chunk-size line "1f4" between the halves.
    // The size line has to be dropped and the halves joined to read status 2.
    const std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1f4\r\n<results>\r\n"
                            + Result(0, 14) + "\r\n" + line.substr(0, 30) + "\r\n1f4\r\n"
                            + line.substr(30) + "\r\n0\r\n\r\n";
    const auto results = ParseSendResults(reply);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].pkId, 15);
    EXPECT_EQ(results[1].status, 2);
}

TEST(SendResults, ChunkBoundaryBetweenWholeLinesLosesNoResult)
{
    // "a" looks like a hex chunk size between two whole lines. The result after it must still be
    // read on its own rather than joined onto it.
    const std::string reply = "HTTP/1.1 200 OK\r\n\r\n<results>\r\na\r\n" + Result(0, 4) + "\r\n";
    const auto results = ParseSendResults(reply);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].pkId, 4);
}

} // namespace

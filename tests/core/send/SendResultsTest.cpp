// The result-line parser on the reply as the transport hands it over: head,
// then the body with any chunk framing removed.

#include "core/http/ReplyReader.h"
#include "core/send/SendResults.h"

#include <gtest/gtest.h>

namespace {

// Builds one result line with the given status and a message id of the form "application:pkid", as
// the cases use it; the destination is the same in every line and no test checks it.
std::string Result(int status, const std::string& id)
{
    return "<result><status>" + std::to_string(status) + "</status><messageid>" + id
           + "</messageid><destination>38761</destination></result>";
}

// The reply as the reader joins it, the body sent in chunks of `chunk` bytes.
std::string Chunked(const std::string& body, std::size_t chunk)
{
    // The head declares chunked transfer, so the reader has to remove the framing before
    // ReadSendResults sees the body.
    std::string raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Each piece is framed as its length in hex, CRLF, the bytes, then CRLF; with chunk 7 a piece
    // reads "7\r\n" plus seven bytes, and the last piece may be shorter.
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string piece = body.substr(at, chunk);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        raw += size + piece + "\r\n";
    }
    // The zero-length chunk ends the body; the test expects Complete() to be true once it has been
    // appended.
    raw += "0\r\n\r\n";
    msg::CReplyReader reader;
    reader.Append(raw.data(), raw.size());
    EXPECT_TRUE(reader.Complete());
    // The joined text from the reader, not the raw framed bytes, is what the parser is given, so
    // chunk boundaries can only show up as cuts inside or between lines.
    return reader.Text();
}

// A named reply and the (status, pkid) pairs expected from it, in the order the reply holds them.
struct ParserCase {
    const char* name;
    std::string reply;
    std::vector<std::pair<int, std::int64_t>> results;   // status, pkid
};

TEST(SendResults, ReadsOnlyWholeResultLinesOfOurApplication)
{
    // A head that ends at the empty line and has no chunked header, so whatever follows is read as
    // plain body lines.
    const std::string ok = "HTTP/1.1 200 OK\r\n\r\n";
    const std::string lines = "<results>\r\n" + Result(0, "app:14") + "\r\n" + Result(2, "app:15") + "\r\n</results>\r\n";
    // The header X carries a result line before the empty line and is skipped, so status 9 never
    // appears. Lines ending in "\n\n" still count. 3000000000 needs 64 bits. A chunk of line
    // length plus 13 ends right after the first line's CRLF (11 bytes of "<results>\r\n" plus 2).
    // With no chunked header, "1f4" and "abc" are just lines. The last five replies must yield
    // nothing.
    const std::vector<ParserCase> cases = {
        {"body lines", "HTTP/1.1 200 OK\r\nX: " + Result(9, "app:9") + "\r\n\r\n<results>\r\n" + Result(0, "app:1")
                           + "\r\n" + Result(-13, "app:2") + "\n\n" + Result(5, "app:3") + "\r\n</results>\r\n",
         {{0, 1}, {-13, 2}, {5, 3}}},
        {"pkid above 2^31", ok + Result(4, "app:3000000000") + "\r\n", {{4, 3000000000LL}}},
        {"another application id", ok + Result(1, "OTHER:7") + "\r\n" + Result(1, "app:8") + "\r\n", {{1, 8}}},
        {"chunk boundaries inside result lines", Chunked(lines, 7), {{0, 14}, {2, 15}}},
        {"chunk boundaries between result lines", Chunked(lines, Result(0, "app:14").size() + 13), {{0, 14}, {2, 15}}},
        {"a line that only looks hexadecimal", ok + "<results>\r\n1f4\r\n" + Result(0, "app:4") + "\r\nabc\r\n"
                                                   + Result(1, "app:5") + "\r\n",
         {{0, 4}, {1, 5}}},
        {"no empty line", "HTTP/1.1 200 OK\r\n" + Result(0, "app:1") + "\r\n", {}},
        {"no colon", ok + "<result><status>0</status><messageid>1</messageid><destination>1</destination></result>\r\n", {}},
        {"no closing '>'", ok + Result(0, "app:1").substr(0, Result(0, "app:1").size() - 1) + "\r\n", {}},
        {"a refused login", ok + "<results><result><status>-5</status></result></results>\r\n", {}},
        {"pkid beyond 64 bits", ok + Result(0, "app:99999999999999999999") + "\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "app" is the application id that must come before the colon of a message id; ids with
        // any other prefix are left out.
        const auto results = msg::ReadSendResults(c.reply, "app");
        // Stops a case on a wrong count, so the loop below never indexes past either vector.
        ASSERT_EQ(results.size(), c.results.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].status, c.results[i].first);
            EXPECT_EQ(results[i].pkId, c.results[i].second);
        }
    }
}

TEST(SendResults, StatusCodesOfAReplyThatFiledNothing)
{
    // The codes are read from the body whatever the HTTP status is; a 401 still gives -5.
    EXPECT_EQ(msg::GatewayStatusCodes("HTTP/1.1 401 Unauthorized\r\n\r\n<results><result><status>-5</status>"
                                      "</result></results>\r\n"),
              (std::vector<int>{-5}));
    // A repeated code is kept once, in first-seen order: -22, -22, 3 gives -22, 3.
    EXPECT_EQ(msg::GatewayStatusCodes("HTTP/1.1 200 OK\r\n\r\n<status>-22</status><status>-22</status><status>3</status>"),
              (std::vector<int>{-22, 3}));
    // A body with no status element gives an empty list, not an error.
    EXPECT_TRUE(msg::GatewayStatusCodes("HTTP/1.1 502 Bad Gateway\r\n\r\nno").empty());
}

TEST(SendResults, GatewayAnswerNamesCodesOrStatusLineAndNeverThePassword)
{
    // Seven characters long and holding '&', so the cases below also cover its percent-encoded
    // form.
    const std::string password = "s3cret&";
    const struct {
        std::string reply, said;
    } cases[] = {
        {"HTTP/1.1 401 Unauthorized\r\n\r\n<status>-5</status><status>-5</status><status>-22</status>",
         "gateway status -5, -22"},
        {"HTTP/1.1 502 Bad Gateway\r\n\r\nno", "HTTP/1.1 502 Bad Gateway"},
        {"HTTP/1.1 403 user s3cret& refused\r\n\r\n", "HTTP/1.1 403 user ******** refused"},
        {"HTTP/1.1 403 s3cret%26\r\n\r\n", "HTTP/1.1 403 ********"},
        {"", "no reply"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(msg::GatewayAnswer(c.reply, password), c.said) << c.reply;
}

// A reply of the largest size can hold hundreds of thousands of codes and a
// status line of megabytes: the answer, which becomes a status text and a log
// line, names a bounded part and counts the rest.
TEST(SendResults, GatewayAnswerIsCutAtItsBounds)
{
    // Twenty-five codes, each followed by -1; once repeats are dropped that leaves -1 to -25, 25
    // distinct codes, so those up to kAnswerCodesMax are named and the remaining 5 are counted.
    std::string manyCodes = "HTTP/1.1 200 OK\r\n\r\n";
    std::string named = "gateway status ";
    for (int code = 1; code <= 25; ++code) {
        manyCodes += "<status>" + std::to_string(-code) + "</status><status>-1</status>";
        if (code <= static_cast<int>(msg::kAnswerCodesMax))
            named += (code > 1 ? ", " : "") + std::to_string(-code);
    }
    EXPECT_EQ(msg::GatewayAnswer(manyCodes, ""), named + " ... and 5 more");

    // A status line of 13 + 1000 bytes, cut at kAnswerLineMax, with what was cut counted in bytes.
    const std::string longLine = "HTTP/1.1 500 " + std::string(1000, 'x');
    EXPECT_EQ(msg::GatewayAnswer(longLine + "\r\n\r\n", ""),
              longLine.substr(0, msg::kAnswerLineMax) + " ... and " + std::to_string(longLine.size() - msg::kAnswerLineMax)
                  + " more bytes");
    // The cut never splits a character, nor leaves a part of the password.
    const std::string accents = "HTTP/1.1 500 " + std::string(186, 'x') + "\xC3\xA9\xC3\xA9";
    // 199 ASCII bytes then two two-byte characters: the cut falls back to byte 199 so the first
    // character is not split, and all four bytes of both characters are counted.
    EXPECT_EQ(msg::GatewayAnswer(accents, ""), accents.substr(0, 199) + " ... and 4 more bytes");
    // The password starts at byte 198, so a cut near 200 could leave its first letters; the answer
    // must hold no "pass" at all.
    const std::string secret = "HTTP/1.1 500 " + std::string(185, 'x') + "pass123word";
    EXPECT_EQ(msg::GatewayAnswer(secret, "pass123word").find("pass"), std::string::npos);
}

} // namespace

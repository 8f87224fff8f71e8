// Reply framing fed byte by byte and in one piece.

#include "core/http/ReplyReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One framing case: the raw bytes, what Complete and Malformed must report after them, and the
// text handed on. That text drops bytes past the framed end, chunk-size lines, trailers and any
// interim 100 answer.
struct FramingCase {
    const char* name;
    std::string raw;
    bool complete;      // by its own framing, before any close
    bool malformed;
    std::string text;   // what the parsers get
};

// Feeds the bytes in one Append, or one byte per Append. Both must leave the reader in the same
// state, which catches framing that only works when a header or chunk line arrives whole.
msg::CReplyReader Feed(const std::string& raw, bool byteByByte)
{
    msg::CReplyReader reader;
    if (byteByByte)
        for (char c : raw)
            reader.Append(&c, 1);
    else
        reader.Append(raw.data(), raw.size());
    return reader;
}

} // namespace

TEST(ReplyReader, FramingDecidesWhenTheReplyIsWhole)
{
    const std::string nul("a\0b", 3);
    // Chunk sizes are hex, so in "chunked" the 20 chunk is 32 bytes and ends in a lone \r that
    // belongs to the data. "length short" has a padded Content-Length of 4 but only 3 body bytes,
    // so it is not complete. A size of "zz" makes the reply malformed, and its text stops after
    // the head.
    const std::vector<FramingCase> cases = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcEXTRA", true, false,
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"},
        {"NUL kept", "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\n" + nul, true, false,
         "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\n" + nul},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n<res\r\n20;x=y\r\nult><status>0</status></result>\r\r\n0\r\n\r\n",
         true, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n<result><status>0</status></result>\r"},
        {"chunked, last chunk missing", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", false,
         false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nabc"},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", false, true,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {"no length", "HTTP/1.1 200 OK\r\n\r\nuntil the end", false, false, "HTTP/1.1 200 OK\r\n\r\nuntil the end"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", true, false, "HTTP/1.1 204 No Content\r\n\r\n"},
        {"length short", "HTTP/1.1 200 OK\r\ncontent-length:  4 \r\n\r\nabc", false, false,
         "HTTP/1.1 200 OK\r\ncontent-length:  4 \r\n\r\nabc"},
        {"length zero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, false,
         "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"head unfinished", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", false, false,
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n"},
        {"chunked, trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\n0\r\nT: 1\r\n\r\n",
         true, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nabc"},
        {"chunked, trailer unfinished", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n",
         false, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nabc"},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
         true, false, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"},
    };
    // Every case runs twice, whole and byte by byte, under a trace that names the case and the way
    // it was fed.
    for (const auto& c : cases)
        for (bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? " byte by byte" : ""));
            const msg::CReplyReader reader = Feed(c.raw, byteByByte);
            EXPECT_EQ(reader.Complete(), c.complete);
            EXPECT_EQ(reader.Malformed(), c.malformed);
            EXPECT_EQ(reader.Text(), c.text);
        }
}

TEST(ReplyReader, EndOfConnectionCompletesOnlyUnframedReplies)
{
    // A reply with neither a length nor chunking, and bytes that are not HTTP at all, are whole
    // once the connection ends. An unfinished head, or a body of 3 of its 9 announced bytes, is
    // not.
    EXPECT_TRUE(Feed("HTTP/1.1 200 OK\r\n\r\nbody", false).CompleteAtClose());
    EXPECT_TRUE(Feed("not http at all", false).CompleteAtClose());
    EXPECT_FALSE(Feed("HTTP/1.1 200 OK\r\nContent-Le", false).CompleteAtClose());
    EXPECT_FALSE(Feed("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", false).CompleteAtClose());
    // ReplyStatus reads the code from a status line and gives 0 when the text has none.
    EXPECT_EQ(msg::ReplyStatus("HTTP/1.1 404 Not Found\r\n"), 404);
    EXPECT_EQ(msg::ReplyStatus("<html>"), 0);
}

TEST(ReplyReader, ReplyPastTheLimitIsTooLargeAndNeverComplete)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    const std::string whole = head + std::string(100, 'x');
    struct Case {
        const char* name;
        std::string raw;
        std::size_t limit;
        bool tooLarge;
    };
    // A whole reply exactly at the limit passes, and bytes after a complete reply do not count
    // against it. One byte short of the whole reply, or a head, unframed body or chunk-size line
    // still running at 4096 bytes, makes the reply too large.
    const std::vector<Case> cases = {
        {"exactly at the limit", whole, whole.size(), false},
        {"whole within the limit, more after it", whole + std::string(5000, 'z'), whole.size() + 10, false},
        {"one byte over", whole, whole.size() - 1, true},
        {"endless head", std::string(5000, 'h'), 4096, true},
        {"unframed body", "HTTP/1.1 200 OK\r\n\r\n" + std::string(5000, 'b'), 4096, true},
        {"endless chunk line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(5000, '0'),
         4096, true},
    };
    for (const auto& c : cases) {
        for (const bool byteByByte : {false, true}) {
            msg::CReplyReader reader(c.limit);
            if (byteByByte)
                for (char ch : c.raw)
                    reader.Append(&ch, 1);
            else
                reader.Append(c.raw.data(), c.raw.size());
            EXPECT_EQ(reader.TooLarge(), c.tooLarge) << c.name;
            // Raw never keeps more than the limit, and a too-large reply is never complete, not
            // even at close.
            EXPECT_LE(reader.Raw().size(), c.limit) << c.name;
            if (c.tooLarge) {
                EXPECT_FALSE(reader.Complete()) << c.name;
                EXPECT_FALSE(reader.CompleteAtClose()) << c.name;
            }
        }
    }
    // Without an argument the limit is 64 << 20 bytes, that is 64 MiB.
    EXPECT_EQ(msg::CReplyReader().MaxBytes(), std::size_t{64} << 20);
}

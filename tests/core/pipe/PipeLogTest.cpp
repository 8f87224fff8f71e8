/*
 * Checks how status lines map to message numbers and how CPipeLog builds its text buffer.
 * StatusTextMessage returns the number of a known status text found in a line, or 0. Each Append
 * returns the text it actually stored, and Text() is the concatenation of those returns, so the
 * tests compare both. Stored texts end at their first NUL, texts of 2000 bytes or more become the
 * kTooLong note, and a buffer already past 6000 bytes loses its head on the next append. The kept
 * tail starts at a line end or a character boundary at or after byte 2000, and is prefixed with
 * "...".
 */
#include "core/pipe/PipeLog.h"
#include "core/pipe/PipeProtocol.h"
#include "core/pipe/StatusTexts.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using msg::CPipeLog;

// The note is compared byte for byte, with its line end, both as Append's result and inside
// Text().
const std::string kTooLong = "String too long, refer to Log File to observe it...\r\n";

TEST(StatusTexts, FirstTextOfTheTableWins)
{
    // Matching is case-sensitive and includes the line end, and a text need not start the line
    // ("12:00 Sync Off"). When a line holds two known texts, the winner follows the table inside
    // StatusTexts, not the order in the line: the Sender and Controlling texts win over the Sync
    // and Reporting texts written before them.
    const struct {
        const char* line;
        unsigned message;
    } cases[] = {
        {"Service Started\r\n", 1027},
        {"Service Stopped\r\n", 1028},
        {"Reporting On\r\n", 1029},
        {"Reporting Off\r\n", 1030},
        {"Controlling On\r\n", 1031},
        {"Controlling Off\r\n", 1032},
        {"Sender On\r\n", 1033},
        {"Sender Off\r\n", 1034},
        {"Sync On\r\n", 1035},
        {"Sync Off\r\n", 1036},
        {"ODBC Connected\r\n", 1037},
        {"ODBC Disconnected\r\n", 1038},
        {"CMD_SYNC_REFRESH\r\n", 1045},
        {"CMD_SEND_REFRESH\r\n", 1046},
        {"SQL ERROR\r\n", 1047},
        {"ODBC ERROR\r\n", 1048},
        {"SQL OK\r\n", 1049},
        {"Sync On\r\nSender On\r\n", msg::WM_SENDER_ON},
        {"Reporting On\r\nControlling On\r\n", msg::WM_CONTROLLING_ON},
        {"12:00 Sync Off\r\n", msg::WM_SYNC_OFF},
        {"Sync On", 0},            // the line end belongs to the text
        {"sync on\r\n", 0},        // and so does the case
        {"ODBC Error", 0},
        {"", 0},
    };
    // Streaming the line into the failure message tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(msg::StatusTextMessage(c.line), c.message) << c.line;
}

TEST(PipeLog, AppendsTextsUpToTheirNul)
{
    CPipeLog log;
    EXPECT_EQ(log.Append("one\r\n"), "one\r\n");
    // Building the string with an explicit length of 10 keeps the NUL and "hidden" in it, so the
    // cut to "two" is made by Append and not by the constructor.
    EXPECT_EQ(log.Append(std::string("two\0hidden", 10)), "two");
    // Text() holds only what each Append returned, so the hidden bytes never reach the buffer.
    EXPECT_EQ(log.Text(), "one\r\ntwo");
    log.Clear();
    EXPECT_EQ(log.Text(), "");
}

TEST(PipeLog, TextsOf2000BytesOrMoreAreReplacedByANote)
{
    CPipeLog log;
    // 1999 bytes is still under the limit and is stored whole; exactly 2000 is the first size
    // replaced by the note.
    EXPECT_EQ(log.Append(std::string(1999, 'a')), std::string(1999, 'a'));
    EXPECT_EQ(log.Append(std::string(2000, 'b')), kTooLong);
    EXPECT_EQ(log.Text(), std::string(1999, 'a') + kTooLong);
}

TEST(PipeLog, PastSixThousandBytesKeepsTheTailFromALineEndAfter2000)
{
    CPipeLog log;
    const std::string line = std::string(98, 'x') + "\r\n";   // 100 bytes
    for (int i = 0; i < 60; ++i)
        log.Append(line);
    // 60 lines of 100 bytes give exactly 6000.
    ASSERT_EQ(log.Text().size(), 6000u);
    // The trim check looks at the size before this append: at 6000 nothing is cut, so the buffer
    // grows to 6006 and the following append is the one that trims.
    log.Append("next\r\n");   // 6000 is not past the mark yet
    ASSERT_EQ(log.Text().size(), 6006u);

    const std::string before = log.Text();
    log.Append("last\r\n");
    // Line ends sit at 98, 198, ...; the first at or after 2000 is 2098.
    EXPECT_EQ(log.Text(), "..." + before.substr(2098) + "last\r\n");
}

// No line end occurs anywhere in this text, so the cut point must come from the character
// boundaries alone.
TEST(PipeLog, WithoutALineEndTheCutFallsBetweenCharacters)
{
    // "é" is two bytes; one starts at 1999, so byte 2000 is inside it.
    std::string text = std::string(1999, 'a') + "\xC3\xA9";
    // The loop stops at 6003 bytes: at 6000 the condition still holds and one more three-byte
    // character is added, which leaves the buffer past 6000.
    while (text.size() <= 6000)
        text += "\xE2\x82\xAC";   // "€", three bytes
    CPipeLog filled;
    // Chunks of 1000 bytes stay under the 2000-byte limit; a chunk edge may fall inside a
    // character, and the assertion below shows Append stores such chunks unchanged.
    for (std::size_t at = 0; at < text.size(); at += 1000)
        filled.Append(text.substr(at, 1000));
    ASSERT_EQ(filled.Text(), text);
    filled.Append("z");
    // Byte 2000 is the second byte of "é", so the cut moves to 2001, the first character start
    // after it, and "z" is added after the kept tail.
    EXPECT_EQ(filled.Text(), "..." + text.substr(2001) + "z");
}

} // namespace

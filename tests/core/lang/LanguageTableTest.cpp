/*
 * Checks how CLanguageTable reads language text. The first two bytes are skipped, the UTF-16LE
 * lines are split at their first TAB into key and text, and a lookup of an absent key gives an
 * empty text. Short input, an odd trailing byte, parsing twice and loading from disk are covered
 * too.
 */
#include "core/lang/LanguageTable.h"

#include "platform/text/Utf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using msg::CLanguageTable;
using platform::Utf16ToUtf8;

namespace {

// The bytes of a language file: the given mark, then the text as UTF-16LE.
std::string FileBytes(std::u16string_view text, std::string mark = "\xFF\xFE")
{
    // Each UTF-16 unit is written low byte first, and an empty mark gives a file without one.
    std::string bytes = std::move(mark);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

} // namespace

TEST(LanguageTable, LooksUpTextsByKey)
{
    CLanguageTable table;
    // Lines end in CRLF, LF or a lone CR, and the empty lines between them are skipped.
    // ParseLanguageText returns 1 here as on every input these tests give it.
    EXPECT_EQ(table.ParseLanguageText(FileBytes(
                  u"A\tone\r\nEMPTY\t\r\n\r\n\n\rTABS\ta\tb\nNOTAB\nB\t\x20AC two \nA\tlater\n")),
              1);
    struct Case { std::u16string key; std::u16string text; bool present; };
    const Case cases[] = {
        {u"A", u"later", true},         // the last line of a key wins
        {u"EMPTY", u"", true},          // a line ending right after its TAB
        {u"TABS", u"a\tb", true},       // further TABs belong to the text
        {u"B", u"\x20AC two ", true},   // taken exactly, not trimmed
        {u"a", u"", false},             // keys are case-sensitive
        {u"NOTAB", u"", false},         // a line without a TAB is ignored
        {u"MISSING", u"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.LookupText(c.key), c.text) << Utf16ToUtf8(c.key);
        EXPECT_EQ(table.Contains(c.key), c.present) << Utf16ToUtf8(c.key);
    }
    // Four keys remain: A, EMPTY, TABS and B. NOTAB is dropped, and A's second line replaces its
    // first.
    EXPECT_EQ(table.Size(), 4u);
    EXPECT_EQ(table.LookupUtf8("B"), "\xE2\x82\xAC two ");
    EXPECT_EQ(table.LookupUtf8("MISSING"), "");
}

TEST(LanguageTable, ShortInputGivesEmptyTable)
{
    // At most three bytes leave nothing past the two skipped bytes but one odd byte, so there is
    // no line to read.
    for (const std::string& bytes : {std::string(), std::string("\xFF"), std::string("\xFF\xFE"),
                                    std::string("\xFF\xFE" "A")}) {
        CLanguageTable table;
        EXPECT_EQ(table.ParseLanguageText(bytes), 1);
        EXPECT_EQ(table.Size(), 0u) << bytes.size();
    }
    CLanguageTable table;
    EXPECT_EQ(table.ParseLanguageText(0, nullptr), 1);
    EXPECT_EQ(table.Size(), 0u);
}

TEST(LanguageTable, FirstTwoBytesAreSkippedWhateverTheyHold)
{
    // A file without a byte-order mark loses its first character.
    CLanguageTable table;
    // Without a mark, the X is skipped in its place, so the first key becomes KEY.
    table.ParseLanguageText(FileBytes(u"XKEY\tv\nK2\tw", ""));
    EXPECT_EQ(table.LookupText(u"KEY"), u"v");
    EXPECT_FALSE(table.Contains(u"XKEY"));
    EXPECT_EQ(table.LookupText(u"K2"), u"w");
}

TEST(LanguageTable, OddTrailingByteIsDropped)
{
    CLanguageTable table;
    // The Z makes the length odd; it is dropped and K keeps its text v.
    table.ParseLanguageText(FileBytes(u"K\tv") + "Z");
    EXPECT_EQ(table.LookupText(u"K"), u"v");
}

TEST(LanguageTable, ParsingAgainReplacesTheTable)
{
    CLanguageTable table;
    table.ParseLanguageText(FileBytes(u"OLD\tx"));
    table.ParseLanguageText(FileBytes(u"NEW\ty"));
    EXPECT_FALSE(table.Contains(u"OLD"));
    EXPECT_EQ(table.LookupText(u"NEW"), u"y");
}

TEST(LanguageTable, LoadsFileFromDisk)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "lng.txt", FileBytes(u"TV_INBOX\tInbox\r\n")));
    CLanguageTable table;
    EXPECT_TRUE(table.LoadLanguageFile(dir / "lng.txt"));
    EXPECT_EQ(table.LookupText(u"TV_INBOX"), u"Inbox");

    // A failed load also empties the table that the earlier load filled.
    EXPECT_FALSE(table.LoadLanguageFile(dir / "absent.txt"));
    EXPECT_EQ(table.Size(), 0u);
}

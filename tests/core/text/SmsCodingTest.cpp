#include "core/text/SmsCoding.h"

#include "platform/text/Utf.h"

#include <gtest/gtest.h>

using namespace msg;
using platform::Utf16ToUtf8;

TEST(SmsCoding, CodingAndSizeOfTexts)
{
    struct Case { std::u16string text; int coding; int size; };
    const Case cases[] = {
        {u"", 1, 0},
        {u"Hello", 1, 5},
        {u"abc", 1, 3},
        {u"a{b}", 1, 6},                        // brackets take an escape each
        {u"1\x20AC", 1, 3},                     // the euro sign is an extension character
        {u"[\\]^{|}~", 1, 16},
        {u"x\fy", 1, 4},                        // form feed: in the alphabet, escaped
        {u"line\r\nnext\n", 1, 11},
        {u"\x00C7\x00E9\x00DF\x00A4", 1, 4},    // Latin signs of the alphabet
        {u"\x0393\x0394\x03A9", 1, 3},          // listed Greek capitals
        {u"a`b", 2, 6},                         // grave accent
        {u"tab\there", 2, 16},
        {u"\x00E7", 2, 2},                      // small c cedilla is not in the alphabet
        {u"\x03B3", 2, 2},                      // nor a small Greek letter
        {u"\x0416\x0416\x0416\x0416\x0416", 2, 10},
        {u"\x4E2D", 2, 2},
        {u"\xD83D\xDE00", 2, 4},                // outside the BMP: two units
        {u"\u00AB", 2, 2},                      // « alone is not GSM
    };
    for (const auto& c : cases) {
        const int coding = DetectCoding(nullptr, c.text);
        EXPECT_EQ(coding, c.coding) << Utf16ToUtf8(c.text);
        EXPECT_EQ(MessageSize(c.text, coding), c.size) << Utf16ToUtf8(c.text);
        EXPECT_EQ(GetMessageCoding(c.text), c.coding) << Utf16ToUtf8(c.text);
        EXPECT_EQ(GetMessageSize(c.text, coding), c.size) << Utf16ToUtf8(c.text);
    }
}

TEST(SmsCoding, CharacterTablesHoldExactlyTheirEntries)
{
    int gsm = 0;
    int ext = 0;
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        gsm += IsGsmChar(static_cast<char16_t>(c));
        ext += IsGsmExtChar(static_cast<char16_t>(c));
    }
    EXPECT_EQ(gsm, 94 + 43);   // printable ASCII without the grave accent, plus the table
    EXPECT_EQ(ext, 10);
    for (char16_t c : std::u16string_view(u"\f[\\]^{|}~\x20AC"))
        EXPECT_TRUE(IsGsmExtChar(c)) << static_cast<int>(c);
    for (char16_t c : {char16_t(0x0060), char16_t(0x0009), char16_t(0x007F), char16_t(0x001F),
                       char16_t(0x00E7), char16_t(0x03B1), char16_t(0xFFFF)})
        EXPECT_FALSE(IsGsmChar(c)) << static_cast<int>(c);
    EXPECT_EQ(Gsm7Length(u"\x20AC\x20AC"), 4);
    EXPECT_EQ(Gsm7Length(u""), 0);
}

namespace {

// A composer menu: tag items mixed with ordinary commands.
class MixedMenu : public ITagMenu {
public:
    int ItemCount() const override { return 4; }
    bool IsTagItem(int position) const override { return position != 1; }
    std::u16string ItemText(int position) const override
    {
        static const std::u16string texts[] = {u"\u00ABName\u00BB", u"\u00ABNew tag\u00BB",
                                               u"\u00ABSurname\u00BB", u"\u00ABTitle\u00BB"};
        return texts[position];
    }
};

} // namespace

TEST(SmsCoding, TagsOfTheMenuMakeCodingZero)
{
    const MixedMenu menu;
    struct Case { std::u16string text; int coding; };
    const Case cases[] = {
        {u"Hi \u00ABName\u00BB!", 0},
        {u"Hi \u00ABOther\u00BB", 2},       // « without a tag text is measured as usual
        {u"Hi \u00ABNew tag\u00BB", 2},     // not a tag item of the menu
        {u"Name only", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectCoding(&menu, c.text), c.coding) << Utf16ToUtf8(c.text);
    EXPECT_EQ(DetectCoding(nullptr, u"Hi \u00ABName\u00BB"), 2);   // no menu, no tags
}

TEST(SmsCoding, TagMapCollectsEveryTagFound)
{
    const MixedMenu menu;
    std::map<int, std::string> tags;
    EXPECT_EQ(DetectCoding(&menu, u"\u00ABTitle\u00BB \u00ABName\u00BB \u00ABNew tag\u00BB", &tags), 0);
    const std::map<int, std::string> expected = {{0, "\xC2\xABName\xC2\xBB"},
                                                 {3, "\xC2\xABTitle\xC2\xBB"}};
    EXPECT_EQ(tags, expected);

    std::map<int, std::string> none;
    EXPECT_EQ(DetectCoding(&menu, u"plain text", &none), 1);
    EXPECT_TRUE(none.empty());

    const CTagTextList list({u"\u00ABCity\u00BB"});
    std::map<int, std::string> one;
    EXPECT_EQ(DetectCoding(&list, u"\u00ABCity\u00BB \x0416", &one), 0);
    EXPECT_EQ(one.size(), 1u);
}

TEST(SmsCoding, NamesAndLimits)
{
    struct Case { std::string name; int coding; };
    const Case cases[] = {{"UTF16", 2}, {"GSM7", 1}, {"N/A", 0}, {"", 0}, {"gsm7", 0}, {"GSM7 ", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CodingFromName(c.name), c.coding) << c.name;
    EXPECT_STREQ(CodingName(0), "N/A");
    EXPECT_STREQ(CodingName(1), "GSM7");
    EXPECT_STREQ(CodingName(2), "UTF16");
    EXPECT_STREQ(CodingName(7), "N/A");
    EXPECT_EQ(SinglePartLimit(0), 140);
    EXPECT_EQ(SinglePartLimit(1), 160);
    EXPECT_EQ(SinglePartLimit(2), 70);
    EXPECT_EQ(SinglePartLimit(-1), 0);
}

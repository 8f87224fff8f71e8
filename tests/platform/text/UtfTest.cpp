#include "platform/text/Utf.h"

#include <gtest/gtest.h>

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

TEST(Utf, RoundTripsEveryPlane)
{
    const std::string text = "a\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80"; // a ç € 😀
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, (std::u16string{u'a', 0x00E7, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Utf, InvalidInputBecomesReplacementCharacter)
{
    struct Case { std::string in; std::u16string out; };
    const Case cases[] = {
        {"\xFF", u"\xFFFD"},                       // never a lead byte
        {"a\xC3", u"a\xFFFD"},                     // truncated at the end
        {"\xC3(", u"\xFFFD("},                     // lead without continuation
        {"\xC0\xAF", u"\xFFFD\xFFFD"},             // overlong
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},   // encoded surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;

    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx"); // lone high surrogate
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");         // lone low surrogate
}

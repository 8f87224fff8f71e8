/*
 * Tests recipient rows and their text forms: padding reads and writes, parsing pasted lines,
 * copying chosen rows as text, recognising recipient text, and sorting by a column. It also tests
 * how a draft's stored sender is matched against the sender list, and the checks on a custom
 * sender.
 */
#include "core/compose/DraftSender.h"
#include "core/compose/RecipientText.h"

#include <gtest/gtest.h>

using msg::RecipientRow;
using msg::RecipientRows;

TEST(RecipientRowTest, MissingPositionsReadEmptyAndAWritePads)
{
    RecipientRow row{"4479460000"};
    EXPECT_EQ(row.At(0), "4479460000");
    EXPECT_EQ(row.At(3), "");
    // Writing past the end pads the row up to position 5, so the row grows to 6.
    row.Set(5, "tag");
    EXPECT_EQ(row.Size(), 6u);
    EXPECT_EQ(row.At(4), "");
    EXPECT_EQ(row.At(5), "tag");
}

TEST(RecipientTextTest, PasteTakesOnlyLinesWithANumber)
{
    // Only the first line has digits. Its number keeps only the digits after dropping the leading
    // 00 and the (0). The blank line and the digit-free line are skipped.
    const RecipientRows rows = msg::ParseRecipientLines(
        "0044 (0)20 7946 0000\tDr\tAnna\tBerg\r\n\r\nno digits here\tMr\tX\tY\n", 4);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (RecipientRow{"442079460000", "Dr", "Anna", "Berg"}));
}

TEST(RecipientTextTest, PasteFillsMissingFieldsAndDropsExtraOnes)
{
    // The column count is 4: a short line is padded with empty fields and a long one is cut. The
    // "\r\r\n" ending still closes the line.
    const RecipientRows rows = msg::ParseRecipientLines("12345\tMs\n67890\ta\tb\tc\td\te\r\r\n", 4);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (RecipientRow{"12345", "Ms", "", ""}));
    EXPECT_EQ(rows[1], (RecipientRow{"67890", "a", "b", "c"}));
    // Tag columns take the fields after the surname.
    const RecipientRows tagged = msg::ParseRecipientLines("67890\ta\tb\tc\td\te", 5);
    EXPECT_EQ(tagged.at(0), (RecipientRow{"67890", "a", "b", "c", "d"}));
}

TEST(RecipientTextTest, CopyWritesEveryColumnOfTheChosenRows)
{
    const RecipientRows rows{{"111111", "Mr", "Jan", "Nowak"}, {"222222"}, {"333333", "", "Ewa"}};
    // Every chosen row is written with exactly the given number of fields, each followed by a tab,
    // and the line ends with CRLF.
    EXPECT_EQ(msg::FormatRecipientRows(rows, {0, 2}, 4),
              "111111\tMr\tJan\tNowak\t\r\n333333\t\tEwa\t\t\r\n");
    EXPECT_EQ(msg::FormatRecipientRows(rows, {1}, 2), "222222\t\t\r\n");
}

TEST(RecipientTextTest, PasteIsOfferedForShortFirstFields)
{
    // Empty text counts as recipient text.
    EXPECT_TRUE(msg::LooksLikeRecipientText(u""));
    EXPECT_TRUE(msg::LooksLikeRecipientText(u"447946000000\tAnna"));
    // A first field of 14 digits passes, even after a leading line break. One of 15 fails.
    EXPECT_TRUE(msg::LooksLikeRecipientText(u"\r\n12345678901234\r\n"));
    EXPECT_FALSE(msg::LooksLikeRecipientText(u"123456789012345"));
    EXPECT_FALSE(msg::LooksLikeRecipientText(u"A long sentence of a letter"));
}

TEST(RecipientTextTest, SortIsByteOrderWithShortRowsEmpty)
{
    // Sorting uses column 2. Row "3" has no column 2, and row "5" holds a two-byte non-ASCII
    // value.
    RecipientRows rows{{"1", "", "a"}, {"2", "", "B"}, {"3"}, {"4", "", "1"}, {"5", "", "\xC3\xA9"}};
    msg::SortRecipientRows(rows, 2, true);
    std::vector<std::string> order;
    for (const auto& row : rows)
        order.push_back(row.At(0));
    // The missing value sorts as empty and comes first. Byte order puts "1", then "B", then "a",
    // then the byte 0xC3.
    EXPECT_EQ(order, (std::vector<std::string>{"3", "4", "2", "1", "5"}));
    msg::SortRecipientRows(rows, 2, false);
    // Descending order reverses the whole list.
    EXPECT_EQ(rows.front().At(0), "5");
    EXPECT_EQ(rows.back().At(0), "3");
}

TEST(DraftSenderTest, DigitsSelectTheFirstEntryBeginningWithThem)
{
    const std::vector<std::string> senders{"Shop", "44790", "4479011", "Alphanumeric"};
    const struct {
        const char* stored;
        int index;
        bool custom;
    } cases[] = {
        {"4479", 1, false}, {"4479011", 2, false}, {"555", -1, false},
        {"Shop", 3, true},  {"44 79", 3, true},    {"Caf\xC3\xA9", 3, true},
    };
    for (const auto& c : cases) {
        const msg::SenderChoice choice = msg::ChooseDraftSender(senders, c.stored);
        EXPECT_EQ(choice.index, c.index) << c.stored;
        EXPECT_EQ(choice.custom, c.custom) << c.stored;
    }
}

TEST(DraftSenderTest, CustomSenderIsOneToElevenCharactersNotAllDigits)
{
    using P = msg::CustomSenderProblem;
    const struct {
        std::u16string sender;
        P problem;
    } cases[] = {
        {u"", P::Empty},           {u"0123", P::Numeric},        {u"Shop24", P::None},
        {u"ElevenChars", P::None}, {u"TwelveCharsX", P::TooLong}, {u"ЖЖЖЖЖЖЖЖЖЖЖ", P::None},
        {u" 12", P::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(msg::CheckCustomSender(c.sender), c.problem) << c.sender.size();
}

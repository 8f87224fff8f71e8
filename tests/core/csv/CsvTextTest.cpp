#include "core/csv/CsvText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string_view>;

TEST(CsvLines, AnyRunOfLineEndsIsOneBreakAndBlankLinesVanish)
{
    const Lines expected{"a;1", "b;2", "c;3"};
    EXPECT_EQ(msg::SplitCsvLines("a;1\r\nb;2\r\nc;3\r\n"), expected);
    EXPECT_EQ(msg::SplitCsvLines("a;1\nb;2\n\n\nc;3"), expected);
    EXPECT_EQ(msg::SplitCsvLines("\r\ra;1\rb;2\rc;3\r"), expected);
    EXPECT_TRUE(msg::SplitCsvLines("").empty());
    EXPECT_TRUE(msg::SplitCsvLines("\r\n\r\n").empty());
}

TEST(CsvLines, ByteOrderMarkIsSkipped)
{
    bool had = false;
    EXPECT_EQ(msg::SkipUtf8Mark("\xEF\xBB\xBFgsm;name", &had), "gsm;name");
    EXPECT_TRUE(had);
    EXPECT_EQ(msg::SkipUtf8Mark("gsm;name", &had), "gsm;name");
    EXPECT_FALSE(had);
}

struct SniffCase {
    const char* line;
    int expected;
};

class CsvSniff : public ::testing::TestWithParam<SniffCase> {};

TEST_P(CsvSniff, MostFrequentSeparatorWinsTiesGoEarlier)
{
    EXPECT_EQ(msg::SniffCsvDelimiter(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, CsvSniff,
                         ::testing::Values(SniffCase{"a;b,c,d", 1}, SniffCase{"a;b;c,d,e", 0},
                                           SniffCase{"abc", 0}, SniffCase{"a\tb\tc;d", 2},
                                           SniffCase{"a b c", 3}, SniffCase{"", 0}));

struct FieldCase {
    const char* name;
    const char* line;
    int index;
    const char* expected;
};

class CsvField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvField, Reads)
{
    EXPECT_EQ(msg::GetCsvField(GetParam().line, GetParam().index, ";"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CsvField,
    ::testing::Values(FieldCase{"plain", "a;b;c", 1, "b"}, FieldCase{"empty", "a;;c", 1, ""},
                      FieldCase{"last", "a;b;c", 2, "c"}, FieldCase{"pastTheEnd", "a;b", 5, ""},
                      FieldCase{"minusOne", "a;b", -1, ""}, FieldCase{"trailingEmpty", "a;", 1, ""},
                      FieldCase{"quotedDelimiter", "\"a;b\";c", 0, "a;b"},
                      FieldCase{"afterQuoted", "\"a;b\";c", 1, "c"},
                      FieldCase{"doubledQuote", "\"say \"\"hi\"\"\";x", 0, "say \"hi\""},
                      FieldCase{"quotedLast", "x;\"a;b\"", 1, "a;b"},
                      FieldCase{"loneQuote", "\";b", 0, ""},
                      FieldCase{"quoteInside", "ab\"c;d", 0, "ab\"c"},
                      FieldCase{"unclosedFallsBack", "\"a;b", 0, "\"a"},
                      FieldCase{"unclosedNext", "\"a;b", 1, "b"},
                      FieldCase{"textAfterClosingQuote", "\"a\"b;c", 0, "\"a\"b"},
                      FieldCase{"emptyQuoted", "\"\";c", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvField, WalkerReadsEachLineOnceInIncreasingOrder)
{
    msg::CCsvFieldWalker walker("\"1;2\";b;\"c\"\"\";d", ";");
    EXPECT_EQ(walker.Field(0), "1;2");
    EXPECT_EQ(walker.Field(2), "c\"");
    EXPECT_EQ(walker.Field(2), "c\"");
    EXPECT_EQ(walker.Field(3), "d");
    EXPECT_EQ(walker.Field(7), "");
    EXPECT_EQ(walker.Field(1), ""); // behind the walker
}

TEST(CsvField, CountsFields)
{
    EXPECT_EQ(msg::CountCsvFields("a;b;c", ";"), 3);
    EXPECT_EQ(msg::CountCsvFields("\"a;b\";c", ";"), 2);
    EXPECT_EQ(msg::CountCsvFields("abc", ";"), 1);
    EXPECT_EQ(msg::CountCsvFields("a;", ";"), 2);
    EXPECT_EQ(msg::CountCsvFields("a\tb c", "\t"), 2);
}

} // namespace

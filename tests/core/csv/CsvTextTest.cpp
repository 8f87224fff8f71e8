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

struct LinesCase {
    const char* name;
    std::string text;
    Lines expected;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class CsvQuotedLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(CsvQuotedLines, BreaksInsideQuotedFieldsStayInTheLine)
{
    EXPECT_EQ(msg::SplitCsvLines(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvQuotedLines,
    ::testing::Values(
        LinesCase{"crlf", "\"Zo\xC3\xAB\",\"Line one\r\nLine two\",+49 1\r\nBob,x,+49 2\r\n",
                  {"\"Zo\xC3\xAB\",\"Line one\r\nLine two\",+49 1", "Bob,x,+49 2"}},
        LinesCase{"lfThreeLines", "a;\"1\n2\n3\";b\nc;d", {"a;\"1\n2\n3\";b", "c;d"}},
        LinesCase{"crAndBlankLinesInside", "a\t\"1\r\r2\"\r\rc", {"a\t\"1\r\r2\"", "c"}},
        LinesCase{"doubledQuotesStayInside", "a,\"say \"\"x\"\"\n!\",b\nc", {"a,\"say \"\"x\"\"\n!\",b", "c"}},
        LinesCase{"afterTheMark", "\xEF\xBB\xBF\"a\nb\",c\nd", {"\xEF\xBB\xBF\"a\nb\",c", "d"}},
        LinesCase{"emptyQuotedField", "\"\",a\n\"\"\"\",b\nc", {"\"\",a", "\"\"\"\",b", "c"}},
        LinesCase{"quoteInsideAFieldIsPlain", "ab\"c,d\ne\"f", {"ab\"c,d", "e\"f"}},
        LinesCase{"quoteAfterABlankIsPlain", "said \"hi,x\ny\",z", {"said \"hi,x", "y\",z"}},
        LinesCase{"unclosedFallsBackToItsLine", "a,\"open\nb,c\nd,e", {"a,\"open", "b,c", "d,e"}},
        // After a quote that never closes, later fields of doubled quotes still read as fields.
        LinesCase{"unclosedThenQuotedFields", "a,\"open\nb,\"\"\"\"\nc,\"\"\nd",
                  {"a,\"open", "b,\"\"\"\"", "c,\"\"", "d"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvLines, AQuotedFieldOverLinesIsOneFieldWithItsBreaks)
{
    const Lines lines = msg::SplitCsvLines("\"Zo\xC3\xAB\",\"Line one\r\nLine two\",+49 171\r\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(msg::GetCsvField(lines[0], 1, ","), "Line one\r\nLine two");
    EXPECT_EQ(msg::GetCsvField(lines[0], 2, ","), "+49 171");
    EXPECT_EQ(msg::CountCsvFields(lines[0], ","), 3);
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

INSTANTIATE_TEST_SUITE_P(
    Lines, CsvSniff,
    ::testing::Values(
        SniffCase{"a;b,c,d", 1}, SniffCase{"a;b;c,d,e", 0}, SniffCase{"abc", 0}, SniffCase{"a\tb\tc;d", 2},
        SniffCase{"a b c", 3}, SniffCase{"", 0},
        // An address book's exported header: blanks in every name, commas between.
        SniffCase{"Name,Given Name,Additional Name,Family Name,Yomi Name,Given Name Yomi,Birthday,Notes,"
                  "E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value",
                  1},
        SniffCase{"First Name;Last Name;Mobile Phone;Home Street", 0},
        SniffCase{"\"Vorname\";\"Nachname\";\"Telefon, mobil\";\"Notiz, lang, mit Kommas\"", 0},
        SniffCase{"Given Name\tFamily Name\tPhone 1 - Value", 2},
        SniffCase{"\"a,b,c\"\t\"d,e\"\tf", 2},
        SniffCase{"Zo\xC3\xAB 4917112345 Bonn", 3},
        SniffCase{"\"Ann Lee\" 4917112345 \"New York\"", 3},
        SniffCase{"\"a,b,c,d\";e;f", 0},
        SniffCase{"\"unclosed,a,b;c", 1}));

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

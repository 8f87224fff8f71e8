#include "core/csv/CsvFile.h"
#include "core/csv/CsvText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string_view>;

TEST(CsvLines, AnyRunOfLineEndsIsOneBreakAndBlankLinesVanish)
{
    const Lines expected{"a;1", "b;2", "c;3"};
    EXPECT_EQ(msg::SplitCsvLines("a;1\r\nb;2\r\nc;3\r\n", ";"), expected);
    EXPECT_EQ(msg::SplitCsvLines("a;1\nb;2\n\n\nc;3", ";"), expected);
    EXPECT_EQ(msg::SplitCsvLines("\r\ra;1\rb;2\rc;3\r", ";"), expected);
    EXPECT_TRUE(msg::SplitCsvLines("", ";").empty());
    EXPECT_TRUE(msg::SplitCsvLines("\r\n\r\n", ";").empty());
}

struct LinesCase {
    const char* name;
    std::string text;
    Lines expected;
    std::string separators = ",";
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class CsvQuotedLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(CsvQuotedLines, BreaksInsideQuotedFieldsStayInTheLine)
{
    EXPECT_EQ(msg::SplitCsvLines(GetParam().text, GetParam().separators), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CsvQuotedLines,
    ::testing::Values(
        LinesCase{"crlf", "\"Zo\xC3\xAB\",\"Line one\r\nLine two\",+49 1\r\nBob,x,+49 2\r\n",
                  {"\"Zo\xC3\xAB\",\"Line one\r\nLine two\",+49 1", "Bob,x,+49 2"}},
        LinesCase{"lfThreeLines", "a;\"1\n2\n3\";b\nc;d", {"a;\"1\n2\n3\";b", "c;d"}, ";"},
        LinesCase{"crAndBlankLinesInside", "a\t\"1\r\r2\"\r\rc", {"a\t\"1\r\r2\"", "c"}, "\t"},
        LinesCase{"doubledQuotesStayInside", "a,\"say \"\"x\"\"\n!\",b\nc", {"a,\"say \"\"x\"\"\n!\",b", "c"}},
        // The mark is no part of the first line, and a quote right after it opens a field.
        LinesCase{"afterTheMark", "\xEF\xBB\xBF\"a\nb\",c\nd", {"\"a\nb\",c", "d"}},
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
    const Lines lines = msg::SplitCsvLines("\"Zo\xC3\xAB\",\"Line one\r\nLine two\",+49 171\r\n", ",");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(msg::GetCsvField(lines[0], 1, ","), "Line one\r\nLine two");
    EXPECT_EQ(msg::GetCsvField(lines[0], 2, ","), "+49 171");
    EXPECT_EQ(msg::CountCsvFields(lines[0], ","), 3);
}

// Rows as a standard CSV reader (Python's csv module, default dialect but for
// the delimiter) gives them for the same text; blank lines left out. A quote
// opens a field only after the file's own delimiter, so a stray quote after
// another separator inside a plain field joins no lines.
struct ReaderCase {
    const char* name;
    int delimiter; // the choice sniffed from the first line
    std::string text;
    std::vector<std::vector<std::string>> rows;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class CsvAsAStandardReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(CsvAsAStandardReader, SameRowsAndFields)
{
    const ReaderCase& c = GetParam();
    const msg::CCsvFile file(c.text);
    EXPECT_EQ(file.Delimiter(), c.delimiter);
    std::vector<std::vector<std::string>> rows;
    for (std::string_view line : file.Lines()) {
        msg::CCsvFieldWalker walker(line, file.Separators());
        std::vector<std::string> row;
        for (std::string_view field; walker.Next(field);)
            row.emplace_back(field);
        rows.push_back(std::move(row));
    }
    EXPECT_EQ(rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Delimiters, CsvAsAStandardReader,
    ::testing::Values(
        ReaderCase{"commaStrayQuoteAfterSemicolon", 1, "name,note\nBob,x;\"y\nAnn,\"hello\"\n",
                   {{"name", "note"}, {"Bob", "x;\"y"}, {"Ann", "hello"}}},
        ReaderCase{"commaStrayQuoteAfterTab", 1, "name,note\r\nBob,x\t\"y\r\nAnn,\"hello\"\r\n",
                   {{"name", "note"}, {"Bob", "x\t\"y"}, {"Ann", "hello"}}},
        ReaderCase{"commaQuotedOverLines", 1, "name,note\r\n\"Lee, Ann\",\"one \"\"two\"\"\r\nthree\",x\r\nBob,,\r\n",
                   {{"name", "note"}, {"Lee, Ann", "one \"two\"\r\nthree", "x"}, {"Bob", "", ""}}},
        ReaderCase{"commaQuotedOtherSeparators", 1, "a,b\n\"1;2\t3\",4\n",
                   {{"a", "b"}, {"1;2\t3", "4"}}},
        ReaderCase{"semicolonStrayQuoteAfterComma", 0, "name;note\nBob;x,\"y\nAnn;\"hello\"\n",
                   {{"name", "note"}, {"Bob", "x,\"y"}, {"Ann", "hello"}}},
        ReaderCase{"semicolonStrayQuoteAfterTab", 0, "name;note\nBob;x\t\"y\nAnn;\"hello\"\n",
                   {{"name", "note"}, {"Bob", "x\t\"y"}, {"Ann", "hello"}}},
        ReaderCase{"semicolonQuotedOverLines", 0, "name;note;gsm\n\"Ann\";\"a;b\n\"\"c\"\"\"\n;4917\n",
                   {{"name", "note", "gsm"}, {"Ann", "a;b\n\"c\""}, {"", "4917"}}},
        ReaderCase{"tabStrayQuoteAfterComma", 2, "name\tsizes\nBob\tsizes 5,\"7\nAnn\t\"hello\"\n",
                   {{"name", "sizes"}, {"Bob", "sizes 5,\"7"}, {"Ann", "hello"}}},
        ReaderCase{"tabStrayQuoteAfterSemicolon", 2, "name\tnote\nBob\tx;\"y\nAnn\t\"hello\"\n",
                   {{"name", "note"}, {"Bob", "x;\"y"}, {"Ann", "hello"}}},
        ReaderCase{"tabQuotedOverLines", 2, "name\tnote\n\"Ann\"\t\"1\t2\r\n3\"\nBob\t\n",
                   {{"name", "note"}, {"Ann", "1\t2\r\n3"}, {"Bob", ""}}},
        ReaderCase{"spaceQuotedOverLines", 3, "Ann 4917 \"New\nYork\"\nBob 4918 x,\"y\n",
                   {{"Ann", "4917", "New\nYork"}, {"Bob", "4918", "x,\"y"}}},
        ReaderCase{"spaceStrayQuoteAfterSemicolon", 3, "Ann 4917 x\nBob 4918 x;\"y\nCid 4919 \"z\"\n",
                   {{"Ann", "4917", "x"}, {"Bob", "4918", "x;\"y"}, {"Cid", "4919", "z"}}},
        // A quoted part holding the delimiter, then a blank or text before the
        // next delimiter: the part stays whole and the text joins it.
        ReaderCase{"semicolonInsideThenBlank", 0,
                   "Name;Fax;Mobile;Notes;Birth\n\"Meier; Jan\" ;+49 30 1111111;+49 171 2222222;note;1990-01-01\n",
                   {{"Name", "Fax", "Mobile", "Notes", "Birth"},
                    {"Meier; Jan ", "+49 30 1111111", "+49 171 2222222", "note", "1990-01-01"}}},
        ReaderCase{"semicolonInsideThenText", 0, "name;note;gsm\n\"Lee; Ann\"x;\"a;b\" \"c\";4917\n",
                   {{"name", "note", "gsm"}, {"Lee; Annx", "a;b \"c\"", "4917"}}},
        ReaderCase{"commaInsideThenText", 1, "name,gsm\n\"Lee, Ann\" Jr,4917\n\"a,\"\"b\"\"\"c\"d,4918\n",
                   {{"name", "gsm"}, {"Lee, Ann Jr", "4917"}, {"a,\"b\"c\"d", "4918"}}},
        ReaderCase{"commaInsideOverLinesThenText", 1, "name,note,gsm\n\"Ann\",\"x,\r\ny\" z,4917\n",
                   {{"name", "note", "gsm"}, {"Ann", "x,\r\ny z", "4917"}}},
        ReaderCase{"tabInsideThenBlank", 2, "name\tgsm\tnote\n\"Lee\tAnn\" \t4917\t\"a\tb\"c\n",
                   {{"name", "gsm", "note"}, {"Lee\tAnn ", "4917", "a\tbc"}}},
        ReaderCase{"spaceInsideThenText", 3, "Ann 4917 x\n\"Ann Lee\"x 4918 \"y z\"! \n",
                   {{"Ann", "4917", "x"}, {"Ann Leex", "4918", "y z!", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvFile, AnotherDelimiterCutsTheLinesAgain)
{
    // ";" and "," tie on the first line: ";" is chosen, and after ";" the
    // quote opens a field that runs over the next break.
    msg::CCsvFile file("a;b,c\nBob,x;\"y\nAnn,\"hello\"\n");
    EXPECT_EQ(file.Delimiter(), 0);
    EXPECT_EQ(file.Lines(), (Lines{"a;b,c", "Bob,x;\"y\nAnn,\"hello\""}));
    file.SetDelimiter(1);
    EXPECT_EQ(file.Separators(), ",");
    EXPECT_EQ(file.Lines(), (Lines{"a;b,c", "Bob,x;\"y", "Ann,\"hello\""}));
}

TEST(CsvFile, ByteOrderMarkIsNotPartOfTheFirstLine)
{
    const msg::CCsvFile file("\xEF\xBB\xBF\"a\nb\",c\nd");
    EXPECT_EQ(file.FileEncoding(), msg::CCsvFile::Encoding::Utf8);
    EXPECT_EQ(file.Delimiter(), 1);
    EXPECT_EQ(file.Lines(), (Lines{"\"a\nb\",c", "d"}));
    EXPECT_EQ(msg::CCsvFile("a,b").FileEncoding(), msg::CCsvFile::Encoding::CodePage);
}

// UTF-16 in either byte order, with its mark or without (known by the NULs
// of its first bytes), reads as the same text in UTF-8.
TEST(CsvFile, Utf16WithOrWithoutItsMarkReadsAsTheSameText)
{
    const std::u16string text = u"\u0418\u043C\u044F;Mobile\r\n\"Zo\u00EB; Lee\";+49 171\r\n";
    const msg::CCsvFile utf8("\xD0\x98\xD0\xBC\xD1\x8F;Mobile\r\n\"Zo\xC3\xAB; Lee\";+49 171\r\n");
    ASSERT_EQ(utf8.FileEncoding(), msg::CCsvFile::Encoding::CodePage);
    for (const bool bigEndian : {false, true}) {
        for (const bool mark : {true, false}) {
            std::string bytes;
            for (const char16_t unit : std::u16string(mark ? u"\uFEFF" : u"") + text) {
                const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
                bytes += bigEndian ? std::string{high, low} : std::string{low, high};
            }
            const msg::CCsvFile file(bytes);
            EXPECT_EQ(file.FileEncoding(), msg::CCsvFile::Encoding::Utf16) << bigEndian << mark;
            EXPECT_EQ(file.Delimiter(), 0) << bigEndian << mark;
            EXPECT_EQ(file.Lines(), utf8.Lines()) << bigEndian << mark;
        }
    }
    // NULs in both halves of the units are no UTF-16 text: read as bytes.
    EXPECT_EQ(msg::CCsvFile(std::string("a;\0\0b", 5)).FileEncoding(), msg::CCsvFile::Encoding::CodePage);
}

// Which files without a mark read as UTF-16: those whose NULs stand beside
// most of the ASCII characters of the first bytes, on one side only. A few
// NULs in a file of bytes leave it bytes, cut into its lines as it is.
struct UnmarkedCase {
    const char* name;
    std::string bytes;
    msg::CCsvFile::Encoding encoding;
    std::size_t lines;
};

class CsvUnmarked : public ::testing::TestWithParam<UnmarkedCase> {};

TEST_P(CsvUnmarked, Utf16OnlyWhereTheNulsSayTextAndBytesKeepTheirLines)
{
    const msg::CCsvFile file(GetParam().bytes);
    EXPECT_EQ(file.FileEncoding(), GetParam().encoding);
    EXPECT_EQ(file.Delimiter(), 1);
    EXPECT_EQ(file.Lines().size(), GetParam().lines);
}

std::string Utf16Le(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t unit : text)
        bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return bytes;
}

const std::string kTwoContacts = "Name,Mobile\r\nAnna,+49 171 1234567\r\nBob,+49 171 7654321\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, CsvUnmarked,
    ::testing::Values(
        // "Name,Mobile\r\nAn\0na,..." puts the NUL at an odd offset, as
        // little-endian UTF-16 would; the one after the "B" of "Bob" at an
        // even one; the few land in "Name", "Mobile" and "Anna", all odd.
        UnmarkedCase{"oneNulOddOffset", std::string(kTwoContacts).insert(15, 1, '\0'),
                     msg::CCsvFile::Encoding::CodePage, 3},
        UnmarkedCase{"oneNulEvenOffset", std::string(kTwoContacts).insert(36, 1, '\0'),
                     msg::CCsvFile::Encoding::CodePage, 3},
        UnmarkedCase{"fewNulsOneSide",
                     std::string(kTwoContacts).insert(15, 1, '\0').insert(6, 1, '\0').insert(1, 1, '\0'),
                     msg::CCsvFile::Encoding::CodePage, 3},
        UnmarkedCase{"utf16CjkWithoutMark",
                     Utf16Le(u"\u540D\u524D,\u643A\u5E2F\r\n\u5C71\u7530,09012345678\r\n"),
                     msg::CCsvFile::Encoding::Utf16, 2},
        UnmarkedCase{"utf16LatinWithoutMark", Utf16Le(u"Name,Mobile\r\nZo\u00EB,+49 171\r\n"),
                     msg::CCsvFile::Encoding::Utf16, 2}),
    [](const ::testing::TestParamInfo<UnmarkedCase>& info) { return std::string(info.param.name); });

TEST(CsvFile, UnmarkedSampleNulsAreWhereTheCasesSayTheyAre)
{
    // The offsets the cases above rely on.
    const std::string one = std::string(kTwoContacts).insert(15, 1, '\0');
    EXPECT_EQ(one.find('\0') % 2, 1u);
    const std::string even = std::string(kTwoContacts).insert(36, 1, '\0');
    EXPECT_EQ(even.find('\0') % 2, 0u);
    const std::string few = std::string(kTwoContacts).insert(15, 1, '\0').insert(6, 1, '\0').insert(1, 1, '\0');
    for (std::size_t at = few.find('\0'); at != std::string::npos; at = few.find('\0', at + 1))
        EXPECT_EQ(at % 2, 1u) << at;
}

// The mark goes before anything reads the text: blank lines after it vanish
// as in a file without one, and the delimiter and the first line are those
// of the header.
TEST(CsvFile, BlankLinesAfterTheMarkAreSkippedAsWithoutIt)
{
    const std::string body = "Name,Surname,Mobile,Notes\r\nAnna,Lee,+49 171 1234567,\"a, b\"\r\n";
    const msg::CCsvFile plain("\r\n" + body);
    for (const char* blanks : {"\r\n", "\r\n\r\n\n", "\n\r"}) {
        const msg::CCsvFile file("\xEF\xBB\xBF" + std::string(blanks) + body);
        EXPECT_EQ(file.FileEncoding(), msg::CCsvFile::Encoding::Utf8);
        EXPECT_EQ(file.Delimiter(), 1) << blanks;
        EXPECT_EQ(file.Lines(), plain.Lines()) << blanks;
        ASSERT_FALSE(file.Lines().empty());
        EXPECT_EQ(msg::CountCsvFields(file.Lines()[0], file.Separators()), 4);
    }
    EXPECT_EQ(msg::SniffCsvTextDelimiter("\xEF\xBB\xBF\r\n\r\na,b;c,d\r\n"), 1);
}

// A file is read whole and cut; one that cannot be read says why.
TEST(CsvFile, LoadReadsThePathOrTakesTheBytes)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "c.csv").string();
    std::ofstream(path, std::ios::binary) << kTwoContacts;
    std::string error;
    const auto fromPath = msg::LoadCsvFile({path, {}}, error);
    ASSERT_NE(fromPath, nullptr);
    const auto fromBytes = msg::LoadCsvFile({{}, kTwoContacts}, error);
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_EQ(fromPath->Lines(), fromBytes->Lines());
    EXPECT_EQ(fromPath->Lines().size(), 3u);
    EXPECT_EQ(msg::LoadCsvFile({(dir.path() / "gone.csv").string(), {}}, error), nullptr);
    EXPECT_FALSE(error.empty());
}

// The cut for another delimiter can be made apart from the file's lines and
// taken after: the same lines as a change of the delimiter in one step.
TEST(CsvFile, CutInTwoStepsGivesTheSameLines)
{
    msg::CCsvFile once("a;b,c\nBob,x;\"y\nAnn,\"hello\"\n");
    msg::CCsvFile twice("a;b,c\nBob,x;\"y\nAnn,\"hello\"\n");
    once.SetDelimiter(1);
    msg::CCsvFile::Cut cut = twice.CutFor(1);
    EXPECT_EQ(twice.Delimiter(), 0);   // nothing changed yet
    twice.TakeCut(std::move(cut));
    EXPECT_EQ(twice.Delimiter(), 1);
    EXPECT_EQ(twice.Lines(), once.Lines());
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

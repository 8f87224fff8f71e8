/*
 * Tests each export writer, CSV, HTML and XLS, apart from the command. Rows come from an in-memory
 * SQLite database through ExportQuery, prepared with a first kept column and a count of skipped
 * trailing columns, and ExportTable drives the writer. CSV and HTML output is compared byte for
 * byte, while XLS output is read back with ReadXls. XlsWorkbook is also driven directly to check
 * how its shared string table splits strings across CONTINUE records and how a file larger than
 * 109 FAT sectors reads back. Further tests cover header-name cleanup, writer choice by extension,
 * and reported open, write and cell-size failures.
 */
#include "core/export/ExportTable.h"
#include "core/export/SqliteExportCsv.h"
#include "core/export/SqliteExportHtml.h"
#include "core/export/SqliteExportXls.h"
#include "core/export/XlsWorkbook.h"
#include "platform/text/Utf.h"
#include "tests/support/xls/XlsReader.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using exporttest::ReadXls;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

// The UTF-8 byte order mark every CSV file begins with.
const std::string kBom = "\xEF\xBB\xBF";

// An in-memory database to shape rows with plain SELECTs.
class Memory {
public:
    Memory() { sqlite3_open(":memory:", &db_); }
    ~Memory() { sqlite3_close_v2(db_); }
    // The export's running statement over `sql`, prepared.
    std::unique_ptr<msg::ExportQuery> Query(const std::string& sql, int first = 1, int skip = 0)
    {
        auto query = std::make_unique<msg::ExportQuery>();
        // A failed Prepare prints the query's error, and the query is returned either way.
        EXPECT_TRUE(query->Prepare(db_, sql, first, skip)) << query->Error();
        return query;
    }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// One row holding the awkward cells: a quote, a backslash, %d, a line break, NULL.
const char* kAwkwardRow = "SELECT 7 AS `PKID`, 'say \"hi\"' AS `TXTFROM`, 'C:\\dir' AS `TO`, '100%d' AS MESSAGE, "
                          "'two' || char(10) || 'lines' AS `TXTNOTE`, NULL AS `EMPTY`";

// Writes the rows of sql with Writer into a temporary folder and returns the file's bytes; they
// are read before the TempDir goes out of scope.
template <typename Writer>
std::string Export(const std::string& sql, int first, int skip, const std::string& prefix = "APP")
{
    Memory memory;
    auto rows = memory.Query(sql, first, skip);
    TempDir dir;
    Writer writer(prefix);
    const auto file = dir / "out";
    EXPECT_TRUE(writer.Open(file.string()));
    EXPECT_EQ(msg::ExportTable(writer, *rows), msg::ExportOutcome::Written) << writer.Message();
    return ReadFileBytes(file);
}

TEST(ExportCsv, ZeroRowsWriteTheHeaderOnly)
{
    // With no rows only the header is written; first = 1 drops PKID and TXTFROM becomes FROM.
    EXPECT_EQ(Export<msg::SqliteExportCsv>("SELECT 1 AS `PKID`, 2 AS `TXTFROM`, 3 AS `TO` WHERE 0", 1, 0), kBom + "\"FROM\";\"TO\"\r\n");
}

TEST(ExportCsv, AwkwardCellsStayOneCellEach)
{
    // Quotes are doubled, the backslash is doubled, %d is kept as is, the line feed becomes CRLF
    // inside the quotes, and NULL becomes "".
    EXPECT_EQ(Export<msg::SqliteExportCsv>(kAwkwardRow, 1, 0),
              kBom + "\"FROM\";\"TO\";\"MESSAGE\";\"NOTE\";\"EMPTY\"\r\n"
                     "\"say \"\"hi\"\"\";\"C:\\\\dir\";\"100%d\";\"two\r\nlines\";\"\"\r\n");
}

TEST(ExportCsv, IdCellCarriesThePrefixAndTrailingColumnsAreSkipped)
{
    // first = 0 keeps PKID, written as "Xy-_9:5", while skip = 1 drops the trailing Y.
    EXPECT_EQ(Export<msg::SqliteExportCsv>("SELECT 5 AS PKID, 'a' AS X, 'skip' AS Y UNION ALL SELECT 6, 'b', 'skip'", 0, 1, "Xy-_9"),
              kBom + "\"PKID\";\"X\"\r\n\"Xy-_9:5\";\"a\"\r\n\"Xy-_9:6\";\"b\"\r\n");
}

TEST(ExportCsv, LineEndsAlreadyCrLfAreKept)
{
    // An existing CRLF stays CRLF and gains no extra CR.
    EXPECT_EQ(Export<msg::SqliteExportCsv>("SELECT 1 AS PKID, 'a' || char(13, 10) || 'b' AS X", 1, 0), kBom + "\"X\"\r\n\"a\r\nb\"\r\n");
}

TEST(ExportHtml, CellsAreEscapedAndLinesEndInCrLf)
{
    // The prefix is escaped too, so "P<" becomes P&lt;; NULL becomes an empty td.
    EXPECT_EQ(Export<msg::SqliteExportHtml>(
        "SELECT 3 AS PKID, '<b>A&B</b> \"q\"' AS `TXTFROM`, NULL AS `TO` UNION ALL SELECT 4, 'x', '100%d'", 0, 0, "P<"),
              "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf8\"/></head>\r\n"
              "<body>\r\n<table border=\"1\">\r\n"
              "<tr><th>PKID</th><th>FROM</th><th>TO</th></tr>\r\n"
              "<tr><td>P&lt;:3</td><td>&lt;b&gt;A&amp;B&lt;/b&gt; &quot;q&quot;</td><td></td></tr>\r\n"
              "<tr><td>P&lt;:4</td><td>x</td><td>100%d</td></tr>\r\n"
              "</table>\r\n</body>\r\n</html>\r\n");
}

TEST(ExportHeader, NamesLoseBackticksAndTheirTxt)
{
    // Backticks are dropped anywhere in the name, and only one leading TXT is removed, so TXTTXT
    // becomes TXT.
    EXPECT_EQ(msg::ExportHeaderName("TXTFROM"), "FROM");
    EXPECT_EQ(msg::ExportHeaderName("`pkId`+10"), "pkId+10");
    EXPECT_EQ(msg::ExportHeaderName("TXTTXT"), "TXT");
    EXPECT_EQ(msg::ExportHeaderName("MESSAGE"), "MESSAGE");
}

TEST(ExportWriter, ChosenByExtensionIgnoringCase)
{
    EXPECT_TRUE(dynamic_cast<msg::SqliteExportHtml*>(msg::MakeExportWriter("/t/report.HTML", "A").get()));
    // The match ignores case and looks at the file name's extension, not at the dot in the folder
    // a.b.
    EXPECT_TRUE(dynamic_cast<msg::SqliteExportCsv*>(msg::MakeExportWriter("/t/a.b/report.Csv", "A").get()));
    EXPECT_TRUE(dynamic_cast<msg::SqliteExportXls*>(msg::MakeExportWriter("report.xls", "A").get()));
    EXPECT_EQ(msg::MakeExportWriter("/t/report.txt", "A"), nullptr);
    EXPECT_EQ(msg::MakeExportWriter("/t/report", "A"), nullptr);
    // .htm is not accepted, and neither is a name without an extension.
    EXPECT_EQ(msg::MakeExportWriter("/t/report.htm", "A"), nullptr);
}

TEST(ExportWriter, FileThatCannotBeOpenedIsReported)
{
    TempDir dir;
    msg::SqliteExportCsv writer("A");
    const auto file = dir / "missing" / "out.csv";
    // Opening fails when the folder is missing, and the message quotes the path.
    EXPECT_FALSE(writer.Open(file.string()));
    EXPECT_NE(writer.Message().find("Could not open file \"" + file.string() + "\""), std::string::npos);
}

TEST(ExportWriter, FailedWriteIsReported)
{
    // /dev/full is a Linux device that opens but fails every write for lack of space; the test is
    // skipped where it is absent.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    Memory memory;
    auto rows = memory.Query("SELECT 1 AS PKID, 'x' AS X");
    msg::SqliteExportCsv writer("A");
    // Opening succeeds here; the failure only comes once ExportTable writes.
    ASSERT_TRUE(writer.Open("/dev/full"));
    EXPECT_EQ(msg::ExportTable(writer, *rows), msg::ExportOutcome::WriteFailed);
    EXPECT_NE(writer.Message().find("Could not write"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));   // a device is never removed
}

TEST(ExportXls, ReadBackHeaderRowsAndTexts)
{
    Memory memory;
    // The second row adds Cyrillic, the euro sign and an empty MESSAGE, giving a header plus two
    // rows over six columns.
    auto rows = memory.Query(std::string(kAwkwardRow) +
                             " UNION ALL SELECT 8, 'Цена 5 €', 'Привет', '', 'x', 'y'",
                             0, 0);
    TempDir dir;
    const auto file = dir / "out.xls";
    msg::SqliteExportXls writer("APP");
    ASSERT_TRUE(writer.Open(file.string()));
    ASSERT_EQ(msg::ExportTable(writer, *rows), msg::ExportOutcome::Written) << writer.Message();

    const auto sheet = ReadXls(file);
    ASSERT_TRUE(sheet.opened);
    // The file must read back as BIFF8.
    EXPECT_EQ(sheet.biffVersion, FREEXL_BIFF_VER_8);
    EXPECT_EQ(sheet.sheetNames, std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(sheet.rows, 3u);
    EXPECT_EQ(sheet.columns, 6u);
    // Every cell, including the prefixed id, is written as text.
    EXPECT_EQ(sheet.nonTextCells, 0);
    const std::map<std::pair<unsigned, unsigned>, std::string> expected = {
        {{0, 0}, "PKID"}, {{0, 1}, "FROM"}, {{0, 2}, "TO"}, {{0, 3}, "MESSAGE"}, {{0, 4}, "NOTE"},
        {{0, 5}, "EMPTY"}, {{1, 0}, "APP:7"}, {{1, 1}, "say \"hi\""}, {{1, 2}, "C:\\dir"}, {{1, 3}, "100%d"},
        {{1, 4}, "two\nlines"}, {{2, 0}, "APP:8"}, {{2, 1}, "Цена 5 €"}, {{2, 2}, "Привет"},
        {{2, 4}, "x"}, {{2, 5}, "y"}};
    EXPECT_EQ(sheet.texts, expected);   // NULL and '' are empty cells
}

TEST(ExportXls, ZeroRowsStillHaveTheHeader)
{
    Memory memory;
    auto rows = memory.Query("SELECT 1 AS PKID, 'a' AS `TXTFROM` WHERE 0");
    TempDir dir;
    const auto file = dir / "out.xls";
    msg::SqliteExportXls writer("APP");
    ASSERT_TRUE(writer.Open(file.string()));
    ASSERT_EQ(msg::ExportTable(writer, *rows), msg::ExportOutcome::Written);
    const auto sheet = ReadXls(file);
    ASSERT_TRUE(sheet.opened);
    EXPECT_EQ(sheet.rows, 1u);
    // Only the header FROM remains: first defaults to 1, so PKID is dropped.
    EXPECT_EQ(sheet.texts, (std::map<std::pair<unsigned, unsigned>, std::string>{{{0, 0}, "FROM"}}));
}

// Texts long enough that the shared string table runs over several CONTINUE
// records, with strings split between them. (libfreexl reads a string split
// over two records only, so the strings here stay below one record's size.)
TEST(ExportXls, SplitStringsReadBack)
{
    std::u16string longText;
    for (int i = 0; i < 4111; ++i)
        longText += static_cast<char16_t>(i % 3 == 0 ? u'€' : (i % 3 == 1 ? u'Ж' : u'a' + i % 26));
    msg::XlsWorkbook book;
    ASSERT_TRUE(book.SetText(0, 0, u"head"));
    // Forty rows of "row N " plus 300 'ы', each about 600 bytes as 16-bit text, fill several
    // records before the long text arrives.
    for (int r = 1; r <= 40; ++r)
        ASSERT_TRUE(book.SetText(r, 0, u"row " + platform::Utf8ToUtf16(std::to_string(r)) + u" " +
                                           std::u16string(300, u'ы')));
    ASSERT_TRUE(book.SetText(41, 1, longText));
    ASSERT_TRUE(book.SetText(42, 0, u"after"));

    TempDir dir;
    const auto file = dir / "long.xls";
    ASSERT_TRUE(testsupport::WriteFileBytes(file, book.FileBytes()));
    const auto sheet = ReadXls(file);
    ASSERT_TRUE(sheet.opened);
    EXPECT_EQ(sheet.rows, 43u);
    EXPECT_EQ(sheet.texts.size(), 43u);
    EXPECT_EQ(sheet.texts.at({41, 1}), platform::Utf16ToUtf8(longText));
    for (int r = 1; r <= 40; ++r)
        EXPECT_EQ(sheet.texts.at({unsigned(r), 0}),
                  "row " + std::to_string(r) + " " + platform::Utf16ToUtf8(std::u16string(300, u'ы')));
    EXPECT_EQ(sheet.texts.at({42, 0}), "after");
}

// The shared string table read back record by record: a string longer than
// several records continues in CONTINUE records that each start with the
// string's option byte, and no record exceeds the limit.
TEST(ExportXls, StringsLongerThanARecordContinueOverSeveralRecords)
{
    const std::vector<std::u16string> texts = {u"short", std::u16string(9000, u'Ж'), u"between",
                                               std::u16string(32767, u'€'), u"end"};
    msg::XlsWorkbook book;
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(book.SetText(static_cast<int>(i), 0, texts[i]));
    // The record stream alone, without the file container, so records can be walked directly.
    const std::string stream = book.WorkbookStream();

    // Reads a little-endian 16-bit value at a byte offset.
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(stream[at]) |
                                     (static_cast<unsigned char>(stream[at + 1]) << 8));
    };
    std::vector<std::string> sst;   // data of SST and its CONTINUE records
    // Walks 4-byte record headers, type then size, collecting SST (0x00FC) and the CONTINUE
    // records (0x003C) after it, and stops at the first other record once SST has begun.
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const unsigned type = u16(at), size = u16(at + 2);
        ASSERT_LE(size, 8224u);
        if (type == 0x00FC || (type == 0x003C && !sst.empty()))
            sst.push_back(stream.substr(at + 4, size));
        else if (!sst.empty())
            break;
        at += 4 + size;
    }
    // 18000 bytes of Ж need at least 3 records and 65534 bytes of € at least 8, so fewer than 10
    // means the strings were not continued.
    ASSERT_GE(sst.size(), 10u);

    std::vector<std::u16string> read;
    // Offset 8 skips the two 32-bit counts at the start of SST.
    std::size_t record = 0, at = 8;
    auto byte = [&](std::size_t r, std::size_t i) { return static_cast<unsigned char>(sst[r][i]); };
    while (read.size() < texts.size()) {
        // A string may itself start at the beginning of a CONTINUE record, with no option byte
        // repeated there.
        if (at == sst[record].size()) {
            ++record;
            at = 0;
        }
        const unsigned length = byte(record, at) | (byte(record, at + 1) << 8);
        // Option byte 0x01 marks uncompressed 16-bit characters; this reader accepts no other
        // form.
        ASSERT_EQ(byte(record, at + 2), 0x01);
        at += 3;
        std::u16string text;
        while (text.size() < length) {
            if (at == sst[record].size()) {
                ++record;
                // A string continued into a new record repeats its option byte first, so reading
                // resumes at offset 1.
                ASSERT_EQ(byte(record, 0), 0x01) << "continued string without its option byte";
                at = 1;
            }
            ASSERT_LE(at + 2, sst[record].size());
            text.push_back(static_cast<char16_t>(byte(record, at) | (byte(record, at + 1) << 8)));
            at += 2;
        }
        read.push_back(text);
    }
    EXPECT_EQ(read, texts);
}

// A workbook larger than 109 FAT sectors describe (about 7 MB) needs the
// master sector table beyond the header.
TEST(ExportXls, LargeWorkbookReadsBackToTheLastCell)
{
    msg::XlsWorkbook book;
    const std::u16string filler(200, u'Ω');
    for (int r = 0; r < 20000; ++r)
        ASSERT_TRUE(book.SetText(r, 0, platform::Utf8ToUtf16(std::to_string(r)) + filler));
    const std::string bytes = book.FileBytes();
    // 109 × 128 × 512 = 7,143,424 bytes: the header lists 109 FAT sectors, each naming 128 sectors
    // of 512 bytes. 20000 texts of about 205 two-byte characters go past that.
    ASSERT_GT(bytes.size(), 109u * 128u * 512u);
    TempDir dir;
    const auto file = dir / "large.xls";
    ASSERT_TRUE(testsupport::WriteFileBytes(file, bytes));
    const auto sheet = ReadXls(file);
    ASSERT_TRUE(sheet.opened);
    EXPECT_EQ(sheet.rows, 20000u);
    EXPECT_EQ(sheet.texts.at({19999, 0}), "19999" + platform::Utf16ToUtf8(filler));
    EXPECT_EQ(sheet.texts.at({0, 0}), "0" + platform::Utf16ToUtf8(filler));
}

TEST(ExportXls, CellsOutsideASheetAreRefused)
{
    msg::XlsWorkbook book;
    // Row 65536, column 256 and a 32768-character text are each refused; the largest row, column
    // and length together are accepted.
    EXPECT_FALSE(book.SetText(65536, 0, u"x"));
    EXPECT_FALSE(book.SetText(0, 256, u"x"));
    EXPECT_FALSE(book.SetText(0, 0, std::u16string(32768, u'x')));
    EXPECT_TRUE(book.SetText(65535, 255, std::u16string(32767, u'x')));

    Memory memory;
    auto rows = memory.Query("SELECT 1 AS PKID, printf('%.*c', 40000, 'x') AS X");
    TempDir dir;
    msg::SqliteExportXls writer("A");
    ASSERT_TRUE(writer.Open((dir / "t.xls").string()));
    // The 40000-character cell yields WriteFailed; CellRefused tells this refusal apart from an
    // I/O error, and the begun file is removed.
    EXPECT_EQ(msg::ExportTable(writer, *rows), msg::ExportOutcome::WriteFailed);
    EXPECT_TRUE(writer.CellRefused());
    EXPECT_FALSE(std::filesystem::exists(dir / "t.xls"));
}

} // namespace

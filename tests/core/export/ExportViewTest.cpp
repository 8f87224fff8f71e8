/*
 * Runs the export command end to end over a TestDatabase store, with the save dialog and message
 * boxes played by the fixture's lambdas through msg::SetExportDialogs. Each test sets answer_ to
 * the path the dialog returns, or empties it to cancel, then calls ExportView with a statement
 * built by CFolderQuery or by hand. The written file is read back as CRLF-separated lines for CSV,
 * as bytes for HTML and through ReadXls for XLS. The checks cover which columns each folder kind
 * keeps, the id prefix, the XLS row limit, failures shown in boxes, and that a failed or refused
 * export leaves no new file and an older one untouched.
 */
#include "core/export/ExportTable.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "platform/text/Utf.h"
#include "tests/support/xls/XlsReader.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TestDatabase;

// Prefix the export writes before each kept PKID, as "<prefix>:201" in the files.
constexpr const char* kAppId = "AbCdEfGhIjKlMnOpQrStUv";

// The export command over the real store, with the windows' dialogs played
// by the test: the save-file dialog answers `answer`, error boxes are kept.
class ExportViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three sent items: 201 has status 1 and a status time, 202 status 0 and a NULL status
        // time, and 203 lies outside the pkid filter, so its absence shows the filter reached the
        // export.
        db_.Exec("INSERT INTO tblSentItems(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
                 "fkStatusId, STATUSTIME) VALUES (201, 'Shop', '+211', 'Bob', 'a \"quoted\" <b>text</b>', 8, 1, "
                 "'b1', 1700000000, 1, 1700000050), (202, 'Shop', '+212', '', 'Цена 5 €', 8, 2, 'b1', 1700000000, "
                 "0, NULL), (203, 'Shop', '+213', '', 'not chosen', 3, 1, NULL, 1700000000, 0, NULL)");
        // Each request is recorded so tests can check its default extension and filter, and that a
        // failing statement never reached the dialog.
        msg::SetExportDialogs({[this](const msg::SaveFileRequest& request) {
                                   requests_.push_back(request);
                                   return answer_;
                               },
                               [this](const std::u16string& text) { boxes_.push_back(platform::Utf16ToUtf8(text)); }});
    }
    void TearDown() override { msg::SetExportDialogs({}); }

    // The list view's export statement of Sent Items for the chosen rows.
    std::string SentItemsStatement()
    {
        // The statement the list view runs for Sent Items; BuildBaseSql(true) then gets the chosen
        // pkids appended.
        msg::CFolderQuery sent(db_.handle(), msg::FOLDER_SENT_ITEMS, msg::SQL_SENT_ITEMS, nullptr);
        return sent.BuildBaseSql(true) + " where pkid in(201,202)";
    }

    msg::ExportOutcome Export(const std::string& sql, int kind)
    {
        // db_.language() supplies the texts the status cells are translated with.
        return msg::ExportView(db_.handle(), sql, kind, kAppId, db_.language());
    }

    TestDatabase db_;
    testsupport::TempDir out_;
    std::string answer_;
    std::vector<msg::SaveFileRequest> requests_;
    std::vector<std::string> boxes_;
};

std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Splits only on CRLF: text after the last CRLF is dropped, and a CRLF inside a quoted cell
    // also splits. "a\r\nb\r\n" gives {"a", "b"}.
    for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(bytes.substr(at, end - at));
    return lines;
}

TEST_F(ExportViewTest, SentItemsToCsvWithMessageIds)
{
    answer_ = (out_ / "sent.csv").string();
    ASSERT_EQ(Export(SentItemsStatement(), msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::Written);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].defaultExtension, "csv");
    EXPECT_EQ(requests_[0].filter, "Excel File (*.xls)|*.xls|CSV File (*.csv)|*.csv|HTML File (*.html)|*.html||");
    EXPECT_TRUE(boxes_.empty());

    const auto lines = Lines(ReadFileBytes(answer_));
    // Header plus the two chosen rows; row 203 is absent.
    ASSERT_EQ(lines.size(), 3u);
    // PKID is kept for Sent Items, while the four trailing columns of the statement are absent.
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF\"PKID\";\"FROM\";\"TO\";\"MESSAGE\";\"STATUS\";\"STATUSTIME\"");
    // Checked as a prefix because the row ends with the status time, whose text form this test
    // does not pin.
    EXPECT_EQ(lines[1].rfind("\"" + std::string(kAppId) + ":201\";\"Shop\";\"+211\";"
                             "\"a \"\"quoted\"\" <b>text</b>\";\"" + db_.language().LookupUtf8("DELIVERED") + "\";\"",
                             0),
              0u)
        << lines[1];
    // Row 202's NULL status time is written as an empty quoted cell.
    EXPECT_EQ(lines[2], "\"" + std::string(kAppId) + ":202\";\"Shop\";\"+212\";\"Цена 5 €\";\"" +
                            db_.language().LookupUtf8("SUBMITTED") + "\";\"\"");
}

TEST_F(ExportViewTest, ExtensionPicksTheWriterIgnoringCase)
{
    // Upper-case .HTML still selects the HTML writer.
    answer_ = (out_ / "report.HTML").string();
    ASSERT_EQ(Export(SentItemsStatement(), msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::Written);
    const std::string html = ReadFileBytes(answer_);
    EXPECT_EQ(html.rfind("<html>\r\n", 0), 0u);
    // Quotes and angle brackets inside the message are written as entities.
    EXPECT_NE(html.find("<td>a &quot;quoted&quot; &lt;b&gt;text&lt;/b&gt;</td>"), std::string::npos);

    answer_ = (out_ / "report.txt").string();
    // An extension with no writer leaves no file and, unlike a failure, shows no box.
    EXPECT_EQ(Export(SentItemsStatement(), msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::UnknownExtension);
    EXPECT_FALSE(std::filesystem::exists(answer_));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ExportViewTest, XlsOfContactsLeavesOutPkidAndTrailingColumns)
{
    db_.Exec("INSERT INTO tblContact(PKID, GSM, TITLE, NAME, SURNAME, COUNTRY) VALUES "
             "(7, '+7', 'Dr', 'Иван', 'Петров', 'Україна')");
    msg::CFolderQuery contacts(db_.handle(), msg::FOLDER_CONTACTS, msg::SQL_CONTACTS, nullptr);
    answer_ = (out_ / "contacts.xls").string();
    ASSERT_EQ(Export(contacts.BuildBaseSql(true) + " where pkid in(7)", msg::FOLDER_CONTACTS),
              msg::ExportOutcome::Written);
    const auto sheet = exporttest::ReadXls(answer_);
    ASSERT_TRUE(sheet.opened);
    EXPECT_EQ(sheet.sheetNames, std::vector<std::string>{"Sheet1"});
    // Header plus the one contact.
    EXPECT_EQ(sheet.rows, 2u);
    EXPECT_EQ(sheet.columns, 9u);   // GSM to BIRTHDATE
    EXPECT_EQ(sheet.texts.at({0, 0}), "GSM");
    EXPECT_EQ(sheet.texts.at({0, 8}), "BIRTHDATE");
    EXPECT_EQ(sheet.texts.at({1, 0}), "+7");
    EXPECT_EQ(sheet.texts.at({1, 2}), "Иван");
    EXPECT_EQ(sheet.texts.at({1, 7}), "Україна");
    EXPECT_EQ(sheet.texts.count({1, 8}), 0u);   // no birth date: an empty cell
}

TEST_F(ExportViewTest, CancelWritesNothing)
{
    // An empty answer is how the dialog reports a cancel; the export then writes nothing and shows
    // nothing.
    answer_.clear();
    EXPECT_EQ(Export(SentItemsStatement(), msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::Cancelled);
    EXPECT_TRUE(std::filesystem::is_empty(out_.path()));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ExportViewTest, FileThatCannotBeOpenedIsShown)
{
    // The parent folder does not exist, so opening fails; the box quotes the full path.
    answer_ = (out_ / "no such folder" / "sent.csv").string();
    EXPECT_EQ(Export(SentItemsStatement(), msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::OpenFailed);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Could not open the file \"" + answer_ + "\" for writing.");
}

TEST_F(ExportViewTest, StatementThatFailsIsShownBeforeTheDialog)
{
    answer_ = (out_ / "x.csv").string();
    // The bad statement fails before any save dialog is shown, so requests_ stays empty.
    EXPECT_EQ(Export("SELECT nope FROM nowhere", msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::QueryFailed);
    EXPECT_TRUE(requests_.empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].rfind("The rows to export could not be read: ", 0), 0u) << boxes_[0];
    // A second statement after the SELECT is refused rather than run; the count of 3 shows the
    // DELETE never executed.
    EXPECT_EQ(Export("SELECT 1; DELETE FROM tblSentItems", msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::QueryFailed);
    EXPECT_EQ(db_.Value("SELECT count(*) FROM tblSentItems"), "3");
}

// A statement of `count` numbered rows: PKID, then X ("row <i>").
std::string NumberedRows(int count)
{
    // Recursive CTE counting from 1 to count: NumberedRows(3) yields (1, 'row 1'), (2, 'row 2'),
    // (3, 'row 3').
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
           ") SELECT i AS PKID, 'row ' || i AS X FROM n";
}

TEST_F(ExportViewTest, SheetHoldsRowsUpToItsLimitAndRefusesOneMore)
{
    answer_ = (out_ / "full.xls").string();
    // 65535 data rows plus the header fill all 65536 sheet rows, the last having index 65535.
    ASSERT_EQ(Export(NumberedRows(65535), msg::FOLDER_TEMPLATES), msg::ExportOutcome::Written);
    const auto sheet = exporttest::ReadXls(answer_);
    ASSERT_TRUE(sheet.opened);
    // PKID is dropped for Templates, leaving X as the single column, with one text per row.
    EXPECT_EQ(sheet.rows, 65536u);
    EXPECT_EQ(sheet.columns, 1u);
    EXPECT_EQ(sheet.texts.size(), 65536u);
    EXPECT_EQ(sheet.texts.at({0, 0}), "X");
    EXPECT_EQ(sheet.texts.at({1, 0}), "row 1");
    EXPECT_EQ(sheet.texts.at({65535, 0}), "row 65535");
    EXPECT_TRUE(boxes_.empty());

    answer_ = (out_ / "over.xls").string();
    // One more row than fits is refused with TooManyRows and no file is left; the box mentions
    // 65536.
    EXPECT_EQ(Export(NumberedRows(65536), msg::FOLDER_TEMPLATES), msg::ExportOutcome::TooManyRows);
    EXPECT_FALSE(std::filesystem::exists(answer_));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("65536"), std::string::npos) << boxes_[0];

    // A file the user chose to overwrite stays as it was.
    answer_ = (out_ / "full.xls").string();
    const std::string before = ReadFileBytes(answer_);
    // 70000 rows over the existing full.xls: it keeps its bytes, and the second box mentions
    // 70000.
    EXPECT_EQ(Export(NumberedRows(70000), msg::FOLDER_TEMPLATES), msg::ExportOutcome::TooManyRows);
    EXPECT_TRUE(ReadFileBytes(answer_) == before);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[1].find("70000"), std::string::npos) << boxes_[1];
}

TEST_F(ExportViewTest, CsvAndHtmlHaveNoRowLimit)
{
    answer_ = (out_ / "big.csv").string();
    EXPECT_EQ(Export(NumberedRows(65536), msg::FOLDER_TEMPLATES), msg::ExportOutcome::Written);
    const auto lines = Lines(ReadFileBytes(answer_));
    // 65537 lines are the header plus 65536 rows, one more than a sheet holds.
    ASSERT_EQ(lines.size(), 65537u);
    EXPECT_EQ(lines.back(), "\"row 65536\"");
    answer_ = (out_ / "big.html").string();
    EXPECT_EQ(Export(NumberedRows(65536), msg::FOLDER_TEMPLATES), msg::ExportOutcome::Written);
    EXPECT_TRUE(boxes_.empty());
}

// A statement that fails after some rows were written: the failure is shown
// and the file it had begun is gone.
TEST_F(ExportViewTest, StatementFailingMidwayLeavesNoFile)
{
    // abs of the smallest 64-bit integer overflows, so SQLite stops the statement with "integer
    // overflow" at row 40000, after 39999 rows have been read.
    const std::string failing = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                                "SELECT i AS PKID, CASE WHEN i = 40000 THEN abs(-9223372036854775807 - 1) ELSE i "
                                "END AS X FROM n";
    // All three writers must remove the file they had begun.
    for (const char* name : {"mid.csv", "mid.html", "mid.xls"}) {
        answer_ = (out_ / name).string();
        EXPECT_EQ(Export(failing, msg::FOLDER_TEMPLATES), msg::ExportOutcome::QueryFailed) << name;
        EXPECT_FALSE(std::filesystem::exists(answer_)) << name;
    }
    ASSERT_EQ(boxes_.size(), 3u);
    // The box is the fixed lead followed by SQLite's error message.
    EXPECT_EQ(boxes_[0], "The rows to export could not be read: integer overflow");
}

// The columns an export leaves out are never asked of the database: a
// function in them is not called, while one in an exported column is called
// once per row.
TEST_F(ExportViewTest, DroppedColumnsAreNotComputed)
{
    struct Calls {
        int count = 0;
    } calls;
    // counted returns its argument unchanged and increments calls.count, reached through the
    // function's user data.
    ASSERT_EQ(sqlite3_create_function_v2(
                  db_.handle(), "counted", 1, SQLITE_UTF8, &calls,
                  [](sqlite3_context* context, int, sqlite3_value** argv) {
                      ++static_cast<Calls*>(sqlite3_user_data(context))->count;
                      sqlite3_result_value(context, argv[0]);
                  },
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Aliases a to d are the four trailing columns the Sent Items export leaves out.
    const std::string sql = "SELECT PKID, `FROM`, `TO`, counted(MESSAGE) AS MESSAGE, STATUS, STATUSTIME, "
                            "counted(SENTTIME) AS a, counted(BATCH) AS b, counted(CODING) AS c, counted(SIZE) AS d "
                            "FROM vwsi where pkid in(201,202)";
    answer_ = (out_ / "sent.csv").string();
    ASSERT_EQ(Export(sql, msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::Written);
    // Two calls are MESSAGE evaluated once for each of the two rows; a to d were never computed.
    EXPECT_EQ(calls.count, 2);
    const auto lines = Lines(ReadFileBytes(answer_));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF\"PKID\";\"FROM\";\"TO\";\"MESSAGE\";\"STATUS\";\"STATUSTIME\"");
    EXPECT_EQ(lines[2].rfind("\"" + std::string(kAppId) + ":202\";\"Shop\";\"+212\";\"Цена 5 €\";", 0), 0u)
        << lines[2];

    // Names the statement repeats cannot be told apart from outside it: the
    // export then reads the kept columns of the whole statement.
    calls.count = 0;
    answer_ = (out_ / "twice.csv").string();
    // Two columns share the name X, so both are read: MESSAGE and counted(SIZE), one call for the
    // one row.
    ASSERT_EQ(Export("SELECT PKID, MESSAGE AS X, counted(SIZE) AS X FROM vwsi where pkid in(201)",
                     msg::FOLDER_DELETED_ITEMS),
              msg::ExportOutcome::Written);
    // The second X is SIZE, 8; PKID is absent.
    EXPECT_EQ(ReadFileBytes(answer_), "\xEF\xBB\xBF\"X\";\"X\"\r\n\"a \"\"quoted\"\" <b>text</b>\";\"8\"\r\n");
    EXPECT_EQ(calls.count, 1);
}

TEST(ExportColumns, FirstAndSkippedColumnsByKind)
{
    struct Case {
        int kind, first, skip;
    };
    // Per kind: the index of the first exported column and the count of trailing columns dropped.
    // Only kind 2 starts at column 0; kind 75 gets the same pair as kinds 9 and 10.
    for (const Case c : {Case{1, 1, 4}, Case{2, 0, 4}, Case{3, 1, 0}, Case{4, 1, 4}, Case{5, 1, 3}, Case{6, 1, 0},
                         Case{7, 1, 0}, Case{8, 1, 0}, Case{9, 1, 3}, Case{10, 1, 3}, Case{75, 1, 3}}) {
        EXPECT_EQ(msg::ExportFirstColumn(c.kind), c.first) << c.kind;
        EXPECT_EQ(msg::ExportSkippedColumns(c.kind), c.skip) << c.kind;
    }
}

} // namespace

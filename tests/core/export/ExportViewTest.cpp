#include "core/export/ExportTable.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "platform/text/Utf.h"
#include "tests/core/export/XlsReader.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TestDatabase;

constexpr const char* kAppId = "AbCdEfGhIjKlMnOpQrStUv";

// The export command over the real store, with the windows' dialogs played
// by the test: the save-file dialog answers `answer`, error boxes are kept.
class ExportViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_.Exec("INSERT INTO tblSentItems(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
                 "fkStatusId, STATUSTIME) VALUES (201, 'Shop', '+211', 'Bob', 'a \"quoted\" <b>text</b>', 8, 1, "
                 "'b1', 1700000000, 1, 1700000050), (202, 'Shop', '+212', '', 'Цена 5 €', 8, 2, 'b1', 1700000000, "
                 "0, NULL), (203, 'Shop', '+213', '', 'not chosen', 3, 1, NULL, 1700000000, 0, NULL)");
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
        msg::CFolderQuery sent(db_.handle(), msg::FOLDER_SENT_ITEMS, msg::SQL_SENT_ITEMS, nullptr);
        return sent.BuildBaseSql(true) + " where pkid in(201,202)";
    }

    msg::ExportOutcome Export(const std::string& sql, int kind)
    {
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
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF\"PKID\";\"FROM\";\"TO\";\"MESSAGE\";\"STATUS\";\"STATUSTIME\"");
    EXPECT_EQ(lines[1].rfind("\"" + std::string(kAppId) + ":201\";\"Shop\";\"+211\";"
                             "\"a \"\"quoted\"\" <b>text</b>\";\"" + db_.language().LookupUtf8("DELIVERED") + "\";\"",
                             0),
              0u)
        << lines[1];
    EXPECT_EQ(lines[2], "\"" + std::string(kAppId) + ":202\";\"Shop\";\"+212\";\"Цена 5 €\";\"" +
                            db_.language().LookupUtf8("SUBMITTED") + "\";\"\"");
}

TEST_F(ExportViewTest, ExtensionPicksTheWriterIgnoringCase)
{
    answer_ = (out_ / "report.HTML").string();
    ASSERT_EQ(Export(SentItemsStatement(), msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::Written);
    const std::string html = ReadFileBytes(answer_);
    EXPECT_EQ(html.rfind("<html>\r\n", 0), 0u);
    EXPECT_NE(html.find("<td>a &quot;quoted&quot; &lt;b&gt;text&lt;/b&gt;</td>"), std::string::npos);

    answer_ = (out_ / "report.txt").string();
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
    answer_.clear();
    EXPECT_EQ(Export(SentItemsStatement(), msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::Cancelled);
    EXPECT_TRUE(std::filesystem::is_empty(out_.path()));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ExportViewTest, FileThatCannotBeOpenedIsShown)
{
    answer_ = (out_ / "no such folder" / "sent.csv").string();
    EXPECT_EQ(Export(SentItemsStatement(), msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::OpenFailed);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Could not open the file \"" + answer_ + "\" for writing.");
}

TEST_F(ExportViewTest, StatementThatFailsIsShownBeforeTheDialog)
{
    answer_ = (out_ / "x.csv").string();
    EXPECT_EQ(Export("SELECT nope FROM nowhere", msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::QueryFailed);
    EXPECT_TRUE(requests_.empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].rfind("The rows to export could not be read: ", 0), 0u) << boxes_[0];
    EXPECT_EQ(Export("SELECT 1; DELETE FROM tblSentItems", msg::FOLDER_SENT_ITEMS), msg::ExportOutcome::QueryFailed);
    EXPECT_EQ(db_.Value("SELECT count(*) FROM tblSentItems"), "3");
}

TEST_F(ExportViewTest, MoreRowsThanASheetHoldsAreRefusedForXlsOnly)
{
    const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %N) "
                             "SELECT i AS PKID, 'x' AS X FROM n";
    auto statement = [&](int count) {
        std::string sql = rows;
        sql.replace(sql.find("%N"), 2, std::to_string(count));
        return sql;
    };
    answer_ = (out_ / "big.xls").string();
    EXPECT_EQ(Export(statement(65536), msg::FOLDER_TEMPLATES), msg::ExportOutcome::TooManyRows);
    EXPECT_FALSE(std::filesystem::exists(answer_));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("65536"), std::string::npos) << boxes_[0];

    EXPECT_EQ(Export(statement(65535), msg::FOLDER_TEMPLATES), msg::ExportOutcome::Written);
    EXPECT_EQ(boxes_.size(), 1u);

    answer_ = (out_ / "big.csv").string();
    EXPECT_EQ(Export(statement(65536), msg::FOLDER_TEMPLATES), msg::ExportOutcome::Written);
    EXPECT_EQ(Lines(ReadFileBytes(answer_)).size(), 65537u);
}

TEST(ExportColumns, FirstAndSkippedColumnsByKind)
{
    struct Case {
        int kind, first, skip;
    };
    for (const Case c : {Case{1, 1, 4}, Case{2, 0, 4}, Case{3, 1, 0}, Case{4, 1, 4}, Case{5, 1, 3}, Case{6, 1, 0},
                         Case{7, 1, 0}, Case{8, 1, 0}, Case{9, 1, 3}, Case{10, 1, 3}, Case{75, 1, 3}}) {
        EXPECT_EQ(msg::ExportFirstColumn(c.kind), c.first) << c.kind;
        EXPECT_EQ(msg::ExportSkippedColumns(c.kind), c.skip) << c.kind;
    }
}

} // namespace

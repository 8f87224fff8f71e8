// The exported files of a table of awkward cells, byte for byte, against
// files kept in expected/: the writers may change how they work, never what
// they write.

#include "core/export/ExportTable.h"
#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "platform/text/Utf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;

// Folder of the kept files, from the EXPORT_EXPECTED_DIR macro; each is named after its case and
// writer extension, such as sent.csv or names.xls.
const std::filesystem::path kExpected = EXPORT_EXPECTED_DIR;

// Rows shaped like a folder statement: the pkid first, the cells, and four
// trailing columns the Sent Items export leaves out (three for Contacts).
const char* const kAwkwardTable =
    "CREATE TABLE t(PKID INTEGER, `TXTFROM`, `TO`, MESSAGE, STATUS, `TXTSTATUSTIME`, "
    "`TXTSENTTIME`, BATCH, CODING, SIZE);"
    "INSERT INTO t VALUES "
    "(1, NULL, '', 'say \"hi\" \"\"', NULL, '', 'x', 'y', 1, 2),"
    "(2, 'C:\\dir\\', '100%d %s %%', 'a' || char(13, 10) || 'b', 'line' || char(10) || 'feed', "
    "'cr' || char(13) || 'alone', NULL, NULL, NULL, NULL),"
    "(3, 'Цена 5 €', 'Привет 😀', '<b>A&B</b> \"q\" ''s''', ';sep;', '\"', 'z', 'z', 'z', 'z'),"
    "(40, 42, 3.5, -7, 1e300, char(9) || 'tab ' || char(9), NULL, NULL, NULL, NULL),"
    "(5, ' lead', 'trail ', '" "\\\\" "', 'café', '', '', '', '', '');";

// The suite parameter is the writer extension, so every case below is compared once each for CSV,
// HTML and XLS.
class ExportIdentityTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // A fresh in-memory database per test, so kAwkwardTable is created anew each time.
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db_, kAwkwardTable, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        // The save dialog answers whatever target_ holds at the moment of the call; message boxes
        // are kept as UTF-8 so a test can assert that none, or exactly one, was shown.
        msg::SetExportDialogs({[this](const msg::SaveFileRequest&) { return target_; },
                               [this](const std::u16string& text) { boxes_.push_back(platform::Utf16ToUtf8(text)); }});
    }
    void TearDown() override
    {
        // Empty dialogs are put back so nothing later calls into this fixture's lambdas once it is
        // destroyed.
        msg::SetExportDialogs({});
        sqlite3_close(db_);
    }

    // The file the export command writes for `sql` as folder `kind`; empty
    // when it wrote none.
    std::string Export(const std::string& sql, int kind, const std::string& name, msg::ExportOutcome expected)
    {
        // target_ must be set before the call, because the save-dialog lambda reads it during
        // ExportView.
        target_ = (out_ / name).string();
        EXPECT_EQ(msg::ExportView(db_, sql, kind, "AbCdEfGhIjKlMnOpQrStUv", texts_), expected) << name;
        // A missing file yields an empty string, which lets the XLS refusal case compare the
        // result against "".
        return std::filesystem::exists(target_) ? ReadFileBytes(target_) : std::string();
    }

    std::string Extension() const { return GetParam(); }

    sqlite3* db_ = nullptr;
    msg::CLanguageTable texts_;
    TempDir out_;
    std::string target_;
    std::vector<std::string> boxes_;
};

TEST_P(ExportIdentityTest, AwkwardCellsAsSentItemsAndContacts)
{
    struct Case {
        int kind;
        const char* sql;
        const char* file;
    };
    // The Templates case renames columns to test header cleanup: "`pkId`+10" loses its backticks
    // and TXTTXTNAME loses one leading TXT. The "none" case returns no rows, so its kept file
    // holds only what each writer writes around an empty table.
    for (const Case c : {Case{msg::FOLDER_SENT_ITEMS, "SELECT * FROM t ORDER BY PKID", "sent"},
                         Case{msg::FOLDER_CONTACTS, "SELECT * FROM t ORDER BY PKID", "contacts"},
                         Case{msg::FOLDER_SENT_ITEMS, "SELECT * FROM t WHERE 0", "none"},
                         Case{msg::FOLDER_TEMPLATES,
                              "SELECT MESSAGE AS x, PKID AS \"`pkId`+10\", `TO` AS `TXTTXTNAME` FROM t ORDER BY PKID",
                              "names"}}) {
        const std::string name = std::string(c.file) + "." + Extension();
        const std::string written = Export(c.sql, c.kind, name, msg::ExportOutcome::Written);
        const std::string expected = ReadFileBytes(kExpected / name);
        // Without this guard a missing kept file, read as empty, would match an export that wrote
        // nothing.
        ASSERT_FALSE(expected.empty()) << "no expected file " << name;
        // Whole byte strings are compared, so a single changed byte, line end or quote fails the
        // case.
        EXPECT_TRUE(written == expected) << name << " differs from the expected file";
    }
    // None of the four exports may show a message box.
    EXPECT_TRUE(boxes_.empty());
}

// A cell longer than an Excel cell holds: CSV and HTML write it whole, XLS
// refuses it and leaves no file behind.
TEST_P(ExportIdentityTest, CellLongerThanAnExcelCell)
{
    // SQLite's printf with precision 40000 and %c repeats 'w' 40000 times, more than the 32,767
    // characters XLS accepts in one cell.
    const std::string sql = "SELECT 9 AS PKID, printf('%.*c', 40000, 'w') AS W, 'after' AS A";
    const std::string cell(40000, 'w');
    const std::string ext = Extension();
    if (ext == "xls") {
        // Export returns "" here because the refused XLS file is removed, not left half-written.
        EXPECT_EQ(Export(sql, msg::FOLDER_TEMPLATES, "long.xls", msg::ExportOutcome::WriteFailed), "");
        EXPECT_FALSE(std::filesystem::exists(target_));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_NE(boxes_[0].find("32,767"), std::string::npos) << boxes_[0];
        return;
    }
    const std::string written = Export(sql, msg::FOLDER_TEMPLATES, "long." + ext, msg::ExportOutcome::Written);
    // Built by hand: CSV starts with the UTF-8 byte order mark, quotes every cell, separates with
    // semicolons and ends lines in CRLF. In both formats the PKID column is absent and the
    // 40000-character cell appears whole.
    const std::string expected =
        ext == "csv" ? "\xEF\xBB\xBF\"W\";\"A\"\r\n\"" + cell + "\";\"after\"\r\n"
                     : "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf8\"/>"
                       "</head>\r\n<body>\r\n<table border=\"1\">\r\n<tr><th>W</th><th>A</th></tr>\r\n<tr><td>" +
                           cell + "</td><td>after</td></tr>\r\n</table>\r\n</body>\r\n</html>\r\n";
    EXPECT_TRUE(written == expected);
}

// The name generator returns the extension, so instances are named after csv, html and xls.
INSTANTIATE_TEST_SUITE_P(Writers, ExportIdentityTest, ::testing::Values("csv", "html", "xls"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

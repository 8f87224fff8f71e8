#include "core/csv/ContactImport.h"
#include "core/csv/CsvText.h"
#include "core/csv/RecipientImport.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using msg::ContactField;
using msg::ImportFailure;
using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

class ContactImportTest : public ::testing::Test {
protected:
    TestDatabase t;

    msg::ContactImportOptions Options(int group, bool ignoreFirst = false)
    {
        msg::ContactImportOptions options;
        options.columns = {{0, ContactField::Name}, {1, ContactField::Gsm}, {2, ContactField::BirthDate}};
        options.groupId = group;
        options.ignoreFirstRow = ignoreFirst;
        return options;
    }

    msg::ContactImportResult Import(const std::string& text, const msg::ContactImportOptions& options,
                                    bool commit)
    {
        text_ = text;
        return msg::ImportContacts(t.handle(), msg::SplitCsvLines(text_), options, commit);
    }

    std::string text_;
};

TEST_F(ContactImportTest, KnownNumberJoinsTheGroupOnlyWhenTheUserGoesOn)
{
    t.Exec("INSERT INTO tblContact(NAME, GSM) VALUES('Old', '4912345')");
    const std::string file = "Ann;+49 12345;\nBob;4955555;2024-02-29\n";

    // First pass: the failure is shown and nothing is kept (Back).
    msg::ContactImportResult shown = Import(file, Options(3), false);
    ASSERT_TRUE(shown.ok) << shown.error;
    EXPECT_FALSE(shown.committed);
    ASSERT_EQ(shown.failed.size(), 1u);
    EXPECT_EQ(shown.failed[0].line, 0u);
    EXPECT_EQ(shown.failed[0].column, 1);
    EXPECT_EQ(shown.failed[0].reason, ImportFailure::Duplicate);
    EXPECT_EQ(t.Rows("SELECT NAME, GSM, GROUPS FROM tblContact"), (Rows{{"Old", "4912345", "0"}}));

    // Next: the same rows, committed with the failure.
    msg::ContactImportResult kept = Import(file, Options(3), true);
    ASSERT_TRUE(kept.committed);
    EXPECT_EQ(kept.inserted, 1u);
    EXPECT_EQ(t.Rows("SELECT NAME, GSM, GROUPS, HGROUPS, typeof(BIRTHDATE) FROM tblContact ORDER BY PKID"),
              (Rows{{"Old", "4912345", "8", "0", "null"}, {"Bob", "4955555", "8", "0", "integer"}}));
    EXPECT_EQ(t.Value("SELECT BIRTHDATE FROM tblContact WHERE NAME = 'Bob'"), "45351"); // the column's numeric affinity keeps whole days as integers
}

TEST_F(ContactImportTest, GroupMasks)
{
    struct Case {
        int group;
        const char* groups;
        const char* hgroups;
    } cases[] = {{70, "0", "64"}, {-1, "0", "0"}, {63, "-9223372036854775808", "0"}, {0, "1", "0"}};
    for (const Case& c : cases) {
        t.Exec("DELETE FROM tblContact");
        ASSERT_TRUE(Import("Ann;4912345;", Options(c.group), false).committed);
        EXPECT_EQ(t.Rows("SELECT GROUPS, HGROUPS FROM tblContact"), (Rows{{c.groups, c.hgroups}}))
            << "group " << c.group;
    }
}

TEST_F(ContactImportTest, BadNumbersAndRepeatsFailWithTheirReason)
{
    const msg::ContactImportResult result =
        Import("Ann;4912345\nBad;12\nTwice;4912345\nEmpty;\n", Options(5), false);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.failed.size(), 3u);
    EXPECT_EQ(result.failed[0].line, 1u);
    EXPECT_EQ(result.failed[0].reason, ImportFailure::InvalidNumber);
    EXPECT_EQ(result.failed[1].line, 2u);
    EXPECT_EQ(result.failed[1].reason, ImportFailure::Duplicate);
    EXPECT_EQ(result.failed[2].reason, ImportFailure::InvalidNumber);
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "0");
}

TEST_F(ContactImportTest, OnlyTheHeaderFailingCommitsAtOnce)
{
    const msg::ContactImportResult result =
        Import("name;mobile;born\nAnn;4912345;\nBob;4955555;\n", Options(-1, true), false);
    ASSERT_TRUE(result.committed);
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].line, 0u);
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "2");
}

TEST_F(ContactImportTest, NoLockIsHeldWhileTheFailuresAreShown)
{
    ASSERT_FALSE(Import("Ann;4912345\nBad;1\n", Options(1), false).committed);
    // Another connection writes at once, and a row this connection writes
    // meanwhile is kept whatever the user chooses next.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(t.path().c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO tblGroup(PKID, NAME) VALUES(9, 'Other')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    t.Exec("INSERT INTO tblInbox(`FROM`, `TO`, MESSAGE) VALUES('+1', 'me', 'hello')");
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblInbox"), "1");
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "0");
}

TEST_F(ContactImportTest, AnyOtherErrorRollsTheWholeImportBack)
{
    t.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblContact WHEN NEW.NAME = 'Stop'"
           " BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END");
    const msg::ContactImportResult result = Import("Ann;4912345\nStop;4955555\nCid;4966666\n", Options(2), true);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.committed);
    EXPECT_NE(result.error.find("refused by trigger"), std::string::npos);
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "0");
}

TEST_F(ContactImportTest, FieldsGoToTheirColumnsDecodedAndDatesRead)
{
    msg::ContactImportOptions options;
    options.columns = {{0, ContactField::Gsm}, {2, ContactField::Surname}, {3, ContactField::BirthDate},
                       {4, ContactField::Email}};
    options.separators = ",";
    options.toUtf8 = [](std::string_view raw) { return "<" + std::string(raw) + ">"; };
    options.parseDate = [](const std::string& text) -> std::optional<double> {
        return text == "<12.03.1980>" ? std::optional<double>(29292.0) : std::nullopt;
    };
    ASSERT_TRUE(Import("4912345,skip,\"Lee, Jr\",12.03.1980,\n4955555,x,Roe,nonsense,a@b\n", options, false)
                    .committed);
    EXPECT_EQ(t.Rows("SELECT GSM, NAME, SURNAME, BIRTHDATE, EMAIL FROM tblContact ORDER BY PKID"),
              (Rows{{"4912345", "NULL", "<Lee, Jr>", "29292", "<>"}, {"4955555", "NULL", "<Roe>", "NULL", "<a@b>"}}));
}

TEST(ImportDate, IsoAndOleNumbers)
{
    EXPECT_EQ(msg::ParseImportDate("1899-12-30"), 0.0);
    EXPECT_EQ(msg::ParseImportDate("45351.5"), 45351.5);
    EXPECT_FALSE(msg::ParseImportDate(""));
    EXPECT_FALSE(msg::ParseImportDate("2024-02-30"));
    EXPECT_FALSE(msg::ParseImportDate("12/03/1980"));
    EXPECT_FALSE(msg::ParseImportDate("nan"));
}

TEST(RecipientImport, AcceptsValidNumbersAndBuildsRowsByMapping)
{
    const std::string text = "mobile,who,town\r\n+49 (0)12 345,Ann,Bonn\r\nbad,Bob,Köln\r\n0044 20 7946,Cid,\r\n";
    const auto lines = msg::SplitCsvLines(text);
    const msg::RecipientCheck check = msg::CheckRecipientLines(lines, 0, ",", true);
    EXPECT_EQ(check.accepted, (std::vector<std::size_t>{1, 3}));
    ASSERT_EQ(check.failed.size(), 2u);
    EXPECT_EQ(check.failed[0].line, 0u);
    EXPECT_EQ(check.failed[1].line, 2u);

    // Number, title unmapped, name from column 1, surname unmapped, tag "town".
    const auto rows = msg::BuildRecipientRows(lines, check.accepted, {0, -1, 1, -1, 2}, ",");
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"4912345", "", "Ann", "", "Bonn"},
                                                           {"44207946", "", "Cid", "", ""}}));
}

} // namespace

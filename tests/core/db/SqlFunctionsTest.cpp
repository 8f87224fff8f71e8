#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>

namespace {

using testsupport::ScopedEnv;
using testsupport::TestDatabase;

// Fixes the time zone and the date format (C locale: mm/dd/yy and hh:mm:ss).
class SqlFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override { tzset(); }
    void TearDown() override { tzset(); }

    ScopedEnv tz_{"TZ", "EST5"};
    ScopedEnv locale_{"LC_ALL", "C"};
    TestDatabase t{"TV_INBOX\tInbox\nEMPTY\t\n"};
};

TEST_F(SqlFunctionsTest, ArgumentTable)
{
    struct Case {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        // locdt: INTEGER Unix seconds shown in local time (EST5: five hours behind UTC).
        {"locdt(0)", "12/31/69 19:00:00"},
        {"locdt(18000)", "01/01/70"},                       // local midnight: the date alone
        {"locdt(1700000000)", "11/14/23 17:13:20"},
        {"locdt(NULL)", "NULL"},
        {"locdt(1.5)", "NULL"},
        {"locdt('123')", "NULL"},
        {"locdt(x'00')", "NULL"},
        {"locdt(9223372036854775807)", "Invalid DateTime"},
        // oledt: INTEGER or REAL OLE dates as they stand, without a time zone.
        {"oledt(25569)", "01/01/70"},                       // a whole number: the date alone
        {"oledt(25569.75)", "01/01/70 18:00:00"},
        {"oledt(0.5)", "12:00:00"},                         // day 0: the time alone
        {"oledt(1e10)", "Invalid DateTime"},
        {"oledt(NULL)", "NULL"},
        {"oledt('25569')", "NULL"},
        // translate: TEXT keys only; a missing key gives the empty text.
        {"translate('TV_INBOX')", "Inbox"},
        {"translate('tv_inbox')", ""},
        {"translate('MISSING')", ""},
        {"translate('EMPTY')", ""},
        {"translate(5)", "NULL"},
        {"translate(NULL)", "NULL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.Value(std::string("SELECT ") + c.expression), c.result) << c.expression;
}

TEST_F(SqlFunctionsTest, ResultsAreTexts)
{
    EXPECT_EQ(t.Value("SELECT typeof(locdt(0)) || typeof(oledt(1)) || typeof(translate('MISSING'))"),
              "texttexttext");
}

TEST_F(SqlFunctionsTest, ViewsCallTheFunctionsWhereTheSchemaIsNotTrusted)
{
    ASSERT_EQ(sqlite3_db_config(t.handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr), SQLITE_OK);
    t.Exec("INSERT INTO tblInbox(ISNEW) VALUES(1);");
    EXPECT_EQ(t.Value("SELECT LABEL FROM VWTREECOUNTER WHERE ID = 1"), "Inbox(1)");
}

TEST_F(SqlFunctionsTest, WorkerConnectionHasTheFunctionsToo)
{
    auto worker = t.db().OpenForWorker();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->QueryRows("SELECT translate('TV_INBOX'), locdt(18000), oledt(0.5)"),
              (msg::DbRows{{"Inbox", "01/01/70", "12:00:00"}}));
}

} // namespace

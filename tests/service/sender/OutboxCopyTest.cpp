#include "service/sender/OutboxCopy.h"
#include "platform/text/Utf.h"
#include "tests/service/LogLines.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace svc;
using svctest::LogLines;

// The sender's copy from a real ODBC source (the SQLite ODBC driver over a
// file of its own) into the Outbox of a real client database.
class OutboxCopyTest : public ::testing::Test {
protected:
    static constexpr int kRows = 10000;

    void SetUp() override
    {
        sources.AddSqliteSource("Customer", customer());
        // Row i: sender "Shop", recipient +3876100000i, text "Order i" (every
        // 7th in Cyrillic, so the copy codes both kinds).
        testsupport::ExecOnFile(
            customer(), "CREATE TABLE sms(id INTEGER PRIMARY KEY, sender TEXT, number TEXT, body TEXT);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(kRows) +
                            ") INSERT INTO sms SELECT i, 'Shop', '+387' || (610000000 + i), "
                            "CASE WHEN i % 7 THEN 'Order ' || i ELSE 'Заказ ' || i END FROM n;");
        ASSERT_TRUE(odbc.Connect(u"Customer")) << odbc.GetLastErrorText();
        store.Exec("INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) "
                   "VALUES ('Earlier', '+1', 'waiting', 7, 1, 1700000000, 0)");
        ASSERT_TRUE(db.Open(store.path().string())) << db.GetErrorText();
    }

    std::filesystem::path customer() const { return sources.folder() / "customer.db"; }

    int Copy(const std::string& sql)
    {
        COdbcStatement statement;
        EXPECT_TRUE(statement.Execute(odbc, platform::Utf8ToUtf16(sql))) << statement.GetLastErrorText();
        return CopyToOutbox(statement, db, log.Sink());
    }

    std::vector<std::vector<std::string>> Outbox()
    {
        return store.Rows("SELECT pkId, `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`, "
                          "`CONTACT`, `BATCH` FROM tblOutbox ORDER BY pkId");
    }

    testsupport::OdbcSources sources;
    testsupport::TestDatabase store;
    COdbcConnection odbc;
    CSqliteDb db;
    LogLines log;
};

TEST_F(OutboxCopyTest, EveryRowArrivesInOrderWithItsCoding)
{
    EXPECT_EQ(Copy("SELECT sender, number, body, 'ignored' FROM sms ORDER BY id"), kRows);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), std::to_string(kRows + 1));
    EXPECT_EQ(store.Rows("SELECT `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `ISNEW`, `CONTACT`, `BATCH`, "
                         "`CREATEDTIME` >= strftime('%s','now') - 600 FROM tblOutbox WHERE `TO` IN "
                         "('+387610000001', '+387610000007', '+387610010000') ORDER BY pkId"),
              (std::vector<std::vector<std::string>>{
                  {"Shop", "+387610000001", "Order 1", "7", "1", "1", "NULL", "NULL", "1"},
                  {"Shop", "+387610000007", "Заказ 7", "14", "2", "1", "NULL", "NULL", "1"},
                  {"Shop", "+387610010000", "Order 10000", "11", "1", "1", "NULL", "NULL", "1"}}));
    // The rows keep the order the source gave them.
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox a JOIN tblOutbox b ON b.pkId = a.pkId + 1 "
                          "WHERE a.`FROM` = 'Shop' AND b.`TO` <> '+387' || (substr(a.`TO`, 5) + 1)"),
              "0");
}

TEST_F(OutboxCopyTest, NoRowsCopyNothing)
{
    const auto before = Outbox();
    EXPECT_EQ(Copy("SELECT sender, number, body FROM sms WHERE 0"), 0);
    EXPECT_EQ(Outbox(), before);
    EXPECT_TRUE(log.Lines().empty());
}

// A row the Outbox refuses in the middle of the copy: nothing of the copy
// stays, the rows that were there stay as they were, the reason is logged.
TEST_F(OutboxCopyTest, RowRefusedMidwayCopiesNothing)
{
    store.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblOutbox WHEN NEW.`MESSAGE` = 'Order 5000' "
               "BEGIN SELECT RAISE(ABORT, 'refused row'); END;");
    const auto before = Outbox();
    EXPECT_EQ(Copy("SELECT sender, number, body FROM sms ORDER BY id"), -1);
    EXPECT_EQ(Outbox(), before);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Cannot copy the rows into the outbox: refused row\r\n"});
    // The connection is left fit for the next statement.
    EXPECT_EQ(db.InsertOutbox("Shop", "+1", "after"), 1) << db.GetErrorText();
}

// The data source fails on a row in the middle of the copy (an integer
// overflow while it computes the row): nothing of the copy stays. The driver
// computes rows as they are fetched when told to step through them.
TEST_F(OutboxCopyTest, SourceFailingMidwayCopiesNothing)
{
    std::ofstream(sources.odbcIni(), std::ios::app)
        << "[Stepping]\nDriver=" << testsupport::OdbcSources::kDriverName << "\nDatabase=" << customer().string()
        << "\nStepAPI=1\nTimeout=5000\n\n";
    ASSERT_TRUE(odbc.Connect(u"Stepping")) << odbc.GetLastErrorText();
    const auto before = Outbox();
    EXPECT_EQ(Copy("SELECT sender, number, CASE WHEN id = 5000 THEN abs(-9223372036854775807 - 1) ELSE body END "
                   "FROM sms ORDER BY id"),
              -1);
    EXPECT_EQ(Outbox(), before);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Cannot copy the rows into the outbox: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("overflow"), std::string::npos) << lines[0];
}

TEST_F(OutboxCopyTest, LockedDatabaseCopiesNothing)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store.path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db.Handle(), 50);
    EXPECT_EQ(Copy("SELECT sender, number, body FROM sms ORDER BY id LIMIT 10"), -1);
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "1");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Cannot copy the rows into the outbox: database is locked\r\n"});
}

} // namespace

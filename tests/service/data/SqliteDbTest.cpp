/*
 * Tests CSqliteDb, the service's connection to the client's SQLite message store. The fixture
 * creates tblSchedule and tblOutbox through a raw sqlite3 handle, then opens the same file with
 * CSqliteDb, so each test starts with both tables empty. Other raw handles stand in for the client
 * or for a tool that holds a lock, a read or a journal mode. This lets the tests check how Open,
 * the insert helpers and Exec behave beside them. QueryRows returns every result as rows of text,
 * which most checks compare against. The last test calls the locdt and oledt SQL functions that
 * the opened connection provides.
 */
#include "platform/dates/OleDate.h"
#include "service/data/SqliteDb.h"
#include "service/data/SqliteTransaction.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

namespace {

using svc::CSqliteDb;

// The message tables the service writes, as the client's schema declares them.
const char* const kTables =
    "CREATE TABLE tblSchedule(`PKID` INTEGER PRIMARY KEY AUTOINCREMENT, `FROM` TEXT, `TO` TEXT,"
    " `CONTACT` TEXT, `MESSAGE` TEXT, `SIZE` NUMERIC, `CODING` NUMERIC, `BATCH` TEXT,"
    " `SCHEDULEDTIME` INTEGER DEFAULT (strftime('%s','now')));"
    "CREATE TABLE tblOutbox(`PKID` INTEGER PRIMARY KEY AUTOINCREMENT, `FROM` TEXT, `TO` TEXT,"
    " `CONTACT` TEXT, `MESSAGE` TEXT, `SIZE` NUMERIC, `CODING` NUMERIC, `BATCH` TEXT,"
    " `CREATEDTIME` INTEGER DEFAULT (strftime('%s','now')), `ISNEW` INTEGER);";

class SqliteDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3* raw = nullptr;
        // sqlite3_open creates the file, whereas CSqliteDb::Open does not, as
        // MissingFileIsNotCreated shows.
        ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, kTables, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        // The tables exist before Open, as in a store the client has made.
        ASSERT_TRUE(db.Open(path().string())) << db.GetErrorText();
    }

    std::filesystem::path path() const { return dir / "db.db"; }

    testsupport::TempDir dir;
    CSqliteDb db;
};

TEST(SqliteDbOpen, MissingFileIsNotCreated)
{
    testsupport::TempDir dir;
    CSqliteDb db;
    EXPECT_FALSE(db.Open((dir / "missing.db").string()));
    EXPECT_FALSE(db.GetErrorText().empty());
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
    // Statements on a closed connection fail without harm.
    EXPECT_EQ(db.CountRows("tblOutbox"), -1);
    EXPECT_EQ(db.InsertOutbox("a", "1", "x"), 0);
    EXPECT_TRUE(db.QueryRows("SELECT 1").empty());
}

// The sender and the synchroniser each own their connection: no per-call mutex.
TEST_F(SqliteDbTest, ConnectionOpensWithoutThePerCallMutex)
{
    ASSERT_NE(db.Handle(), nullptr);
    // sqlite3_db_mutex returns NULL unless the connection runs in serialized threading mode.
    EXPECT_EQ(sqlite3_db_mutex(db.Handle()), nullptr);
}

// The service writes the client's store as the client does: write-ahead log,
// full syncs, whatever journal a tool left in the file.
TEST_F(SqliteDbTest, UsesTheWriteAheadLogAndSyncsFully)
{
    db.Close();
    sqlite3* tool = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &tool), SQLITE_OK);
    // The tool leaves the file in rollback-journal mode, so the reopen below must switch it back
    // to the write-ahead log.
    ASSERT_EQ(sqlite3_exec(tool, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(tool);
    ASSERT_TRUE(db.Open(path().string())) << db.GetErrorText();
    EXPECT_EQ(db.QueryRows("PRAGMA journal_mode"), (svc::Rows{{"wal"}}));
    EXPECT_EQ(db.QueryRows("PRAGMA synchronous"), (svc::Rows{{"2"}})); // FULL
    // An empty note means the journal switch succeeded.
    EXPECT_TRUE(db.JournalNote().empty());
}

// The client holds the file open in the write-ahead log, inside a read: the
// service opens it and writes beside it.
TEST_F(SqliteDbTest, StoreHeldInTheWriteAheadLogByAnotherProgramOpensAndWorks)
{
    db.Close();
    sqlite3* client = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &client), SQLITE_OK);
    // The client is in WAL mode and holds an open read transaction, which is still open when the
    // service opens the file.
    ASSERT_EQ(sqlite3_exec(client, "PRAGMA journal_mode=WAL; BEGIN; SELECT count(*) FROM tblOutbox;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(db.Open(path().string())) << db.GetErrorText();
    // InsertOutbox returns the change count of 1 here. WaitsForALockHeldByAnotherConnection shows
    // it is not the row id.
    EXPECT_EQ(db.InsertOutbox("Shop", "+1", "beside"), 1);
    EXPECT_EQ(db.CountRows("tblOutbox"), 1);
    sqlite3_exec(client, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(client);
}

// A file in the rollback journal that another program reads from longer than
// the busy wait: the mode cannot change now, so the service keeps it, says so
// for its log, and works once the read has ended.
TEST_F(SqliteDbTest, FileWhoseModeCannotChangeNowKeepsItAndSaysSo)
{
    db.Close();
    sqlite3* tool = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &tool), SQLITE_OK);
    // The open read stops the switch to WAL, because changing the journal mode needs the file to
    // itself.
    ASSERT_EQ(sqlite3_exec(tool, "PRAGMA journal_mode=DELETE; BEGIN; SELECT count(*) FROM tblOutbox;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Let go once the journal change has given up.
    std::thread release([&] {
        // The release comes after Open has given up on the journal change, so Open returns while
        // the read is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(5500));
        sqlite3_exec(tool, "COMMIT;", nullptr, nullptr, nullptr);
    });
    const bool opened = db.Open(path().string());
    release.join();
    sqlite3_close(tool);
    ASSERT_TRUE(opened) << db.GetErrorText();
    // The file keeps its rollback journal, but synchronous is still set to FULL.
    EXPECT_EQ(db.QueryRows("PRAGMA journal_mode"), (svc::Rows{{"delete"}}));
    EXPECT_EQ(db.QueryRows("PRAGMA synchronous"), (svc::Rows{{"2"}}));
    // The note names both the mode that was kept and the cause, a lock.
    EXPECT_NE(db.JournalNote().find("\"delete\""), std::string::npos) << db.JournalNote();
    EXPECT_NE(db.JournalNote().find("locked"), std::string::npos) << db.JournalNote();
    EXPECT_EQ(db.InsertOutbox("Shop", "+1", "after"), 1);
}

TEST_F(SqliteDbTest, InsertOutboxStoresSizeCodingAndTimes)
{
    // The creation time must fall between the clock readings taken before and after the insert.
    const auto before = std::time(nullptr);
    EXPECT_EQ(db.InsertOutbox("Shop", "+38761000111", "hi"), 1);
    const auto rows = db.QueryRows(
        "SELECT `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `ISNEW`, `CREATEDTIME`, "
        "`CONTACT` IS NULL AND `BATCH` IS NULL FROM tblOutbox");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "Shop");
    EXPECT_EQ(rows[0][1], "+38761000111");
    EXPECT_EQ(rows[0][2], "hi");
    // The two ASCII letters give SIZE 2 and CODING 1, and the row is marked new.
    EXPECT_EQ(rows[0][3], "2");
    EXPECT_EQ(rows[0][4], "1");
    EXPECT_EQ(rows[0][5], "1");
    const long long created = std::stoll(rows[0][6]);
    EXPECT_GE(created, before);
    EXPECT_LE(created, std::time(nullptr));
    EXPECT_EQ(rows[0][7], "1");
}

TEST_F(SqliteDbTest, InsertScheduleKeepsColumnDefaults)
{
    EXPECT_EQ(db.InsertSchedule("Shop", "123", "\xD0\x90\xD0\x91"), 1);   // two Cyrillic letters
    const auto rows = db.QueryRows(
        "SELECT `SIZE`, `CODING`, `SCHEDULEDTIME` > 0, `CONTACT` IS NULL FROM tblSchedule");
    ASSERT_EQ(rows.size(), 1u);
    // Two Cyrillic letters give SIZE 4 and CODING 2, against SIZE 2 and CODING 1 for "hi" above.
    // SCHEDULEDTIME comes from its column default.
    EXPECT_EQ(rows[0], (svc::Row{"4", "2", "1", "1"}));
}

TEST_F(SqliteDbTest, QueryRowsGivesNullAsEmptyTextAndReportsBadSql)
{
    bool ok = false;
    // The optional flag reports success, NULL reads as empty text, and the number 5 reads as "5".
    auto rows = db.QueryRows("SELECT NULL, 'x', 5", &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (svc::Row{"", "x", "5"}));

    rows = db.QueryRows("SELEC nonsense", &ok);
    EXPECT_FALSE(ok);
    // Bad SQL yields no rows and a false flag, so an empty result can be told apart from a
    // failure.
    EXPECT_TRUE(rows.empty());
    EXPECT_NE(db.GetErrorText().find("Couldn't prepare the statement!"), std::string::npos);
}

TEST_F(SqliteDbTest, CountRows)
{
    EXPECT_EQ(db.CountRows("tblOutbox"), 0);
    db.InsertOutbox("a", "1", "x");
    db.InsertOutbox("a", "2", "x");
    EXPECT_EQ(db.CountRows("tblOutbox"), 2);
    // A missing table gives -1, the same value as a closed connection.
    EXPECT_EQ(db.CountRows("tblMissing"), -1);
}

TEST_F(SqliteDbTest, ExecReturnsTheChangeCountOfTheLastChange)
{
    db.InsertOutbox("a", "1", "x");
    db.InsertOutbox("a", "2", "x");
    EXPECT_EQ(db.Exec("UPDATE tblOutbox SET ISNEW = 0;"), 2);
    // Begin and End change no rows, so Exec still reports 2, the count of the last UPDATE.
    EXPECT_EQ(db.Exec("Begin Transaction;"), 2);
    EXPECT_EQ(db.Exec("End Transaction;"), 2);
    // ExecChecked reports failure as false and leaves the cause in GetErrorText.
    EXPECT_FALSE(db.ExecChecked("DELETE FROM tblMissing;"));
    EXPECT_FALSE(db.GetErrorText().empty());
}

TEST_F(SqliteDbTest, UncommittedTransactionIsRolledBack)
{
    {
        // Leaving the scope without Commit rolls the insert back.
        svc::CSqliteTransaction transaction(db);
        ASSERT_TRUE(transaction.Started());
        db.InsertOutbox("a", "1", "x");
    }
    EXPECT_EQ(db.CountRows("tblOutbox"), 0);
    {
        svc::CSqliteTransaction transaction(db);
        db.InsertOutbox("a", "1", "x");
        EXPECT_TRUE(transaction.Commit());
    }
    EXPECT_EQ(db.CountRows("tblOutbox"), 1);
}

TEST_F(SqliteDbTest, WaitsForALockHeldByAnotherConnection)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock, so the service's insert must wait until the commit at
    // 300 ms.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO tblOutbox(`TO`) VALUES('9');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(db.InsertOutbox("a", "1", "x"), 1) << db.GetErrorText();
    release.join();
    sqlite3_close(other);
    // Both rows exist, the other connection's and the service's, so the insert waited instead of
    // failing.
    EXPECT_EQ(db.CountRows("tblOutbox"), 2);
}

} // namespace

namespace {

TEST_F(SqliteDbTest, DateFunctionsOfTheClientsViews)
{
    const auto rows = db.QueryRows(
        "SELECT locdt('123') IS NULL, locdt(NULL) IS NULL, locdt(1.5) IS NULL, "
        "oledt('x') IS NULL, oledt(0.0), oledt(0), locdt(86400)");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[0][1], "1");
    EXPECT_EQ(rows[0][2], "1");
    EXPECT_EQ(rows[0][3], "1");
    EXPECT_EQ(rows[0][4], platform::FormatOleDate(0.0));
    EXPECT_EQ(rows[0][5], rows[0][4]);
    EXPECT_EQ(rows[0][6], platform::FormatLocalUnixTime(86400));
}

} // namespace

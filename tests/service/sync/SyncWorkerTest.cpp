/*
 * Tests the sync worker's single cycle (RunSyncCycle) and its loop (RunSyncWorker). The source is
 * a SQLite file reached through an ODBC source named Customer, and the messenger database's
 * Schedule starts with two 'old' rows. Each test steers the worker through fixture fields (sql,
 * interval, intervalFn, the stop event) that Inputs() hands over. It then reads the outcome from
 * the log sink, the sender-stop counter and the Schedule's rows. Loop tests run the worker on
 * another thread with std::async, end it by setting the stop event and give it 30 seconds to
 * return.
 */
#include "service/sync/SyncWorker.h"
#include "tests/service/LogLines.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

namespace {

using namespace svc;
using svctest::LogLines;
using svctest::WaitUntil;

class SyncWorkerTest : public ::testing::Test {
protected:
    // The source must be registered before Connect finds it by name. The two 'old' rows, with TO
    // '1' and '2', are what every failing cycle below expects to find unchanged.
    void SetUp() override
    {
        sources.AddSqliteSource("Customer", customer());
        testsupport::ExecOnFile(customer(), "CREATE TABLE sms(sender TEXT, number TEXT, body TEXT, extra TEXT);");
        ASSERT_TRUE(odbc.Connect(u"Customer")) << odbc.GetLastErrorText();
        store.Exec("INSERT INTO tblSchedule(`FROM`, `TO`, `MESSAGE`) VALUES ('old', '1', 'a'), "
                   "('old', '2', 'b');");
    }

    std::filesystem::path customer() const { return sources.folder() / "customer.db"; }

    // The lambdas capture this, so the worker reads sql and the interval when it asks for them,
    // not when Inputs() is built. A test may therefore set them before or while the worker runs.
    SyncWorkerInputs Inputs()
    {
        return SyncWorkerInputs{
            odbc,
            store.path().string(),
            [this] { return sql; },
            [this] {
                // Counts every request for the interval. When intervalFn is set it wins over the
                // atomic interval.
                ++intervalAsked;
                return intervalFn ? intervalFn() : interval.load();
            },
            log.Sink(),
            stop,
            [this] { log.Sink()("Sync On\r\n"); },
            [this] { ++senderStops; },
            {},
        };
    }

    testsupport::OdbcSources sources;
    testsupport::TestDatabase store;
    COdbcConnection odbc;
    platform::PipeEvent stop;
    LogLines log;
    std::string sql = "SELECT sender, number, body, extra FROM sms ORDER BY rowid";
    // The default of -1 shows in the start line as "Recurring Sync Interval: -1 ms...".
    // IntervalChangeAppliesAtTheNextWait treats it as a wait without limit.
    std::atomic<int> interval{-1};
    std::function<int()> intervalFn;
    std::atomic<int> intervalAsked{0};
    std::atomic<int> senderStops{0};
};

// The source's extra column is not copied, and the all-NULL row still becomes a row of empty
// strings with size 0. SCHEDULEDTIME > 0 checks only that some time was set. The two 'old' rows
// are gone, which is what Replaced means.
TEST_F(SyncWorkerTest, RowsOfTheSourceReplaceTheSchedule)
{
    testsupport::ExecOnFile(customer(), "INSERT INTO sms VALUES ('Shop', '+38761', 'hi', 'ignored'), "
                           "('Shop', '062', '\xD0\x9F\xD1\x80\xD0\xB8', NULL), (NULL, NULL, NULL, NULL);");
    CSqliteDb db;
    ASSERT_TRUE(db.Open(store.path().string()));
    EXPECT_EQ(RunSyncCycle(Inputs(), db), SyncCycleResult::Replaced);
    EXPECT_EQ(store.Rows("SELECT `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CONTACT`, "
                         "SCHEDULEDTIME > 0 FROM tblSchedule ORDER BY pkId"),
              (std::vector<std::vector<std::string>>{
                  {"Shop", "+38761", "hi", "2", "1", "NULL", "1"},
                  {"Shop", "062", "\xD0\x9F\xD1\x80\xD0\xB8", "6", "2", "NULL", "1"},
                  {"", "", "", "0", "1", "NULL", "1"}}));
    // One successful cycle logs exactly these four lines in this order.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Syncronising data...\r\n", "SQL OK\r\n",
                                                     "Inserted 3 records into schedule.\r\n",
                                                     "CMD_SYNC_REFRESH\r\n"}));
}

// An empty result still counts as Replaced, so the old rows are deleted and nothing takes their
// place.
TEST_F(SyncWorkerTest, NoRowsGiveAnEmptySchedule)
{
    CSqliteDb db;
    ASSERT_TRUE(db.Open(store.path().string()));
    EXPECT_EQ(RunSyncCycle(Inputs(), db), SyncCycleResult::Replaced);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSchedule"), "0");
    EXPECT_TRUE(log.Contains("Inserted 0 records into schedule.\r\n"));
}

// A statement the source rejects ends the whole loop, not just the cycle, and calls the
// sender-stop callback exactly once.
TEST_F(SyncWorkerTest, FailingStatementEndsTheWorkerAndStopsTheSender)
{
    sql = "SELECT nope FROM missing_table";
    EXPECT_EQ(RunSyncWorker(Inputs()), SyncWorkerEnd::Exited);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Synchro Thread Running...\r\n");
    EXPECT_EQ(lines[1], "Recurring Sync Interval: -1 ms...\r\n");
    EXPECT_EQ(lines[2], "Sync On\r\n");
    EXPECT_EQ(lines[3], "Syncronising data...\r\n");
    EXPECT_EQ(lines[4], "SQL ERROR\r\n");
    // The driver's own text sits between the fixed prefix and the closing parenthesis. The test
    // therefore checks the prefix, the SQLite message inside and the ending, not the whole line.
    EXPECT_EQ(lines[5].rfind("Cannot execute query: SELECT nope FROM missing_table (Error: ", 0), 0u)
        << lines[5];
    EXPECT_NE(lines[5].find("no such table: missing_table"), std::string::npos) << lines[5];
    EXPECT_EQ(lines[5].substr(lines[5].size() - 3), ")\r\n");
    EXPECT_EQ(lines[6], "Synchro Thread has exited.\r\n");
    EXPECT_EQ(senderStops, 1);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSchedule"), "2");   // the old schedule stays
}

TEST_F(SyncWorkerTest, WithoutOdbcItEndsAtOnceAndSilently)
{
    // Without a connection the worker returns OdbcNotConnected before writing any log line, and
    // that end maps to exit code 1.
    odbc.Disconnect();
    EXPECT_EQ(RunSyncWorker(Inputs()), SyncWorkerEnd::OdbcNotConnected);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(SyncWorkerExitCode(SyncWorkerEnd::OdbcNotConnected), 1u);
}

TEST_F(SyncWorkerTest, MissingDatabaseIsLoggedAndTheCyclesGoOn)
{
    auto inputs = Inputs();
    // Interval 0 runs the cycles back to back, so two failures arrive quickly. The check at the
    // end shows that the worker does not create the missing file.
    inputs.databasePath = (sources.folder() / "no-such.db").string();
    interval = 0;
    auto worker = std::async(std::launch::async, [&] { return RunSyncWorker(inputs); });
    EXPECT_TRUE(WaitUntil([&] { return log.Count("Cannot update the schedule") >= 2; }));
    stop.Set();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The open error is the very first line, logged before anything else.
    EXPECT_EQ(log.Lines()[0].rfind("Error opening messenger database: ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(sources.folder() / "no-such.db"));
}

TEST_F(SyncWorkerTest, StopEndsTheWaitAtOnce)
{
    // With an hour's interval, stopping after the first refresh shows that the stop cuts the wait
    // short: only one cycle runs, and the worker returns Exited well within 30 seconds.
    interval = 3600000;
    auto worker = std::async(std::launch::async, [this] { return RunSyncWorker(Inputs()); });
    ASSERT_TRUE(WaitUntil([this] { return log.Contains("CMD_SYNC_REFRESH"); }));
    stop.Set();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(worker.get(), SyncWorkerEnd::Exited);
    EXPECT_EQ(log.Count("Syncronising data..."), 1);
    EXPECT_EQ(log.Lines().back(), "Synchro Thread has exited.\r\n");
}

TEST_F(SyncWorkerTest, IntervalChangeAppliesAtTheNextWait)
{
    // The interval is asked for the start line and before each wait: no
    // pause before the second cycle, then it changes to a wait without limit.
    int asked = 0;
    // Ask 1 is for the start line (0) and ask 2 for the wait after cycle 1 (0, no pause). Ask 3 is
    // for the wait after cycle 2 (-1, no limit). That gives exactly two cycles and three asks
    // before the stop.
    intervalFn = [&asked] { return ++asked <= 2 ? 0 : -1; };
    auto worker = std::async(std::launch::async, [this] { return RunSyncWorker(Inputs()); });
    ASSERT_TRUE(WaitUntil([this] { return intervalAsked >= 3; }));
    stop.Set();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(log.Count("Syncronising data..."), 2);
    EXPECT_EQ(intervalAsked, 3);
}

TEST_F(SyncWorkerTest, LockedDatabaseKeepsTheOldSchedule)
{
    testsupport::ExecOnFile(customer(), "INSERT INTO sms VALUES ('Shop', '1', 'new', NULL);");
    CSqliteDb db;
    ASSERT_TRUE(db.Open(store.path().string()));
    sqlite3* other = nullptr;
    // A second connection holds an exclusive lock for the whole cycle. The cycle must give up and
    // return NotReplaced rather than block, since the lock is released only after it returns.
    ASSERT_EQ(sqlite3_open(store.path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(RunSyncCycle(Inputs(), db), SyncCycleResult::NotReplaced);
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(store.Value("SELECT group_concat(`FROM`) FROM tblSchedule"), "old,old");
    EXPECT_TRUE(log.Contains("Cannot update the schedule: database is locked"));
    EXPECT_FALSE(log.Contains("Inserted"));
    EXPECT_FALSE(log.Contains("CMD_SYNC_REFRESH"));
}

TEST_F(SyncWorkerTest, FailingWriteRollsTheScheduleBack)
{
    testsupport::ExecOnFile(customer(), "INSERT INTO sms VALUES ('Shop', '1', 'new', NULL);");
    // The trigger aborts the delete when it reaches the row with TO '2', possibly after row '1' is
    // gone. Both rows surviving shows the delete and the inserts run as one transaction that is
    // rolled back. The RAISE text "kept" reaches the log.
    store.Exec("CREATE TRIGGER keep_schedule BEFORE DELETE ON tblSchedule WHEN OLD.`TO` = '2' "
               "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    CSqliteDb db;
    ASSERT_TRUE(db.Open(store.path().string()));
    EXPECT_EQ(RunSyncCycle(Inputs(), db), SyncCycleResult::NotReplaced);
    EXPECT_EQ(store.Value("SELECT group_concat(`TO`) FROM tblSchedule"), "1,2");
    EXPECT_TRUE(log.Contains("Cannot update the schedule: kept"));
}

TEST_F(SyncWorkerTest, AWriteThatEndsTheTransactionKeepsTheOldScheduleWhole)
{
    // A failure that makes SQLite give up the whole transaction (as a full
    // disk does) halfway through the new rows.
    testsupport::ExecOnFile(customer(), "INSERT INTO sms VALUES ('Shop', '7', 'a', NULL), "
                                        "('Shop', '8', 'b', NULL), ('Shop', '9', 'c', NULL);");
    // RAISE(ROLLBACK) ends the transaction itself when row '8' is inserted, after row '7' went in.
    // The old rows must still be whole afterwards, and no refresh is sent.
    store.Exec("CREATE TRIGGER give_up BEFORE INSERT ON tblSchedule WHEN NEW.`TO` = '8' "
               "BEGIN SELECT RAISE(ROLLBACK, 'given up'); END;");
    CSqliteDb db;
    ASSERT_TRUE(db.Open(store.path().string()));
    EXPECT_EQ(RunSyncCycle(Inputs(), db), SyncCycleResult::NotReplaced);
    EXPECT_EQ(store.Value("SELECT group_concat(`TO`) FROM tblSchedule"), "1,2");
    EXPECT_TRUE(log.Contains("Cannot update the schedule: given up"));
    EXPECT_FALSE(log.Contains("CMD_SYNC_REFRESH"));
}

// The data source fails on a row in the middle of the cycle (an integer
// overflow while it computes the row; the driver computes rows as they are
// fetched when told to step through them): the old Schedule stays whole.
TEST_F(SyncWorkerTest, SourceFailingMidwayKeepsTheOldSchedule)
{
    testsupport::ExecOnFile(customer(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                        "INSERT INTO sms SELECT 'Shop', i, 'text ' || i, NULL FROM n;");
    // Appends a second data source over the same customer file, with StepAPI set as the comment
    // above this test describes.
    std::ofstream(sources.odbcIni(), std::ios::app)
        << "[Stepping]\nDriver=" << testsupport::OdbcSources::kDriverName << "\nDatabase=" << customer().string()
        << "\nStepAPI=1\nTimeout=5000\n\n";
    // Reconnecting odbc to this source replaces the Customer connection made in SetUp.
    ASSERT_TRUE(odbc.Connect(u"Stepping")) << odbc.GetLastErrorText();
    sql = "SELECT sender, number, CASE WHEN rowid = 2000 THEN abs(-9223372036854775807 - 1) ELSE body END "
          "FROM sms ORDER BY rowid";
    CSqliteDb db;
    ASSERT_TRUE(db.Open(store.path().string()));
    EXPECT_EQ(RunSyncCycle(Inputs(), db), SyncCycleResult::NotReplaced);
    EXPECT_EQ(store.Value("SELECT group_concat(`TO`) FROM tblSchedule"), "1,2");
    // Exactly one failure line is logged for the cycle, and it carries the source's overflow
    // message.
    EXPECT_EQ(log.Count("Cannot update the schedule: "), 1);
    EXPECT_TRUE(log.Contains("overflow"));
    EXPECT_FALSE(log.Contains("Inserted"));
}

TEST_F(SyncWorkerTest, AStopAmidTheRowsEndsTheCopyAndKeepsTheOldSchedule)
{
    // More rows than a copy gets through in the moment before the stop.
    testsupport::ExecOnFile(customer(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                        "WHERE i < 300000) INSERT INTO sms SELECT 'Shop', '+49' || i, "
                                        "'Order ' || i || ' is ready', NULL FROM n;");
    auto worker = std::async(std::launch::async, [&] { return RunSyncWorker(Inputs()); });
    // "SQL OK" means the query ran. The 100 ms sleep places the stop inside the copy of the 300000
    // rows.
    ASSERT_TRUE(WaitUntil([&] { return log.Contains("SQL OK\r\n"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.Set();
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The stop must take effect inside the row loop: the worker returns within 5 seconds of it.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    EXPECT_EQ(worker.get(), SyncWorkerEnd::Exited);
    EXPECT_TRUE(log.Contains("Syncronising stopped: the schedule keeps its rows.\r\n"));
    EXPECT_FALSE(log.Contains("Inserted ")) << "the stop came amid the rows";
    EXPECT_TRUE(log.Contains("Synchro Thread has exited.\r\n"));
    // Rolled back whole: the old Schedule, no part of the new one.
    EXPECT_EQ(store.Rows("SELECT `FROM`, `TO` FROM tblSchedule ORDER BY pkId"),
              (std::vector<std::vector<std::string>>{{"old", "1"}, {"old", "2"}}));
}

} // namespace

/*
 * Tests how the store's connection behaves next to other writers and failures. A raw second SQLite
 * connection holds write locks while store calls run on another thread, triggers force errors
 * partway through a change, and a worker connection writes in parallel. After each case,
 * sqlite3_get_autocommit checks that the store's connection has no transaction left open. Row
 * counts then show whether a change landed whole, not at all, or up to its last commit.
 */
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using testsupport::TestDatabase;

// A second program's connection to the same file.
class OtherConnection {
public:
    // Opens a separate handle on the same file, so its locks contend with the store's connection;
    // a failed open is reported but does not stop the test.
    explicit OtherConnection(const std::filesystem::path& file)
    {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    }
    ~OtherConnection() { sqlite3_close(db_); }
    // Returns the first error code of the statements it runs, so a BEGIN issued here keeps its
    // transaction open across later calls until COMMIT.
    int Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

TEST(ConcurrencyTest, WriteThatMeetsAnotherConnectionsLockWaitsForIt)
{
    TestDatabase t;
    t.Exec("INSERT INTO tblInbox(PKID, MESSAGE) VALUES(1, 'a'), (2, 'b');");
    OtherConnection other(t.path());
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE; INSERT INTO tblOutbox(MESSAGE) VALUES('other');"), SQLITE_OK);

    // This starts while the lock is still held, so InsertGroup has to wait inside the store's busy
    // handling instead of failing; a result of 1 shows it went through after COMMIT.
    auto single = std::async(std::launch::async, [&] { return t.db().InsertGroup("Friends", ""); });
    // The lock is let go well within the store's busy time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(other.Exec("COMMIT;"), SQLITE_OK);
    EXPECT_EQ(single.get(), 1);

    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE; INSERT INTO tblOutbox(MESSAGE) VALUES('other 2');"), SQLITE_OK);
    // The same wait applies to a change of several statements: moving both inbox rows returns 2
    // only if none of its statements gave up on the lock.
    auto multi = std::async(std::launch::async, [&] { return t.db().MoveToDeletedItems("", 1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(other.Exec("COMMIT;"), SQLITE_OK);
    EXPECT_EQ(multi.get(), 2);
    EXPECT_EQ(t.db().CountTableRows("tblDeletedItems"), 2);
    // The outbox holds exactly the two rows the other connection committed.
    EXPECT_EQ(t.db().CountTableRows("tblOutbox"), 2);
}

TEST(ConcurrencyTest, LockHeldPastTheBusyTimeOutFailsCleanly)
{
    TestDatabase t;
    t.Exec("INSERT INTO tblInbox(PKID, MESSAGE) VALUES(1, 'a');");
    OtherConnection other(t.path());
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE;"), SQLITE_OK);
    // Here the lock is not released while the store works, so the move gives up: it returns 0 and
    // leaves an error text behind.
    EXPECT_EQ(t.db().MoveToDeletedItems("", 1), 0);
    EXPECT_FALSE(t.db().LastError().empty());
    // A nonzero autocommit flag means the store's connection is outside any transaction, so the
    // failed move left no BEGIN open to keep the file locked.
    EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
    ASSERT_EQ(other.Exec("COMMIT;"), SQLITE_OK);
    // After the other side commits, the single inbox row is still there and nothing reached
    // deleted items, so no part of the move survived.
    EXPECT_EQ(t.db().CountTableRows("tblInbox"), 1);
    EXPECT_EQ(t.db().CountTableRows("tblDeletedItems"), 0);
}

// Each multi-statement change meets a failure after its first statement:
// nothing of it stays and no transaction is left open.
TEST(ConcurrencyTest, FailureInsideAChangeLeavesNothingAndNoTransaction)
{
    struct Case {
        const char* name;
        const char* failingTrigger;
        // run receives the store so that each iteration works on its own fresh database.
        std::function<int(msg::CMessageDb&)> run;
    };
    const Case cases[] = {
        {"move to deleted items", "BEFORE DELETE ON tblInbox",
         [](msg::CMessageDb& db) { return db.MoveToDeletedItems("", 1); }},
        {"move to drafts", "BEFORE DELETE ON tblOutbox",
         [](msg::CMessageDb& db) { return db.MoveToDrafts("", 5); }},
        {"restore", "BEFORE DELETE ON tblDeletedItems",
         [](msg::CMessageDb& db) { return db.RestoreDeletedItems(""); }},
        {"sender names", "BEFORE INSERT ON tblRegSenders WHEN NEW.NAME = 'bad'",
         [](msg::CMessageDb& db) { return db.StoreRegisteredSenders({"good", "bad"}); }},
        {"copy group", "BEFORE UPDATE ON tblContact",
         [](msg::CMessageDb& db) { return db.CopyGroups("where pkid in(0)"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase t;
        t.Exec("INSERT INTO tblInbox(PKID, MESSAGE) VALUES(1, 'in');"
               "INSERT INTO tblOutbox(PKID, MESSAGE) VALUES(2, 'out');"
               "INSERT INTO tblDeletedItems(fkId, ORIGIN, MESSAGE) VALUES(3, 2, 'deleted draft');"
               "INSERT INTO tblRegSenders(NAME) VALUES('old');"
               "INSERT INTO tblGroup(NAME) VALUES('g');"
               "INSERT INTO tblContact(GSM, GROUPS) VALUES('+1', 1);");
        const std::string dump =
            "SELECT (SELECT group_concat(PKID) FROM tblInbox) || '|' || (SELECT group_concat(PKID) FROM tblOutbox)"
            " || '|' || (SELECT group_concat(PKID) FROM tblDraft) || '|' || (SELECT count(*) FROM tblDeletedItems)"
            " || '|' || (SELECT group_concat(NAME) FROM tblRegSenders) || '|' || (SELECT count(*) FROM tblGroup)"
            " || '|' || (SELECT GROUPS FROM tblContact)";
        const std::string before = t.Value(dump);
        // The trigger is created only after the snapshot, so the seeded rows went in untouched;
        // RAISE(ABORT) then fails the statement it fires in.
        t.Exec(std::string("CREATE TRIGGER fail ") + c.failingTrigger + " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        EXPECT_EQ(c.run(t.db()), 0);
        EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
        EXPECT_EQ(t.Value(dump), before);
    }
}

// A change of many rows that fails part-way (a full disk, here a trigger at
// one row) keeps the transactions it committed before: it says how many rows
// those changed, and exactly those changed, each whole.
TEST(ConcurrencyTest, LongChangeFailingPartWaySaysWhatItHadChanged)
{
    // At 5 ms per row, reaching row 250 takes at least 1.25 s of work on this one change.
    constexpr int kRows = 300;
    constexpr int kFailsAt = 250;
    struct Case {
        const char* name;
        const char* table;
        const char* event;
        std::function<int(msg::CMessageDb&)> run;
        const char* changed;   // the rows changed so far
        const char* whole;     // every row is in exactly one place
    };
    const Case cases[] = {
        {"delete", "tblInbox", "DELETE", [](msg::CMessageDb& db) { return db.MoveToDeletedItems("", 1); },
         "SELECT count(*) FROM tblDeletedItems",
         "SELECT (SELECT count(*) FROM tblInbox) + (SELECT count(DISTINCT fkId) FROM tblDeletedItems)"},
        {"move to drafts", "tblOutbox", "DELETE", [](msg::CMessageDb& db) { return db.MoveToDrafts("", 5); },
         "SELECT count(*) FROM tblDraft", "SELECT (SELECT count(*) FROM tblOutbox) + (SELECT count(*) FROM tblDraft)"},
        {"mark read", "tblInbox", "UPDATE",
         [](msg::CMessageDb& db) { return db.SetInboxIsNew("SELECT PKID FROM tblInbox", 0); },
         "SELECT count(*) FROM tblInbox WHERE ISNEW = 0", "SELECT count(*) FROM tblInbox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase t;
        // Fills the folder with rows 1 to 300 in one statement through a recursive CTE; each row
        // is new and has its own number and text.
        t.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
               ") INSERT INTO " + c.table + "(PKID, `TO`, MESSAGE, ISNEW) SELECT i, '+49' || i, 'm' || i, 1 FROM n;");
        // Each row takes 5 ms, so the change commits (after its longest hold
        // of the lock) before it reaches the row that fails.
        ASSERT_EQ(sqlite3_create_function(t.handle(), "nap", 0, SQLITE_UTF8, nullptr,
                                          [](sqlite3_context* context, int, sqlite3_value**) {
                                              // The lambda captures nothing, so it converts to the
                                              // C function pointer SQLite expects; it returns
                                              // NULL, so nap() is called only for its delay.
                                              std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                              sqlite3_result_null(context);
                                          },
                                          nullptr, nullptr),
                  SQLITE_OK);
        // Both triggers are TEMP, so they exist only on the store's handle, which is the one
        // connection where nap is registered.
        const std::string on = std::string(" BEFORE ") + c.event + " ON main." + c.table;
        t.Exec("CREATE TEMP TRIGGER nap" + on + " BEGIN SELECT nap(); END;"
               "CREATE TEMP TRIGGER fail" + on + " WHEN OLD.PKID = " + std::to_string(kFailsAt) +
               " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
        // The return counts what earlier committed transactions changed: above 0 shows something
        // was committed, and below 250 shows the transaction holding row 250 was rolled back.
        const int changed = c.run(t.db());
        EXPECT_GT(changed, 0);
        EXPECT_LT(changed, kFailsAt);
        EXPECT_EQ(t.db().FailedAfter(), changed);
        EXPECT_NE(t.db().LastError().find(u"disk is full"), std::u16string::npos);
        EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
        EXPECT_EQ(t.Value(c.changed), std::to_string(changed));
        // Exactly the returned number of rows moved or changed, and all 300 rows are still
        // accounted for, none lost or doubled.
        EXPECT_EQ(t.Value(c.whole), std::to_string(kRows));
    }
}

TEST(ConcurrencyTest, ExecRollsBackATransactionItsTextLeftOpen)
{
    TestDatabase t;
    // The second insert repeats PKID 1, so execution stops before END TRANSACTION with the BEGIN
    // still open; Exec has to roll it back itself.
    EXPECT_NE(t.db().Exec("BEGIN TRANSACTION; INSERT INTO tblOutbox(PKID) VALUES(1);"
                          " INSERT INTO tblOutbox(PKID) VALUES(1); END TRANSACTION;"),
              SQLITE_OK);
    EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
    EXPECT_EQ(t.db().CountTableRows("tblOutbox"), 0);
    // The same text without the duplicate commits its one row and returns SQLITE_OK.
    EXPECT_EQ(t.db().Exec("BEGIN TRANSACTION; INSERT INTO tblOutbox(PKID) VALUES(1); END TRANSACTION;"), SQLITE_OK);
    EXPECT_EQ(t.db().CountTableRows("tblOutbox"), 1);
}

TEST(ConcurrencyTest, OperationsComposeInsideACallersTransaction)
{
    TestDatabase t;
    t.Exec("INSERT INTO tblOutbox(PKID, MESSAGE) VALUES(1, 'a'), (2, 'b');");
    EXPECT_FALSE(t.db().RunInTransaction([&] {
        EXPECT_EQ(t.db().MoveToDeletedItems("WHERE pkid = 1", 5), 1);
        return false;   // the caller changes its mind: the inner change goes too
    }));
    // Both outbox rows are back and deleted items is empty, so the move's own commit did not end
    // the caller's transaction.
    EXPECT_EQ(t.db().CountTableRows("tblOutbox"), 2);
    EXPECT_EQ(t.db().CountTableRows("tblDeletedItems"), 0);
    // A callback that returns true commits, so the moved row stays moved and the connection ends
    // outside a transaction.
    EXPECT_TRUE(t.db().RunInTransaction([&] { return t.db().MoveToDeletedItems("WHERE pkid = 2", 5) == 1; }));
    EXPECT_EQ(t.db().CountTableRows("tblOutbox"), 1);
    EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
}

// The send worker files results on its own connection while the window's
// thread keeps changing folders on the store's: every change of both lands.
TEST(ConcurrencyTest, WorkerConnectionWritesBesideTheWindowThread)
{
    TestDatabase t;
    constexpr int kRows = 200;
    t.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
           " INSERT INTO tblOutbox(PKID, MESSAGE) SELECT i, 'm' || i FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
           " INSERT INTO tblInbox(PKID, ISNEW) SELECT i, 1 FROM n;");
    // OpenForWorker gives a separate connection to the same file, and only the worker thread below
    // uses it.
    auto worker = t.db().OpenForWorker();
    ASSERT_NE(worker, nullptr);

    auto filed = std::async(std::launch::async, [&] {
        int moved = 0;
        for (int pkid = 1; pkid <= kRows; ++pkid) {
            // Each row is copied to sent items with status 0 and removed from the outbox in one
            // transaction, so a row is never in both folders or in neither; moved counts only
            // transactions that committed.
            const bool ok = worker->RunInTransaction([&] {
                const std::string id = std::to_string(pkid);
                return worker->Exec("INSERT INTO tblSentItems(PKID, MESSAGE, fkStatusId, SENTTIME) SELECT PKID,"
                                    " MESSAGE, 0, strftime('%s','now') FROM tblOutbox WHERE pkId = " + id + ";"
                                    " DELETE FROM tblOutbox WHERE pkId = " + id + ";") == SQLITE_OK;
            });
            moved += ok ? 1 : 0;
        }
        return moved;
    });
    int marked = 0;
    for (int pkid = 1; pkid <= kRows; ++pkid)
        marked += t.db().SetInboxIsNew(std::to_string(pkid), 0);
    EXPECT_EQ(filed.get(), kRows);
    EXPECT_EQ(marked, kRows);
    EXPECT_EQ(t.db().CountTableRows("tblOutbox"), 0);
    // All 200 filed rows show as pending and every inbox row was marked read, so no write from
    // either connection was lost to a lock.
    EXPECT_EQ(t.db().CountTableRows("VWPENDINGITEMS"), kRows);
    EXPECT_EQ(t.Value("SELECT count(*) || '/' || sum(ISNEW) FROM tblInbox"), "200/0");
    // The tree's kept counts took every change of both connections.
    EXPECT_EQ(t.Value("SELECT Delivered || '/' || Sent FROM VW_SI_COUNTER"), "200/200");
    EXPECT_EQ(t.Rows("SELECT ID, BOLD FROM VWTREECOUNTER WHERE ID IN (1, 5) ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"1", "0"}, {"5", "0"}}));
}

// Each thread has connections of its own, so none of them pays for SQLite's
// per-call mutex (a connection in multi-thread mode has none).
TEST(ConcurrencyTest, StoreAndWorkerConnectionsOpenWithoutThePerCallMutex)
{
    TestDatabase t;
    auto worker = t.db().OpenForWorker();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(sqlite3_db_mutex(t.handle()), nullptr);
    EXPECT_EQ(sqlite3_db_mutex(worker->Handle()), nullptr);
}

} // namespace

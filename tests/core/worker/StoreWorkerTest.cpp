#include "core/worker/StoreWorker.h"

#include "core/db/MessageDb.h"
#include "core/export/ExportTable.h"
#include "core/listread/ListReader.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "platform/text/Utf.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using msg::CListReader;
using msg::CMessageDb;
using msg::CStoreWorker;
using testsupport::ReadFileBytes;
using testsupport::TestDatabase;

// Reads Sent Items' file and never ends by itself: it holds the file's shared
// lock until it is interrupted.
const std::string kEndlessRead = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                 "SELECT i FROM n WHERE i < 0 AND (SELECT count(*) FROM tblSentItems) >= 0;";
constexpr int kLongWaitMs = 20000;

class StoreWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                 "INSERT INTO tblSentItems(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
                 "fkStatusId, STATUSTIME) SELECT i, 'Shop', '+49' || i, '', 'text ' || i, 8, 1, 'b', "
                 "1700000000 + i, 1, 1700000000 FROM n;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                 "INSERT INTO tblInbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) "
                 "SELECT i, '+49' || i, 'me', 'in ' || i, 4, 1, 1700000000 + i, 1 FROM n;");
    }

    // A write of another program on the file, one that gives up after
    // 50 ms: it tells whether a read keeps writers out now.
    int OutsideWrite()
    {
        sqlite3* other = nullptr;
        sqlite3_open(db_.path().c_str(), &other);
        sqlite3_busy_timeout(other, 50);
        const int rc = sqlite3_exec(other, "UPDATE tblInbox SET SIZE = SIZE WHERE PKID = 1;", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        return rc;
    }
    // The reader's endless read runs, and in the write-ahead log even a
    // write of another program, which pauses no reader, passes beside it.
    bool WriteGoesBesideTheRead(const CListReader& reader)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return reader.Busy() && OutsideWrite() == SQLITE_OK;
    }
    // Runs a job on a worker of the store and waits for its end.
    void RunOnWorker(bool writes, const CStoreWorker::Job& job)
    {
        std::atomic<bool> done{false};
        CStoreWorker worker([&] { done = true; });
        ASSERT_TRUE(worker.Start(db_.db(), writes, job));
        ASSERT_TRUE(worker.Join());
        EXPECT_TRUE(done);
    }

    TestDatabase db_;
};

// The writes of the window's store (its write guard set as the client sets
// it) and of a command's worker while the list reader runs a read that never
// ends: each succeeds at once, as a write of another program does; the read
// goes on.
TEST_F(StoreWorkerTest, AWriteDuringAnEndlessReadSucceedsAtOnceAndTheReadGoesOnAfter)
{
    db_.db().SetWriteGuard(msg::ListReadPauseGuard());
    CListReader reader(db_.path().string(), db_.language(), {});
    reader.Request({"", "", kEndlessRead, ""});
    ASSERT_TRUE(WriteGoesBesideTheRead(reader));

    // Each write runs on the window's store, then on a worker's.
    struct Case {
        const char* name;
        std::function<int(CMessageDb& store, bool worker)> write;
        const char* check;
        const char* afterWindow;
        const char* afterWorker;
    };
    const std::vector<Case> cases = {
        {"mark read", [](CMessageDb& s, bool worker) { return s.SetInboxIsNew(worker ? "4,5" : "1,2,3", 0); },
         "SELECT count(*) FROM tblInbox WHERE ISNEW = 0", "3", "5"},
        {"delete",
         [](CMessageDb& s, bool worker) {
             return s.MoveToDeletedItems(worker ? " where pkid in(3,4)" : " where pkid in(1,2)",
                                         msg::FOLDER_SENT_ITEMS);
         },
         "SELECT count(*) FROM tblSentItems", "48", "46"},
        {"restore", [](CMessageDb& s, bool worker) { return s.RestoreDeletedItems(worker ? "" : "pkid in(1,2) AND "); },
         "SELECT count(*) FROM tblSentItems", "48", "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GT(c.write(db_.db(), false), 0);
        EXPECT_TRUE(db_.db().LastError().empty()) << platform::Utf16ToUtf8(db_.db().LastError());
        EXPECT_EQ(db_.Value(c.check), c.afterWindow);
        EXPECT_TRUE(WriteGoesBesideTheRead(reader));
        int changed = 0;
        std::u16string error;
        RunOnWorker(true, [&](CMessageDb* store) {
            ASSERT_NE(store, nullptr);
            changed = c.write(*store, true);
            error = store->LastError();
        });
        EXPECT_GT(changed, 0);
        EXPECT_TRUE(error.empty()) << platform::Utf16ToUtf8(error);
        EXPECT_EQ(db_.Value(c.check), c.afterWorker);
        EXPECT_TRUE(reader.Busy());
        EXPECT_TRUE(WriteGoesBesideTheRead(reader));
    }
    reader.Cancel();
}

// A read that a write paused is read again whole after it: each of its
// results is handed out once, and they are those of the folder after the
// write.
TEST_F(StoreWorkerTest, APausedReadHandsOutItsResultsOnceAfterThePause)
{
    msg::CFolderQuery query(db_.handle(), msg::FOLDER_SENT_ITEMS, msg::DefaultBaseTemplate(msg::FOLDER_SENT_ITEMS),
                            nullptr);
    CListReader reader(db_.path().string(), db_.language(), {});
    const msg::ListReadRequest request{query.BuildCountSql(false), query.BuildFirstPageSql(3),
                                       query.BuildOrderedIdsSql(), query.BuildCountSql(true)};
    std::vector<msg::ListReadResult> results;
    {
        const msg::CListReadPause pause;
        reader.Request(request);
        EXPECT_FALSE(reader.WaitAny(100));   // nothing is read while a write runs
        db_.Exec("DELETE FROM tblSentItems WHERE PKID > 40");
    }
    ASSERT_TRUE(reader.WaitFinal(kLongWaitMs));
    results = reader.Take();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].hasFirstPage);
    EXPECT_EQ(results[0].firstPage.Rows(), 3);
    EXPECT_EQ(results[1].count, 40);
    EXPECT_TRUE(results[2].final);
    EXPECT_EQ(results[2].ids.size(), 40u);
    EXPECT_EQ(results[2].total, 40);
}

// The export the window ran on its own connection and the one a worker runs
// on its own connection write the same bytes, and a failure's box says the
// same.
TEST_F(StoreWorkerTest, ExportOnTheWorkerWritesWhatTheWindowWrote)
{
    std::string answer;
    std::vector<std::string> boxes;
    msg::SetExportDialogs({[&](const msg::SaveFileRequest&) { return answer; },
                           [&](const std::u16string& text) { boxes.push_back(platform::Utf16ToUtf8(text)); }});
    msg::CFolderQuery sent(db_.handle(), msg::FOLDER_SENT_ITEMS, msg::SQL_SENT_ITEMS, nullptr);
    const std::string all = sent.BuildBaseSql(false);
    const std::string tooMany = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65536) "
                                "SELECT i AS PKID, 'row ' || i AS X FROM n";
    testsupport::TempDir out;
    const std::string missing = (out / "no such folder" / "x.csv").string();
    struct Case {
        std::string sql;
        int kind;
        std::string window, worker;   // the files chosen
        msg::ExportOutcome outcome;
    };
    const std::vector<Case> cases = {
        {all, msg::FOLDER_SENT_ITEMS, (out / "w.csv").string(), (out / "k.csv").string(), msg::ExportOutcome::Written},
        {all, msg::FOLDER_SENT_ITEMS, (out / "w.html").string(), (out / "k.html").string(),
         msg::ExportOutcome::Written},
        {all, msg::FOLDER_SENT_ITEMS, (out / "w.xls").string(), (out / "k.xls").string(), msg::ExportOutcome::Written},
        {all, msg::FOLDER_SENT_ITEMS, missing, missing, msg::ExportOutcome::OpenFailed},
        {tooMany, msg::FOLDER_TEMPLATES, (out / "w2.xls").string(), (out / "k2.xls").string(),
         msg::ExportOutcome::TooManyRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        boxes.clear();
        answer = c.window;
        EXPECT_EQ(msg::ExportView(db_.handle(), c.sql, c.kind, "App", db_.language()), c.outcome);
        const std::vector<std::string> windowBoxes = boxes;
        boxes.clear();
        msg::ExportReport report;
        RunOnWorker(false, [&](CMessageDb* store) {
            ASSERT_NE(store, nullptr);
            report = msg::ExportToFile(store->Handle(), c.sql, c.kind, "App", c.worker);
        });
        EXPECT_EQ(report.outcome, c.outcome);
        msg::ShowExportFailure(report, c.worker, db_.language());
        EXPECT_EQ(boxes, windowBoxes);
        if (c.outcome == msg::ExportOutcome::Written) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_FALSE(ReadFileBytes(c.window).empty());
            EXPECT_TRUE(ReadFileBytes(c.window) == ReadFileBytes(c.worker));
        } else {
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_FALSE(std::filesystem::exists(c.worker));
        }
    }
    msg::SetExportDialogs({});
}

// A job that only reads, whose result nobody will take, is stopped by the
// interrupt: a read that never ends returns, and the join waits no longer.
TEST_F(StoreWorkerTest, AnInterruptEndsAReadThatWouldNeverEnd)
{
    std::atomic<bool> started{false};
    int rc = SQLITE_OK;
    CStoreWorker worker({});
    ASSERT_TRUE(worker.Start(db_.db(), false, [&](CMessageDb* store) {
        ASSERT_NE(store, nullptr);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(store->Handle(), kEndlessRead.c_str(), -1, &statement, nullptr), SQLITE_OK);
        started = true;
        rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
    }));
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));   // well inside the step
    worker.Interrupt();
    ASSERT_TRUE(worker.Join());
    EXPECT_EQ(rc, SQLITE_INTERRUPT);
    worker.Interrupt();   // nothing runs: nothing happens
}

} // namespace

namespace {

// Watches every connection this process opens from now on (SQLite's
// automatic extension runs inside each open, on the opening thread): the
// threads that open and close them, and an open held until Release.
class OpenWatch {
public:
    OpenWatch()
    {
        watch_ = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&OpenWatch::OnOpen));
    }
    ~OpenWatch()
    {
        Release();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&OpenWatch::OnOpen));
        watch_ = nullptr;
    }
    void Hold() { held_ = true; }
    void Release() { held_ = false; }
    bool Opening() const { return opening_; }
    std::vector<std::thread::id> Opens() const { return Copy(opens_); }
    std::vector<std::thread::id> Closes() const { return Copy(closes_); }

private:
    static int OnOpen(sqlite3* db, const char**, const void*)
    {
        OpenWatch& w = *watch_;
        w.Record(w.opens_);
        sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, &OpenWatch::OnClose, nullptr);
        w.opening_ = true;
        while (w.held_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return SQLITE_OK;
    }
    static int OnClose(unsigned, void*, void*, void*)
    {
        watch_->Record(watch_->closes_);
        return 0;
    }
    void Record(std::vector<std::thread::id>& list)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        list.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> Copy(const std::vector<std::thread::id>& list) const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return list;
    }

    static inline OpenWatch* watch_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::thread::id> opens_, closes_;
    std::atomic<bool> held_{false};
    std::atomic<bool> opening_{false};
};

// The worker's store opens and closes on the worker: while its open is held
// up, Start has returned and the window's thread goes on; the job gets the
// store once it is open. Both took the window's thread before.
TEST_F(StoreWorkerTest, TheStoreOpensAndClosesOnTheWorker)
{
    OpenWatch watch;
    watch.Hold();
    std::atomic<bool> ran{false};
    std::thread::id jobThread;
    std::string inbox;
    CStoreWorker worker({});
    ASSERT_TRUE(worker.Start(db_.db(), false, [&](CMessageDb* store) {
        jobThread = std::this_thread::get_id();
        if (store)
            inbox = store->QueryRows("SELECT count(*) FROM tblInbox").at(0).at(0);
        ran = true;
    }));
    while (!watch.Opening())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(ran);
    watch.Release();
    ASSERT_TRUE(worker.Join());
    EXPECT_EQ(inbox, "50");
    EXPECT_TRUE(worker.OpenFailure().empty());
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_EQ(watch.Opens(), std::vector<std::thread::id>{jobThread});
    EXPECT_EQ(watch.Closes(), std::vector<std::thread::id>{jobThread});
}

// An interrupt before the store is open keeps the job from running at all:
// the window that went takes no result. The owner is still told the job
// returned, so that it joins the thread.
TEST_F(StoreWorkerTest, AnInterruptBeforeTheOpenRunsNoJob)
{
    OpenWatch watch;
    watch.Hold();
    std::atomic<bool> ran{false};
    std::atomic<bool> done{false};
    CStoreWorker worker([&] { done = true; });
    ASSERT_TRUE(worker.Start(db_.db(), false, [&](CMessageDb*) { ran = true; }));
    while (!watch.Opening())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.Interrupt();
    watch.Release();
    ASSERT_TRUE(worker.Join());
    EXPECT_FALSE(ran);
    EXPECT_TRUE(done);
    EXPECT_EQ(watch.Closes().size(), 1u);   // the store it opened is closed all the same
}

} // namespace

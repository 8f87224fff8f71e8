// The service's copies at scale: 100,000 rows of an ODBC data source (the
// SQLite ODBC driver over a file of its own) through the synchroniser's cycle
// into the Schedule, and through the sender's copy into the Outbox, each the
// median of several rounds, against the bare work in the same run: the same
// statement's rows fetched with the plain ODBC calls and written by one
// prepared INSERT in one transaction (after emptying the Schedule, as the
// cycle does). Every run is checked for its rows. Meanwhile another writer
// (as the client would) takes the store's write lock again and again; the
// longest it waited shows how long each way holds the lock: the bare work
// holds it across the whole fetch, as the service's copies did before they
// read the source whole first.
//
// A plain program: run it by hand, ctest never does.

#include "bench/Measure.h"
#include "core/db/BusyWait.h"
#include "platform/pipe/PipeEvent.h"
#include "service/data/OdbcConnection.h"
#include "service/data/OdbcStatement.h"
#include "service/data/SqliteDb.h"
#include "service/sender/OutboxCopy.h"
#include "service/sync/SyncWorker.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <thread>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::Check;
using bench::Clock;
using bench::Median;
using bench::Ms;
constexpr int kRows = 100000;
constexpr int kRounds = 5;
const char* const kStatement = "SELECT sender, number, body FROM sms ORDER BY id";

std::u16string Wide(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The bare work: the statement's rows fetched with the plain ODBC calls into
// fixed buffers and bound as they are (UTF-16) to one prepared INSERT, in one
// transaction. `clear` runs first inside it. The rows written, or -1.
long long BareCopy(svc::COdbcConnection& odbc, sqlite3* db, const char* clear, const char* insert)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, odbc.Handle(), &statement)))
        return -1;
    std::u16string sql = Wide(kStatement);
    std::vector<SQLWCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    long long rows = -1;
    sqlite3_stmt* prepared = nullptr;
    if (SQL_SUCCEEDED(SQLExecDirectW(statement, text.data(), SQL_NTS))
        && sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(db, clear, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, insert, -1, &prepared, nullptr) == SQLITE_OK) {
        rows = 0;
        SQLWCHAR buffers[3][1024];
        SQLLEN lengths[3];
        while (SQL_SUCCEEDED(SQLFetch(statement))) {
            for (int c = 0; c < 3; ++c) {
                SQLGetData(statement, static_cast<SQLUSMALLINT>(c + 1), SQL_C_WCHAR, buffers[c], sizeof buffers[c],
                           &lengths[c]);
                sqlite3_bind_text16(prepared, c + 1, buffers[c], lengths[c] < 0 ? 0 : static_cast<int>(lengths[c]),
                                    SQLITE_STATIC);
            }
            if (sqlite3_step(prepared) != SQLITE_DONE) {
                rows = -1;
                break;
            }
            sqlite3_reset(prepared);
            ++rows;
        }
        sqlite3_finalize(prepared);
        sqlite3_exec(db, rows >= 0 ? "COMMIT;" : "ROLLBACK;", nullptr, nullptr, nullptr);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return rows;
}

// Another program's writer: an empty write transaction every 5 ms on a
// connection of its own, waiting as every connection of ours does.
class WriterProbe {
public:
    explicit WriterProbe(const std::string& path)
    {
        sqlite3_open(path.c_str(), &db_);
        msg::SetBusyWait(db_);
        thread_ = std::thread([this] {
            while (!stop_) {
                const auto start = Clock::now();
                if (sqlite3_exec(db_, "BEGIN IMMEDIATE; COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
                    ++failed_;
                longest_ = std::max(longest_, Ms(start));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~WriterProbe()
    {
        Stop();
        sqlite3_close(db_);
    }
    // The longest wait, ms.
    double Stop()
    {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return longest_;
    }
    int Failed() const { return failed_; }

private:
    sqlite3* db_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    double longest_ = 0;
    int failed_ = 0;
};

} // namespace

int main()
{
    testsupport::OdbcSources sources;
    const auto customer = sources.folder() / "customer.db";
    sources.AddSqliteSource("Customer", customer);
    std::printf("building %d data source rows...\n", kRows);
    // Texts of about 60 characters; every 7th in Cyrillic (coded as UTF-16).
    testsupport::ExecOnFile(customer, "CREATE TABLE sms(id INTEGER PRIMARY KEY, sender TEXT, number TEXT, body TEXT);"
                                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                          std::to_string(kRows) +
                                          ") INSERT INTO sms SELECT i, 'Shop', '+49' || (100000000 + i), CASE WHEN "
                                          "i % 7 THEN 'Order ' || i || ' is ready; pick it up at Main St. today' "
                                          "ELSE 'Заказ ' || i || ' готов; заберите его сегодня на улице' END FROM n;");
    testsupport::TestDatabase store;
    svc::COdbcConnection odbc;
    if (!odbc.Connect(u"Customer")) {
        std::fprintf(stderr, "cannot connect to the data source: %s\n", odbc.GetLastErrorText().c_str());
        return 1;
    }
    svc::CSqliteDb db;
    if (!db.Open(store.path().string())) {
        std::fprintf(stderr, "cannot open the database: %s\n", db.GetErrorText().c_str());
        return 1;
    }

    platform::PipeEvent stop;
    int logged = 0;
    const svc::SyncWorkerInputs inputs{
        odbc,
        store.path().string(),
        [] { return std::string(kStatement); },
        [] { return -1; },
        [&logged](const std::string&) { ++logged; },
        stop,
        [] {},
        [] {},
        {},
    };
    const std::string count = std::to_string(kRows);
    bool ok = true;
    std::vector<double> sync, copy, bareSchedule, bareOutbox;
    std::vector<double> syncWait, copyWait, bareScheduleWait, bareOutboxWait;
    int probeFailed = 0;
    // A fresh writer for each way, from its start to its end.
    std::unique_ptr<WriterProbe> probe;
    auto begin = [&] {
        probe = std::make_unique<WriterProbe>(store.path().string());
        return Clock::now();
    };
    auto waited = [&](std::vector<double>& into) {
        into.push_back(probe->Stop());
        probeFailed += probe->Failed();
        probe.reset();
    };
    for (int round = 0; round < kRounds; ++round) {
        auto start = begin();
        const auto cycle = svc::RunSyncCycle(inputs, db);
        sync.push_back(Ms(start));
        waited(syncWait);
        ok &= Check(cycle == svc::SyncCycleResult::Replaced, "the cycle replaced the Schedule");
        ok &= Check(store.Value("SELECT count(*) FROM tblSchedule") == count, "the Schedule holds every row");

        start = begin();
        svc::COdbcStatement statement;
        const bool executed = statement.Execute(odbc, Wide(kStatement));
        const int copied = executed ? svc::CopyToOutbox(statement, db, nullptr) : -1;
        statement.Close();
        copy.push_back(Ms(start));
        waited(copyWait);
        ok &= Check(copied == kRows, "the copy wrote every row");
        ok &= Check(store.Value("SELECT count(*) FROM tblOutbox") == count, "the Outbox holds every row");
        ok &= Check(store.Value("SELECT `SIZE` || '/' || `CODING` FROM tblOutbox WHERE `TO` = '+49100000007'") ==
                        "88/2",
                    "a Cyrillic text is coded as UTF-16");
        store.Exec("DELETE FROM tblOutbox");

        start = begin();
        const long long schedule = BareCopy(odbc, db.Handle(), "DELETE FROM tblSchedule;",
                                            "INSERT INTO tblSchedule(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`) "
                                            "VALUES(?, ?, ?, 0, 1);");
        bareSchedule.push_back(Ms(start));
        waited(bareScheduleWait);
        ok &= Check(schedule == kRows, "the bare copy into the Schedule wrote every row");

        start = begin();
        const long long outbox = BareCopy(odbc, db.Handle(), "SELECT 1;",
                                          "INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, "
                                          "`CREATEDTIME`, `ISNEW`) VALUES(?, ?, ?, 0, 1, strftime('%s','now'), 1);");
        bareOutbox.push_back(Ms(start));
        waited(bareOutboxWait);
        ok &= Check(outbox == kRows, "the bare copy into the Outbox wrote every row");
        store.Exec("DELETE FROM tblOutbox");
    }

    std::printf("\nmedian of %d rounds, %d rows                       ms\n", kRounds, kRows);
    std::printf("%-44s %10.1f\n", "synchroniser's cycle into the Schedule", Median(sync));
    std::printf("%-44s %10.1f\n", "bare copy into the Schedule", Median(bareSchedule));
    std::printf("%-44s %10.1f\n", "sender's copy into the Outbox", Median(copy));
    std::printf("%-44s %10.1f\n", "bare copy into the Outbox", Median(bareOutbox));
    std::printf("\nlongest wait of another writer meanwhile (median of rounds)  ms\n");
    std::printf("%-44s %10.1f\n", "beside the synchroniser's cycle", Median(syncWait));
    std::printf("%-44s %10.1f\n", "beside the bare copy into the Schedule", Median(bareScheduleWait));
    std::printf("%-44s %10.1f\n", "beside the sender's copy", Median(copyWait));
    std::printf("%-44s %10.1f\n", "beside the bare copy into the Outbox", Median(bareOutboxWait));
    std::printf("%-44s %10d\n", "writes of the other writer that failed", probeFailed);
    std::printf("\nratio to the bare copy (1.0 = no overhead)             aim\n");
    std::printf("%-44s %10.2f %8s\n", "synchroniser / bare", Median(sync) / Median(bareSchedule), "<= 1.5");
    std::printf("%-44s %10.2f %8s\n", "sender's copy / bare", Median(copy) / Median(bareOutbox), "<= 1.5");
    return ok ? 0 : 1;
}

// Long changes of the message store as runs of transactions that other
// writers get in between (ChunkedChange.h).

#include "core/db/BusyWait.h"
#include "core/db/ChunkedChange.h"
#include "core/db/MessageDb.h"
#include "core/db/Transaction.h"
#include "core/db/WalBound.h"

#include <sqlite3.h>

#include <thread>

namespace msg {

namespace {

using Clock = std::chrono::steady_clock;

// The temporary table lives in the connection's own temp database: filling
// it takes no lock on the store.
constexpr const char* kPrepareIds =
    "CREATE TEMP TABLE IF NOT EXISTS msg_chunk_ids(`N` INTEGER PRIMARY KEY, `ID` INTEGER NOT NULL);"
    "DELETE FROM temp.msg_chunk_ids;";
constexpr const char* kForgetIds = "DELETE FROM temp.msg_chunk_ids;";

// A writer of this program that asked for the lock gets it before the next
// transaction begins; one of another program has a gap longer than its poll.
void LetOthersIn()
{
    if (!OurWriterWaits()) {
        std::this_thread::sleep_for(kChunkGap);
        return;
    }
    const auto start = Clock::now();
    while (OurWriterWaits() && Clock::now() - start < kChunkHold)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// A transaction of a long change dirties more pages than SQLite's usual
// cache holds (2 MB): each page it has to let go early is written into the
// log, read back and written again. For the change, the cache takes them all.
class CLongChangeCache {
public:
    explicit CLongChangeCache(sqlite3* db) : db_(db)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA cache_size", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            was_ = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        Set(-kChunkCacheKib);
    }
    ~CLongChangeCache() { Set(was_); }
    CLongChangeCache(const CLongChangeCache&) = delete;
    CLongChangeCache& operator=(const CLongChangeCache&) = delete;

private:
    void Set(std::int64_t size)
    {
        sqlite3_exec(db_, ("PRAGMA cache_size=" + std::to_string(size)).c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3* db_;
    std::int64_t was_ = -2000;
};

} // namespace

void BindNamed(CStatement& statement, const char* name, std::int64_t value)
{
    if (const int at = sqlite3_bind_parameter_index(statement.get(), name))
        statement.BindInt64(at, value);
}

namespace {

void BindChunk(CStatement& statement, std::int64_t first, std::int64_t last)
{
    BindNamed(statement, ":chunk_first", first);
    BindNamed(statement, ":chunk_last", last);
}

} // namespace

bool CMessageDb::NameChunkRows(const std::string& nameRows, const ChunkBinder& bind, std::int64_t& count)
{
    int rc = sqlite3_exec(db_, kPrepareIds, nullptr, nullptr, nullptr);
    CStatement fill;
    if (rc == SQLITE_OK)
        rc = fill.Prepare(db_, "INSERT INTO temp.msg_chunk_ids(`ID`) " + nameRows);
    if (rc == SQLITE_OK) {
        if (bind)
            bind(fill);
        rc = fill.Step();
    }
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        SetError(rc);
        return false;
    }
    count = sqlite3_changes64(db_);
    return true;
}

bool CMessageDb::PrepareChunkStatements(const std::vector<std::string>& statements, const ChunkBinder& bind,
                                        std::vector<CStatement>& prepared)
{
    prepared.resize(statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const int rc = prepared[i].Prepare(db_, statements[i]);
        if (rc != SQLITE_OK || !prepared[i]) {
            SetError(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
            return false;
        }
        if (bind)
            bind(prepared[i]);
    }
    return true;
}

bool CMessageDb::WholeTableNamed(const std::string& table, std::int64_t named, bool& whole)
{
    CStatement count;
    if (count.Prepare(db_, "SELECT count(*) FROM " + table + ";") != SQLITE_OK || count.Step() != SQLITE_ROW) {
        SetError(sqlite3_errcode(db_));
        return false;
    }
    whole = count.ColumnInt64(0) == named;
    return true;
}

bool CMessageDb::RunChunkSteps(std::vector<CStatement>& prepared, std::int64_t count, CChunkPace& pace,
                               std::int64_t& next, int& changes)
{
    const auto begun = Clock::now();
    do {
        const std::int64_t last = std::min(count, next + pace.Next() - 1);
        const auto start = Clock::now();
        for (auto& statement : prepared) {
            statement.Reset();
            BindChunk(statement, next, last);
            int stepChanges = 0;
            if (!TryStep(statement, stepChanges))
                return false;
            if (&statement == &prepared.back())
                changes += stepChanges;
        }
        pace.Took(last - next + 1, Clock::now() - start);
        next = last + 1;
    } while (next <= count && !OurWriterWaits() && Clock::now() - begun < kChunkHold);
    return true;
}

int CMessageDb::RunInChunks(const std::string& nameRows, const std::vector<std::string>& statements,
                            const ChunkBinder& bind, const WholeTable& whole)
{
    failedAfter_ = 0;
    if (db_ == nullptr)
        return 0;
    // This thread's own waits are no writer's of this program that asks.
    const CWaitsUnseen self;
    std::vector<CStatement> prepared;
    std::int64_t count = 0;
    int wholeDone = -1;
    const bool ready = whole.table.empty()
                           ? NameChunkRows(nameRows, bind, count)
                           : RunInTransaction([&] {
                                 // Named under the lock, so nothing comes or goes before the compare.
                                 bool all = false;
                                 if (!NameChunkRows(nameRows, bind, count) || !WholeTableNamed(whole.table, count, all))
                                     return false;
                                 return !all || TryChange(whole.statement, wholeDone);
                             });
    if (!ready || wholeDone >= 0 || !PrepareChunkStatements(statements, bind, prepared)) {
        sqlite3_exec(db_, kForgetIds, nullptr, nullptr, nullptr);
        return ready && wholeDone >= 0 ? wholeDone : 0;
    }
    std::int64_t done = 0;
    bool failed = false;
    CChunkPace pace;
    CWalBound wal(db_);
    const CLongChangeCache cache(db_);
    for (std::int64_t first = 1; first <= count;) {
        int changes = 0;
        std::int64_t next = first;
        failed = !RunInTransaction([&] { return RunChunkSteps(prepared, count, pace, next, changes); });
        if (failed)
            break;
        done += changes;
        first = next;
        // A writer of this program that asked gets in before the log is
        // copied back (whose last part holds writers back a moment).
        const bool asked = OurWriterWaits();
        if (asked && first <= count)
            LetOthersIn();
        wal.AfterCommit();
        if (!asked && first <= count && sqlite3_get_autocommit(db_) != 0)
            LetOthersIn();
    }
    for (auto& statement : prepared)
        statement.Reset();
    sqlite3_exec(db_, kForgetIds, nullptr, nullptr, nullptr);
    if (failed)
        failedAfter_ = done;
    return static_cast<int>(done);
}

} // namespace msg

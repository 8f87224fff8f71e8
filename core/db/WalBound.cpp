#include "core/db/WalBound.h"

#include "core/db/BusyWait.h"
#include "core/db/ChunkedChange.h"
#include "core/db/StoreJournal.h"

#include <sqlite3.h>

#include <thread>

namespace msg {

namespace {

constexpr int kAutoCheckpointPages = 1000;   // SQLite's own default
// A truncating checkpoint holds other writers back while it waits for
// readers: it waits no longer than a transaction's step.
constexpr int kTruncateWaitMs = 20;

std::int64_t PragmaInt(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    std::int64_t value = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

} // namespace

CWalBound::CWalBound(sqlite3* db) : db_(db)
{
    // Inside a caller's transaction nothing is committed before the caller
    // commits: there is nothing to copy back meanwhile.
    wal_ = sqlite3_get_autocommit(db_) != 0 && StoreUsesWal(db_);
    if (!wal_)
        return;
    sqlite3_wal_autocheckpoint(db_, 0);
    pageSize_ = PragmaInt(db_, "PRAGMA page_size");
    const std::int64_t cache = PragmaInt(db_, "PRAGMA cache_size");
    // A negative cache size is in KiB, a positive one in pages.
    cacheBytes_ = cache < 0 ? -cache * 1024 : cache * pageSize_;
}

CWalBound::~CWalBound()
{
    if (!wal_)
        return;
    if (Checkpoint()) {
        SetBusyWait(db_, kTruncateWaitMs);
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        SetBusyWait(db_);
    }
    sqlite3_wal_autocheckpoint(db_, kAutoCheckpointPages);
}

std::int64_t CWalBound::PagesWritten() const
{
    int current = 0;
    int highest = 0;
    sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0);
    return current;
}

void CWalBound::TransactionBegins()
{
    writtenAtBegin_ = PagesWritten();
}

bool CWalBound::OverBudget() const
{
    // What the cache holds changed reaches the log at the commit.
    return wal_ && (PagesWritten() - writtenAtBegin_) * pageSize_ + cacheBytes_ >= kChunkWalBudget;
}

bool CWalBound::Checkpoint() const
{
    int logged = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    return rc == SQLITE_OK && copied == logged;
}

void CWalBound::AfterCommit()
{
    if (!wal_)
        return;
    const auto start = std::chrono::steady_clock::now();
    while (!Checkpoint() && std::chrono::steady_clock::now() - start < kReaderWait)
        std::this_thread::sleep_for(std::chrono::milliseconds(kLongestPollMs));
}

} // namespace msg

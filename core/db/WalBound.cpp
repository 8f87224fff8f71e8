#include "core/db/WalBound.h"

#include "core/db/BusyWait.h"
#include "core/db/ChunkedChange.h"
#include "core/db/StoreJournal.h"

#include <sqlite3.h>

#include <thread>

namespace msg {

namespace {

constexpr int kAutoCheckpointPages = 1000;   // SQLite's own default

// Called by SQLite after each commit with the pages the log holds.
int KeepLogPages(void* pages, sqlite3*, const char*, int logged)
{
    *static_cast<int*>(pages) = logged;
    return SQLITE_OK;
}
// A truncating checkpoint holds other writers back while it waits for
// readers: it waits no longer than a transaction's step.
constexpr int kTruncateWaitMs = 20;

// The window's store copies the log back after its own commits only while
// the log is small (SQLite's own threshold, 1000 pages, up to kWindowCopyPages).
int CopyBackSmallLog(void*, sqlite3* db, const char* name, int logged)
{
    if (logged >= kAutoCheckpointPages && logged <= kWindowCopyPages)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

} // namespace

void CopyBackOnlySmallLogs(sqlite3* db)
{
    sqlite3_wal_hook(db, &CopyBackSmallLog, nullptr);
}

CWalBound::CWalBound(sqlite3* db) : db_(db)
{
    // Inside a caller's transaction nothing is committed before the caller
    // commits: there is nothing to copy back meanwhile.
    wal_ = sqlite3_get_autocommit(db_) != 0 && StoreUsesWal(db_);
    if (!wal_)
        return;
    sqlite3_wal_hook(db_, &KeepLogPages, &logPages_);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        pageSize_ = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
}

CWalBound::~CWalBound()
{
    if (!wal_)
        return;
    const auto start = std::chrono::steady_clock::now();
    while (!StartOver(SQLITE_CHECKPOINT_TRUNCATE) && std::chrono::steady_clock::now() - start < kReaderWait)
        std::this_thread::sleep_for(std::chrono::milliseconds(kLongestPollMs));
    sqlite3_wal_autocheckpoint(db_, kAutoCheckpointPages);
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
    // Copied back after every transaction, the pages the transactions share
    // would be written into the file again each time.
    if (!wal_ || static_cast<std::int64_t>(logPages_) * pageSize_ < kCopyBackAt)
        return;
    // A reader that held on through a whole wait holds one read for the
    // whole change: waiting again would only slow the change down.
    const auto wait = readerHolds_ ? std::chrono::milliseconds(0) : kReaderWait;
    const auto start = std::chrono::steady_clock::now();
    bool startedOver = StartOver(SQLITE_CHECKPOINT_RESTART);
    while (!startedOver && std::chrono::steady_clock::now() - start < wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLongestPollMs));
        startedOver = StartOver(SQLITE_CHECKPOINT_RESTART);
    }
    readerHolds_ = !startedOver;
}

bool CWalBound::StartOver(int mode) const
{
    // Copied whole without holding anyone back first; the log can then start
    // over (or be truncated) only once no reader still reads what it holds,
    // and SQLite's checkpoint holds writers back while it waits for those: a
    // moment at most, tried again while the readers go on.
    if (!Checkpoint())
        return false;
    SetBusyWait(db_, kTruncateWaitMs);
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, mode, nullptr, nullptr);
    SetBusyWait(db_);
    return rc == SQLITE_OK;
}

} // namespace msg

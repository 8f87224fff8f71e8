#pragma once
// Keeps the store's write-ahead log small while a long change writes it
// (ChunkedChange.h). Left to itself, the connection that commits copies the
// log back into the file once it holds 1000 pages, inside its commit; a
// window's save that commits just after a long change's transaction would
// then copy that transaction's pages on the window's thread. So while a long
// change runs, its own connection copies the log back after each of its
// transactions that leaves it holding kCopyBackAt or more, outside any lock:
// a writer that commits meanwhile finds the copy running and leaves it. Once copied whole, the next transaction starts
// the log over from its beginning, and the log's file is cut back to
// kWalKeep (StoreJournal.h).
//
// A reader whose read began before a transaction keeps that transaction's
// pages in the log until it ends: the change then waits for it, without any
// lock, up to kReaderWait after each transaction, and goes on after that. A
// reader that holds one read for the whole change lets the log grow by what
// the change writes (once a wait has run out, the change no longer waits
// until the log could start over again); it is cut back once the reader has
// ended and later writes have copied it back and started it over. When the
// change ends, the log is copied back and truncated, when no reader is in the
// way.

#include <chrono>
#include <cstdint>

struct sqlite3;

namespace msg {

inline constexpr auto kReaderWait = std::chrono::milliseconds(1000);
// The log is copied back once it holds this much, in bytes.
inline constexpr std::int64_t kCopyBackAt = 24LL << 20;

// For the window's store: a commit copies the log back only while the log
// holds kWindowCopyPages or fewer. A log a long change or a long read left
// large would otherwise be copied back, hundreds of megabytes, on the
// window's thread by its next save; the workers' and the service's
// connections copy it back at their commits instead.
inline constexpr int kWindowCopyPages = 4096;
void CopyBackOnlySmallLogs(sqlite3* db);

class CWalBound {
public:
    explicit CWalBound(sqlite3* db);
    // Copies the log back, truncates it, and gives the connection its own
    // checkpoints again.
    ~CWalBound();
    CWalBound(const CWalBound&) = delete;
    CWalBound& operator=(const CWalBound&) = delete;

    // Called after each commit: copies the log back.
    void AfterCommit();

private:
    // Copies what it can; true when the whole log was copied.
    bool Checkpoint() const;
    // Copies it whole and starts it over (SQLite's restarting checkpoint: its
    // file is cut back at the next commit) or truncates it (its truncating
    // one); false while a reader is in the way.
    bool StartOver(int mode) const;

    sqlite3* db_;
    bool wal_ = false;
    int logPages_ = 0;   // what the log held after the last commit
    bool readerHolds_ = false;   // the last wait for the readers ran out
    std::int64_t pageSize_ = 4096;
};

} // namespace msg

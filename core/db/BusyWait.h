#pragma once
// How a connection of either program waits for a lock another connection
// holds. SQLite's own busy time-out sleeps longer and longer between tries
// (up to 100 ms each), so a waiter would mostly wake while the next short
// transaction of a long command already holds the lock again, and could miss
// every gap between them. Polling every millisecond lets a waiter in at the
// first gap; a long command leaves such a gap between its transactions
// (kChunkGap in ChunkedChange.h).
//
// The wait still ends: a lock held longer than kBusyWaitMs (an outside tool
// holding the file, a program that hangs) fails the statement with
// SQLITE_BUSY, which the caller shows or logs.

#include <functional>

struct sqlite3;

namespace msg {

inline constexpr int kBusyWaitMs = 5000;

// Puts the short-poll wait on the connection.
void SetBusyWait(sqlite3* db);

// While one lives, the waits of its thread also end as soon as `stop` says
// so (a cancel, a service stop): a stop need not sit out the time-out.
class CBusyWaitStop {
public:
    explicit CBusyWaitStop(std::function<bool()> stop);
    ~CBusyWaitStop();
    CBusyWaitStop(const CBusyWaitStop&) = delete;
    CBusyWaitStop& operator=(const CBusyWaitStop&) = delete;

private:
    std::function<bool()> stop_;
    const std::function<bool()>* before_;
};

} // namespace msg

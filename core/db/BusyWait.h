#pragma once
// How a connection of either program waits for a lock another connection
// holds. SQLite's own busy time-out sleeps longer and longer between tries
// (up to 100 ms each), so a waiter would mostly wake while the next
// transaction of a long command already holds the lock again. Here the polls
// start at a millisecond, so a lock held briefly costs a waiter little, and
// grow to kLongestPollMs, so a long wait costs little processor time.
//
// A writer of this program that waits also says so (OurWriterWaits): a long
// change of this program (ChunkedChange.h) ends its transaction at once when
// it sees that, and leaves the lock free until the writer has got in. A
// writer of another program is not seen; a long change never holds the lock
// longer than kChunkHold, then leaves a gap longer than one poll.
//
// The wait still ends: a lock held longer than kBusyWaitMs (an outside tool
// holding the file, a program that hangs) fails the statement with
// SQLITE_BUSY, which the caller shows or logs.

#include <chrono>
#include <functional>

struct sqlite3;

namespace msg {

inline constexpr int kBusyWaitMs = 5000;
inline constexpr int kLongestPollMs = 10;

// Puts the growing-poll wait on the connection.
void SetBusyWait(sqlite3* db);
// The same, ending after `ms` instead of kBusyWaitMs (a checkpoint that
// should give up early rather than hold writers back).
void SetBusyWait(sqlite3* db, int ms);

// Whether a writer of this program polled for a lock within the last two
// longest polls (it still waits, or it has just got in).
bool OurWriterWaits();

// While one lives, the waits of this thread do not count as those of a
// writer of this program: a long change's own thread waits behind the
// writers it lets in (and a test stands in for another program with it).
class CWaitsUnseen {
public:
    CWaitsUnseen();
    ~CWaitsUnseen();
    CWaitsUnseen(const CWaitsUnseen&) = delete;
    CWaitsUnseen& operator=(const CWaitsUnseen&) = delete;

private:
    bool was_;
};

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

#pragma once
// A change of many rows (a Delete, Empty, Restore, Move or Mark As Read of a
// million rows) written as a run of transactions that other writers of
// either program (the window's saves, the poll's filing, the service's
// sender and synchroniser) get in between.
//
// The change first names its rows once: their ids go into a temporary table
// of the connection, numbered from 1. It then acts on them in steps of a few
// milliseconds each (CChunkPace), each step whole: a row moved is inserted
// and deleted in the same one. A transaction takes step after step while no
// other writer needs the store, and commits after the step during which a
// writer of this program asked for the lock (OurWriterWaits, BusyWait.h)
// or after kChunkHold (a writer of another program is not seen, so it waits
// that long at most). So the
// change acts on exactly the rows it named, however many others come or go
// meanwhile, and a failure leaves every row either done or untouched.
//
// Few long transactions cost about what one transaction costs: every
// transaction writes again the index pages its rows share with the rows of
// the others (an index ordered by phone number has rows of every chunk on
// every page), and the log copies them back each time (WalBound.h).

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace msg {

// How long a transaction of a long change holds the lock at most.
inline constexpr auto kChunkHold = std::chrono::milliseconds(1000);
// What a step aims to take: a writer of this program that asks waits
// about that long for the transaction to end.
inline constexpr auto kStepTarget = std::chrono::milliseconds(10);
// The lock stays free this long between two transactions when no writer of
// this program waits: longer than one poll of a waiting writer (BusyWait.h).
inline constexpr auto kChunkGap = std::chrono::milliseconds(15);
// The page cache of a long change's connection while it runs, in KiB.
inline constexpr std::int64_t kChunkCacheKib = 128 * 1024;

// In a step's statements, the condition that holds for the step's rows.
inline constexpr const char* kChunkRows =
    "`PKID` IN (SELECT `ID` FROM temp.msg_chunk_ids WHERE `N` BETWEEN :chunk_first AND :chunk_last)";

class CStatement;

// Binds a named parameter when the statement has it.
void BindNamed(CStatement& statement, const char* name, std::int64_t value);

// How many rows the next step takes.
class CChunkPace {
public:
    static constexpr std::int64_t kFirst = 100;
    static constexpr std::int64_t kMin = 50;
    static constexpr std::int64_t kMax = 50000;

    std::int64_t Next() const { return rows_; }
    // A step of `rows` took `took`: the next one aims at the target, growing
    // at most twofold at a time (the first steps may run on a cold cache).
    void Took(std::int64_t rows, std::chrono::steady_clock::duration took)
    {
        const double ms = std::max(0.1, std::chrono::duration<double, std::milli>(took).count());
        const double aimed = static_cast<double>(rows) * kStepTarget.count() / ms;
        rows_ = std::clamp(static_cast<std::int64_t>(aimed), kMin, std::min(kMax, std::max(rows, kMin) * 2));
    }

private:
    std::int64_t rows_ = kFirst;
};

} // namespace msg

#pragma once
// A change of many rows (a Delete, Empty, Restore, Move or Mark As Read of a
// million rows) written as a run of short transactions, so no other writer
// of either program (the window's saves, the poll's filing, the service's
// sender and synchroniser) waits long behind it.
//
// The change first names its rows once: their ids go into a temporary table
// of the connection, numbered from 1. Each transaction then acts on the next
// run of numbers, whole: a row moved is inserted and deleted in the same one.
// So the change acts on exactly the rows it named, however many others come
// or go meanwhile, and a failure leaves every row either done or untouched.
//
// A chunk's size follows the time its last one took (CChunkPace), aiming at
// kChunkTarget whatever the disk and the rows cost; between two chunks the
// change leaves the lock free for kChunkGap, long enough for any waiter's
// poll (BusyWait.h) to take it.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace msg {

inline constexpr auto kChunkTarget = std::chrono::milliseconds(40);
inline constexpr auto kChunkGap = std::chrono::milliseconds(3);

// In a chunk's statements, the condition that holds for the chunk's rows.
inline constexpr const char* kChunkRows =
    "`PKID` IN (SELECT `ID` FROM temp.msg_chunk_ids WHERE `N` BETWEEN :chunk_first AND :chunk_last)";

class CStatement;

// Binds a named parameter when the statement has it.
void BindNamed(CStatement& statement, const char* name, std::int64_t value);

// How many rows the next chunk takes.
class CChunkPace {
public:
    static constexpr std::int64_t kFirst = 1000;
    static constexpr std::int64_t kMin = 50;
    static constexpr std::int64_t kMax = 200000;

    std::int64_t Next() const { return rows_; }
    // A chunk of `rows` took `took`: the next one aims at the target, growing
    // at most twofold at a time (the first chunks may run on a cold cache).
    void Took(std::int64_t rows, std::chrono::steady_clock::duration took)
    {
        const double ms = std::max(0.1, std::chrono::duration<double, std::milli>(took).count());
        const double aimed = static_cast<double>(rows) * kChunkTarget.count() / ms;
        rows_ = std::clamp(static_cast<std::int64_t>(aimed), kMin, std::min(kMax, std::max(rows, kMin) * 2));
    }

private:
    std::int64_t rows_ = kFirst;
};

} // namespace msg

/*
 * Takes the store's write lock from a thread with its own connection. The constructor blocks on a
 * promise until the attempt is settled, and the destructor joins once the hold ends.
 */
#include "tests/support/sqlite/StoreLockHolder.h"

#include <sqlite3.h>

#include <chrono>

namespace testsupport {

StoreLockHolder::StoreLockHolder(const std::filesystem::path& file, int holdMs, bool exclusive)
{
    std::promise<bool> taken;
    auto takenFuture = taken.get_future();
    thread_ = std::thread([file, holdMs, exclusive, taken = std::move(taken)]() mutable {
        sqlite3* db = nullptr;
        // BEGIN IMMEDIATE or EXCLUSIVE takes the lock at once instead of at the first write; the 5
        // s busy time-out lets it wait out a lock held elsewhere.
        const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK && sqlite3_busy_timeout(db, 5000) == SQLITE_OK
                        && sqlite3_exec(db, exclusive ? "BEGIN EXCLUSIVE;" : "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr)
                               == SQLITE_OK;
        taken.set_value(ok);
        if (ok) {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    });
    taken_ = takenFuture.get();
}

StoreLockHolder::~StoreLockHolder()
{
    if (thread_.joinable())
        thread_.join();
}

} // namespace testsupport

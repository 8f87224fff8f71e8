#pragma once
// A checked transaction on one connection: every change made inside it is
// committed together or not at all. It takes the write lock at once, so a
// connection that meets another one's lock waits for it (busy time-out) instead
// of failing halfway. Inside a transaction that is already open it becomes a
// savepoint, so operations compose.

#include <string>

struct sqlite3;

namespace msg {

class CTransaction {
public:
    explicit CTransaction(sqlite3* db);
    // Rolls back unless Commit succeeded.
    ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    // False when the transaction could not be begun (the lock stayed busy).
    bool Begun() const { return active_; }
    // The SQLite result code of the begin (SQLITE_OK when it began).
    int BeginCode() const { return beginCode_; }
    // False (and rolled back) when the commit failed.
    bool Commit();
    void Rollback();
    // SQLite's reason when the begin or the commit failed (kept across the rollback).
    const std::string& Error() const { return error_; }
    // Its result code (SQLITE_OK while nothing failed).
    int ErrorCode() const { return errorCode_; }

private:
    sqlite3* db_;
    bool savepoint_ = false;
    bool active_ = false;
    int beginCode_ = 0;
    int errorCode_ = 0;
    std::string error_;
};

} // namespace msg

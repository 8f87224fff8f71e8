/*
 * Each object runs one transaction. When the connection is already inside a transaction, it uses a
 * named savepoint instead, so nested objects fold into the outer one. The destructor rolls back
 * whatever was not committed. The error code and message of a failed begin or commit are kept for
 * the caller.
 */
#include "core/db/Transaction.h"

#include <sqlite3.h>

namespace msg {

namespace {
constexpr const char* kSavepoint = "msgdb_savepoint";

int Run(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}
} // namespace

CTransaction::CTransaction(sqlite3* db) : db_(db)
{
    if (db_ == nullptr) {
        beginCode_ = SQLITE_MISUSE;
        errorCode_ = SQLITE_MISUSE;
        error_ = "the database is not open";
        return;
    }
    // An autocommit value of 0 means a transaction is already open on this connection.
    savepoint_ = sqlite3_get_autocommit(db_) == 0;
    beginCode_ = Run(db_, savepoint_ ? std::string("SAVEPOINT ") + kSavepoint : "BEGIN IMMEDIATE");
    active_ = beginCode_ == SQLITE_OK;
    if (!active_) {
        errorCode_ = beginCode_;
        error_ = sqlite3_errmsg(db_);
    }
}

CTransaction::~CTransaction()
{
    Rollback();
}

bool CTransaction::Commit()
{
    if (!active_)
        return false;
    const int rc = Run(db_, savepoint_ ? std::string("RELEASE ") + kSavepoint : "COMMIT");
    if (rc != SQLITE_OK) {
        errorCode_ = rc;
        error_ = sqlite3_errmsg(db_);
        // A failed commit is rolled back at once, so the object does not stay active waiting for
        // its destructor.
        Rollback();
        return false;
    }
    active_ = false;
    return true;
}

void CTransaction::Rollback()
{
    if (!active_)
        return;
    // active_ is cleared first, so a second call or the destructor does nothing more.
    active_ = false;
    if (savepoint_) {
        Run(db_, std::string("ROLLBACK TO ") + kSavepoint);
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it
        // from the stack.
        Run(db_, std::string("RELEASE ") + kSavepoint);
    } else if (sqlite3_get_autocommit(db_) == 0) {
        // SQLite may already have rolled back by itself (for example after a full disk).
        Run(db_, "ROLLBACK");
    }
}

} // namespace msg

/*
 * Puts a writing connection into write-ahead logging with full sync and a bounded log size, and
 * reports which mode is in use. SetStoreJournal asks for WAL and treats a busy or locked file as a
 * kept mode rather than a failure, filling the note before it applies SetStoreSync. Any other
 * failure returns before the sync is set.
 */
#include "core/db/StoreJournal.h"

#include <sqlite3.h>

namespace msg {

namespace {

// The one-row answer of a journal_mode pragma; SQLite's code.
int JournalMode(sqlite3* db, const char* sql, std::string& mode)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            // A NULL mode column becomes the empty text.
            mode = text != nullptr ? text : "";
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return rc;
}

bool IsLock(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace

int SetStoreJournal(sqlite3* db, std::string* note)
{
    if (note)
        note->clear();
    std::string mode;
    const int rc = JournalMode(db, "PRAGMA journal_mode=WAL", mode);
    if (rc != SQLITE_OK && !IsLock(rc))
        return rc;
    if (rc != SQLITE_OK || mode != "wal") {
        // Kept as it stands: the store works in either mode.
        const std::string reason = rc != SQLITE_OK ? sqlite3_errmsg(db) : "write-ahead logging is not available here";
        std::string kept;
        // The mode is read again only for the note; if this read fails, `kept` stays empty.
        JournalMode(db, "PRAGMA journal_mode", kept);
        if (note)
            *note = "The database keeps its journal mode \"" + kept + "\": " + reason;
    }
    return SetStoreSync(db);
}

int SetStoreSync(sqlite3* db)
{
    // With kWalKeep at 16 << 20, the statement reads journal_size_limit=16777216.
    const std::string sql = "PRAGMA synchronous=FULL; PRAGMA journal_size_limit=" + std::to_string(kWalKeep) + ";";
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

bool StoreUsesWal(sqlite3* db)
{
    std::string mode;
    return db != nullptr && JournalMode(db, "PRAGMA journal_mode", mode) == SQLITE_OK && mode == "wal";
}

} // namespace msg

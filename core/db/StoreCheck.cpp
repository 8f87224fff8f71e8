/*
 * Holds the checks made on a database file before anything in it is changed, and builds the text
 * shown when a store fails. ReadSchema forces SQLite to read the file. HasStoreTables counts the
 * service's two tables in sqlite_master. StoreErrorText starts from SQLite's message and adds the
 * cause when the disk is full or the folder cannot be written.
 */
#include "core/db/StoreCheck.h"

#include "platform/files/DiskRoom.h"

#include <sqlite3.h>

#include <filesystem>
#include <unistd.h>

namespace msg {

namespace {

// The tables the service reads and writes.
constexpr const char* kStoreTables =
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('tblOutbox', 'tblSchedule');";
// Both names must be present; a file holding only one of the two tables gives a count of 1 and
// fails the check.
constexpr int kStoreTableCount = 2;

std::filesystem::path FolderOf(sqlite3* db)
{
    const char* file = sqlite3_db_filename(db, "main");
    if (file == nullptr || *file == '\0')
        return {};
    const auto folder = std::filesystem::path(file).parent_path();
    // A bare file name has an empty parent, so "." stands for the current folder and access()
    // still has a path to test.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

bool IsReadOnly(int rc)
{
    // Extended codes keep the primary code in their low byte; for example, SQLITE_READONLY_DBMOVED
    // reduces to SQLITE_READONLY.
    const int primary = rc & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

} // namespace

int ReadSchema(sqlite3* db)
{
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
}

bool HasStoreTables(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, kStoreTables, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        found = sqlite3_column_int(statement, 0) == kStoreTableCount;
    sqlite3_finalize(statement);
    return found;
}

std::string StoreErrorText(sqlite3* db, int rc)
{
    // sqlite3_errmsg describes only the connection's last error. When that error's primary code
    // differs from rc, the generic text for rc is used instead.
    const bool own = db != nullptr && (sqlite3_extended_errcode(db) & 0xff) == (rc & 0xff);
    std::string text = own ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db == nullptr)
        return text;
    const auto folder = FolderOf(db);
    // SQLite keeps the system's errno of its last failed call: a -shm file
    // that cannot be sized on a full disk shows there as ENOSPC.
    if ((rc & 0xff) == SQLITE_FULL || platform::IsNoRoom(sqlite3_system_errno(db)))
        return "the disk holding " + folder.string() + " is full (" + text + ")";
    if (IsReadOnly(rc) && !folder.empty() && ::access(folder.c_str(), W_OK) != 0)
        return text + ": the folder " + folder.string() +
               " must be writable, for the database's -wal and -shm files beside it";
    return text;
}

} // namespace msg

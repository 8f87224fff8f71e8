#include "tests/support/sqlite/FullStore.h"

#include <sqlite3.h>

#include <string>

namespace testsupport {
namespace {

long long PageCount(sqlite3* db)
{
    sqlite3_stmt* count = nullptr;
    long long pages = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA page_count;", -1, &count, nullptr) == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW)
        pages = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    return pages;
}

bool SetMaxPages(sqlite3* db, long long pages)
{
    const std::string sql = "PRAGMA max_page_count = " + std::to_string(pages) + ";";
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The auto-extension entry: when the cap cannot be set, as for a file with no pages yet, it
// returns SQLITE_ERROR.
int HoldNewConnection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    return HoldAtCurrentSize(db) ? SQLITE_OK : SQLITE_ERROR;
}

using EntryPoint = void (*)();

EntryPoint Entry()
{
    // The same pointer is given to register and to cancel, so the destructor removes what the
    // constructor added.
    return reinterpret_cast<EntryPoint>(&HoldNewConnection);
}

} // namespace

bool HoldAtCurrentSize(sqlite3* db, long long headroomPages)
{
    const long long pages = PageCount(db);
    return pages > 0 && SetMaxPages(db, pages + headroomPages);
}

bool LiftSizeLimit(sqlite3* db)
{
    return SetMaxPages(db, 0xfffffffeLL);
}

FullStoreForNewConnections::FullStoreForNewConnections()
{
    sqlite3_auto_extension(Entry());
}

FullStoreForNewConnections::~FullStoreForNewConnections()
{
    sqlite3_cancel_auto_extension(Entry());
}

} // namespace testsupport

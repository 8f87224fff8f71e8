/*
 * Opens a fresh connection for each call and records a failed open or a failed statement as a test
 * failure, with SQLite's message.
 */
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testsupport {

void ExecOnFile(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        // The handle may exist even after a failed open, so it is closed before FAIL returns.
        sqlite3_close(db);
        FAIL() << "cannot open " << file;
    }
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

} // namespace testsupport

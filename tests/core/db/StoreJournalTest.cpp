#include "core/db/MessageDb.h"
#include "core/lang/LanguageTable.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

// The one-row answer of a PRAGMA.
std::string Pragma(sqlite3* db, const char* name)
{
    std::string value;
    const std::string sql = std::string("PRAGMA ") + name;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "NULL";
            return 0;
        },
        &value, nullptr);
    return value;
}

// A file that a tool switched to write-ahead logging, which stays with the
// file: the store's own connections go back to the rollback journal.
TEST(StoreJournal, EveryConnectionThatWritesKeepsARollbackJournalAndSyncsFully)
{
    testsupport::TempDir dir;
    const std::string file = (dir / "db.db").string();
    sqlite3* tool = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &tool), SQLITE_OK);
    ASSERT_EQ(Pragma(tool, "journal_mode=WAL"), "wal");
    ASSERT_EQ(sqlite3_exec(tool, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(tool);

    msg::CLanguageTable language;
    msg::CMessageDb store(language);
    ASSERT_TRUE(store.Open(file));
    const auto worker = store.OpenForWorker();
    ASSERT_NE(worker, nullptr);
    for (sqlite3* db : {store.Handle(), worker->Handle()}) {
        EXPECT_EQ(Pragma(db, "journal_mode"), "delete");
        EXPECT_EQ(Pragma(db, "synchronous"), "2"); // FULL
    }
    // The file itself left write-ahead logging: another program sees it too.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(Pragma(other, "journal_mode"), "delete");
    sqlite3_close(other);
}

} // namespace

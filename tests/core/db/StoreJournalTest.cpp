#include "core/db/MessageDb.h"
#include "core/lang/LanguageTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"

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

// Another program's connection on the file.
struct Tool {
    explicit Tool(const std::string& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK); }
    ~Tool() { sqlite3_close(db); }
    int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3* db = nullptr;
};

// A file in the rollback journal: the store's connections switch it to the
// write-ahead log (which stays with the file) and sync fully.
TEST(StoreJournal, EveryConnectionThatWritesUsesTheWriteAheadLogAndSyncsFully)
{
    testsupport::TempDir dir;
    const std::string file = (dir / "db.db").string();
    {
        Tool tool(file);
        ASSERT_EQ(Pragma(tool.db, "journal_mode=DELETE"), "delete");
        ASSERT_EQ(tool.Exec("CREATE TABLE t(x)"), SQLITE_OK);
    }
    msg::CLanguageTable language;
    msg::CMessageDb store(language);
    ASSERT_TRUE(store.Open(file));
    EXPECT_TRUE(store.UsesWal());
    EXPECT_TRUE(store.JournalNote().empty());
    const auto worker = store.OpenForWorker();
    ASSERT_NE(worker, nullptr);
    for (sqlite3* db : {store.Handle(), worker->Handle()}) {
        EXPECT_EQ(Pragma(db, "journal_mode"), "wal");
        EXPECT_EQ(Pragma(db, "synchronous"), "2"); // FULL
    }
    Tool other(file);
    EXPECT_EQ(Pragma(other.db, "journal_mode"), "wal");
}

// Another program holds the file open in the write-ahead log, inside a read:
// the store opens, runs its schema and writes beside it.
TEST(StoreJournal, StoreHeldInTheWriteAheadLogByAnotherProgramOpensAndWorks)
{
    testsupport::TempDir dir;
    const std::string file = testsupport::MakeDatabaseFile(dir.path()).string();
    Tool tool(file);
    ASSERT_EQ(Pragma(tool.db, "journal_mode=WAL"), "wal");
    ASSERT_EQ(tool.Exec("BEGIN; SELECT count(*) FROM tblInbox;"), SQLITE_OK);

    msg::CLanguageTable language;
    std::vector<std::u16string> boxes;
    msg::CMessageDb store(language, [&](const std::u16string& text) { boxes.push_back(text); });
    ASSERT_TRUE(store.Open(file));
    EXPECT_TRUE(store.SchemaReady());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(store.InsertGroup("Friends", ""), 1);
    EXPECT_EQ(tool.Exec("COMMIT;"), SQLITE_OK);
}

} // namespace

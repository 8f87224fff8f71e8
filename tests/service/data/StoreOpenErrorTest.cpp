// What both programs say when they cannot open the store for a cause the
// user can remove: a full disk (SQLite itself says "disk I/O error" when the
// write-ahead log's files cannot be sized) and a folder that cannot be
// written (the -wal and -shm files live beside the store). And the service
// leaves the journal of a file that is no store as it was.

#include "core/db/MessageDb.h"
#include "platform/text/Utf.h"
#include "service/data/SqliteDb.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

namespace {

// Why each program could not open the store at `file` (empty: it opened).
std::string ClientOpenError(const std::filesystem::path& file)
{
    msg::CLanguageTable language;
    msg::CMessageDb store(language);
    return store.Open(file.string()) ? std::string() : platform::Utf16ToUtf8(store.LastError());
}

std::string ServiceOpenError(const std::filesystem::path& file)
{
    svc::CSqliteDb db;
    return db.Open(file.string()) ? std::string() : db.GetErrorText();
}

struct Cause {
    const char* name;
    std::function<bool(testsupport::SmallFileSystem&)> bringAbout;
    const char* said;
};

TEST(StoreOpenError, AFullDiskAndAFolderThatCannotBeWrittenAreNamed)
{
    const Cause causes[] = {
        {"full disk", [](testsupport::SmallFileSystem& fs) { return fs.FillLeaving(0); }, "is full"},
        {"read-only folder", [](testsupport::SmallFileSystem& fs) { return fs.MakeReadOnly(); },
         "must be writable, for the database's -wal and -shm files beside it"},
    };
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.name);
        testsupport::SmallFileSystem fs(4 * 1024 * 1024);
        if (!fs.Mounted())
            GTEST_SKIP() << fs.WhyNot();
        const auto file = testsupport::MakeDatabaseFile(fs.path());
        ASSERT_TRUE(cause.bringAbout(fs));
        for (const auto& open : {&ClientOpenError, &ServiceOpenError}) {
            const std::string error = open(file);
            EXPECT_NE(error.find(cause.said), std::string::npos) << error;
            EXPECT_NE(error.find(fs.path().string()), std::string::npos) << error;
        }
    }
}

// A SQLite file of another program: the service refuses it without turning
// it to the write-ahead log.
TEST(StoreOpenError, TheServiceLeavesAFileThatIsNoStoreAsItWas)
{
    testsupport::TempDir dir;
    const auto file = dir / "other.db";
    sqlite3* tool = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &tool), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(tool, "PRAGMA journal_mode=DELETE; CREATE TABLE notes(x);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(tool);
    EXPECT_NE(ServiceOpenError(file).find("not a Messenger database"), std::string::npos);
    ASSERT_EQ(sqlite3_open(file.c_str(), &tool), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(tool, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "delete");
    sqlite3_finalize(s);
    sqlite3_close(tool);
}

} // namespace

/*
 * Checks CChosenIds, which places a list of row ids on one worker store so that a change given
 * CChosenIds::List() or WhereClause() acts on just those rows. The fixture seeds ten Inbox rows
 * with PKIDs 10..19, all new, plus one group and six contacts with PKIDs 1..6 in no group. The
 * first test runs three changes, each on a fresh worker store while the ids are held. The second
 * shows the ids are visible only to their own store while held, collapse duplicates, leave the
 * file writable to another connection, and are gone once released.
 */
#include "core/worker/ChosenIds.h"

#include "core/db/MessageDb.h"
#include "core/query/FolderKind.h"
#include "platform/text/Utf.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using msg::CChosenIds;
using msg::CMessageDb;
using testsupport::TestDatabase;

class ChosenIdsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each change below can be checked against this known start: every Inbox row new, every
        // contact with GROUPS 0.
        db_.Exec("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 19) "
                 "INSERT INTO tblInbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) "
                 "SELECT i, '+49' || i, 'me', 'in ' || i, 4, 1, 1700000000 + i, 1 FROM n;"
                 "INSERT INTO tblGroup(Name) VALUES ('work');"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6) "
                 "INSERT INTO tblContact(PKID, GSM, NAME, GROUPS, HGROUPS) SELECT i, '+4915' || i, 'c' || i, 0, 0 "
                 "FROM n;");
    }
    TestDatabase db_;
};

// Each change named by the chosen ids, on a worker's store, acts on those
// rows alone, in whatever order they were chosen; ids of rows gone
// meanwhile change nothing.
TEST_F(ChosenIdsTest, AChangeOverTheChosenIdsActsOnThemAlone)
{
    struct Case {
        const char* what;
        std::vector<std::int64_t> ids;
        std::function<void(CMessageDb& store)> change;
        const char* changed;   // the rows that show the change
        const char* expected;
    };
    // Ids are given out of order, and 99 names no row, so only 11, 13 and 17 become read.
    // AddToGroup with 0 shows up as bit value 1 in GROUPS.
    const std::vector<Case> cases = {
        {"mark read", {17, 11, 13, 99}, [](CMessageDb& s) { s.SetInboxIsNew(CChosenIds::List(), 0); },
         "SELECT group_concat(PKID) FROM (SELECT PKID FROM tblInbox WHERE ISNEW = 0 ORDER BY PKID)", "11,13,17"},
        {"delete", {19, 10},
         [](CMessageDb& s) { s.MoveToDeletedItems(CChosenIds::WhereClause(), msg::FOLDER_INBOX); },
         "SELECT group_concat(FKID) FROM (SELECT FKID FROM tblDeletedItems ORDER BY FKID)", "10,19"},
        {"join a group", {5, 2, 3}, [](CMessageDb& s) { s.AddToGroup(CChosenIds::List(), 0); },
         "SELECT group_concat(PKID) FROM (SELECT PKID FROM tblContact WHERE GROUPS & 1 ORDER BY PKID)", "2,3,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens its own store, so the ids chosen in one case cannot reach the next.
        const auto store = db_.db().OpenForWorker();
        ASSERT_NE(store, nullptr);
        {
            // The block closes before the checks, so the store's error state and the rows are read
            // after the ids are released.
            const CChosenIds chosen(*store, c.ids);
            ASSERT_TRUE(chosen.Ready()) << platform::Utf16ToUtf8(store->LastError());
            c.change(*store);
        }
        EXPECT_TRUE(store->LastError().empty()) << platform::Utf16ToUtf8(store->LastError());
        EXPECT_EQ(db_.Value(c.changed), c.expected);
    }
}

// The ids live on their store alone and only while they are held: no other
// connection sees them, and the file is not locked for writing meanwhile.
TEST_F(ChosenIdsTest, TheIdsStayOnTheirStoreAndLockNothing)
{
    const auto store = db_.db().OpenForWorker();
    ASSERT_NE(store, nullptr);
    const std::string count = "SELECT count(*) FROM (" + CChosenIds::List() + ")";
    {
        // The duplicate 2 collapses, so three ids remain.
        const CChosenIds chosen(*store, {3, 1, 2, 2});
        ASSERT_TRUE(chosen.Ready());
        EXPECT_EQ(store->QueryRows(count).at(0).at(0), "3");
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db_.path().c_str(), &other), SQLITE_OK);
        // The short timeout makes a lock wait fail within 50 ms. The read failing shows that
        // another connection cannot see the ids, and the update succeeding shows that the file is
        // not held for writing.
        sqlite3_busy_timeout(other, 50);
        EXPECT_NE(sqlite3_exec(other, count.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "UPDATE tblInbox SET ISNEW = 0 WHERE PKID = 10;", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    sqlite3_stmt* statement = nullptr;
    // Once the holder is gone, even its own store can no longer prepare the count over the list.
    EXPECT_NE(sqlite3_prepare_v2(store->Handle(), count.c_str(), -1, &statement, nullptr), SQLITE_OK);
    sqlite3_finalize(statement);
}

} // namespace

// The counts the folder tree shows are kept by the schema as rows change, so
// that reading them never counts a whole folder. Whatever writes the rows
// (the store's operations, another program's plain statements, a statement
// that fails halfway), the kept counts stay what counting the folders gives;
// a file made before they were kept gets them, and the pending index, when
// it is opened.

#include "core/query/FolderKind.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

// What counting the folders gives, in the shape of the kept counts.
const char* const kCounted =
    "SELECT 1, count(*), count(CASE WHEN ISNEW = 1 THEN 1 END) FROM tblInbox "
    "UNION ALL SELECT 2, count(*), count(CASE WHEN fkStatusId IN (0, 1, 2) THEN 1 END) FROM tblSentItems "
    "UNION ALL SELECT 5, count(*), 0 FROM tblOutbox";
// Folder IDs 1, 2 and 5 are inbox, sent items and outbox; the rows have the order and columns of
// kCounted, so the two results compare row by row.
const char* const kKept = "SELECT ID, TOTAL, MARKED FROM tblFolderCounts ORDER BY ID";

// Tab-separated key and label lines loaded into the language table; VWTREECOUNTER's labels take
// their folder names from them.
const char* const kTreeLanguage = "TV_INBOX\tInbox\nTV_SENT_ITEMS\tSent Items\nTV_OUTBOX\tOutbox\n";

// The detail texts of the statement's query plan.
std::vector<std::string> Plan(TestDatabase& t, const std::string& sql)
{
    std::vector<std::string> details;
    for (const auto& line : t.Rows("EXPLAIN QUERY PLAN " + sql))
        details.push_back(line.back());
    return details;
}

bool ScansTable(const std::vector<std::string>& plan, const std::string& table)
{
    // Only SCAN lines count, so a SEARCH through an index or key on the same table passes.
    for (const auto& line : plan)
        if (line.find("SCAN") != std::string::npos && line.find(table) != std::string::npos)
            return true;
    return false;
}

TEST(FolderCountsTest, KeptCountsFollowEveryKindOfChange)
{
    TestDatabase t;
    msg::CMessageDb& db = t.db();
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The steps run in order on one database, each building on the rows the earlier ones left; the
    // odd ISNEW values NULL, '1' and 2 check that the kept counts treat them the way the counting
    // query does.
    const std::vector<Step> steps = {
        {"inbox rows new, read and with odd marks",
         [&] { t.Exec("INSERT INTO tblInbox(PKID, ISNEW) VALUES(1, 1), (2, 1), (3, 0), (4, NULL), (5, '1'), (6, 2);"); }},
        {"marked read by the store", [&] { EXPECT_EQ(db.SetInboxIsNew("1, 2, 3", 0), 3); }},
        {"marked new again", [&] { EXPECT_EQ(db.SetInboxIsNew("1, 4, 6", 1), 3); }},
        {"sent items of every status",
         [&] {
             t.Exec("INSERT INTO tblSentItems(PKID, fkStatusId) VALUES(1, 0), (2, 1), (3, 2), (4, 3), (5, NULL), "
                    "(6, -5), (7, '2');");
         }},
        {"delivery reports",
         [&] {
             // Rows move into and out of the marked statuses, so the kept count has to rise for
             // some rows and fall for others.
             t.Exec("UPDATE tblSentItems SET fkStatusId = CASE PKID WHEN 1 THEN 1 WHEN 2 THEN 3 WHEN 4 THEN 2 "
                    "WHEN 5 THEN 0 ELSE fkStatusId END;");
         }},
        {"a status taken away", [&] { t.Exec("UPDATE tblSentItems SET fkStatusId = NULL WHERE PKID IN (3, 6);"); }},
        {"a filing that meets a row already there",
         [&] { t.Exec("INSERT OR IGNORE INTO tblSentItems(PKID, fkStatusId) VALUES(1, 4), (8, 1);"); }},
        {"outbox rows", [&] { t.Exec("INSERT INTO tblOutbox(PKID, MESSAGE) VALUES(1, 'a'), (2, 'b'), (3, 'c');"); }},
        {"moved to deleted items",
         [&] {
             // Each call names the folder its rows come from, so these three calls take rows out
             // of all three kept counts.
             EXPECT_EQ(db.MoveToDeletedItems(" where pkid in(1, 5)", msg::FOLDER_INBOX), 2);
             EXPECT_EQ(db.MoveToDeletedItems(" where pkid in(2, 4)", msg::FOLDER_SENT_ITEMS), 2);
             EXPECT_EQ(db.MoveToDeletedItems(" where pkid in(3)", msg::FOLDER_OUTBOX), 1);
         }},
        {"restored", [&] { EXPECT_EQ(db.RestoreDeletedItems(""), 5); }},
        {"outbox moved to drafts and back",
         [&] {
             EXPECT_EQ(db.MoveToDrafts("", msg::FOLDER_OUTBOX), 3);
             // All three rows come back, so the outbox total returns to 3.
             EXPECT_EQ(db.MoveDraftsToOutbox({}), 3);
         }},
        {"another program's connection",
         [&] {
             // ExecOnFile writes through a connection of its own, so only the schema's triggers,
             // not the store's code, can keep the counts right here.
             testsupport::ExecOnFile(t.path(), "INSERT INTO tblSentItems(fkStatusId) VALUES(0), (7);"
                                               "DELETE FROM tblInbox WHERE PKID = 2;"
                                               "UPDATE tblInbox SET ISNEW = 1 WHERE PKID = 3;");
         }},
        {"a statement that fails halfway",
         [&] {
             // Row 100 is inserted before the duplicate PKID 1 aborts the statement, and the
             // counts have to drop row 100's effect along with the row.
             EXPECT_EQ(sqlite3_exec(t.handle(), "INSERT INTO tblSentItems(PKID, fkStatusId) VALUES(100, 1), (1, 1);",
                                    nullptr, nullptr, nullptr),
                       SQLITE_CONSTRAINT);
             EXPECT_EQ(sqlite3_exec(t.handle(), "INSERT INTO tblInbox(PKID, ISNEW) VALUES(100, 1), (1, 1);",
                                    nullptr, nullptr, nullptr),
                       SQLITE_CONSTRAINT);
         }},
        {"folders emptied", [&] { t.Exec("DELETE FROM tblInbox; DELETE FROM tblSentItems; DELETE FROM tblOutbox;"); }},
    };
    ASSERT_EQ(t.Rows(kKept), (Rows{{"1", "0", "0"}, {"2", "0", "0"}, {"5", "0", "0"}}));
    for (const Step& step : steps) {
        step.run();
        // After every step the kept counts must equal a full count; the step's name shows which
        // step broke them.
        EXPECT_EQ(t.Rows(kKept), t.Rows(kCounted)) << step.name;
    }
    // Once all folders are emptied, the kept rows are back at zero rather than removed.
    EXPECT_EQ(t.Rows(kKept), (Rows{{"1", "0", "0"}, {"2", "0", "0"}, {"5", "0", "0"}}));
}

TEST(FolderCountsTest, OlderFileGetsTheCountsAndThePendingIndexWhenOpened)
{
    TempDir dir;
    // MakeDatabaseFile gives a file with the current schema; the drops below strip the kept
    // counts, their triggers, the two views over them and the pending index.
    const auto file = testsupport::MakeDatabaseFile(dir.path());
    // What a file of the program before the kept counts holds, filled by it.
    testsupport::ExecOnFile(file,
                            "DROP TRIGGER trg_inbox_count_ai; DROP TRIGGER trg_inbox_count_ad;"
                            "DROP TRIGGER trg_inbox_count_au; DROP TRIGGER trg_sent_count_ai;"
                            "DROP TRIGGER trg_sent_count_ad; DROP TRIGGER trg_sent_count_au;"
                            "DROP TRIGGER trg_outbox_count_ai; DROP TRIGGER trg_outbox_count_ad;"
                            "DROP VIEW VWTREECOUNTER; DROP VIEW VW_SI_COUNTER; DROP TABLE tblFolderCounts;"
                            "DROP INDEX IDX_SENTITEMS_PENDING;"
                            "INSERT INTO tblInbox(ISNEW) VALUES(1), (1), (0), (1);"
                            "INSERT INTO tblSentItems(fkStatusId) VALUES(0), (0), (1), (3), (NULL);"
                            "INSERT INTO tblOutbox(MESSAGE) VALUES('a'), ('b');");

    msg::CLanguageTable language;
    testsupport::LoadLanguageLines(language, kTreeLanguage);
    msg::CMessageDb db(language);
    // Opening has to rebuild what the drops removed and count the rows already present.
    ASSERT_TRUE(db.Open(file.string()));
    ASSERT_TRUE(db.SchemaReady());
    EXPECT_EQ(db.CountMatching("sqlite_master", "name", "IDX_SENTITEMS_PENDING"), 1);
    // From the seeded rows: the inbox has 4 with 3 new; sent items has 5, whose statuses 0, 0 and
    // 1 make 3 marked; the outbox has 2.
    EXPECT_EQ(db.QueryRows(kKept), (msg::DbRows{{"1", "4", "3"}, {"2", "5", "3"}, {"5", "2", "0"}}));
    // Inbox shows its new count, sent items shows marked over total, and the outbox shows its
    // total; all three are bold here.
    EXPECT_EQ(db.QueryRows("SELECT ID, BOLD, LABEL FROM VWTREECOUNTER ORDER BY ID"),
              (msg::DbRows{{"1", "1", "Inbox(3)"}, {"2", "1", "Sent Items(3/5)"}, {"5", "1", "Outbox(2)"}}));
    // The two status 0 rows make this true, and once they change below it turns false.
    EXPECT_TRUE(db.HasPendingItems());

    // From now on the counts follow the rows, also across the next opening.
    db.Exec("UPDATE tblSentItems SET fkStatusId = 2 WHERE fkStatusId = 0; DELETE FROM tblOutbox;");
    db.Close();
    ASSERT_TRUE(db.Open(file.string()));
    EXPECT_EQ(db.QueryRows(kKept), db.QueryRows(kCounted));
    // The statuses moved from 0 to 2 stay marked, so sent items keeps 3/5; the emptied outbox
    // loses both its count and its bold.
    EXPECT_EQ(db.QueryRows("SELECT ID, BOLD, LABEL FROM VWTREECOUNTER ORDER BY ID"),
              (msg::DbRows{{"1", "1", "Inbox(3)"}, {"2", "1", "Sent Items(3/5)"}, {"5", "0", "Outbox"}}));
    EXPECT_FALSE(db.HasPendingItems());
}

TEST(FolderCountsTest, CountersAndThePendingLookUpSearchInsteadOfScanningFolders)
{
    TestDatabase t(kTreeLanguage);
    // 500 rows per folder, with sent statuses cycling through 0 to 3 and half the inbox new.
    t.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
           "INSERT INTO tblSentItems(fkStatusId) SELECT i % 4 FROM n;"
           "INSERT INTO tblInbox(ISNEW) SELECT fkStatusId % 2 FROM tblSentItems;"
           "INSERT INTO tblOutbox(MESSAGE) SELECT 'm' FROM tblSentItems;");
    const auto counters = Plan(t, "SELECT ID, BOLD, LABEL FROM VWTREECOUNTER");
    for (const char* folder : {"tblInbox", "tblSentItems", "tblOutbox"})
        EXPECT_FALSE(ScansTable(counters, folder)) << folder;
    EXPECT_FALSE(ScansTable(counters, "tblFolderCounts"));

    // EXISTS over the pending view has to be answered through IDX_SENTITEMS_PENDING rather than a
    // scan of sent items.
    const auto pending = Plan(t, "SELECT EXISTS (SELECT 1 FROM VWPENDINGITEMS)");
    EXPECT_FALSE(ScansTable(pending, "tblSentItems"));
    bool usesIndex = false;
    for (const auto& line : pending)
        usesIndex = usesIndex || line.find("IDX_SENTITEMS_PENDING") != std::string::npos;
    EXPECT_TRUE(usesIndex);
    EXPECT_TRUE(t.db().HasPendingItems());
    // The status 0 rows become 1, after which the look-up finds nothing pending.
    t.Exec("UPDATE tblSentItems SET fkStatusId = 1 WHERE fkStatusId = 0;");
    EXPECT_FALSE(t.db().HasPendingItems());
}

} // namespace

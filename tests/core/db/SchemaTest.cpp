/*
 * Checks the schema that msg::CMessageDb::Open creates or brings up to date. This covers the
 * objects of a new file, status names taken from the loaded language table, file modes, the
 * HGROUPS upgrade of older files, and how open and script failures reach the message-box callback.
 * Other tests pin down what the triggers do on their own, with plain SQL: group ids are taken
 * lowest-free up to 128, a group's member bits are cleared when its row goes, and the two birth
 * dates named in the test become NULL on insert. The views are checked for member counts and their
 * query plan, tree-counter labels, display columns and duplicate detection. TestDatabase builds
 * its language table from tab-separated key/text lines.
 */
#include "tests/support/db/TestDatabase.h"
#include "tests/support/sqlite/SqliteFile.h"

#include "platform/text/Utf.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <sys/stat.h>

namespace {

using testsupport::TempDir;
using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

// Converts the store's UTF-16 texts, such as boxes and LastError, to UTF-8 for comparison with
// literals.
std::string Utf8(const std::u16string& text)
{
    return platform::Utf16ToUtf8(text);
}

TEST(SchemaTest, NewFileHoldsEveryObjectAndTheFortyStatusRows)
{
    TestDatabase t;
    // The status table holds 40 rows, and pkid -21 is not one of them.
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblSentStatus"), "40");
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblSentStatus WHERE pkid = -21"), "0");
    // The names are the language's texts.
    ASSERT_FALSE(t.language().LookupUtf8("SUBMITTED").empty());
    EXPECT_EQ(t.Value("SELECT status FROM tblSentStatus WHERE pkid = 0"), t.language().LookupUtf8("SUBMITTED"));
    // Ordered by rowid, which is the order the script creates the tables in.
    EXPECT_EQ(t.Rows("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'tbl%' ORDER BY rowid"),
              (Rows{{"tblSchedule"}, {"tblDraft"}, {"tblInbox"}, {"tblOutbox"}, {"tblSentItems"},
                    {"tblDeletedItems"}, {"tblGroup"}, {"tblContact"}, {"tblTemplates"}, {"tblOptions"},
                    {"tblSentStatus"}, {"tblRegSenders"}, {"tblFolderCounts"}}));
    EXPECT_EQ(t.Rows("SELECT name FROM sqlite_master WHERE type='view' ORDER BY name"),
              (Rows{{"VWGROUPS"}, {"VWMESSAGING"}, {"VWPENDINGITEMS"}, {"VWPHONEBOOK"}, {"VWTREECOUNTER"},
                    {"VW_SI_COUNTER"}, {"vw_draft_all_duplicates"}, {"vw_draft_duplicates"},
                    {"vw_draft_duplicates_clear"}, {"vw_draft_first_duplicate"}, {"vw_out_all_duplicates"},
                    {"vw_out_duplicates"}, {"vw_out_duplicates_clear"}, {"vw_out_first_duplicate"},
                    {"vwd"}, {"vwdi"}, {"vwi"}, {"vwo"}, {"vws"}, {"vwsi"}}));
    EXPECT_EQ(t.Rows("SELECT name FROM sqlite_master WHERE type='trigger' ORDER BY name"),
              (Rows{{"TRG_GRP_ADEL"}, {"TRG_GRP_BINS"}, {"trg_cts_ai"}, {"trg_grp_bin"}, {"trg_inbox_count_ad"},
                    {"trg_inbox_count_ai"}, {"trg_inbox_count_au"}, {"trg_outbox_count_ad"}, {"trg_outbox_count_ai"},
                    {"trg_sent_count_ad"}, {"trg_sent_count_ai"}, {"trg_sent_count_au"}}));
    // Automatic UNIQUE indexes carry SQLite's own prefix and are not counted among these 51.
    EXPECT_EQ(t.Value("SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'IDX_%'"), "51");
    // Every view can be read (the functions they call are registered).
    for (const auto& view : t.Rows("SELECT name FROM sqlite_master WHERE type='view'"))
        t.Rows("SELECT * FROM " + view[0]);
    EXPECT_TRUE(t.boxes().empty());
    // The creation script leaves no transaction open.
    EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
}

TEST(SchemaTest, StatusNamesFollowTheLanguageAndFallBackToTheKey)
{
    // SENT has a text; DELIVERED's text is empty, NOT_SENT and NOT_DELIVERED
    // share one, and every other key is missing.
    TestDatabase t("SENT\tSent\nDELIVERED\t\nNOT_SENT\tFailed\nNOT_DELIVERED\tFailed\n");
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblSentStatus"), "40");
    // DELIVERED's empty text falls back to its key. The text "Failed", shared by NOT_SENT and
    // NOT_DELIVERED, is used by neither, and each row shows its key.
    EXPECT_EQ(t.Rows("SELECT pkid, status FROM tblSentStatus WHERE pkid BETWEEN 1 AND 4 ORDER BY pkid"),
              (Rows{{"1", "DELIVERED"}, {"2", "Sent"}, {"3", "NOT_DELIVERED"}, {"4", "NOT_SENT"}}));
    // pkid -99 reads "General error" without any language line for it.
    EXPECT_EQ(t.Value("SELECT status FROM tblSentStatus WHERE pkid = -99"), "General error");
    // The rest of the script ran: views and triggers exist.
    EXPECT_EQ(t.Value("SELECT count(*) FROM sqlite_master WHERE type IN ('view', 'trigger')"), "32");
    EXPECT_TRUE(t.boxes().empty());
}

TEST(SchemaTest, ReopeningKeepsTheRowsAndRenamesTheStatuses)
{
    TempDir dir;
    // Builds a complete database file, which ExecOnFile then fills outside the store.
    const auto file = testsupport::MakeDatabaseFile(dir.path());
    testsupport::ExecOnFile(file, "INSERT INTO tblContact(GSM, NAME) VALUES('+1555', 'Ann');"
                     "INSERT INTO tblSentItems(`TO`, fkStatusId) VALUES('+1555', 2);");
    msg::CLanguageTable language;
    // SENT now has a different text. Reopening renames the stored statuses, so vwsi shows it for
    // status 2.
    testsupport::LoadLanguageLines(language, "SENT\tGone out\n");
    msg::CMessageDb db(language);
    ASSERT_TRUE(db.Open(file.string()));
    EXPECT_EQ(db.QueryRows("SELECT `TO`, STATUS FROM vwsi"), (msg::DbRows{{"+1555", "Gone out"}}));
    EXPECT_EQ(db.CountTableRows("tblContact"), 1);
}

TEST(SchemaTest, ANewFileIsPrivateAndAnOldOneKeepsItsMode)
{
    TempDir dir;
    const mode_t old = ::umask(022);   // the usual one, under which SQLite makes files 0644
    msg::CLanguageTable language;
    {
        msg::CMessageDb db(language);
        // The store creates db.db, which ends up 0600 despite the 022 umask.
        ASSERT_TRUE(db.Open((dir / "db.db").string()));
        EXPECT_EQ(db.CountTableRows("tblContact"), 0);
    }
    // A file made elsewhere (here by SQLite itself) is the user's to keep as it is.
    const auto kept = dir / "old.db";
    testsupport::ExecOnFile(kept, "CREATE TABLE other(a);");
    ASSERT_EQ(testsupport::PermissionBits(kept), 0644u);
    {
        msg::CMessageDb db(language);
        ASSERT_TRUE(db.Open(kept.string()));
    }
    ::umask(old);
    EXPECT_EQ(testsupport::PermissionBits(dir / "db.db"), 0600u);
    EXPECT_EQ(testsupport::PermissionBits(kept), 0644u);
}

TEST(SchemaTest, FileMadeBeforeHGroupsGetsTheColumnWithZeroEverywhere)
{
    TempDir dir;
    const auto file = dir / "db.db";
    // A contact table as older files had it, without HGROUPS, holding GROUPS values 5, 0 and -1.
    testsupport::ExecOnFile(file, "CREATE TABLE tblContact(`PKID` INTEGER PRIMARY KEY, `TITLE` TEXT, `NAME` TEXT, "
                     "`SURNAME` TEXT, `EMAIL` TEXT, `GSM` TEXT CHECK(LENGTH(`GSM`)), `COMPANY` TEXT, "
                     "`COUNTRY` TEXT, `REMARK` TEXT, `BIRTHDATE` DATE, `GROUPS` INTEGER DEFAULT 0, UNIQUE(`GSM`));"
                     "INSERT INTO tblContact(GSM, GROUPS) VALUES('+1', 5), ('+2', 0), ('+3', -1);");
    msg::CLanguageTable language;
    testsupport::LoadProjectLanguage(language);
    msg::CMessageDb db(language);
    // Open adds HGROUPS with 0 in every row, leaves GROUPS as it was, and creates the index on the
    // new column.
    ASSERT_TRUE(db.Open(file.string()));
    EXPECT_EQ(db.QueryRows("SELECT GSM, GROUPS, HGROUPS FROM tblContact ORDER BY GSM"),
              (msg::DbRows{{"+1", "5", "0"}, {"+2", "0", "0"}, {"+3", "-1", "0"}}));
    EXPECT_EQ(db.CountMatching("sqlite_master", "name", "IDX_CONTACT_HGROUPS"), 1);
}

TEST(SchemaTest, FileThatCannotBeOpenedIsReportedAndLeavesTheStoreClosed)
{
    TempDir dir;
    msg::CLanguageTable language;
    testsupport::LoadLanguageLines(language, "APP_ERR_DBOPEN\tCannot open the database \n");
    std::vector<std::u16string> boxes;
    msg::CMessageDb db(language, [&](const std::u16string& text) { boxes.push_back(text); });
    // The folder does not exist, so SQLite cannot create the file.
    const std::string path = (dir / "missing-folder" / "db.db").string();
    EXPECT_FALSE(db.Open(path));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.Handle(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    // SQLite's reason follows the path.
    EXPECT_EQ(Utf8(boxes[0]), "Cannot open the database " + path + " (unable to open database file)");
    // Operations on the closed store fail quietly.
    EXPECT_EQ(db.CountTableRows("tblContact"), -1);
    EXPECT_EQ(db.InsertGroup("a", ""), 0);
    EXPECT_EQ(db.OpenForWorker(), nullptr);
}

TEST(SchemaTest, FileThatIsNoDatabaseIsReportedAndLeftAlone)
{
    TempDir dir;
    const auto file = dir / "db.db";
    // 4096 copies of one letter, which is no SQLite header.
    const std::string bytes(4096, 'x');
    ASSERT_TRUE(testsupport::WriteFileBytes(file, bytes));
    msg::CLanguageTable language;
    testsupport::LoadLanguageLines(language, "APP_ERR_DBOPEN\tCannot open \n");
    std::vector<std::u16string> boxes;
    msg::CMessageDb db(language, [&](const std::u16string& text) { boxes.push_back(text); });
    EXPECT_FALSE(db.Open(file.string()));
    EXPECT_FALSE(db.IsOpen());
    ASSERT_EQ(boxes.size(), 1u);
    // The box shows the language prefix, the path, and SQLite's reason in parentheses.
    EXPECT_EQ(Utf8(boxes[0]), "Cannot open " + file.string() + " (file is not a database)");
    // The failed open leaves the file's bytes as they were.
    EXPECT_EQ(testsupport::ReadFileBytes(file), bytes);
}

TEST(SchemaTest, ScriptThatStopsMidwayIsRolledBackAndReported)
{
    TempDir dir;
    const auto file = testsupport::MakeDatabaseFile(dir.path());
    // A table where the script expects a view makes its DROP VIEW fail, after
    // the status rows were already replaced inside the script's transaction.
    testsupport::ExecOnFile(file, "DROP VIEW vwd; CREATE TABLE vwd(x); UPDATE tblSentStatus SET status = 'old ' || pkid;");
    msg::CLanguageTable language;
    testsupport::LoadLanguageLines(language, "APP_ERR_DBSCHEMA\tSchema: \nSENT\tSent\n");
    std::vector<std::u16string> boxes;
    msg::CMessageDb db(language, [&](const std::u16string& text) { boxes.push_back(text); });
    // Open still returns true, and the connection is kept although the script failed.
    EXPECT_TRUE(db.Open(file.string()));
    ASSERT_EQ(boxes.size(), 1u);
    // The box starts with the APP_ERR_DBSCHEMA text and names the view that broke the script.
    EXPECT_EQ(Utf8(boxes[0]).rfind("Schema: ", 0), 0u) << Utf8(boxes[0]);
    EXPECT_NE(Utf8(boxes[0]).find("vwd"), std::string::npos) << Utf8(boxes[0]);
    EXPECT_NE(sqlite3_get_autocommit(db.Handle()), 0);
    // The status names the script had already replaced are back to the values set above, so the
    // script's transaction was rolled back as a whole.
    EXPECT_EQ(db.QueryRows("SELECT status FROM tblSentStatus WHERE pkid = 2"), (msg::DbRows{{"old 2"}}));
    // The connection still serves what the file holds.
    EXPECT_EQ(db.InsertGroup("Friends", ""), 1);
}

TEST(SchemaTest, BirthDateZeroAndTheEmptyOleDateReadBackNull)
{
    TestDatabase t;
    // 0 and -693594 are cleared to NULL on insert. A fractional value and NULL stay as given.
    t.Exec("INSERT INTO tblContact(GSM, BIRTHDATE) VALUES('+1', 0), ('+2', -693594), ('+3', 30000.5), ('+4', NULL);");
    EXPECT_EQ(t.Rows("SELECT GSM, BIRTHDATE FROM tblContact ORDER BY GSM"),
              (Rows{{"+1", "NULL"}, {"+2", "NULL"}, {"+3", "30000.5"}, {"+4", "NULL"}}));
    // Only inserts are cleared; an update keeps what it writes.
    t.Exec("UPDATE tblContact SET BIRTHDATE = 0 WHERE GSM = '+3';");
    EXPECT_EQ(t.Value("SELECT BIRTHDATE FROM tblContact WHERE GSM = '+3'"), "0");
}

TEST(SchemaTest, GroupsTakeTheLowestFreeIdUpToOneHundredTwentyEight)
{
    TestDatabase t;
    msg::CMessageDb& db = t.db();
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(db.InsertGroup(name, ""), 1);
    EXPECT_EQ(db.GetGroupIdByName("a"), 0);
    EXPECT_EQ(db.GetGroupIdByName("b"), 1);
    EXPECT_EQ(db.GetGroupIdByName("c"), 2);
    // Deleting id 1 leaves a gap, which the next group fills before any higher id.
    t.Exec("DELETE FROM tblGroup WHERE pkid = 1;");
    ASSERT_EQ(db.InsertGroup("d", ""), 1);
    EXPECT_EQ(db.GetGroupIdByName("d"), 1);
    t.Exec("DELETE FROM tblGroup WHERE pkid = 0;");
    ASSERT_EQ(db.InsertGroup("e", ""), 1);
    EXPECT_EQ(db.GetGroupIdByName("e"), 0);

    for (int i = 3; i < 128; ++i)
        ASSERT_EQ(db.InsertGroup("g" + std::to_string(i), ""), 1) << i;
    // 128 groups with ids 0 to 127.
    EXPECT_EQ(t.Value("SELECT min(pkid) || '-' || max(pkid) || '-' || count(*) FROM tblGroup"), "0-127-128");
    // The 129th group is refused with a fixed message in LastError.
    EXPECT_EQ(db.InsertGroup("one too many", ""), 0);
    EXPECT_EQ(Utf8(db.LastError()), "Maximum number of groups reached!");
    EXPECT_EQ(db.CountTableRows("tblGroup"), 128);
}

TEST(SchemaTest, DeletingAGroupClearsOnlyItsOwnBit)
{
    TestDatabase t;
    for (int i = 0; i < 71; ++i)
        ASSERT_EQ(t.db().InsertGroup("g" + std::to_string(i), ""), 1);
    // Contact 1 is in groups 6 and 70, contact 2 in 69 and 70, contact 3 only in 6.
    t.Exec("INSERT INTO tblContact(PKID, GSM, GROUPS, HGROUPS) VALUES"
           "(1, '+1', 64, 64), (2, '+2', 0, 96), (3, '+3', 64, 0);");
    // Group 70 is 64 in HGROUPS. Contact 1 goes 64→0 and contact 2 goes 96→32, keeping group 69,
    // while GROUPS is untouched.
    t.Exec("DELETE FROM tblGroup WHERE pkid = 70;");
    EXPECT_EQ(t.Rows("SELECT PKID, GROUPS, HGROUPS FROM tblContact ORDER BY PKID"),
              (Rows{{"1", "64", "0"}, {"2", "0", "32"}, {"3", "64", "0"}}));
    // Group 6 is the same value 64, but in GROUPS, so HGROUPS is untouched.
    t.Exec("DELETE FROM tblGroup WHERE pkid = 6;");
    EXPECT_EQ(t.Rows("SELECT PKID, GROUPS, HGROUPS FROM tblContact ORDER BY PKID"),
              (Rows{{"1", "0", "0"}, {"2", "0", "32"}, {"3", "0", "0"}}));
}

TEST(SchemaTest, GroupSixtyThreeUsesTheSignBit)
{
    TestDatabase t;
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(t.db().InsertGroup("g" + std::to_string(i), ""), 1);
    t.Exec("INSERT INTO tblContact(PKID, GSM, GROUPS, HGROUPS) VALUES(1, '+1', 0, 0);");
    // Group 63 is bit 63 of GROUPS, the sign bit of a signed 64-bit integer, and group 127 is the
    // same bit of HGROUPS. Each column reads -9223372036854775808.
    EXPECT_EQ(t.db().ToggleGroupMembership(63, "1"), 1);
    EXPECT_EQ(t.db().ToggleGroupMembership(127, "1"), 1);
    EXPECT_EQ(t.Value("SELECT GROUPS || ' ' || HGROUPS FROM tblContact"),
              "-9223372036854775808 -9223372036854775808");
    // VWGROUPS counts the negative values as members.
    EXPECT_EQ(t.Rows("SELECT PKID, Members FROM VWGROUPS WHERE Members > 0 ORDER BY PKID"),
              (Rows{{"63", "1"}, {"127", "1"}}));
    // The delete trigger clears the sign bit too.
    t.Exec("DELETE FROM tblGroup WHERE pkid IN (63, 127);");
    EXPECT_EQ(t.Value("SELECT GROUPS || ' ' || HGROUPS FROM tblContact"), "0 0");
}

TEST(SchemaTest, GroupsViewCountsMembersPerGroup)
{
    TestDatabase t;
    for (const char* name : {"zero", "one", "two"})
        ASSERT_EQ(t.db().InsertGroup(name, "c"), 1);
    // Group 0 gets three members (values 1, 1 and 3), group 1 one (value 3), and group 2 none.
    t.Exec("INSERT INTO tblContact(GSM, GROUPS) VALUES('+1', 1), ('+2', 1), ('+3', 3), ('+4', 0);");
    // The view's own row order, highest id first, is part of what is checked.
    EXPECT_EQ(t.Rows("SELECT PKID, Name, Members, Comment, ICONID FROM VWGROUPS"),
              (Rows{{"2", "two", "0", "c", "0"}, {"1", "one", "1", "c", "0"}, {"0", "zero", "3", "c", "0"}}));
}

// Members are counted from the two group words' own indexes, never by a
// look-up of each contact in the table, and each group counts what a direct
// test of its bit counts (the sign bit, the high word and NULL words too).
TEST(SchemaTest, GroupsViewCountsMembersFromTheIndexesAlone)
{
    TestDatabase t;
    // A new group takes the lowest free id (0 to 7 here); each is moved after.
    const int ids[] = {0, 5, 62, 63, 64, 100, 126, 127};
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(t.db().InsertGroup("g" + std::to_string(i), ""), 1);
    // Moved from the top down, so each target id is already free when it is taken. Moving g1 to 5
    // first would collide with g5, which still sits at id 5.
    for (int i = 7; i > 0; --i)
        t.Exec("UPDATE tblGroup SET PKID = " + std::to_string(ids[i]) + " WHERE Name = 'g" + std::to_string(i) + "';");
    ASSERT_EQ(t.Value("SELECT group_concat(PKID) FROM (SELECT PKID FROM tblGroup ORDER BY PKID)"),
              "0,5,62,63,64,100,126,127");
    // 2000 contacts whose mixed bit patterns set the sign and top bits on some rows and leave NULL
    // words on others.
    t.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
           "INSERT INTO tblContact(GSM, GROUPS, HGROUPS) SELECT '+' || i, "
           "CASE WHEN i % 11 = 0 THEN NULL ELSE (i * 2654435761) | (CASE WHEN i % 3 = 0 THEN 1 << 63 ELSE 0 END) END, "
           "CASE WHEN i % 13 = 0 THEN NULL ELSE (i * 40503) | (CASE WHEN i % 4 = 0 THEN 3 << 62 ELSE 0 END) END FROM n;");
    // Reference counts made by testing each group's bit against every contact directly.
    const Rows direct = t.Rows("SELECT g.PKID, (SELECT count(*) FROM tblContact WHERE (CASE WHEN g.PKID < 64 THEN "
                               "GROUPS ELSE HGROUPS END) & (1 << (g.PKID % 64))) FROM tblGroup g ORDER BY g.PKID");
    EXPECT_EQ(t.Rows("SELECT PKID, Members FROM VWGROUPS ORDER BY PKID"), direct);
    int contactScans = 0;
    // Each plan step that reads tblContact must name a covering index, and there must be exactly
    // two such steps, one per group word.
    for (const auto& step : t.Rows("EXPLAIN QUERY PLAN SELECT * FROM VWGROUPS")) {
        const std::string& detail = step.back();
        if (detail.find("tblContact") == std::string::npos)
            continue;
        ++contactScans;
        EXPECT_NE(detail.find("COVERING INDEX"), std::string::npos) << detail;
    }
    EXPECT_EQ(contactScans, 2);
}

// Fixture whose language holds the seven folder names that the counter view uses as labels.
class TreeCounterTest : public ::testing::Test {
protected:
    TestDatabase t{"TV_INBOX\tInbox\nTV_SENT_ITEMS\tSent Items\nTV_TEMPLATES\tTemplates\nTV_DRAFTS\tDrafts\n"
                   "TV_OUTBOX\tOutbox\nTV_DELETED_ITEMS\tDeleted Items\nTV_SCHEDULE\tSchedule\n"};
    // VWTREECOUNTER rows as id, bold flag and label.
    Rows Counter() { return t.Rows("SELECT ID, BOLD, LABEL FROM VWTREECOUNTER ORDER BY ID"); }
};

TEST_F(TreeCounterTest, EmptyFoldersGiveTheBareNamesOfInboxSentAndOutbox)
{
    // With every folder empty, only ids 1, 2 and 5 are listed, with neither bold nor a count.
    EXPECT_EQ(Counter(), (Rows{{"1", "0", "Inbox"}, {"2", "0", "Sent Items"}, {"5", "0", "Outbox"}}));
}

TEST_F(TreeCounterTest, CountsNewInboxRowsUndeliveredSentItemsAndTheOutbox)
{
    // Inbox has 2 new rows of 3. Sent items have statuses 0 to 3 and one NULL, and every other
    // folder has rows.
    t.Exec("INSERT INTO tblInbox(ISNEW) VALUES(1), (1), (0);"
           "INSERT INTO tblSentItems(fkStatusId) VALUES(0), (1), (2), (3), (NULL);"
           "INSERT INTO tblOutbox(ISNEW) VALUES(1);"
           "INSERT INTO tblTemplates(NAME) VALUES('t1'), ('t2');"
           "INSERT INTO tblDraft(ISNEW) VALUES(1);"
           "INSERT INTO tblDeletedItems(ORIGIN) VALUES(1);"
           "INSERT INTO tblSchedule(`TO`) VALUES('+1');");
    // Sent Items shows 3 of its 5 rows. Templates, drafts, deleted items and schedule now appear,
    // but with neither bold nor a count.
    EXPECT_EQ(Counter(), (Rows{{"1", "1", "Inbox(2)"},
                               {"2", "1", "Sent Items(3/5)"},
                               {"3", "0", "Templates"},
                               {"4", "0", "Drafts"},
                               {"5", "1", "Outbox(1)"},
                               {"6", "0", "Deleted Items"},
                               {"7", "0", "Schedule"}}));
    // Once no inbox row is new and every sent row has status 1, both labels lose their count and
    // bold.
    t.Exec("UPDATE tblInbox SET ISNEW = 0; UPDATE tblSentItems SET fkStatusId = 1;");
    EXPECT_EQ(Counter()[0], (std::vector<std::string>{"1", "0", "Inbox"}));
    EXPECT_EQ(Counter()[1], (std::vector<std::string>{"2", "0", "Sent Items"}));
}

TEST_F(TreeCounterTest, FolderViewsShowPartiesCodingSizeAndOrigin)
{
    t.Exec("INSERT INTO tblOutbox(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING) VALUES"
           "(1, 'Me', '+1', 'Ann', 'hi', 2, 1), (2, 'Me', '+2', '', 'yo', 4, 2), (3, 'Me', '+3', NULL, 'x', 1, 1);"
           "INSERT INTO tblInbox(PKID, `FROM`, CONTACT, `TO`) VALUES(1, '+9', 'Bob', 'Me');"
           "INSERT INTO tblDeletedItems(PKID, ORIGIN) VALUES(1, 1), (2, 4), (3, 9);");
    // TXTTO is "contact (number)" when a contact is set, and the bare number when it is empty or
    // NULL. Coding 1 and 2 read GSM7 and UTF16, and the size gets " char(s)".
    EXPECT_EQ(t.Rows("SELECT PKID, TXTFROM, TXTTO, TXTCODING, TXTSIZE FROM vwo ORDER BY PKID"),
              (Rows{{"1", "Me", "Ann (+1)", "GSM7", "2 char(s)"},
                    {"2", "Me", "+2", "UTF16", "4 char(s)"},
                    {"3", "Me", "+3", "GSM7", "1 char(s)"}}));
    EXPECT_EQ(t.Rows("SELECT TXTFROM, TXTTO FROM vwi"), (Rows{{"Bob (+9)", "Me"}}));
    // ORIGINTXT names the source folder, and the unknown origin 9 gives NULL.
    EXPECT_EQ(t.Rows("SELECT PKID, ORIGINTXT FROM vwdi ORDER BY PKID"),
              (Rows{{"1", "Inbox"}, {"2", "Sent Items"}, {"3", "NULL"}}));
    // TOTAL counts every row of the folder, new or not.
    EXPECT_EQ(t.Rows("SELECT ID, NAME, TOTAL FROM VWMESSAGING WHERE ID IN (1, 5)"),
              (Rows{{"1", "Inbox", "1"}, {"5", "Outbox", "3"}}));
}

TEST(SchemaTest, DuplicateViewsKeepTheLowestPkidOfEachTriple)
{
    TestDatabase t;
    for (const char* table : {"tblDraft", "tblOutbox"}) {
        // Rows 1, 3 and 5 share sender, recipient and text, as do rows 2 and 4. Rows 7 and 8 do so
        // with a NULL recipient, and row 6 differs only in text.
        t.Exec(std::string("INSERT INTO ") + table + "(PKID, `FROM`, `TO`, MESSAGE) VALUES"
               "(1, 'A', '+1', 'x'), (2, 'B', '+2', 'y'), (3, 'A', '+1', 'x'),"
               "(4, 'B', '+2', 'y'), (5, 'A', '+1', 'x'), (6, 'A', '+1', 'z'), (7, 'B', NULL, 'y'),"
               "(8, 'B', NULL, 'y');");
    }
    for (const std::string prefix : {"vw_draft_", "vw_out_"}) {
        // Each repeated triple is listed once, the NULL-recipient pair included, so NULLs count as
        // equal here.
        EXPECT_EQ(t.Rows("SELECT * FROM " + prefix + "duplicates ORDER BY 1, 2"),
                  (Rows{{"A", "+1", "x"}, {"B", "NULL", "y"}, {"B", "+2", "y"}}));
        // all_duplicates lists every row of a repeated triple, first_duplicate the lowest pkid of
        // each, and duplicates_clear the remaining rows.
        EXPECT_EQ(t.Rows("SELECT pkid FROM " + prefix + "all_duplicates ORDER BY pkid"),
                  (Rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"7"}, {"8"}}));
        EXPECT_EQ(t.Rows("SELECT pkid FROM " + prefix + "first_duplicate ORDER BY pkid"),
                  (Rows{{"1"}, {"2"}, {"7"}}));
        EXPECT_EQ(t.Rows("SELECT pkid FROM " + prefix + "duplicates_clear ORDER BY pkid"),
                  (Rows{{"3"}, {"4"}, {"5"}, {"8"}}));
    }
}

} // namespace

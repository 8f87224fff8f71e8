/*
 * Tests the folder-level operations of msg::CMessageDb. These cover moving rows to and back from
 * tblDeletedItems, turning outbox, schedule and draft rows into drafts or outbox rows, copying
 * templates and groups, group bit edits, look-ups, options, registered senders, and how QueryRows
 * and Prepare report errors. Each test starts from an empty TestDatabase, fills tables with raw
 * SQL, and checks both the returned counts and the rows left behind. Folders are passed as the
 * integer kinds of Kind. Row choices are passed as SQL fragments whose shape each method expects:
 * "WHERE …", "where pkid in(…)", a condition ending in "AND ", or a bare id list. Failure tests
 * force errors through triggers and end by checking that the connection is back in autocommit
 * mode.
 */
#include "tests/support/db/TestDatabase.h"

#include "platform/text/Utf.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

// Folder kinds as the store takes them. 8 has no name here and is refused, like 0, -1, 139 and
// 1000.
enum Kind { kInbox = 1, kSent = 2, kTemplates = 3, kDrafts = 4, kOutbox = 5, kDeleted = 6, kSchedule = 7,
            kContacts = 9, kGroups = 10 };

// Gives each test its own TestDatabase. db refers into t, so t must be declared first.
class MessageStoreTest : public ::testing::Test {
protected:
    TestDatabase t;
    msg::CMessageDb& db = t.db();

    // One row in each of the five message folders, each with its own pkid, times and batch.
    void FillFolders()
    {
        // The pkids name the folder (11 inbox, 22 draft, 33 outbox, 44 sent, 55 schedule). The
        // times are pkid × 100, so a moved row can be traced back to where it came from.
        t.Exec("INSERT INTO tblInbox(PKID, `FROM`, CONTACT, `TO`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW)"
               " VALUES(11, '+11', 'In', 'Me', 'in msg', 6, 1, 1100, 1);"
               "INSERT INTO tblDraft(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, ISNEW)"
               " VALUES(22, 'Me', '+22', 'Dr', 'draft msg', 9, 2, 'b-draft', 2200, 1);"
               "INSERT INTO tblOutbox(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, ISNEW)"
               " VALUES(33, 'Me', '+33', 'Ou', 'out msg', 7, 1, 'b-out', 3300, 1);"
               "INSERT INTO tblSentItems(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME,"
               " fkStatusId, STATUSTIME) VALUES(44, 'Me', '+44', 'Se', 'sent msg', 8, 1, 'b-sent', 4400, 1, 4455);"
               "INSERT INTO tblSchedule(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SCHEDULEDTIME)"
               " VALUES(55, 'Me', '+55', 'Sc', 'sched msg', 9, 1, 'b-sched', 5500);");
    }

    Rows Folders()
    {
        // Reads all five folders into rows of 11 cells. "-" fills the columns a folder lacks, and
        // the sent row packs SENTTIME/fkStatusId/STATUSTIME into one cell, so a round trip
        // compares row for row. Cell 10 is ISNEW.
        return t.Rows(
            "SELECT 'in', PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, '-', RECEIVEDTIME, ISNEW FROM tblInbox"
            " UNION ALL SELECT 'draft', PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, ISNEW"
            " FROM tblDraft"
            " UNION ALL SELECT 'out', PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, ISNEW"
            " FROM tblOutbox"
            " UNION ALL SELECT 'sent', PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH,"
            " SENTTIME || '/' || fkStatusId || '/' || STATUSTIME, '-' FROM tblSentItems"
            " UNION ALL SELECT 'sched', PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SCHEDULEDTIME, '-'"
            " FROM tblSchedule");
    }
};

TEST_F(MessageStoreTest, DeleteAndRestoreRoundTripOverAllFiveOrigins)
{
    FillFolders();
    const Rows before = Folders();
    // Each call takes a "WHERE …" fragment and returns the number of rows moved.
    EXPECT_EQ(db.MoveToDeletedItems("WHERE pkid = 11", kInbox), 1);
    EXPECT_EQ(db.MoveToDeletedItems("WHERE pkid = 22", kDrafts), 1);
    EXPECT_EQ(db.MoveToDeletedItems("WHERE pkid = 33", kOutbox), 1);
    EXPECT_EQ(db.MoveToDeletedItems("WHERE pkid = 44", kSent), 1);
    EXPECT_EQ(db.MoveToDeletedItems("WHERE pkid = 55", kSchedule), 1);
    EXPECT_TRUE(Folders().empty());
    // ORIGIN numbers the sources 1 to 5 as inbox, draft, outbox, sent and schedule, which is not
    // the Kind numbering. Inbox and draft/outbox times land in CREATEDTIME, sent and scheduled
    // times in TIME, and the sent status and its time are kept.
    EXPECT_EQ(t.Rows("SELECT ORIGIN, fkId, `FROM`, BATCH, CREATEDTIME, TIME, fkStatusId, STATUSTIME,"
                     " DELETEDTIME >= strftime('%s','now') - 60 FROM tblDeletedItems ORDER BY ORIGIN"),
              (Rows{{"1", "11", "+11", "NULL", "1100", "NULL", "NULL", "NULL", "1"},
                    {"2", "22", "Me", "b-draft", "2200", "NULL", "NULL", "NULL", "1"},
                    {"3", "33", "Me", "b-out", "3300", "NULL", "NULL", "NULL", "1"},
                    {"4", "44", "Me", "b-sent", "NULL", "4400", "1", "4455", "1"},
                    {"5", "55", "Me", "b-sched", "NULL", "5500", "NULL", "NULL", "1"}}));

    // An empty condition restores every deleted row and leaves the table empty.
    EXPECT_EQ(db.RestoreDeletedItems(""), 5);
    EXPECT_EQ(db.CountTableRows("tblDeletedItems"), 0);
    Rows expected = before;
    // Only inbox, draft and outbox carry ISNEW. The sent and schedule rows show "-" in that cell.
    for (auto& row : expected) {
        if (row[0] == "in" || row[0] == "draft" || row[0] == "out")
            row[10] = "0";   // restored rows are no longer new
    }
    EXPECT_EQ(Folders(), expected);
}

TEST_F(MessageStoreTest, RestoreWithAConditionRestoresAndPurgesOnlyTheChosenRows)
{
    FillFolders();
    // With an empty condition, each folder's single row moves.
    for (int kind : {kInbox, kDrafts, kOutbox})
        ASSERT_EQ(db.MoveToDeletedItems("", kind), 1);
    // The deleted copies have pkids of their own, which are read back here so the restore can name
    // them.
    const std::string inboxCopy = t.Value("SELECT PKID FROM tblDeletedItems WHERE ORIGIN = 1");
    const std::string outboxCopy = t.Value("SELECT PKID FROM tblDeletedItems WHERE ORIGIN = 3");
    // The condition ends in "AND ". The inbox and outbox copies come back and the draft copy stays
    // deleted.
    EXPECT_EQ(db.RestoreDeletedItems("pkid in(" + inboxCopy + ", " + outboxCopy + ") AND "), 2);
    EXPECT_EQ(t.Rows("SELECT ORIGIN FROM tblDeletedItems"), (Rows{{"2"}}));
    EXPECT_EQ(db.CountTableRows("tblInbox"), 1);
    EXPECT_EQ(db.CountTableRows("tblOutbox"), 1);
    EXPECT_EQ(db.CountTableRows("tblDraft"), 0);
}

TEST_F(MessageStoreTest, RestoreConditionKeepsLettersOfItsLastValue)
{
    // The texts "AND" and "BAND" repeat the keyword that ends the fragment.
    t.Exec("INSERT INTO tblDraft(PKID, MESSAGE) VALUES(1, 'AND'), (2, 'BAND');");
    ASSERT_EQ(db.MoveToDeletedItems("", kDrafts), 2);
    // Exactly the "AND" draft is restored, so the quoted value reached the query whole. A
    // shortened value would match a different row or none.
    EXPECT_EQ(db.RestoreDeletedItems("`MESSAGE` = 'AND' AND "), 1);
    EXPECT_EQ(t.Rows("SELECT MESSAGE FROM tblDraft"), (Rows{{"AND"}}));
    EXPECT_EQ(t.Rows("SELECT MESSAGE FROM tblDeletedItems"), (Rows{{"BAND"}}));
}

TEST_F(MessageStoreTest, RestoreWhoseInsertFailsChangesNothing)
{
    FillFolders();
    for (int kind : {kInbox, kOutbox})
        ASSERT_EQ(db.MoveToDeletedItems("", kind), 1);
    // The outbox row's old pkid is taken meanwhile.
    t.Exec("INSERT INTO tblOutbox(PKID, MESSAGE) VALUES(33, 'new');");
    // The outbox row's pkid 33 is taken, so the whole restore is undone, inbox row included. The
    // call returns 0, sets an error, and keeps both deleted copies.
    EXPECT_EQ(db.RestoreDeletedItems(""), 0);
    EXPECT_FALSE(db.LastError().empty());
    EXPECT_EQ(db.CountTableRows("tblDeletedItems"), 2);
    EXPECT_EQ(db.CountTableRows("tblInbox"), 0);
    EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
}

TEST_F(MessageStoreTest, DeletingFromTheOtherFoldersRemovesRowsForGood)
{
    // Groups 0 and 1 exist. Contacts 1 and 2 have bit 1, which is group 0, and contact 3 is in no
    // group.
    t.Exec("INSERT INTO tblDeletedItems(PKID, ORIGIN) VALUES(1, 1), (2, 2);"
           "INSERT INTO tblTemplates(PKID, NAME) VALUES(1, 'a'), (2, 'b');"
           "INSERT INTO tblGroup(NAME) VALUES('g0'); INSERT INTO tblGroup(NAME) VALUES('g1');"
           "INSERT INTO tblContact(PKID, GSM, GROUPS) VALUES(1, '+1', 1), (2, '+2', 1), (3, '+3', 0);");
    // For deleted items, templates, groups and contacts the move deletes rows outright. Nothing is
    // copied into tblDeletedItems.
    EXPECT_EQ(db.MoveToDeletedItems("WHERE pkid = 1", kDeleted), 1);
    EXPECT_EQ(db.MoveToDeletedItems("WHERE pkid = 2", kTemplates), 1);
    EXPECT_EQ(db.MoveToDeletedItems("WHERE pkid = 1", kGroups), 1);
    EXPECT_EQ(db.MoveToDeletedItems("WHERE pkid = 1", kContacts), 1);
    EXPECT_EQ(db.MoveToDeletedItems("WHERE pkid = 2", 11), 1);   // the members of group 0
    EXPECT_EQ(t.Rows("SELECT 'd', PKID FROM tblDeletedItems UNION ALL SELECT 't', PKID FROM tblTemplates"
                     " UNION ALL SELECT 'g', PKID FROM tblGroup UNION ALL SELECT 'c', PKID FROM tblContact"),
              (Rows{{"d", "2"}, {"t", "1"}, {"g", "0"}, {"c", "3"}}));
}

TEST_F(MessageStoreTest, KindsThatHoldNoDeletableRowsAreRefused)
{
    t.Exec("INSERT INTO tblContact(PKID, GSM) VALUES(1, '+1');");
    // Each kind here returns 0 with an error set. The empty condition would match contact 1, yet
    // it survives every call.
    for (int kind : {0, 8, -1, 11 + 128, 1000}) {
        EXPECT_EQ(db.MoveToDeletedItems("", kind), 0) << kind;
        EXPECT_FALSE(db.LastError().empty());
    }
    EXPECT_EQ(db.CountTableRows("tblContact"), 1);
}

TEST_F(MessageStoreTest, MoveToDraftsMakesNewDraftsFromOutboxOrSchedule)
{
    FillFolders();
    // A draft already at pkid 100 shows that the new drafts get fresh pkids above it rather than
    // their old ones.
    t.Exec("INSERT INTO tblDraft(PKID, MESSAGE) VALUES(100, 'keep');");
    EXPECT_EQ(db.MoveToDrafts("WHERE pkid = 33", kOutbox), 1);
    EXPECT_EQ(db.MoveToDrafts("WHERE pkid = 55", kSchedule), 1);
    EXPECT_EQ(db.CountTableRows("tblOutbox"), 0);
    EXPECT_EQ(db.CountTableRows("tblSchedule"), 0);
    // New drafts keep their recipient and batch, are marked new, and carry the current time.
    EXPECT_EQ(t.Rows("SELECT PKID > 100, `TO`, BATCH, ISNEW, CREATEDTIME >= strftime('%s','now') - 60"
                     " FROM tblDraft WHERE MESSAGE <> 'draft msg' AND MESSAGE <> 'keep' ORDER BY PKID"),
              (Rows{{"1", "+33", "b-out", "1", "1"}, {"1", "+55", "b-sched", "1", "1"}}));
}

TEST_F(MessageStoreTest, MoveDraftsToOutboxMovesTheChosenOrEveryDraft)
{
    FillFolders();
    // Draft 24 has no contact and a NULL batch, so the test checks that NULLs pass through
    // unchanged.
    t.Exec("INSERT INTO tblDraft(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, ISNEW) VALUES"
           "(23, 'Me', '+23', 'two', 3, 1, 'b2', 1, 0), (24, 'Me', '+24', 'three', 5, 1, NULL, 1, 0);");
    // 999 names no draft, so only 2 of the three ids move and draft 23 stays.
    EXPECT_EQ(db.MoveDraftsToOutbox({22, 24, 999}), 2);
    // PKID 33 is the outbox row FillFolders put there.
    EXPECT_EQ(t.Rows("SELECT `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, ISNEW, "
                     "CREATEDTIME >= strftime('%s','now') - 60 FROM tblOutbox WHERE PKID <> 33 ORDER BY PKID"),
              (Rows{{"+22", "Dr", "draft msg", "9", "2", "b-draft", "1", "1"},
                    {"+24", "NULL", "three", "5", "1", "NULL", "1", "1"}}));
    EXPECT_EQ(t.Rows("SELECT PKID FROM tblDraft"), (Rows{{"23"}}));

    EXPECT_EQ(db.MoveDraftsToOutbox({}), 1);   // none named: every draft
    EXPECT_EQ(db.CountTableRows("tblDraft"), 0);
    EXPECT_EQ(db.CountTableRows("tblOutbox"), 4);
    EXPECT_EQ(db.MoveDraftsToOutbox({}), 0);   // nothing left
}

TEST_F(MessageStoreTest, MoveDraftsToOutboxThatFailsMovesNothing)
{
    FillFolders();
    // The TEMP trigger refuses only the new draft, so draft 22 on its own would move.
    t.Exec("INSERT INTO tblDraft(PKID, MESSAGE) VALUES(25, 'refused');"
           "CREATE TEMP TRIGGER refuse BEFORE INSERT ON tblOutbox WHEN NEW.MESSAGE = 'refused' "
           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    // -1 with both drafts still in place shows the move is all or nothing, and LastError carries
    // the trigger's text.
    EXPECT_EQ(db.MoveDraftsToOutbox({}), -1);
    EXPECT_NE(db.LastError().find(u"refused by the test"), std::u16string::npos);
    EXPECT_EQ(db.CountTableRows("tblDraft"), 2);
    EXPECT_EQ(db.CountTableRows("tblOutbox"), 1);
    EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
}

TEST_F(MessageStoreTest, DraftsSentItemsTemplatesAndReadMarks)
{
    FillFolders();
    // Rows are 12 formatted text cells. Cell 2 joins contact and number as "Dr (+22)", and cell 5
    // shows CODING 2 as "UTF16".
    const auto drafts = db.SelectDrafts("WHERE pkid = 22");
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].size(), 12u);
    EXPECT_EQ(drafts[0][0], "22");
    EXPECT_EQ(drafts[0][2], "Dr (+22)");
    EXPECT_EQ(drafts[0][5], "UTF16");
    // The result is the number of rows deleted, so the second call gives 0.
    EXPECT_EQ(db.DeleteDraft(22), 1);
    EXPECT_EQ(db.DeleteDraft(22), 0);

    // The sent row is copied into the outbox as a new message with its batch.
    EXPECT_EQ(db.ResendSentItems("where pkid in(44)"), 1);
    EXPECT_EQ(t.Rows("SELECT `TO`, MESSAGE, BATCH, ISNEW FROM tblOutbox WHERE PKID <> 33"),
              (Rows{{"+44", "sent msg", "b-sent", "1"}}));

    t.Exec("INSERT INTO tblTemplates(PKID, NAME, DESCRIPTION) VALUES(1, 'Hello', 'Hi there');");
    // The copy is named "Copy of " plus the original name and keeps the description.
    EXPECT_EQ(db.CopyTemplates("where pkid in(1)"), 1);
    EXPECT_EQ(t.Value("SELECT DESCRIPTION FROM tblTemplates WHERE NAME = 'Copy of Hello'"), "Hi there");
    EXPECT_EQ(db.CopyTemplates("where pkid in(1)"), 0);   // the copy's name exists

    t.Exec("INSERT INTO tblInbox(PKID, ISNEW) VALUES(12, 1), (13, 1);");
    // Takes a bare comma-separated id list and the new flag. 11 and 13 are cleared and 12 is
    // untouched.
    EXPECT_EQ(db.SetInboxIsNew("11, 13", 0), 2);
    EXPECT_EQ(t.Rows("SELECT PKID, ISNEW FROM tblInbox ORDER BY PKID"),
              (Rows{{"11", "0"}, {"12", "1"}, {"13", "0"}}));
}

TEST_F(MessageStoreTest, ToggleGroupSeventyFlipsBitSixOfHGroups)
{
    for (int i = 0; i < 71; ++i)
        ASSERT_EQ(db.InsertGroup("g" + std::to_string(i), ""), 1);
    // Contact 3 is in group 6 (GROUPS 64). Contact 7 is in groups 64 and 70 (HGROUPS 65 = 1 + 64).
    // Contact 8 is in group 70 but is not in the list.
    t.Exec("INSERT INTO tblContact(PKID, GSM, GROUPS, HGROUPS) VALUES(3, '+3', 64, 0), (7, '+7', 0, 65),"
           " (8, '+8', 0, 64);");
    // Group 70 is 1 << (70 % 64) = 64 in HGROUPS. Contact 3 goes 0→64 and contact 7 goes 65→1, and
    // GROUPS is untouched.
    EXPECT_EQ(db.ToggleGroupMembership(70, "3, 7"), 2);
    EXPECT_EQ(t.Rows("SELECT PKID, GROUPS, HGROUPS FROM tblContact ORDER BY PKID"),
              (Rows{{"3", "64", "64"}, {"7", "0", "1"}, {"8", "0", "64"}}));
    // Group 6 has the same value 64, but in GROUPS, so contact 3 goes 64→0 there.
    EXPECT_EQ(db.ToggleGroupMembership(6, "3"), 1);
    EXPECT_EQ(t.Value("SELECT GROUPS || ' ' || HGROUPS FROM tblContact WHERE PKID = 3"), "0 64");
    // Ids outside 0–127 change nothing.
    EXPECT_EQ(db.ToggleGroupMembership(128, "3"), 0);
    EXPECT_EQ(db.ToggleGroupMembership(-1, "3"), 0);
}

TEST_F(MessageStoreTest, RemoveFromGroupTakesTheBitFromTheListOrFromEveryone)
{
    // Contact 1 is in groups 0 and 2 (GROUPS 5) and in group 65 (HGROUPS 2).
    t.Exec("INSERT INTO tblContact(PKID, GSM, GROUPS, HGROUPS) VALUES(1, '+1', 5, 2), (2, '+2', 4, 2),"
           " (3, '+3', 4, 0);");
    // Group 2 is value 4, so contact 1's GROUPS goes 5→1.
    EXPECT_EQ(db.RemoveFromGroup("1", 2), 1);
    // An empty list means every contact. Only contacts 1 and 2 carry group 65, so 2 rows change.
    EXPECT_EQ(db.RemoveFromGroup("", 65), 2);
    EXPECT_EQ(t.Rows("SELECT PKID, GROUPS, HGROUPS FROM tblContact ORDER BY PKID"),
              (Rows{{"1", "1", "0"}, {"2", "4", "0"}, {"3", "4", "0"}}));
    // Clears 4 from contacts 2 and 3, leaving only contact 1's 1 in the sum.
    EXPECT_EQ(db.RemoveFromGroup("", 2), 2);
    EXPECT_EQ(t.Value("SELECT sum(GROUPS) FROM tblContact"), "1");
}

TEST_F(MessageStoreTest, CopyGroupsCopiesNameCommentIconAndMembers)
{
    ASSERT_EQ(db.InsertGroup("Family", ""), 1);
    ASSERT_EQ(db.InsertGroup("Friends", "close ones"), 1);
    // Friends (id 1) gets icon 4 so the copied icon can be checked.
    ASSERT_EQ(db.SetGroupIcon(1, 4), 1);
    // Contacts 1 and 2 are in Friends (bit 2). Contact 3 is only in Family.
    t.Exec("INSERT INTO tblContact(PKID, GSM, GROUPS) VALUES(1, '+1', 2), (2, '+2', 3), (3, '+3', 1);");
    // The copy takes id 2, the lowest free one, and each Friends member also gets bit 4: 2→6 and
    // 3→7. Contact 3 keeps 1.
    EXPECT_EQ(db.CopyGroups("where pkid in(1)"), 1);
    const int copy = db.GetGroupIdByName("Copy of Friends");
    EXPECT_EQ(copy, 2);
    EXPECT_EQ(t.Value("SELECT Comment || '/' || IconId FROM tblGroup WHERE PKID = 2"), "close ones/4");
    EXPECT_EQ(t.Rows("SELECT PKID, GROUPS FROM tblContact ORDER BY PKID"),
              (Rows{{"1", "6"}, {"2", "7"}, {"3", "1"}}));

    // A second copy would repeat the name: nothing is copied.
    EXPECT_EQ(db.CopyGroups("where pkid in(1)"), 0);
    EXPECT_EQ(db.CountTableRows("tblGroup"), 3);
    EXPECT_EQ(t.Rows("SELECT PKID, GROUPS FROM tblContact ORDER BY PKID"),
              (Rows{{"1", "6"}, {"2", "7"}, {"3", "1"}}));
    // The refused copy left no transaction open.
    EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
}

TEST_F(MessageStoreTest, CopyGroupsFailsWhenAllGroupsExist)
{
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(db.InsertGroup("g" + std::to_string(i), ""), 1);
    t.Exec("INSERT INTO tblContact(PKID, GSM, GROUPS) VALUES(1, '+1', 1);");
    // All 128 ids are in use, so the copy has none to take. The call returns 0 and contact 1's
    // bits stay "1 0".
    EXPECT_EQ(db.CopyGroups("where pkid in(0)"), 0);
    EXPECT_EQ(t.Value("SELECT GROUPS || ' ' || HGROUPS FROM tblContact"), "1 0");
}

TEST_F(MessageStoreTest, GroupNamesIconsAndUpdates)
{
    ASSERT_EQ(db.InsertGroup("A", "first"), 1);
    ASSERT_EQ(db.InsertGroup("B", ""), 1);
    EXPECT_EQ(db.InsertGroup("A", "again"), 0);    // names are unique
    EXPECT_EQ(db.InsertGroup("", "no name"), 0);   // and not empty
    // Renames B to Bee. Renaming it to the taken "A", or updating the absent id 9, returns 0.
    EXPECT_EQ(db.UpdateGroup(1, "Bee", "second"), 1);
    EXPECT_EQ(db.UpdateGroup(1, "A", ""), 0);
    EXPECT_EQ(db.UpdateGroup(9, "Nine", ""), 0);
    EXPECT_EQ(db.GetGroupIdByName("Bee"), 1);
    EXPECT_EQ(db.GetGroupIdByName("B"), -1);
    EXPECT_EQ(db.SetGroupIcon(1, 7), 1);
    EXPECT_EQ(db.SetGroupIcon(5, 7), 0);
    // Fills the map that GroupIcons returns with every group, using 0 for a group without an icon.
    // The map is reloaded after the direct SQL delete before it is checked again.
    EXPECT_EQ(db.LoadGroupIcons(), 1);
    EXPECT_EQ(db.GroupIcons(), (std::map<int, int>{{0, 0}, {1, 7}}));
    t.Exec("DELETE FROM tblGroup WHERE PKID = 1;");
    db.LoadGroupIcons();
    EXPECT_EQ(db.GroupIcons(), (std::map<int, int>{{0, 0}}));
}

TEST_F(MessageStoreTest, LookUpsGiveMinusOneWhenNothingMatches)
{
    t.Exec("INSERT INTO tblContact(PKID, GSM, NAME, SURNAME) VALUES(4, '+44', 'Ann', NULL),"
           " (5, '+55', 'Bob', 'Stone'), (6, '+66', NULL, NULL);");
    EXPECT_EQ(db.GetContactIdByGsm("+55"), 5);
    EXPECT_EQ(db.GetContactIdByGsm("+99"), -1);
    // Takes table, quoted column and value. An unknown table gives -1 rather than 0, as
    // CountTableRows does, which also accepts a view.
    EXPECT_EQ(db.CountMatching("tblContact", "`GSM`", "+44"), 1);
    EXPECT_EQ(db.CountMatching("tblContact", "`GSM`", "+99"), 0);
    EXPECT_EQ(db.CountMatching("tblNothing", "`GSM`", "+44"), -1);
    EXPECT_EQ(db.CountTableRows("tblContact"), 3);
    EXPECT_EQ(db.CountTableRows("VWPENDINGITEMS"), 0);
    EXPECT_EQ(db.CountTableRows("tblNothing"), -1);
    // The name is NAME, a space, then SURNAME, with NULLs read as empty. A missing surname leaves
    // a trailing space, and no match gives an empty string.
    EXPECT_EQ(db.GetContactNameByGsm("+44"), "Ann ");
    EXPECT_EQ(db.GetContactNameByGsm("+55"), "Bob Stone");
    EXPECT_EQ(db.GetContactNameByGsm("+66"), " ");
    EXPECT_EQ(db.GetContactNameByGsm("+99"), "");
}

TEST_F(MessageStoreTest, OptionsAreStoredOnceAndReadBack)
{
    std::string appId = "untouched";
    std::string user = "untouched";
    // With nothing stored, the call returns 0 and leaves both outputs as they were.
    EXPECT_EQ(db.ReadOptions(appId, user), 0);
    EXPECT_EQ(appId, "untouched");
    EXPECT_EQ(db.StoreOptions("abcdefghijklmnopqrstuv", "jane"), 1);
    EXPECT_EQ(db.ReadOptions(appId, user), 1);
    EXPECT_EQ(appId, "abcdefghijklmnopqrstuv");
    EXPECT_EQ(user, "jane");
    // No message box was shown.
    EXPECT_TRUE(t.boxes().empty());
}

TEST(MessageStoreBoxes, OptionsRefusedByTheTableShowTheRegistryError)
{
    // The language text maps APP_ERR_REG to the box shown when storing fails.
    TestDatabase t("APP_ERR_REG\tThe account could not be saved.\n");
    // RAISE(IGNORE) drops the row without an SQL error, yet the refusal is still noticed and
    // reported in a box.
    t.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblOptions BEGIN SELECT RAISE(IGNORE); END;");
    EXPECT_EQ(t.db().StoreOptions("id", "user"), 0);
    ASSERT_EQ(t.boxes().size(), 1u);
    EXPECT_EQ(platform::Utf16ToUtf8(t.boxes()[0]), "The account could not be saved.");
    // An ABORT trigger fails the statement outright. It too returns 0 and adds a second box.
    t.Exec("DROP TRIGGER refuse; CREATE TRIGGER refuse BEFORE INSERT ON tblOptions"
           " BEGIN SELECT RAISE(ABORT, 'no'); END;");
    EXPECT_EQ(t.db().StoreOptions("id", "user"), 0);
    EXPECT_EQ(t.boxes().size(), 2u);
}

TEST(MessageStoreBoxes, QueryRowsReportsItsOwnFailureOnly)
{
    TestDatabase t;
    EXPECT_EQ(t.db().InsertGroup("", ""), 0);   // leaves an error on the connection
    // NULL reads back as an empty cell, and the error left from the failed insert shows no box.
    EXPECT_EQ(t.db().QueryRows("SELECT 1, NULL"), (msg::DbRows{{"1", ""}}));
    EXPECT_TRUE(t.boxes().empty());
    // A query that fails on its own returns no rows and shows one box that names the unknown
    // table.
    EXPECT_TRUE(t.db().QueryRows("SELECT x FROM nowhere").empty());
    ASSERT_EQ(t.boxes().size(), 1u);
    EXPECT_NE(platform::Utf16ToUtf8(t.boxes()[0]).find("nowhere"), std::string::npos) << platform::Utf16ToUtf8(t.boxes()[0]);
}

TEST(MessageStorePrepare, FailedPrepareKeepsTheLanguageTextAsLastError)
{
    // Maps the prepare-failure key to the text that LastError then holds.
    TestDatabase t("Couldn't prepare the statement!\tThe statement is broken.\n");
    msg::CStatement statement;
    // The misspelled keyword makes Prepare return 0 and leave the statement empty. LastError is
    // the language's text rather than SQLite's.
    EXPECT_EQ(t.db().Prepare("SELEC 1", statement), 0);
    EXPECT_FALSE(statement);
    EXPECT_EQ(platform::Utf16ToUtf8(t.db().LastError()), "The statement is broken.");
    // Parameters are numbered from 1. Text "a" and integer 7 concatenate to "a7".
    ASSERT_EQ(t.db().Prepare("SELECT ?1 || ?2", statement), 1);
    statement.BindText(1, "a");
    statement.BindInt64(2, 7);
    ASSERT_EQ(statement.Step(), SQLITE_ROW);
    EXPECT_EQ(statement.ColumnText(0), "a7");
    EXPECT_TRUE(t.boxes().empty());
}

TEST_F(MessageStoreTest, SenderNamesReplaceTheStoredList)
{
    EXPECT_EQ(db.StoreRegisteredSenders({"Shop", "Bank"}), 1);
    // The second store replaces the list instead of adding to it.
    EXPECT_EQ(db.StoreRegisteredSenders({"Alpha", "Beta", "Gamma"}), 1);
    // names starts non-empty, so the load is seen to clear it.
    std::vector<std::string> names{"stale"};
    db.LoadRegisteredSenders(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(db.StoreRegisteredSenders({}), 3);   // the DELETE's count
    db.LoadRegisteredSenders(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(MessageStoreTest, InjectionThroughANumberOrASenderNameChangesNothing)
{
    t.Exec("INSERT INTO tblContact(PKID, GSM, NAME, SURNAME) VALUES(1, '+1', 'Ann', 'Lee');");
    // Strings that would change a query if pasted into SQL text. Every look-up finds nothing, so
    // each one is matched as a literal value.
    const std::string number = "x' OR '1'='1";
    EXPECT_EQ(db.GetContactNameByGsm(number), "");
    EXPECT_EQ(db.GetContactNameByGsm("+1'; DELETE FROM tblContact; --"), "");
    EXPECT_EQ(db.GetContactIdByGsm(number), -1);
    EXPECT_EQ(db.CountMatching("tblContact", "`GSM`", number), 0);

    // Names with quotes, comment marks and statement separators come back unchanged, and the
    // contact and options tables stay intact.
    const std::vector<std::string> names{"O'Brien", "x'); DELETE FROM tblContact; --", "');DROP TABLE tblOptions;--"};
    EXPECT_EQ(db.StoreRegisteredSenders(names), 1);
    std::vector<std::string> loaded;
    db.LoadRegisteredSenders(loaded);
    EXPECT_EQ(loaded, names);
    EXPECT_EQ(db.CountTableRows("tblContact"), 1);
    EXPECT_EQ(db.CountTableRows("tblOptions"), 0);
    EXPECT_EQ(db.GetContactNameByGsm("+1"), "Ann Lee");
}

} // namespace

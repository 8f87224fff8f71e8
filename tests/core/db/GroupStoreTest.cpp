/*
 * Runs the group operations of msg::CMessageDb and msg::SaveGroup against a fresh TestDatabase in
 * each test, and checks both the returned values and the rows left behind through raw SQL. Group
 * membership is one bit per group in two 64-bit contact columns: GROUPS holds ids 0–63 and HGROUPS
 * holds ids 64–127. Several tests therefore build contacts with chosen bit masks and read the
 * columns back. Failure cases install triggers that RAISE(ABORT) to break an operation midway.
 * They then check that nothing changed and that sqlite3_get_autocommit shows no transaction left
 * open.
 */
#include "core/db/GroupSave.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

// Gives each test its own TestDatabase. db is a reference into t, so t must stay declared before
// it, because members are initialized in declaration order.
class GroupStoreTest : public ::testing::Test {
protected:
    TestDatabase t;
    msg::CMessageDb& db = t.db();

    // Inserts count groups named g0, g1, … into an empty table, which gives them ids 0 to count-1
    // because new groups take the lowest free id. An ASSERT inside a void helper returns only from
    // the helper, so a failed insert ends the loop but not the calling test.
    void MakeGroups(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(db.InsertGroup("g" + std::to_string(i), ""), 1);
    }
};

// Parameter for DeleteGroupTest. pkid picks the group and with it the column (GROUPS below 64,
// HGROUPS from 64 on). withMembers says whether DeleteGroup also removes the contacts that carry
// the group's bit.
struct DeleteCase {
    int pkid;
    bool withMembers;
};

class DeleteGroupTest : public GroupStoreTest, public ::testing::WithParamInterface<DeleteCase> {};

// Contact 1 is in the group, 2 in the group and another one, 3 only in the other one.
TEST_P(DeleteGroupTest, RemovesTheGroupAndItsMembersOrItsBit)
{
    const auto [pkid, withMembers] = GetParam();
    // Groups 0 to 70 exist, so both 5 and 70 can be deleted.
    MakeGroups(71);
    const bool high = pkid >= 64;
    // Bit of the group within its own column. For pkid 70, 70 % 64 = 6 gives 1 << 6 = 64 in
    // HGROUPS. For pkid 5 it gives 32 in GROUPS.
    const long long bit = 1LL << (pkid % 64);
    const long long other = 1LL << 1;   // group 1 (or 65) sits in the same column
    const char* column = high ? "HGROUPS" : "GROUPS";
    t.Exec(std::string("INSERT INTO tblContact(PKID, GSM, ") + column + ") VALUES(1, '+1', " +
           std::to_string(bit) + "), (2, '+2', " + std::to_string(bit | other) + "), (3, '+3', " +
           std::to_string(other) + ");");

    // Returns 1 on success. With withMembers, contacts 1 and 2 are removed because both carry the
    // bit. Without it only the bit is cleared, which leaves contact 1 at 0 and contact 2 at just
    // the other group's bit.
    EXPECT_EQ(db.DeleteGroup(pkid, withMembers), 1);
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblGroup WHERE PKID = " + std::to_string(pkid)), "0");
    // 71 groups minus the deleted one.
    EXPECT_EQ(db.CountTableRows("tblGroup"), 70);
    const std::string left = std::string("SELECT PKID, ") + column + " FROM tblContact ORDER BY PKID";
    if (withMembers)
        EXPECT_EQ(t.Rows(left), (Rows{{"3", std::to_string(other)}}));
    else
        EXPECT_EQ(t.Rows(left), (Rows{{"1", "0"}, {"2", std::to_string(other)}, {"3", std::to_string(other)}}));
    // A nonzero value means DeleteGroup ended whatever transaction it opened.
    EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
}

// A low-word group and a high-word group, each deleted with and without its members.
INSTANTIATE_TEST_SUITE_P(LowAndHighGroups, DeleteGroupTest,
                         ::testing::Values(DeleteCase{5, true}, DeleteCase{5, false}, DeleteCase{70, true},
                                           DeleteCase{70, false}));

TEST_F(GroupStoreTest, AFailedDeleteChangesNothing)
{
    MakeGroups(6);
    t.Exec("INSERT INTO tblContact(PKID, GSM, GROUPS) VALUES(1, '+1', 32);"
           // the group row cannot go: the whole deletion must be undone
           "CREATE TRIGGER keep_group BEFORE DELETE ON tblGroup BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    // Contact 1's GROUPS value 32 is group 5's bit, so this call would remove it. The count
    // staying 1 shows the contact deletion was undone along with the group deletion, and LastError
    // holds the trigger's message.
    EXPECT_EQ(db.DeleteGroup(5, true), 0);
    EXPECT_EQ(db.LastError(), u"kept");
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "1");
    EXPECT_EQ(db.CountTableRows("tblGroup"), 6);
    EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
}

TEST_F(GroupStoreTest, DeletingAGroupThatIsGoneKeepsItsContacts)
{
    MakeGroups(2);
    t.Exec("INSERT INTO tblContact(PKID, GSM, GROUPS) VALUES(1, '+1', 8);");
    // Only groups 0 and 1 exist. Deleting group 3 returns 0 and keeps contact 1, even though its
    // GROUPS value 8 has bit 3 set.
    EXPECT_EQ(db.DeleteGroup(3, true), 0);
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "1");
    // Ids outside 0–127 are refused the same way.
    EXPECT_EQ(db.DeleteGroup(-1, false), 0);
    EXPECT_EQ(db.DeleteGroup(128, false), 0);
    EXPECT_EQ(db.CountTableRows("tblGroup"), 2);
}

TEST_F(GroupStoreTest, ReadGroupGivesNameAndComment)
{
    ASSERT_EQ(db.InsertGroup("Family", "close ones"), 1);
    // Inserted directly so the comment is NULL, which ReadGroup hands back as an empty string.
    t.Exec("INSERT INTO tblGroup(Name, Comment) VALUES('Bare', NULL);");
    // comment starts non-empty, so the test sees ReadGroup overwrite it.
    std::string name, comment = "old";
    EXPECT_TRUE(db.ReadGroup(0, name, comment));
    EXPECT_EQ(name, "Family");
    EXPECT_EQ(comment, "close ones");
    EXPECT_TRUE(db.ReadGroup(db.GetGroupIdByName("Bare"), name, comment));
    EXPECT_EQ(name, "Bare");
    EXPECT_EQ(comment, "");
    // No group has id 4.
    EXPECT_FALSE(db.ReadGroup(4, name, comment));
}

TEST_F(GroupStoreTest, GroupNodesComeByUpperCasedName)
{
    ASSERT_EQ(db.InsertGroup("beta", ""), 1);
    ASSERT_EQ(db.InsertGroup("Alpha", ""), 1);
    ASSERT_EQ(db.InsertGroup("GAMMA", ""), 1);
    // Gives GAMMA, id 2, an icon so that its node's iconId can be checked.
    ASSERT_EQ(db.SetGroupIcon(2, 4), 1);
    std::vector<msg::CMessageDb::GroupNode> groups;
    // Nodes come sorted by the upper-cased name: ALPHA, BETA, GAMMA. A plain byte order would put
    // "Alpha" and "GAMMA" before "beta".
    ASSERT_TRUE(db.ReadGroupNodes(groups));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Alpha");
    EXPECT_EQ(groups[0].pkid, 1);
    EXPECT_EQ(groups[1].name, "beta");
    EXPECT_EQ(groups[1].pkid, 0);
    EXPECT_EQ(groups[2].name, "GAMMA");
    EXPECT_EQ(groups[2].pkid, 2);
    EXPECT_EQ(groups[2].iconId, 4);
}

TEST_F(GroupStoreTest, TreeCountersFollowTheUnreadInbox)
{
    t.Exec("INSERT INTO tblInbox(PKID, MESSAGE, ISNEW) VALUES(1, 'a', 1), (2, 'b', 1), (3, 'c', 1);");
    std::vector<msg::CMessageDb::TreeCounter> counters;
    ASSERT_TRUE(db.ReadTreeCounters(counters));
    // Finds the counter whose folderKind is 1, the inbox, and returns a default TreeCounter when
    // there is none.
    auto inbox = [&] {
        for (const auto& c : counters)
            if (c.folderKind == 1)
                return c;
        return msg::CMessageDb::TreeCounter{};
    };
    // Three unread rows make the inbox bold and put the count in its label. Once none is new, the
    // label is the bare name again.
    EXPECT_TRUE(inbox().bold);
    EXPECT_EQ(inbox().label, "Inbox(3)");
    t.Exec("UPDATE tblInbox SET ISNEW = 0;");
    ASSERT_TRUE(db.ReadTreeCounters(counters));
    EXPECT_FALSE(inbox().bold);
    EXPECT_EQ(inbox().label, "Inbox");
}

// One SaveGroup scenario. title names the test instance and name is the requested group name.
// error, resultPkid and groupsAfter are the expected outcome.
struct SaveCase {
    const char* title;
    int pkid;              // -1: a new group
    const char* name;
    msg::GroupSaveError error;
    // For an edit this stays the edited group's id even when the save is refused. For a refused
    // new group it is -1.
    int resultPkid;
    int groupsAfter;
};

class SaveGroupTest : public GroupStoreTest, public ::testing::WithParamInterface<SaveCase> {};

// Groups 0 "Family" and 1 "Friends" exist before each case.
TEST_P(SaveGroupTest, WritesOrSaysWhyNot)
{
    const SaveCase c = GetParam();
    ASSERT_EQ(db.InsertGroup("Family", "f"), 1);
    ASSERT_EQ(db.InsertGroup("Friends", "fr"), 1);
    // Every case saves the comment "note", which is read back by name when the save succeeds.
    const auto result = msg::SaveGroup(db, c.pkid, c.name, "note");
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.pkid, c.resultPkid);
    EXPECT_EQ(db.CountTableRows("tblGroup"), c.groupsAfter);
    if (c.error == msg::GroupSaveError::None) {
        EXPECT_EQ(t.Value("SELECT Comment FROM tblGroup WHERE Name = '" + std::string(c.name) + "'"), "note");
    }
}

// "New" gets id 2, the lowest free one after 0 and 1. "EditUnchanged" keeps Family's own name,
// which must not count as taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveGroupTest,
    ::testing::Values(SaveCase{"New", -1, "Work", msg::GroupSaveError::None, 2, 3},
                      SaveCase{"NewDuplicate", -1, "Family", msg::GroupSaveError::NameTaken, -1, 2},
                      SaveCase{"NewEmpty", -1, "", msg::GroupSaveError::EmptyName, -1, 2},
                      SaveCase{"EditUnchanged", 0, "Family", msg::GroupSaveError::None, 0, 2},
                      SaveCase{"RenameToTaken", 1, "Family", msg::GroupSaveError::NameTaken, 1, 2},
                      SaveCase{"RenameToEmpty", 1, "", msg::GroupSaveError::EmptyName, 1, 2}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(GroupStoreTest, TheHundredTwentyNinthGroupIsRefusedWithItsReason)
{
    // Uses every id from 0 to 127.
    MakeGroups(128);
    const auto result = msg::SaveGroup(db, -1, "one more", "");
    EXPECT_EQ(result.error, msg::GroupSaveError::TooMany);
    EXPECT_EQ(result.pkid, -1);
}

} // namespace

namespace {

TEST_F(GroupStoreTest, AllDraftsMoveToTheOutboxTogether)
{
    // Drafts 4 and 9 differ in coding, batch and contact, so each copied column is checked.
    t.Exec("INSERT INTO tblDraft(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, ISNEW)"
           " VALUES(4, 'Me', '+4', 'Four', 'four', 4, 1, 'b', 100, 0), (9, 'Me', '+9', '', 'nine', 4, 2, '', 100, 0);");
    // An empty id list moves every draft. The result is the number moved.
    EXPECT_EQ(db.MoveDraftsToOutbox({}), 2);
    // Moved rows are marked new and get a fresh CREATEDTIME later than the drafts' 100.
    EXPECT_EQ(t.Rows("SELECT `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, ISNEW, CREATEDTIME > 100 FROM tblOutbox"
                     " ORDER BY PKID"),
              (Rows{{"+4", "Four", "four", "4", "1", "b", "1", "1"}, {"+9", "", "nine", "4", "2", "", "1", "1"}}));
    EXPECT_EQ(db.CountTableRows("tblDraft"), 0);
    // With no drafts left the result is 0. -1 is kept for a failure, as the call below shows.
    EXPECT_EQ(db.MoveDraftsToOutbox({}), 0);

    // An Outbox that refuses the rows keeps the drafts where they are.
    t.Exec("INSERT INTO tblDraft(PKID, MESSAGE) VALUES(1, 'x');"
           "CREATE TRIGGER no_out BEFORE INSERT ON tblOutbox BEGIN SELECT RAISE(ABORT, 'full'); END;");
    // The outbox trigger aborts the insert, so the call returns -1 and the draft is still in
    // tblDraft.
    EXPECT_EQ(db.MoveDraftsToOutbox({}), -1);
    EXPECT_EQ(db.CountTableRows("tblDraft"), 1);
    EXPECT_NE(sqlite3_get_autocommit(t.handle()), 0);
}

} // namespace

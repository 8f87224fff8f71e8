/*
 * Tests CContactSaver against a table seeded with two contacts. It checks how CheckNumber
 * normalises and classifies a typed number, how Save writes when the edited contact takes over
 * another row's number, when ReloadList asks for a refresh, and that a failed Save changes
 * nothing.
 */
#include "core/contacts/ContactSaver.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using msg::CContactSaver;
using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;
using Check = CContactSaver::NumberCheck;

class ContactSaverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ann (PKID 1) holds 4911111 and Bob (PKID 2) holds 4922222, so the cases can use one as
        // the edited contact's own number and the other as someone else's.
        t.Exec("INSERT INTO tblContact(PKID, GSM, NAME, GROUPS) VALUES(1, '4911111', 'Ann', 32), "
               "(2, '4922222', 'Bob', 0)");
    }
    TestDatabase t;
};

TEST_F(ContactSaverTest, NumberCheck)
{
    struct Case {
        const char* what;
        std::int64_t contactId;
        const char* loaded;
        const char* typed;
        Check result;
        const char* number;
    } cases[] = {
        {"new, free", 0, "", "+49 (0)171 555", Check::Free, "49171555"},
        {"too short", 1, "4911111", "1234", Check::Rejected, ""},
        {"new, another's number", 0, "", "0049 22222", Check::Taken, "4922222"},
        {"own number untouched", 1, "4911111", "4911111", Check::Free, "4911111"},
        {"own number untouched, stored with a plus", 1, "+4911111", "+4911111", Check::Free, "+4911111"},
        {"own number in another form", 1, "4911111", "+49 11111", Check::Taken, "4911111"},
        {"changed to another's number", 1, "4911111", "4922222", Check::Taken, "4922222"},
    };
    for (const Case& c : cases) {
        // A contactId of 0 is a new contact. An own number counts as free only while the typed
        // text equals the loaded text: "+49 11111" normalises to Ann's 4911111 but is still
        // reported Taken.
        CContactSaver saver(t.db(), c.contactId, -1, c.loaded);
        // This starting value matches no expected result, so each case shows that CheckNumber
        // overwrites the output, even with an empty string on rejection.
        std::string number = "stale";
        EXPECT_EQ(saver.CheckNumber(c.typed, number, false), c.result) << c.what;
        EXPECT_EQ(number, c.number) << c.what;
    }
}

TEST_F(ContactSaverTest, TakingOverANumberWritesTheRowThatHasIt)
{
    CContactSaver saver(t.db(), 1, -1, "4911111");
    msg::ContactRecord contact;
    contact.gsm = "4922222";
    contact.name = "Carl";
    // The take-over flag makes the save rewrite Bob's row (PKID 2) with the new name, while Ann's
    // row keeps its old data.
    ASSERT_TRUE(saver.Save(contact, true));
    EXPECT_TRUE(saver.ReloadList());
    EXPECT_EQ(t.Rows("SELECT PKID, GSM, NAME FROM tblContact ORDER BY PKID"),
              (Rows{{"1", "4911111", "Ann"}, {"2", "4922222", "Carl"}}));
}

TEST_F(ContactSaverTest, TheListIsReloadedWhenTheContactLeavesTheCallersGroup)
{
    struct Case {
        std::int64_t currentGroup;
        int ticked; // -1: none
        bool reload;
    } cases[] = {{5, 5, false}, {5, -1, true}, {-1, -1, false}, {70, 70, false}, {70, 6, true}};
    for (const Case& c : cases) {
        CContactSaver saver(t.db(), 1, c.currentGroup, "4911111");
        msg::ContactRecord contact;
        contact.gsm = "4911111";
        if (c.ticked >= 0)
            contact.groups.Set(c.ticked);
        ASSERT_TRUE(saver.Save(contact, false));
        EXPECT_EQ(saver.ReloadList(), c.reload) << c.currentGroup << " " << c.ticked;
    }
}

TEST_F(ContactSaverTest, AFailedWriteChangesNothingAndTheNextAttemptChoosesAgain)
{
    CContactSaver saver(t.db(), 1, -1, "4911111");
    msg::ContactRecord contact;
    contact.gsm = "4922222";
    // The contact that had the number went away after the question.
    t.Exec("DELETE FROM tblContact WHERE PKID = 2");
    // Bob's row is gone, so the take-over save has no row to write and fails without touching
    // Ann's row.
    EXPECT_FALSE(saver.Save(contact, true));
    EXPECT_EQ(t.Rows("SELECT PKID, GSM FROM tblContact"), (Rows{{"1", "4911111"}}));
    // Without take-over, the save writes the number onto the edited row itself.
    ASSERT_TRUE(saver.Save(contact, false));
    EXPECT_FALSE(saver.ReloadList());
    EXPECT_EQ(t.Rows("SELECT PKID, GSM FROM tblContact"), (Rows{{"1", "4922222"}}));
    // The edited contact itself went away.
    t.Exec("DELETE FROM tblContact");
    // Once the edited row is gone as well, a plain Save fails and no row is created.
    EXPECT_FALSE(saver.Save(contact, false));
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "0");
}

} // namespace

/*
 * Tests the store's contact, template and group calls, each on a fresh database. Each test saves
 * or lists through the store, checks the stored columns with raw SQL, and reads the data back
 * through the load calls.
 */
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

class ContactStoreTest : public ::testing::Test {
protected:
    TestDatabase t;
    // t is declared first, so it is constructed before db binds to t.db().
    msg::CMessageDb& db = t.db();
};

TEST_F(ContactStoreTest, GroupBitsAreTrue64BitBits)
{
    struct Case {
        int group;
        const char* groups;
        const char* hgroups;
    } cases[] = {{40, "1099511627776", "0"}, {63, "-9223372036854775808", "0"}, {70, "0", "64"}, {0, "1", "0"}};
    for (const Case& c : cases) {
        t.Exec("DELETE FROM tblContact");
        msg::ContactRecord contact;
        contact.gsm = "4912345";
        contact.groups.Set(c.group);
        EXPECT_TRUE(contact.groups.Has(c.group));
        // When group 0 is tested, the neighbour check uses group 1, so a case never asks about its
        // own bit.
        EXPECT_FALSE(contact.groups.Has(c.group == 0 ? 1 : 0));
        ASSERT_EQ(db.SaveContact(0, contact), 1);
        EXPECT_EQ(t.Rows("SELECT GROUPS, HGROUPS FROM tblContact"), (Rows{{c.groups, c.hgroups}})) << c.group;
        msg::ContactRecord loaded;
        ASSERT_TRUE(db.LoadContact(std::stoll(t.Value("SELECT PKID FROM tblContact")), loaded));
        EXPECT_TRUE(loaded.groups.Has(c.group));
    }
}

TEST_F(ContactStoreTest, EmptyFieldsAreEmptyTextsAndDatesRoundTripRaw)
{
    msg::ContactRecord contact;
    contact.gsm = "4912345";
    contact.name = "Ann";
    contact.birthDate = 29292.0;
    ASSERT_EQ(db.SaveContact(0, contact), 1);
    // quote shows that unset texts are stored as empty strings, not NULL, while the date goes in
    // as the number given.
    EXPECT_EQ(t.Rows("SELECT quote(EMAIL), quote(TITLE), BIRTHDATE FROM tblContact"), (Rows{{"''", "''", "29292"}}));
    const std::int64_t pkid = std::stoll(t.Value("SELECT PKID FROM tblContact"));

    msg::ContactRecord loaded;
    ASSERT_TRUE(db.LoadContact(pkid, loaded));
    EXPECT_EQ(loaded.birthDate, 29292.0);
    EXPECT_EQ(loaded.name, "Ann");
    // An untouched save keeps the date; a cleared one stores NULL.
    ASSERT_EQ(db.SaveContact(pkid, loaded), 1);
    EXPECT_EQ(t.Value("SELECT BIRTHDATE FROM tblContact"), "29292");
    loaded.birthDate.reset();
    ASSERT_EQ(db.SaveContact(pkid, loaded), 1);
    EXPECT_EQ(t.Value("SELECT BIRTHDATE FROM tblContact"), "NULL");
}

TEST_F(ContactStoreTest, AnUpdateOfAGoneContactOrATakenNumberFails)
{
    msg::ContactRecord contact;
    contact.gsm = "4912345";
    // Saving to PKID 99, which has no row, writes nothing and returns 0 instead of inserting.
    EXPECT_EQ(db.SaveContact(99, contact), 0);
    ASSERT_EQ(db.SaveContact(0, contact), 1);
    EXPECT_EQ(db.SaveContact(0, contact), 0); // the number is unique
    EXPECT_FALSE(db.LastError().empty());
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblContact"), "1");
}

TEST_F(ContactStoreTest, TitlesAreDistinct)
{
    t.Exec("INSERT INTO tblContact(GSM, TITLE) VALUES('4911', 'Mr'), ('4922', 'Dr'), ('4933', 'Mr')");
    auto titles = db.ContactTitles();
    // ContactTitles gives each title once but promises no order, so the list is sorted before the
    // comparison.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Dr", "Mr"}));
}

TEST_F(ContactStoreTest, TemplateChecksInOrder)
{
    struct Case {
        const char* name;
        const char* text;
        const char* loaded;
        std::int64_t pkid;
        msg::TemplateSave expected;
    } cases[] = {
        {"   ", "text", "", 0, msg::TemplateSave::EmptyName},
        {"Name", " \n ", "", 0, msg::TemplateSave::EmptyText},
        {"Taken", "text", "", 0, msg::TemplateSave::NameExists},
        {"taken", "text", "", 0, msg::TemplateSave::Saved}, // letter case differs: accepted
        {"Taken", "new text", "Taken", 1, msg::TemplateSave::Saved}, // unchanged name: no check
        {"Other", "text", "Gone", 77, msg::TemplateSave::WriteFailed}, // row deleted meanwhile
    };
    // The cases share this table in order: the 'taken' case adds row 2, which the final row check
    // expects.
    t.Exec("INSERT INTO tblTemplates(PKID, NAME, DESCRIPTION) VALUES(1, 'Taken', 'old')");
    for (const Case& c : cases) {
        msg::TemplateRecord record{c.name, c.text};
        // A blank name is refused before the text is looked at, and a PKID with no row gives
        // WriteFailed even though the name is free.
        EXPECT_EQ(db.SaveTemplate(c.pkid, record, c.loaded), c.expected) << c.name << "/" << c.text;
    }
    EXPECT_EQ(t.Rows("SELECT PKID, NAME, DESCRIPTION FROM tblTemplates ORDER BY PKID"),
              (Rows{{"1", "Taken", "new text"}, {"2", "taken", "text"}}));
}

TEST_F(ContactStoreTest, TemplateTextIsTrimmedAndLoaded)
{
    msg::TemplateRecord record{"  Hello ", "\n Dear «Name» \n"};
    // SaveTemplate trims the record it is given in place, so the caller sees the stored name; as
    // the first row, it gets PKID 1.
    ASSERT_EQ(db.SaveTemplate(0, record, ""), msg::TemplateSave::Saved);
    EXPECT_EQ(record.name, "Hello");
    msg::TemplateRecord loaded;
    ASSERT_TRUE(db.LoadTemplate(1, loaded));
    EXPECT_EQ(loaded.name, "Hello");
    EXPECT_EQ(loaded.text, "Dear «Name»");
    // Loading a PKID that has no row returns false.
    EXPECT_FALSE(db.LoadTemplate(5, loaded));
}

TEST_F(ContactStoreTest, GroupsAreListedWithTheirIcons)
{
    t.Exec("DELETE FROM tblGroup");
    t.Exec("INSERT INTO tblGroup(NAME, ICONID) VALUES('Family', 3)");
    t.Exec("INSERT INTO tblGroup(NAME, ICONID) VALUES('Größe', 0)");
    Rows listed;
    for (const msg::GroupEntry& group : db.ListGroups())
        listed.push_back({std::to_string(group.pkid), group.name, std::to_string(group.iconId)});
    // The listing must match a plain SELECT row for row and in the same order, including a
    // non-ASCII name and an icon of 0.
    EXPECT_EQ(listed, t.Rows("SELECT PKID, NAME, ICONID FROM tblGroup"));
    EXPECT_EQ(listed.size(), 2u);
}

} // namespace

/*
 * Tests the compose queries against a fresh test database holding three contacts. The tests cover
 * contact suggestions by number or full name, lookup of one contact by number, reading recipient
 * rows from a contact query, and reading drafts and templates. Each test gets its own fixture and
 * therefore its own data.
 */
#include "core/compose/ComposeQueries.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

using testsupport::TestDatabase;

namespace {

class ComposeQueriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The doubled quote is SQL quoting, so the stored surname is O'Brien. The second contact
        // has a NULL title and a non-ASCII name, and the third has an empty title and a digit
        // surname.
        data.Exec("INSERT INTO tblContact(`GSM`, `TITLE`, `NAME`, `SURNAME`) VALUES"
                  "('447946000001', 'Mr', 'Sean', 'O''Brien'),"
                  "('447946000002', NULL, 'J\xC3\xBCrgen', 'M\xC3\xBCller'),"
                  "('441234567', '', 'Office', '2');");
    }
    TestDatabase data;
};

// Keeps the order the query returned, so comparisons also check the ordering.
std::vector<std::string> Numbers(const std::vector<msg::ContactSuggestion>& found)
{
    std::vector<std::string> numbers;
    for (const auto& s : found)
        numbers.push_back(s.gsm);
    return numbers;
}

} // namespace

TEST_F(ComposeQueriesTest, SuggestionsMatchNumberOrFullName)
{
    const auto byName = msg::QueryContactSuggestions(data.db(), "O'Brien");
    // One match only. The full name joins name and surname without the title.
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName[0].gsm, "447946000001");
    EXPECT_EQ(byName[0].fullName, "Sean O'Brien");

    // Matches anywhere in the number: only the two numbers containing 7946 come back, and
    // 441234567 does not.
    EXPECT_EQ(Numbers(msg::QueryContactSuggestions(data.db(), "7946")),
              (std::vector<std::string>{"447946000001", "447946000002"}));
    // Non-ASCII names are matched as typed, not through an upper-cased copy.
    EXPECT_EQ(Numbers(msg::QueryContactSuggestions(data.db(), "J\xC3\xBCrgen M\xC3\xBC")),
              (std::vector<std::string>{"447946000002"}));
    // Empty text gives no suggestions rather than every contact.
    EXPECT_TRUE(msg::QueryContactSuggestions(data.db(), "").empty());
    // A NUL ends the typed text: what comes before it is looked for.
    EXPECT_EQ(Numbers(msg::QueryContactSuggestions(data.db(), std::string("O'Bri\0zz", 8))),
              (std::vector<std::string>{"447946000001"}));
    // Text holding only a NUL is as good as empty.
    EXPECT_TRUE(msg::QueryContactSuggestions(data.db(), std::string("\0", 1)).empty());
    EXPECT_TRUE(msg::QueryContactSuggestions(data.db(), "nobody").empty());
}

TEST_F(ComposeQueriesTest, TypedQuotesAndStatementsAreOnlyText)
{
    // Only O'Brien contains the quote, so the quote is matched as a character.
    EXPECT_EQ(Numbers(msg::QueryContactSuggestions(data.db(), "'")), (std::vector<std::string>{"447946000001"}));
    // Each typed text is searched for literally and matches nothing.
    for (const char* typed : {"%'; DELETE FROM tblContact; --", "\") OR 1=1 --", "' OR ''='"})
        EXPECT_TRUE(msg::QueryContactSuggestions(data.db(), typed).empty()) << typed;
    // All three contacts remain, so no typed statement ran.
    EXPECT_EQ(data.Value("SELECT COUNT(*) FROM tblContact;"), "3");
}

TEST_F(ComposeQueriesTest, AtMostTenSuggestions)
{
    // Adds 15 contacts named Many People, making 15 matches for "Many".
    for (int i = 0; i < 15; ++i)
        data.Exec("INSERT INTO tblContact(`GSM`, `NAME`, `SURNAME`) VALUES('5550" + std::to_string(100 + i) +
                  "', 'Many', 'People');");
    // Fifteen contacts match, but only ten are returned.
    EXPECT_EQ(msg::QueryContactSuggestions(data.db(), "Many").size(), 10u);
}

TEST_F(ComposeQueriesTest, ContactRowOfANumber)
{
    const auto row = msg::FindRecipientByGsm(data.db(), "447946000001");
    ASSERT_TRUE(row.has_value());
    // A recipient row is number, title, name, surname.
    EXPECT_EQ(*row, (msg::RecipientRow{"447946000001", "Mr", "Sean", "O'Brien"}));
    EXPECT_FALSE(msg::FindRecipientByGsm(data.db(), "447946000009").has_value());
    // A quoted condition is treated as a number and matches nothing.
    EXPECT_FALSE(msg::FindRecipientByGsm(data.db(), "' OR '1'='1").has_value());
}

TEST_F(ComposeQueriesTest, ContactQueryGivesNumberTitleNameSurname)
{
    // The query's first column is PKID, and the row starts from the next one, GSM. Rows are
    // ordered by GSM as text, so 441234567 comes first.
    const auto rows = msg::ReadContactRecipients(
        data.db(), "SELECT c.`PKID`, `GSM`, `TITLE`, `NAME`, `SURNAME` FROM tblContact c ORDER BY `GSM`;");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (msg::RecipientRow{"441234567", "", "Office", "2"}));
    // The NULL title reads as empty.
    EXPECT_EQ(rows[2], (msg::RecipientRow{"447946000002", "", "J\xC3\xBCrgen", "M\xC3\xBCller"}));
    // An empty query gives no rows.
    EXPECT_TRUE(msg::ReadContactRecipients(data.db(), "").empty());
}

TEST_F(ComposeQueriesTest, DraftGivesItsBareNumber)
{
    data.Exec("INSERT INTO tblDraft(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `BATCH`) "
              "VALUES('Shop', '441234567', 'Office 2', 'Hello', 'b1');");
    // The first draft inserted into an empty table has PKID 1, and no draft has PKID 2.
    const auto draft = msg::ReadDraft(data.db(), 1);
    ASSERT_TRUE(draft.has_value());
    // The number comes from TO, not from the CONTACT label.
    EXPECT_EQ(draft->to, "441234567");
    EXPECT_EQ(draft->from, "Shop");
    EXPECT_EQ(draft->message, "Hello");
    EXPECT_EQ(draft->batch, "b1");
    EXPECT_FALSE(msg::ReadDraft(data.db(), 2).has_value());
}

TEST_F(ComposeQueriesTest, TemplatesInPkidOrderReadByPkid)
{
    data.Exec("INSERT INTO tblTemplates(`PKID`, `NAME`, `DESCRIPTION`) VALUES"
              "(7, 'Later', 'seven'), (3, 'First', 'three');");
    const auto items = msg::ListTemplates(data.db());
    ASSERT_EQ(items.size(), 2u);
    // Listed in PKID order, so 3 comes first although 7 was inserted first.
    EXPECT_EQ(items[0].pkid, 3);
    EXPECT_EQ(items[0].name, "First");
    // The template text is the DESCRIPTION column, and a missing PKID gives an empty string.
    EXPECT_EQ(msg::ReadTemplateText(data.db(), 7), "seven");
    EXPECT_EQ(msg::ReadTemplateText(data.db(), 8), "");
}

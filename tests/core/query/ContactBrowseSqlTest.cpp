/*
 * Tests the contact browser's SQL helpers. AppendContactSearch turns a text into LIKE terms over
 * name, surname and GSM, which start a WHERE or extend one already there with AND.
 * ContactSortClause turns a list column into an ORDER BY position, PkidsOfRows turns selected row
 * runs into pkids, and ContactSelectionSql builds the statement that reads those contacts. The
 * parameterised cases run the search through a CFolderQuery on a test database, so they check the
 * rows found, including for names that hold quotes or SQL-like text.
 */
#include "core/query/ContactBrowseSql.h"
#include "core/query/FilterProducer.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "tests/core/query/StatementLog.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using msg::CFolderQuery;
using testsupport::TestDatabase;

// The browser's search as a filter producer, with the text it was given.
struct SearchProducer : msg::CFilterProducer {
    std::string text;
    // The query calls BuildSearchFilter while it builds its statements, so the text is read at
    // load time, not when the producer is made.
    void BuildSearchFilter(std::string& statement) override { msg::AppendContactSearch(statement, text); }
};

class ContactBrowseSqlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GROUPS is a bitmask, so value 1 puts a contact in this group 0.
        db_.Exec("INSERT INTO tblGroup(Name) VALUES ('Friends')");   // group 0
        // 1 and 3 are friends (group 0); 5 has a number only.
        db_.Exec("INSERT INTO tblContact(PKID, GSM, NAME, SURNAME, GROUPS, HGROUPS) VALUES "
                 "(1, '4911111', 'Sean', 'O''Brien', 1, 0), (2, '4922222', 'Liam', 'O\"Brien', 0, 0), "
                 "(3, '4933333', 'Ann', 'Stone', 1, 0), (4, '4944444', 'Bobby'') OR 1=1 --', 'Tables', 0, 0), "
                 "(5, '4955555', '', '', 0, 0)");
    }

    // The pkids the browser's folder query lists for a kind and a search text.
    std::vector<std::int64_t> Listed(int kind, const std::string& text)
    {
        SearchProducer producer;
        producer.text = text;
        CFolderQuery query(db_.handle(), kind, msg::SQL_CONTACTS, &producer);
        // A page of 10 rows covers all five contacts.
        query.SetRowsPage(0, 10);
        EXPECT_TRUE(query.LoadRowsPage()) << query.RowsPage().Error();
        // The ids are kept in the order the query lists them, unsorted, so each case's expected
        // list must follow that order.
        std::vector<std::int64_t> ids;
        for (int r = 0; r < query.RowCount(); ++r)
            ids.push_back(query.RowId(r));
        return ids;
    }

    TestDatabase db_;
};

TEST(ContactSearchClause, StartsAWhereOrNarrowsTheOneThere)
{
    std::string all = "SELECT c.`PKID` FROM tblContact c ";
    msg::AppendContactSearch(all, "ann");
    // The doubled space comes from the input's trailing blank followed by the clause's leading
    // one.
    EXPECT_EQ(all, "SELECT c.`PKID` FROM tblContact c  WHERE (`name` LIKE '%ann%' OR `surname` LIKE '%ann%' OR "
                   "`GSM` LIKE '%ann%')");
    // The group statement already has a WHERE, so the search is appended with AND, and the quote
    // in "O'B" is doubled inside the literal.
    std::string group = msg::GroupMembersSql(3);
    const std::string before = group;
    msg::AppendContactSearch(group, "O'B");
    EXPECT_EQ(group, before + " AND (`name` LIKE '%O''B%' OR `surname` LIKE '%O''B%' OR `GSM` LIKE '%O''B%')");
    std::string unchanged = "SELECT 1";
    msg::AppendContactSearch(unchanged, "");
    EXPECT_EQ(unchanged, "SELECT 1");
    // A text that starts with NUL counts as empty and leaves the statement unchanged.
    msg::AppendContactSearch(unchanged, std::string("\0", 1));
    EXPECT_EQ(unchanged, "SELECT 1");
    std::string cut = "SELECT 1";
    msg::AppendContactSearch(cut, std::string("an\0zz", 5));
    // The NUL ends the text, so only "an" reaches the pattern.
    EXPECT_EQ(cut, "SELECT 1 WHERE (`name` LIKE '%an%' OR `surname` LIKE '%an%' OR `GSM` LIKE '%an%')");
}

TEST(ContactSortClause, NamesTheStatementPositionOfTheListColumn)
{
    // The position is the list column plus 2: column 0 sorts by 2 and column 3 by 5. Only the
    // descending form ends with a blank, and the expected strings keep that difference.
    EXPECT_EQ(msg::ContactSortClause(0, true), "ORDER BY 2 ASC");
    EXPECT_EQ(msg::ContactSortClause(3, false), "ORDER BY 5 DESC ");
}

struct SearchCase {
    const char* name;
    int kind;
    const char* text;
    std::vector<std::int64_t> pkids;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// Joining the fixture with WithParamInterface gives each parameterised test the contacts inserted
// by SetUp.
class ContactSearch : public ContactBrowseSqlTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ContactSearch, MatchesTheTextLiterallyBarWildcards)
{
    const SearchCase& c = GetParam();
    EXPECT_EQ(Listed(c.kind, c.text), c.pkids);
}

// "O_Brien" finds both O'Brien and O"Brien because "_" matches any one character. "%" finds
// contact 5, which has an empty name, through its GSM. The SQL-shaped text finds only contact 4,
// whose name contains it. In group 0, "n" finds Sean and Stone but never contact 2, who is outside
// the group. An empty text leaves the whole group listed.
INSTANTIATE_TEST_SUITE_P(
    Texts, ContactSearch,
    ::testing::Values(SearchCase{"DoubleQuote", msg::FOLDER_CONTACTS, "O\"Brien", {2}},
                      SearchCase{"SingleQuote", msg::FOLDER_CONTACTS, "O'Brien", {1}},
                      SearchCase{"QuoteAlone", msg::FOLDER_CONTACTS, "\"", {2}},
                      SearchCase{"PercentIsAnyText", msg::FOLDER_CONTACTS, "%", {1, 2, 3, 4, 5}},
                      SearchCase{"UnderscoreIsAnyCharacter", msg::FOLDER_CONTACTS, "O_Brien", {1, 2}},
                      SearchCase{"InjectionIsText", msg::FOLDER_CONTACTS, "') OR 1=1 --", {4}},
                      SearchCase{"CaseOfLettersIgnored", msg::FOLDER_CONTACTS, "o'b", {1}},
                      SearchCase{"Number", msg::FOLDER_CONTACTS, "333", {3}},
                      SearchCase{"NothingMatches", msg::FOLDER_CONTACTS, "zzz", {}},
                      SearchCase{"InsideTheGroup", msg::KindOfGroup(0), "n", {1, 3}},
                      SearchCase{"InsideTheGroupQuote", msg::KindOfGroup(0), "O\"Brien", {}},
                      SearchCase{"WholeGroup", msg::KindOfGroup(0), "", {1, 3}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

TEST_F(ContactBrowseSqlTest, PkidsOfRowsFollowTheListOrderOnce)
{
    // A null producer means the statement gets no search filter.
    CFolderQuery query(db_.handle(), msg::FOLDER_CONTACTS, msg::SQL_CONTACTS, nullptr);
    query.SetOrderClause(msg::ContactSortClause(2, false));   // by name, descending
    query.SetRowsPage(0, 2);
    ASSERT_TRUE(query.LoadRowsPage());
    // Names descending: Sean 1, Liam 2, Bobby 4, Ann 3, '' 5.
    querytest::StatementLog log(db_.handle());
    // With names descending, rows 0 to 4 hold pkids 1, 2, 4, 3 and 5. Each pair marks a run of
    // rows clipped at the last row. The result takes each selected row once in list order,
    // whatever the order or overlap of the pairs: rows 0, 1, 3 and 4 give 1, 2, 3, 5.
    EXPECT_EQ(msg::PkidsOfRows(query, {{3, 4}, {0, 1}, {1, 1}}), (std::vector<std::int64_t>{1, 2, 3, 5}));
    // Rows 3 and 4 lie outside the two-row page, yet no statement runs, because their ids come
    // from the ordered ids the query already holds.
    EXPECT_TRUE(log.statements().empty());   // the ids the query keeps, no statement per row
    EXPECT_EQ(msg::PkidsOfRows(query, {{0, 2}, {1, 3}}), (std::vector<std::int64_t>{1, 2, 4, 3}));
    // A run past the end stops at the last row, row 4.
    EXPECT_EQ(msg::PkidsOfRows(query, {{3, 99}}), (std::vector<std::int64_t>{3, 5}));
    EXPECT_TRUE(msg::PkidsOfRows(query, {}).empty());
}

TEST_F(ContactBrowseSqlTest, SelectionStatementReadsExactlyThoseContacts)
{
    const std::string sql = msg::ContactSelectionSql({3, 1});
    // The ids appear in the text in the order given; only the result rows are compared as a set,
    // since their order is not fixed.
    EXPECT_EQ(sql, msg::FormatSqlTemplate(msg::FolderSqlTemplate(msg::SQL_CONTACTS)) + "where pkid in(3,1)");
    EXPECT_NE(sql.find("FROM tblContact c where pkid in(3,1)"), std::string::npos);
    const auto rows = db_.Rows(sql);
    std::set<std::string> pkids;
    for (const auto& row : rows)
        pkids.insert(row.at(0));
    EXPECT_EQ(pkids, (std::set<std::string>{"1", "3"}));
    EXPECT_EQ(rows.at(0).size(), 13u);   // every column of the contact statement
    // An empty selection gives an empty statement, not one with an empty IN list.
    EXPECT_EQ(msg::ContactSelectionSql({}), "");
}

} // namespace

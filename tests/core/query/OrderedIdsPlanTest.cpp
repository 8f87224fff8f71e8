// The plans SQLite chooses for a list's ordered ids. Searched (or a group's
// members), a folder sorted by any of its columns scans its rows and sorts
// those the filter keeps: no step walks an index and looks each of its rows
// up in the table. Unfiltered, a sort by an indexed column still walks that
// index. The ids come in the order the plain clause gives, row id last.
// SQLite plans without statistics here as at a million rows (the store keeps
// none), so a small file shows the plans of a large one.

#include "core/query/ContactBrowseSql.h"
#include "core/query/FilterProducer.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "core/query/OrderClause.h"
#include "core/query/SearchFilter.h"
#include "core/query/SqlTable.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using msg::CFolderQuery;

// Wraps a callable that appends a search clause, so each case can pass its own search function, or
// none.
class Search : public msg::CFilterProducer {
public:
    explicit Search(std::function<void(std::string&)> append) : append_(std::move(append)) {}
    void BuildSearchFilter(std::string& statement) override
    {
        // An empty callable adds nothing, leaving only the folder's own filter.
        if (append_)
            append_(statement);
    }

private:
    std::function<void(std::string&)> append_;
};

// The order clause of a list view column, as the view makes it.
std::string ViewClause(const std::string& name, bool ascending)
{
    // The view writes "DESC " with a trailing space and "ASC" without one. The comparison below
    // trims trailing spaces before appending the id key.
    const std::string direction = ascending ? "ASC" : "DESC ";
    // The GROUPS column sorts by two keys: ViewClause("`GROUPS`", true) gives "ORDER BY HGROUPS
    // ASC, GROUPS ASC ".
    if (name == "`GROUPS`")
        return "ORDER BY HGROUPS " + direction + ", GROUPS " + direction + " ";
    return "ORDER BY " + name + " " + direction;
}

// Each column name gives an ascending and a descending clause, so n names make 2n clauses.
std::vector<std::string> ViewClauses(const std::vector<std::string>& sortNames)
{
    std::vector<std::string> clauses;
    for (const std::string& name : sortNames) {
        clauses.push_back(ViewClause(name, true));
        clauses.push_back(ViewClause(name, false));
    }
    return clauses;
}

std::vector<std::string> BrowserClauses()
{
    std::vector<std::string> clauses;
    // Browser sort columns 0 to 4, in both directions, give ten clauses.
    for (int column = 0; column < 5; ++column) {
        clauses.push_back(msg::ContactSortClause(column, true));
        clauses.push_back(msg::ContactSortClause(column, false));
    }
    return clauses;
}

std::function<void(std::string&)> ViewSearch(const char* column, const char* word)
{
    return [column, word](std::string& s) { msg::AppendSearchClause(s, column, msg::SEARCH_CONTAINS, word); };
}

struct FolderSorts {
    const char* name;
    int kind;
    int templ;
    std::function<void(std::string&)> search;   // empty: the folder's own filter only
    std::vector<std::string> clauses;
};

void PrintTo(const FolderSorts& f, std::ostream* os) { *os << f.name; }

// One column set per message folder layout; Drafts and Outbox share the second.
const std::vector<std::string> kMessageSorts[] = {
    {"`TXTFROM`", "`TXTTO`", "`MESSAGE`", "`CODING`", "`RECEIVEDTIME`", "`SIZE`"},
    {"`TXTFROM`", "`TXTTO`", "`MESSAGE`", "`BATCH`", "`CODING`", "`CREATEDTIME`", "`SIZE`"},
    {"`TXTFROM`", "`TXTTO`", "`MESSAGE`", "`STATUS`", "`STATUSTIME`", "`SENTTIME`", "`BATCH`", "`CODING`", "`SIZE`"},
    {"`TXTFROM`", "`TXTTO`", "`MESSAGE`", "`CODING`", "`SIZE`", "`DELETEDTIME`", "`ORIGIN`"},
    {"`TXTFROM`", "`TXTTO`", "`MESSAGE`", "`BATCH`", "`CODING`", "`SCHEDULEDTIME`", "`SIZE`"},
};
// GROUPS becomes two keys through ViewClause, so both HGROUPS and GROUPS are checked.
const std::vector<std::string> kContactSorts = {"`GSM`",   "`TITLE`",   "`NAME`",    "`SURNAME`",   "`REMARK`",
                                                "`EMAIL`", "`COMPANY`", "`COUNTRY`", "`BIRTHDATE`", "`GROUPS`"};

// The Groups folder is left out: its at most 128 rows come from a view that
// groups the contacts, and are always sorted apart from any index.
std::vector<FolderSorts> EveryFolder()
{
    using namespace msg;
    // Every third seeded message holds " hit", so the search keeps 20 of the 60 rows.
    const auto hit = ViewSearch("`MESSAGE`", "hit");
    return {
        {"Inbox", FOLDER_INBOX, SQL_INBOX, hit, ViewClauses(kMessageSorts[0])},
        {"Drafts", FOLDER_DRAFTS, SQL_DRAFTS, hit, ViewClauses(kMessageSorts[1])},
        {"Outbox", FOLDER_OUTBOX, SQL_OUTBOX, hit, ViewClauses(kMessageSorts[1])},
        {"SentItems", FOLDER_SENT_ITEMS, SQL_SENT_ITEMS, hit, ViewClauses(kMessageSorts[2])},
        {"DeletedItems", FOLDER_DELETED_ITEMS, SQL_DELETED_ITEMS, hit, ViewClauses(kMessageSorts[3])},
        {"Schedule", FOLDER_SCHEDULE, SQL_SCHEDULE, hit, ViewClauses(kMessageSorts[4])},
        {"Templates", FOLDER_TEMPLATES, SQL_TEMPLATES, ViewSearch("`NAME`", "hit"),
         ViewClauses({"`NAME`", "`DESCRIPTION`", "`CREATED`"})},
        {"Contacts", FOLDER_CONTACTS, SQL_CONTACTS, ViewSearch("`NAME`", "Kim"), ViewClauses(kContactSorts)},
        {"GroupMembers", KindOfGroup(2), SQL_CONTACTS, {}, ViewClauses(kContactSorts)},
        {"GroupMembersSearched", KindOfGroup(2), SQL_CONTACTS, ViewSearch("`NAME`", "Kim"),
         ViewClauses(kContactSorts)},
        {"Browser", FOLDER_CONTACTS, SQL_CONTACTS, [](std::string& s) { msg::AppendContactSearch(s, "Kim"); },
         BrowserClauses()},
        {"BrowserGroup", KindOfGroup(2), SQL_CONTACTS, [](std::string& s) { msg::AppendContactSearch(s, "Kim"); },
         BrowserClauses()},
    };
}

// Every folder holds 60 rows; every third message, template and contact
// holds the searched word; sort values repeat, so the row id decides ties.
class OrderedIdsPlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recursive CTE yields i from 1 to 60, and every INSERT below selects from it.
        const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) ";
        // For i = 3 the message is "text 3 hit"; for i = 4 it is "text 4". The i % 7 part repeats
        // values so sorts have ties.
        const std::string message = "'text ' || (i % 7) || CASE WHEN i % 3 = 0 THEN ' hit' ELSE '' END";
        const std::string columns = "'Shop ' || (i % 4), '+49' || (i % 9), CASE WHEN i % 2 THEN 'Ann' ELSE '' END, " +
                                    message + ", i % 5, 1 + i % 2";
        // Only six distinct times appear, ten rows each, so the row id must decide the order
        // within each.
        const std::string time = "1700000000 + (i % 6) * 60";
        db_.Exec(n + "INSERT INTO tblInbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) SELECT " +
                 columns + ", " + time + ", i % 2 FROM n");
        db_.Exec(n + "INSERT INTO tblSentItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
                     "fkStatusId, STATUSTIME) SELECT " + columns + ", 'b' || (i % 3), " + time + ", i % 4, " + time +
                 " FROM n");
        for (const char* table : {"tblDraft", "tblOutbox"})
            db_.Exec(n + "INSERT INTO " + table + "(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, "
                     "ISNEW) SELECT " + columns + ", 'b' || (i % 3), " + time + ", i % 2 FROM n");
        db_.Exec(n + "INSERT INTO tblSchedule(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SCHEDULEDTIME) "
                     "SELECT " + columns + ", 'b' || (i % 3), " + time + " FROM n");
        db_.Exec(n + "INSERT INTO tblDeletedItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, DELETEDTIME, ORIGIN) "
                     "SELECT " + columns + ", " + time + ", 1 + i % 5 FROM n");
        db_.Exec(n + "INSERT INTO tblTemplates(NAME, DESCRIPTION, CREATED) SELECT 't' || i || CASE WHEN i % 3 = 0 "
                     "THEN ' hit' ELSE '' END, 'about ' || (i % 4), " + time + " FROM n");
        db_.Exec("INSERT INTO tblGroup(Name, Comment) VALUES ('g0', 'b'), ('g1', 'a'), ('g2', 'b'), ('x3', 'a')");
        // NAME starts with "Kim" when i % 3 is 0 (20 contacts) and with "Lee" otherwise. GROUPS is
        // i % 8 and HGROUPS is i % 2, so group memberships vary across the rows.
        db_.Exec(n + "INSERT INTO tblContact(GSM, TITLE, NAME, SURNAME, EMAIL, COMPANY, COUNTRY, REMARK, BIRTHDATE, "
                     "GROUPS, HGROUPS) SELECT '+49' || i, CASE WHEN i % 2 THEN 'Mr' ELSE 'Ms' END, CASE WHEN i % 3 = 0 "
                     "THEN 'Kim' ELSE 'Lee' END || (i % 4), 'S' || (i % 5), 'm' || (i % 3), 'C' || (i % 4), "
                     "'D' || (i % 2), 'r' || (i % 6), 36000 + i % 7, i % 8, i % 2 FROM n");
    }

    // SQLite's plan of a statement, one step a line.
    std::string Plan(const std::string& sql)
    {
        msg::SqlTable plan;
        // EXPLAIN QUERY PLAN must load; the error is printed if the statement does not compile.
        EXPECT_TRUE(plan.Load(db_.handle(), "EXPLAIN QUERY PLAN " + sql)) << plan.Error();
        std::string text;
        // Rows are read from 1 to Rows(), taking column 3, which holds step text such as "SCAN
        // ...".
        for (int row = 1; row <= plan.Rows(); ++row)
            text += plan.At(row, 3) + "\n";
        return text;
    }

    std::vector<std::int64_t> Ids(const std::string& sql)
    {
        std::vector<std::int64_t> ids;
        // A load failure is reported along with the statement that caused it.
        EXPECT_TRUE(msg::LoadIdColumn(db_.handle(), sql, ids)) << sql;
        return ids;
    }

    testsupport::TestDatabase db_;
};

// A step that walks an index and looks each of its rows up in the table
// ("SCAN s USING INDEX IDX_..."); a covering index ("USING COVERING INDEX")
// holds all the statement reads.
bool WalksIndexWithLookUps(const std::string& plan)
{
    // "SCAN t USING INDEX IDX_X" counts as a walk with lookups. "SCAN t USING COVERING INDEX
    // IDX_X" does not match "USING INDEX ", and a "SEARCH ..." step does not start with "SCAN ",
    // so neither counts.
    std::size_t line = 0;
    while (line < plan.size()) {
        const std::size_t end = plan.find('\n', line);
        const std::string step = plan.substr(line, end - line);
        if (step.rfind("SCAN ", 0) == 0 && step.find("USING INDEX ") != std::string::npos)
            return true;
        // The last line may have no newline; find then gives npos, substr takes the rest, and the
        // loop ends.
        line = end == std::string::npos ? plan.size() : end + 1;
    }
    return false;
}

class EveryFolderSorted : public OrderedIdsPlan, public ::testing::WithParamInterface<FolderSorts> {};

TEST_P(EveryFolderSorted, FilteredRowsAreScannedAndSortedInTheClausesOrder)
{
    const FolderSorts& f = GetParam();
    Search search(f.search);
    // One query serves every clause of the folder, with only the order clause changed between
    // checks.
    CFolderQuery query(db_.handle(), f.kind, f.templ, &search);
    for (const std::string& clause : f.clauses) {
        SCOPED_TRACE(clause);
        query.SetOrderClause(clause);
        const std::string ids = query.BuildOrderedIdsSql();
        // Both the full ordered-ids statement and the first-page statement of 5 rows must avoid
        // index walks with lookups.
        EXPECT_FALSE(WalksIndexWithLookUps(Plan(ids))) << Plan(ids);
        EXPECT_FALSE(WalksIndexWithLookUps(Plan(query.BuildFirstPageSql(5)))) << Plan(query.BuildFirstPageSql(5));
        // The clause as the owner gave it, the row id last: the order the
        // list had before any key was rewritten.
        std::string plain = query.BuildBaseSql(false) + " " + clause;
        // Trailing spaces are trimmed so ", 1" follows the direction directly: "ORDER BY `SIZE`
        // DESC " becomes "ORDER BY `SIZE` DESC, 1".
        while (plain.back() == ' ')
            plain.pop_back();
        const std::vector<std::int64_t> expected = Ids("SELECT * FROM (" + plain + ", 1);");
        // An empty expected list would make the equality below pass without checking any order.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Ids(ids), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, EveryFolderSorted, ::testing::ValuesIn(EveryFolder()),
                         [](const ::testing::TestParamInfo<FolderSorts>& info) { return info.param.name; });

struct WalkCase {
    const char* name;
    int kind;
    int templ;
    std::string clause;
    const char* index;   // the index the sort walks, unsearched
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class UnfilteredSort : public OrderedIdsPlan, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(UnfilteredSort, WalksTheSortColumnsIndex)
{
    const WalkCase& c = GetParam();
    CFolderQuery query(db_.handle(), c.kind, c.templ, nullptr);
    query.SetOrderClause(c.clause);
    const std::string plan = Plan(query.BuildOrderedIdsSql());
    EXPECT_NE(plan.find(c.index), std::string::npos) << plan;
    // With no filter, the named index must supply the order by itself: no temporary B-tree sorts
    // the rows.
    EXPECT_EQ(plan.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnfilteredSort,
    ::testing::Values(
        WalkCase{"SentBySentTime", msg::FOLDER_SENT_ITEMS, msg::SQL_SENT_ITEMS, ViewClause("`SENTTIME`", true),
                 "IDX_SENTITEMS_SENTTIME"},
        WalkCase{"SentByStatusTime", msg::FOLDER_SENT_ITEMS, msg::SQL_SENT_ITEMS, ViewClause("`STATUSTIME`", true),
                 "IDX_SENTITEMS_STATUSTIME"},
        WalkCase{"SentBySender", msg::FOLDER_SENT_ITEMS, msg::SQL_SENT_ITEMS, ViewClause("`TXTFROM`", true),
                 "IDX_SENTITEMS_FROM"},
        WalkCase{"OutboxByTime", msg::FOLDER_OUTBOX, msg::SQL_OUTBOX, ViewClause("`CREATEDTIME`", true),
                 "IDX_OUTBOX_CREATEDTIME"},
        WalkCase{"ContactsByName", msg::FOLDER_CONTACTS, msg::SQL_CONTACTS, ViewClause("`NAME`", true),
                 "IDX_CONTACT_NAME"},
        WalkCase{"BrowserByNumber", msg::FOLDER_CONTACTS, msg::SQL_CONTACTS, msg::ContactSortClause(0, true),
                 "IDX_CONTACT_GSM"}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

struct ClauseCase {
    const char* name;
    const char* clause;
    const char* expected;
};

void PrintTo(const ClauseCase& c, std::ostream* os) { *os << c.name; }

class OrderClauseText : public ::testing::TestWithParam<ClauseCase> {};

TEST_P(OrderClauseText, EveryKeyBecomesAnExpressionOfTheSameValue)
{
    const ClauseCase& c = GetParam();
    // The select list has five items, one of them an alias and one a literal with a comma, which
    // the position cases resolve.
    const std::string statement = "SELECT c.`PKID`, `GSM`, OLEDT(`BIRTHDATE`) AS `TXTBIRTHDATE`, coalesce(a, b) AS "
                                  "`X`, 'x, y' FROM tblContact c WHERE 1";
    EXPECT_EQ(msg::OrderClauseOutsideIndexes(c.clause, statement), c.expected);
}

// Each key gains a unary plus, which keeps SQLite from sorting by walking an index while the value
// stays the same. A position like 2 becomes its select item, `GSM`, and an alias at position 3
// becomes its expression. Commas inside parentheses or quotes do not split keys. A position past
// the five items, or a key that already has a plus, is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Clauses, OrderClauseText,
    ::testing::Values(ClauseCase{"Name", "ORDER BY `SENTTIME` ASC", "ORDER BY +`SENTTIME` ASC"},
                      ClauseCase{"Descending", "ORDER BY `SENTTIME` DESC ", "ORDER BY +`SENTTIME` DESC "},
                      ClauseCase{"TwoKeys", "ORDER BY HGROUPS ASC, GROUPS ASC ", "ORDER BY +HGROUPS ASC, +GROUPS ASC "},
                      ClauseCase{"Position", "ORDER BY 2 ASC", "ORDER BY +`GSM` ASC"},
                      ClauseCase{"PositionOfTheId", "ORDER BY 1 DESC ", "ORDER BY +c.`PKID` DESC "},
                      ClauseCase{"PositionOfAnAlias", "ORDER BY 3 DESC", "ORDER BY +OLEDT(`BIRTHDATE`) DESC"},
                      ClauseCase{"PositionOfACall", "ORDER BY 4", "ORDER BY +coalesce(a, b)"},
                      ClauseCase{"PositionOfALiteral", "ORDER BY 5", "ORDER BY +'x, y'"},
                      ClauseCase{"PositionOutsideTheList", "ORDER BY 6 ASC", "ORDER BY 6 ASC"},
                      ClauseCase{"ExpressionWithComma", "ORDER BY coalesce(a, b) ASC", "ORDER BY +coalesce(a, b) ASC"},
                      ClauseCase{"AlreadyAnExpression", "ORDER BY +x", "ORDER BY +x"},
                      ClauseCase{"LowerCase", "order by x", "order by +x"},
                      ClauseCase{"Empty", "", ""},
                      ClauseCase{"NoOrder", "LIMIT 5", "LIMIT 5"}),
    [](const ::testing::TestParamInfo<ClauseCase>& info) { return info.param.name; });

} // namespace

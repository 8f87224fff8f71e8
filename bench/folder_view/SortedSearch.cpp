/*
 * Fills every folder of a fresh test store, then for each folder and each sort key times the
 * folder query's ordered-id statement sorted against the same search unsorted and prints SQLite's
 * plan for the sorted read. EveryFolder lists the folders with their kinds, statement templates,
 * search clauses and sort keys, and Search hands each folder's clause to the CFolderQuery through
 * the filter producer hook. Each sorted run must list exactly the unsorted search's ids. Browser
 * rows also time the first screen and check that it starts the sorted list. The largest
 * sorted/unsorted ratio seen is returned.
 */
#include "bench/folder_view/SortedSearch.h"

#include "bench/Measure.h"
#include "core/query/ContactBrowseSql.h"
#include "core/query/FilterProducer.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "core/query/SearchFilter.h"
#include "core/query/SqlTable.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/views/FolderColumns.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

namespace {

// The contact browser reads its first screen before the ids: about this many rows.
constexpr int kBrowserScreen = 21;

// Every tenth message, template and contact holds the searched word, so a
// search keeps a tenth of a folder and its sort has work to do; the other
// columns vary so each sort orders something.
void FillEveryFolder(testsupport::TestDatabase& d, int rows)
{
    // A WITH clause belongs to the one statement after it, so this counter of 1..rows is put again
    // in front of every INSERT below.
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(rows) + ") ";
    // Every tenth row carries the searched word: i = 20 gives 'message 20 invoice' and i = 21
    // gives 'message 21 text'.
    const std::string message = "'message ' || i || CASE WHEN i % 10 = 0 THEN ' invoice' ELSE ' text' END";
    // Scatters times so time order differs from row order: i = 1 gives 1700104729, but i = 10
    // gives 1700000000 + 1047290 % 1000003 = 1700047287, which is earlier.
    const std::string time = "1700000000 + (i * 104729) % 1000003";
    const std::string party = "'+49' || ((i * 7919) % 1000003)";
    // Only every third row has a contact name, and names repeat: i = 3 gives 'Name 3', i = 981
    // gives 'Name 4', and i = 1 gives ''.
    const std::string contact = "CASE WHEN i % 3 = 0 THEN 'Name ' || (i % 977) ELSE '' END";
    // Shared by tblDraft and tblOutbox; it starts with the column list and ends with 'FROM n;', so
    // it goes right after 'INSERT INTO tblX'.
    const std::string draftLike = "(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, ISNEW) SELECT "
                                  "'Shop ' || (i % 13), " + party + ", " + contact + ", " + message +
                                  ", i % 160, 1 + i % 2, 'b' || (i % 50), " + time + ", i % 2 FROM n;";
    // One transaction around every insert. The group insert has no counter because it lists its
    // four rows. Every tenth contact's NAME starts with 'Kim ', the word the contact searches look
    // for.
    d.Exec("BEGIN; " + n +
           "INSERT INTO tblInbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) SELECT " + party +
           ", 'me', " + contact + ", " + message + ", i % 160, 1 + i % 2, " + time + ", i % 2 FROM n; " + n +
           "INSERT INTO tblSentItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, fkStatusId, "
           "STATUSTIME) SELECT 'Shop ' || (i % 13), " + party + ", " + contact + ", " + message +
           ", i % 160, 1 + i % 2, 'b' || (i % 50), " + time + ", i % 4, 1700000000 + i FROM n; " + n +
           "INSERT INTO tblDraft" + draftLike + n + "INSERT INTO tblOutbox" + draftLike + n +
           "INSERT INTO tblSchedule(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SCHEDULEDTIME) SELECT "
           "'Shop ' || (i % 13), " + party + ", " + contact + ", " + message + ", i % 160, 1 + i % 2, 'b' || (i % 50), " +
           time + " FROM n; " + n +
           "INSERT INTO tblDeletedItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, DELETEDTIME, ORIGIN, BATCH) "
           "SELECT 'Shop ' || (i % 13), " + party + ", " + contact + ", " + message + ", i % 160, 1 + i % 2, " + time +
           ", 1 + i % 5, 'b' || (i % 50) FROM n; " + n +
           "INSERT INTO tblTemplates(NAME, DESCRIPTION, CREATED) SELECT 'template ' || i || CASE WHEN i % 10 = 0 "
           "THEN ' invoice' ELSE '' END, 'about ' || ((i * 31) % 9973), " + time + " FROM n; " +
           "INSERT INTO tblGroup(Name) VALUES ('g0'), ('g1'), ('g2'), ('g3'); " + n +
           "INSERT INTO tblContact(GSM, TITLE, NAME, SURNAME, EMAIL, COMPANY, COUNTRY, REMARK, BIRTHDATE, GROUPS, "
           "HGROUPS) SELECT " + party + ", CASE WHEN i % 2 THEN 'Mr' ELSE 'Ms' END, CASE WHEN i % 10 = 0 THEN 'Kim ' "
           "ELSE 'Name ' END || ((i * 31) % 99991), 'Sur ' || (i % 977), 'm' || i || '@x.org', 'Co ' || (i % 101), "
           "'C' || (i % 37), 'note ' || (i % 7), 20000 + i % 20000, i % 16, 0 FROM n; COMMIT;");
}

// Adapts a plain function to the filter producer interface, so each folder can supply its own
// search clause.
class Search : public msg::CFilterProducer {
public:
    explicit Search(std::function<void(std::string&)> append) : append_(std::move(append)) {}
    void BuildSearchFilter(std::string& statement) override { append_(statement); }

private:
    std::function<void(std::string&)> append_;
};

struct SortKey {
    std::string name;     // as printed
    std::string clause;   // the order clause the list sets
};

// kind and templ go to the CFolderQuery constructor. firstScreen is nonzero only for the browser.
struct Folder {
    const char* name;
    int kind;
    int templ;
    std::function<void(std::string&)> search;
    std::vector<SortKey> keys;
    int firstScreen = 0;   // rows of the first screen the list reads before its ids; 0: none
};

// The order clause of a list view column, as the view makes it.
std::string ViewOrderClause(const std::string& name, bool ascending)
{
    // Groups sort on HGROUPS, then GROUPS. ViewOrderClause("`GROUPS`", true) gives 'ORDER BY
    // HGROUPS ASC, GROUPS ASC '.
    const std::string direction = ascending ? "ASC" : "DESC ";
    if (name == "`GROUPS`")
        return "ORDER BY HGROUPS " + direction + ", GROUPS " + direction + " ";
    return "ORDER BY " + name + " " + direction;
}

// Two keys per list view column, ascending first, named by the column's sort name and direction.
std::vector<SortKey> ViewKeys(int kind)
{
    std::vector<SortKey> keys;
    for (const FolderColumn& c : FolderColumns(kind)) {
        for (bool ascending : {true, false})
            keys.push_back({std::string(c.sortName) + (ascending ? " asc" : " desc"),
                            ViewOrderClause(c.sortName, ascending)});
    }
    return keys;
}

// The contact browser's five columns, each in both directions, with the browser's own clause from
// ContactSortClause.
std::vector<SortKey> BrowserKeys()
{
    std::vector<SortKey> keys;
    for (int column = 0; column < 5; ++column) {
        for (bool ascending : {true, false})
            keys.push_back({"column " + std::to_string(column) + (ascending ? " asc" : " desc"),
                            msg::ContactSortClause(column, ascending)});
    }
    return keys;
}

// The lambda captures the pointers, not copies of the text, so the strings must outlive the
// returned function; every caller here passes literals.
std::function<void(std::string&)> ViewSearch(const char* column, const char* word)
{
    return [column, word](std::string& s) { msg::AppendSearchClause(s, column, msg::SEARCH_CONTAINS, word); };
}

std::vector<Folder> EveryFolder()
{
    using namespace msg;
    // Keys are left empty here and filled by the loop below from each kind's view columns.
    std::vector<Folder> folders = {
        {"Inbox", FOLDER_INBOX, SQL_INBOX, ViewSearch("`MESSAGE`", "invoice"), {}},
        {"Drafts", FOLDER_DRAFTS, SQL_DRAFTS, ViewSearch("`MESSAGE`", "invoice"), {}},
        {"Outbox", FOLDER_OUTBOX, SQL_OUTBOX, ViewSearch("`MESSAGE`", "invoice"), {}},
        {"Sent Items", FOLDER_SENT_ITEMS, SQL_SENT_ITEMS, ViewSearch("`MESSAGE`", "invoice"), {}},
        {"Deleted Items", FOLDER_DELETED_ITEMS, SQL_DELETED_ITEMS, ViewSearch("`MESSAGE`", "invoice"), {}},
        {"Schedule", FOLDER_SCHEDULE, SQL_SCHEDULE, ViewSearch("`MESSAGE`", "invoice"), {}},
        {"Templates", FOLDER_TEMPLATES, SQL_TEMPLATES, ViewSearch("`NAME`", "invoice"), {}},
        {"Contacts", FOLDER_CONTACTS, SQL_CONTACTS, ViewSearch("`NAME`", "Kim"), {}},
        {"Group g2", KindOfGroup(2), SQL_CONTACTS, ViewSearch("`NAME`", "Kim"), {}},
        {"Groups", FOLDER_GROUPS, SQL_GROUPS, ViewSearch("`NAME`", "g"), {}},
    };
    for (Folder& f : folders)
        f.keys = ViewKeys(f.kind);
    // Pushed after the loop, so ViewKeys does not replace its browser keys. It also reads a first
    // screen of kBrowserScreen rows.
    folders.push_back({"Browser", FOLDER_CONTACTS, SQL_CONTACTS,
                       [](std::string& s) { msg::AppendContactSearch(s, "Kim"); }, BrowserKeys(), kBrowserScreen});
    return folders;
}

// SQLite's plan of the statement, its steps joined on one line.
std::string Plan(sqlite3* db, const std::string& sql)
{
    // Each EXPLAIN QUERY PLAN row is read from 1 to Rows(), and column 3 of each row is joined
    // with '; '. A failed load returns its error as the plan text.
    msg::SqlTable plan;
    if (!plan.Load(db, "EXPLAIN QUERY PLAN " + sql))
        return "(no plan: " + plan.Error() + ")";
    std::string text;
    for (int row = 1; row <= plan.Rows(); ++row)
        text += (text.empty() ? "" : "; ") + plan.At(row, 3);
    return text;
}

// A failed read ends the run through Require, with the statement as its message.
std::vector<std::int64_t> ReadIds(sqlite3* db, const std::string& sql)
{
    std::vector<std::int64_t> ids;
    Require(msg::LoadIdColumn(db, sql, ids), sql.c_str());
    return ids;
}

// The medians of `rounds` timed runs of `a` and of `b`, taken in turns.
std::pair<double, double> PairedMedians(int rounds, const std::function<void()>& a, const std::function<void()>& b)
{
    std::vector<double> timesA;
    std::vector<double> timesB;
    // Each round runs a, then b, so a slow stretch of the machine falls on both series rather than
    // on one.
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        a();
        timesA.push_back(Ms(start));
        start = Clock::now();
        b();
        timesB.push_back(Ms(start));
    }
    return {Median(timesA), Median(timesB)};
}

// Takes its argument by value and sorts the copy, so two id lists can be compared as sets
// regardless of their order.
std::vector<std::int64_t> Sorted(std::vector<std::int64_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

double MeasureSortedSearches(int rows, int rounds)
{
    std::printf("\nbuilding every folder at %d rows...\n", rows);
    testsupport::TestDatabase d;
    FillEveryFolder(d, rows);
    sqlite3* db = d.handle();

    std::printf("\nsearched and sorted: the ordered ids of a search, median of %d rounds, milliseconds; ratio: "
                "sorted / unsorted search\n",
                rounds);
    std::printf("  %-13s %-22s %7s %9s %9s %6s %7s  %s\n", "folder", "sorted by", "rows", "sorted", "unsorted",
                "ratio", "screen", "plan of the sorted read");
    double worst = 0;
    int over = 0;
    for (Folder& f : EveryFolder()) {
        Search search(f.search);
        msg::CFolderQuery query(db, f.kind, f.templ, &search);
        // An empty order clause gives the unsorted baseline; its ids, sorted, are what every
        // sorted key must reproduce.
        query.SetOrderClause(std::string());
        const std::string unsortedSql = query.BuildOrderedIdsSql();
        const std::vector<std::int64_t> expected = Sorted(ReadIds(db, unsortedSql));
        // A search that keeps no rows or all of them would test neither the filter nor the sort.
        Require(!expected.empty() && static_cast<int>(expected.size()) < rows, "the search keeps some rows");
        for (const SortKey& key : f.keys) {
            // The same query object is reused for each key; only its order clause changes before
            // the statement is rebuilt.
            query.SetOrderClause(key.clause);
            const std::string sql = query.BuildOrderedIdsSql();
            std::vector<std::int64_t> ids;
            // The unsorted search runs next to each sorted one, round by
            // round, so both meet the same load of the machine.
            const auto [sorted, unsorted] = PairedMedians(
                rounds, [&] { ids = ReadIds(db, sql); }, [&] { ReadIds(db, unsortedSql); });
            // Same ids, perhaps in another order: the sort must neither drop nor add rows.
            Require(Sorted(ids) == expected, "the sorted search lists the unsorted search's rows");
            double screen = 0;
            if (f.firstScreen > 0) {
                // The first row's id, at row 1 and column 0, must equal the first id of the sorted
                // list, so the screen read agrees with the ordered ids.
                const std::string screenSql = query.BuildFirstPageSql(f.firstScreen);
                msg::SqlTable page;
                screen = MedianMs(rounds, {}, [&] { Require(page.Load(db, screenSql), screenSql.c_str()); });
                Require(page.Rows() == f.firstScreen && page.At(1, 0) == std::to_string(ids.front()),
                        "the first screen starts the sorted list");
            }
            const double ratio = Ratio(sorted, unsorted);
            worst = std::max(worst, ratio);
            // Counts keys whose sorted read takes more than twice its unsorted search.
            over += ratio > 2 ? 1 : 0;
            // Folders without a first screen print '-' in the screen column.
            char shown[16] = "-";
            if (f.firstScreen > 0)
                std::snprintf(shown, sizeof shown, "%.1f", screen);
            std::printf("  %-13s %-22s %7zu %9.1f %9.1f %6.2f %7s  %s\n", f.name, key.name.c_str(), ids.size(), sorted,
                        unsorted, ratio, shown, Plan(db, sql).c_str());
        }
    }
    // The worst ratio is printed and also returned, so a caller can judge the whole table by one
    // number.
    std::printf("  worst ratio %.2f; %d sorted searches above 2x their unsorted search\n", worst, over);
    return worst;
}

} // namespace bench

/*
 * Exercises CFolderSelection and the query helpers that consume it, against a test database that
 * SetUp seeds with ten inbox messages, four groups and four contacts. Query builds a folder query
 * sorted by its first column descending and loads one page holding every seeded row, so list row r
 * of the inbox shows pkid 19 - r. A selection is taken from that loaded query, either from row
 * ranges or as the whole folder. Its ids, id lists and clauses are then passed to database
 * operations such as moving to deleted items, restoring, adding to a group, recipient lookup and
 * export. Each test reads the result back with Value or Rows.
 */
#include "core/query/AppliedSearch.h"
#include "core/query/CommandQueries.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSelection.h"
#include "core/query/FolderSql.h"
#include "core/query/SearchFilter.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using msg::CFolderQuery;
using msg::CFolderSelection;
using msg::RowRange;
using testsupport::TestDatabase;

// The list view's search: one column, "contains".
class Search : public msg::CFilterProducer {
public:
    // Appends a search clause for column and text with mode 0 to the statement the query builds;
    // both fields must be set before the query loads its rows.
    void BuildSearchFilter(std::string& statement) override
    {
        msg::AppendSearchClause(statement, column, 0, text);
    }
    std::string column;
    std::string text;
};

class FolderSelectionTest : public ::testing::Test {
protected:
    // Each inbox FROM is "+49" followed by the pkid, so pkid 13 comes from "+4913", and every
    // RECEIVEDTIME is distinct.
    void SetUp() override
    {
        // Inbox rows 10..19: messages "even" or "odd" by pkid, all unread.
        for (int pkid = 10; pkid < 20; ++pkid)
            db_.Exec("INSERT INTO tblInbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) VALUES (" +
                     std::to_string(pkid) + ", '+49" + std::to_string(pkid) + "', 'me', '" +
                     (pkid % 2 ? "odd" : "even") + "', 4, 1, " + std::to_string(1700000000 + pkid) + ", 1)");
        db_.Exec("INSERT INTO tblGroup(Name) VALUES ('work'), ('Friends'), ('zoo')");   // 0, 1, 2
        db_.Exec("INSERT INTO tblGroup(Name) VALUES ('High')");
        // Moving High to pkid 64 takes it past the GROUPS bits, so contact 1 records it in HGROUPS
        // while GROUPS bit 1 << pkid marks work (pkid 0) and Friends (pkid 1).
        db_.Exec("UPDATE tblGroup SET PKID = 64 WHERE Name = 'High'");
        // 1: work and High; 2: Friends; 3: none; 4: work.
        db_.Exec("INSERT INTO tblContact(PKID, GSM, NAME, SURNAME, GROUPS, HGROUPS) VALUES "
                 "(1, '+1', 'Anna', 'A', 1, 1), (2, '+2', 'Bert', 'B', 2, 0), (3, '+3', 'Carl', 'C', 0, 0), "
                 "(4, '+4', 'Dora', 'D', 1, 0)");
    }

    // A query of the kind sorted by pkid descending, its ids read.
    CFolderQuery Query(int kind, msg::CFilterProducer* producer = nullptr)
    {
        CFolderQuery query(db_.handle(), kind, msg::DefaultBaseTemplate(kind), producer);
        // Sorting by column 1 descending puts the highest id in row 0.
        query.SetOrderClause("ORDER BY 1 DESC ");
        // A page of 50 rows from row 0 holds every seeded row, so selections never reach past the
        // loaded page.
        query.SetRowsPage(0, 50);
        EXPECT_TRUE(query.LoadRowsPage()) << query.RowsPage().Error();
        return query;
    }

    std::string Value(const std::string& sql) { return db_.Value(sql); }

    TestDatabase db_;
};

struct RangeCase {
    const char* name;
    std::vector<RowRange> ranges;
    bool limit;
    std::vector<std::int64_t> ids;
};

class SelectedRanges : public FolderSelectionTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(SelectedRanges, GiveTheIdsOfTheRowsInListOrder)
{
    const RangeCase& c = GetParam();
    // Row 3 shows 19 - 3 = 16, which is how each case's ranges map to its ids.
    CFolderQuery query = Query(msg::FOLDER_INBOX);   // rows 0..9 show pkids 19..10
    const CFolderSelection selection = CFolderSelection::OfRows(query, c.ranges, c.limit);
    EXPECT_EQ(selection.RowIds(), c.ids);
    EXPECT_EQ(selection.Count(), static_cast<int>(c.ids.size()));
    EXPECT_FALSE(selection.IsWholeFolder());
    EXPECT_EQ(selection.PkidList(), msg::JoinIds(c.ids));
}

// With limit set, at most the first two selected rows are kept: {3, 9} gives rows 3 and 4 (16,
// 15), and {0, 0}, {4, 9} gives rows 0 and 4 (19, 15). A range past the last row is cut at row 9.
INSTANTIATE_TEST_SUITE_P(
    Ranges, SelectedRanges,
    ::testing::Values(RangeCase{"none", {}, false, {}},
                      RangeCase{"one", {{2, 2}}, false, {17}},
                      RangeCase{"two ranges", {{0, 1}, {5, 6}}, false, {19, 18, 14, 13}},
                      RangeCase{"past the end clamped", {{8, 40}}, false, {11, 10}},
                      RangeCase{"limit within a range", {{3, 9}}, true, {16, 15}},
                      RangeCase{"limit across ranges", {{0, 0}, {4, 9}}, true, {19, 15}},
                      RangeCase{"limit with one row", {{4, 4}}, true, {15}}),
    [](const auto& info) {
        // Spaces become underscores because gtest needs test names made of identifier characters.
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST(RowRanges, SortAndMergeSoEachRowComesOnceInListOrder)
{
    // {0,2}, {2,4} and {5,5} overlap or touch and merge into 0..5, and the reversed {20,19} is
    // dropped. That leaves 0..5, 8..9 and 12..14, whose sizes add up to 6 + 2 + 3 = 11 rows.
    const auto merged = msg::NormalizeRanges({{8, 9}, {0, 2}, {2, 4}, {5, 5}, {20, 19}, {12, 14}});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].first, 0);
    EXPECT_EQ(merged[0].last, 5);
    EXPECT_EQ(merged[1].first, 8);
    EXPECT_EQ(merged[1].last, 9);
    EXPECT_EQ(merged[2].first, 12);
    EXPECT_EQ(msg::RowsInRanges(merged), 11);
    EXPECT_TRUE(msg::NormalizeRanges({}).empty());
}

TEST_F(FolderSelectionTest, EmptySelectionGivesNoClause)
{
    CFolderQuery query = Query(msg::FOLDER_INBOX);
    const CFolderSelection none = CFolderSelection::OfRows(query, {});
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(none.WhereClause(), "");
    EXPECT_EQ(none.RestoreCondition(), "");
    // With nothing selected, FirstPkid gives -1.
    EXPECT_EQ(none.FirstPkid(), -1);
}

TEST_F(FolderSelectionTest, GroupsRowsAreGroupPkids)
{
    // The groups list's row ids differ from the group pkids, here by 10 (74 for 64), so RowIds and
    // Pkids must be told apart; WhereClause and PkidList use the pkids.
    CFolderQuery query = Query(msg::FOLDER_GROUPS);   // row ids 74, 12, 11, 10
    const CFolderSelection selection = CFolderSelection::OfRows(query, {{0, 1}});
    EXPECT_EQ(selection.RowIds(), (std::vector<std::int64_t>{74, 12}));
    EXPECT_EQ(selection.Pkids(), (std::vector<std::int64_t>{64, 2}));
    EXPECT_EQ(selection.FirstPkid(), 64);
    EXPECT_EQ(selection.WhereClause(), " where pkid in(64,2)");
    const CFolderSelection all = CFolderSelection::WholeFolder(query);
    EXPECT_TRUE(all.IsWholeFolder());
    EXPECT_EQ(all.PkidList(), "64,2,1,0");
}

// Every row selected is the ids the list holds: rows that enter the search
// after the list was read (a new one, a changed one) stay out, and a row
// that leaves it stays in.
TEST_F(FolderSelectionTest, WholeFolderIsTheIdsTheListHolds)
{
    Search search;
    search.column = "`MESSAGE`";
    search.text = "odd";
    CFolderQuery query = Query(msg::FOLDER_INBOX, &search);
    const CFolderSelection all = CFolderSelection::WholeFolder(query);
    ASSERT_TRUE(all.IsWholeFolder());
    // After the list is read, pkid 99 enters the "odd" search, 10 turns odd and 11 stops being
    // odd. The whole-folder selection still names exactly the five pkids it held.
    db_.Exec("INSERT INTO tblInbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) VALUES "
             "(99, '+4999', 'me', 'odd late', 4, 1, 1700000099, 1);"
             "UPDATE tblInbox SET MESSAGE = 'odd now' WHERE PKID = 10;"
             "UPDATE tblInbox SET MESSAGE = 'even now' WHERE PKID = 11;");
    EXPECT_EQ(all.Pkids(), (std::vector<std::int64_t>{19, 17, 15, 13, 11}));
    EXPECT_EQ(all.PkidList(), "19,17,15,13,11");
    // Five rows are moved, including 11 which no longer matches. The inbox keeps 10, which now
    // matches but was not listed, and the new 99.
    EXPECT_EQ(db_.db().MoveToDeletedItems(all.WhereClause(), msg::FOLDER_INBOX), 5);
    EXPECT_EQ(Value("SELECT group_concat(PKID) FROM (SELECT PKID FROM tblInbox ORDER BY PKID)"),
              "10,12,14,16,18,99");
}

TEST_F(FolderSelectionTest, WholeContactsFolderNamesTheContactsItShows)
{
    Search search;
    search.column = "`NAME`";
    // Anna has no "r", so three of the four contacts are listed.
    search.text = "r";   // Bert, Carl, Dora
    CFolderQuery query = Query(msg::FOLDER_CONTACTS, &search);
    const CFolderSelection all = CFolderSelection::WholeFolder(query);
    ASSERT_TRUE(all.IsWholeFolder());
    // Group pkid 2 is bit 1 << 2 = 4 in GROUPS, so contacts 2, 3 and 4 all gain that bit.
    EXPECT_EQ(db_.db().AddToGroup(all.PkidList(), 2), 3);
    EXPECT_EQ(Value("SELECT group_concat(PKID) FROM (SELECT PKID FROM tblContact WHERE GROUPS & 4 ORDER BY PKID)"),
              "2,3,4");
}

TEST_F(FolderSelectionTest, RestoreByIdsPutsRowsBackUnderTheirPkid)
{
    CFolderQuery inbox = Query(msg::FOLDER_INBOX);
    // Rows 0 to 2 of the inbox are pkids 19, 18 and 17.
    const CFolderSelection three = CFolderSelection::OfRows(inbox, {{0, 2}});   // 19, 18, 17
    ASSERT_EQ(db_.db().MoveToDeletedItems(three.WhereClause(), msg::FOLDER_INBOX), 3);
    CFolderQuery deleted = Query(msg::FOLDER_DELETED_ITEMS);
    ASSERT_EQ(deleted.RowCount(), 3);
    const CFolderSelection two = CFolderSelection::OfRows(deleted, {{0, 1}});
    // Reads the FKID of the two chosen deleted rows before restoring; the restored inbox rows must
    // carry those values as their pkid.
    const std::string expected = Value("SELECT group_concat(FKID) FROM (SELECT FKID FROM tblDeletedItems WHERE PKID IN (" +
                                       two.PkidList() + ") ORDER BY FKID)");
    EXPECT_GT(db_.db().RestoreDeletedItems(two.RestoreCondition()), 0);
    EXPECT_EQ(Value("SELECT count(*) FROM tblDeletedItems"), "1");
    EXPECT_EQ(Value("SELECT group_concat(PKID) FROM (SELECT PKID FROM tblInbox WHERE PKID >= 17 ORDER BY PKID)"),
              expected);
    // Five characters means two two-digit pkids joined by one comma, so the comparison above
    // cannot pass on an empty string.
    EXPECT_EQ(expected.size(), 5u);
}

TEST_F(FolderSelectionTest, GroupMenuChecksTheGroupsOfOneContact)
{
    // Every group is listed for contact 1, and only High and work, the groups that contact 1
    // belongs to, come checked.
    const auto one = msg::ReadGroupMenuItems(db_.handle(), {1});
    ASSERT_EQ(one.size(), 4u);
    std::vector<std::string> names;
    std::vector<bool> checked;
    for (const auto& item : one) {
        names.push_back(item.name);
        checked.push_back(item.checked);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Friends", "High", "work", "zoo"}));
    EXPECT_EQ(checked, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(one[1].pkid, 64);

    // Contacts 1 and 2 share no group, so no item is checked for the pair.
    for (const auto& item : msg::ReadGroupMenuItems(db_.handle(), {1, 2}))
        EXPECT_FALSE(item.checked) << item.name;
    EXPECT_EQ(msg::ReadGroupMenuItems(db_.handle(), {1, 2}).front().name, "Friends");
}

TEST_F(FolderSelectionTest, MessageNumbersComeStoredInTheOrderGiven)
{
    // A contact whose GSM equals pkid 15's sender must not change what is read: the stored FROM
    // value comes back.
    db_.Exec("INSERT INTO tblContact(PKID, GSM, NAME, SURNAME) VALUES (7, '+4915', 'Shop 24', '')");
    // The numbers follow the order of the ids given, and pkid 999, which does not exist, is
    // skipped.
    EXPECT_EQ(msg::ReadMessageNumbers(db_.handle(), msg::FOLDER_INBOX, "FROM", {15, 12, 999, 10}),
              (std::vector<std::string>{"+4915", "+4912", "+4910"}));
    // A column that holds no number, or a folder without messages, yields nothing.
    EXPECT_TRUE(msg::ReadMessageNumbers(db_.handle(), msg::FOLDER_INBOX, "MESSAGE", {15}).empty());
    EXPECT_TRUE(msg::ReadMessageNumbers(db_.handle(), msg::FOLDER_GROUPS, "TO", {1}).empty());
}

// Takes column 1 of every row and sorts it, so comparisons do not depend on the row order of the
// statement.
std::vector<std::string> Gsms(TestDatabase& db, const std::string& query)
{
    std::vector<std::string> gsms;
    for (const auto& row : db.Rows(query))
        gsms.push_back(row.at(1));
    std::sort(gsms.begin(), gsms.end());
    return gsms;
}

TEST_F(FolderSelectionTest, RecipientsOfChosenGroupsAreTheirMembers)
{
    CFolderQuery groups = Query(msg::FOLDER_GROUPS);   // High(64), zoo(2), Friends(1), work(0)
    // Rows 0 and 2 are High and Friends: contact 1 is in High and contact 2 in Friends. Zoo at row
    // 1 has no members.
    const CFolderSelection highAndFriends = CFolderSelection::OfRows(groups, {{0, 0}, {2, 2}});
    EXPECT_EQ(Gsms(db_, msg::RecipientsQuery(groups, highAndFriends)), (std::vector<std::string>{"+1", "+2"}));
    const CFolderSelection zoo = CFolderSelection::OfRows(groups, {{1, 1}});
    EXPECT_TRUE(Gsms(db_, msg::RecipientsQuery(groups, zoo)).empty());

    CFolderQuery contacts = Query(msg::FOLDER_CONTACTS);   // 4, 3, 2, 1
    // Rows 0 and 1 of the contacts list are contacts 4 and 3.
    EXPECT_EQ(Gsms(db_, msg::RecipientsQuery(contacts, CFolderSelection::OfRows(contacts, {{0, 1}}))),
              (std::vector<std::string>{"+3", "+4"}));
    // For the whole folder the query reuses the list's statement instead of its id list, yet it
    // still reaches all four contacts.
    const std::string every = msg::RecipientsQuery(contacts, CFolderSelection::WholeFolder(contacts));
    EXPECT_EQ(every.find("4,3,2,1"), std::string::npos) << "the list's statement, not its ids";
    EXPECT_EQ(Gsms(db_, every), (std::vector<std::string>{"+1", "+2", "+3", "+4"}));
    // A default-constructed selection gives no query at all.
    EXPECT_EQ(msg::RecipientsQuery(contacts, CFolderSelection()), "");
}

TEST_F(FolderSelectionTest, ExportOfChosenRowsKeepsTheSearch)
{
    Search search;
    search.column = "`MESSAGE`";
    search.text = "even";
    CFolderQuery query = Query(msg::FOLDER_INBOX, &search);   // 18, 16, 14, 12, 10
    // Rows 1 and 2 of the "even" list are pkids 16 and 14.
    const CFolderSelection two = CFolderSelection::OfRows(query, {{1, 2}});
    const auto rows = db_.Rows(msg::SelectionExportSql(query, true, two.RowIdList()));
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> ids{rows[0][0], rows[1][0]};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"14", "16"}));
    // Exporting the whole folder keeps the search, so only its five rows come out, not all ten.
    EXPECT_EQ(db_.Rows(msg::SelectionExportSql(query, true, CFolderSelection::WholeFolder(query).RowIdList())).size(),
              5u);
}

TEST_F(FolderSelectionTest, ExportOfGroupMembersQualifiesThePkid)
{
    // Members of group 0 (work) are contacts 1 and 4; sorted descending, row 0 is contact 4.
    CFolderQuery members = Query(msg::KindOfGroup(0));   // 4, 1
    const CFolderSelection first = CFolderSelection::OfRows(members, {{0, 0}});
    const auto rows = db_.Rows(msg::SelectionExportSql(members, true, first.RowIdList()));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "4");
}

// The inbox rows 10..19 hold "even" or "odd" by pkid; 10 to 14 come from
// "+4910".."+4914", 15 to 19 from "+4915".."+4919".
struct AppliedCase {
    const char* what;
    msg::FolderSearch search;
    std::vector<std::int64_t> ids;   // in list order (pkid descending)
};

class AppliedSearchRows : public FolderSelectionTest, public ::testing::WithParamInterface<AppliedCase> {};

// Every statement over "the rows shown" (the count, every row for a command,
// the export) narrows by the applied search: exactly the listed rows.
TEST_P(AppliedSearchRows, NameExactlyTheListedRows)
{
    const AppliedCase& c = GetParam();
    msg::CAppliedSearch applied;
    applied.Apply(c.search);
    CFolderQuery query = Query(msg::FOLDER_INBOX, &applied);
    std::vector<std::int64_t> listed;
    // AppendRowIds reads rows 0 to RowCount - 1; for an empty list that is 0 to -1, and the list
    // must stay empty.
    query.AppendRowIds(0, query.RowCount() - 1, listed);
    EXPECT_EQ(listed, c.ids);
    // The count, the whole-folder selection and the export below must each agree with the listed
    // rows.
    EXPECT_EQ(query.CountRows(false), static_cast<int>(c.ids.size()));
    const CFolderSelection all = CFolderSelection::WholeFolder(query);
    EXPECT_EQ(all.Count(), static_cast<int>(c.ids.size()));
    std::vector<std::int64_t> named;
    for (const auto& row : db_.Rows("SELECT PKID FROM tblInbox WHERE PKID IN (" + all.PkidList() + ") ORDER BY PKID DESC"))
        named.push_back(std::stoll(row[0]));
    // The ids named by PkidList are compared only when at least one row is listed.
    if (!c.ids.empty()) {
        EXPECT_EQ(named, c.ids);
    }
    EXPECT_EQ(db_.Rows(msg::SelectionExportSql(query, true, all.RowIdList())).size(), c.ids.size());
}

// A search with no column, or no text, narrows nothing and all ten rows stay. In "two words" a row
// matching either word is kept: 16 ends in "6" and 13 ends in "3". "begins +491" matches every
// sender.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppliedSearchRows,
    ::testing::Values(
        AppliedCase{"none", {}, {19, 18, 17, 16, 15, 14, 13, 12, 11, 10}},
        AppliedCase{"text without a column", {"", msg::SEARCH_CONTAINS, "odd"}, {19, 18, 17, 16, 15, 14, 13, 12, 11, 10}},
        AppliedCase{"column without a text", {"`MESSAGE`", msg::SEARCH_ENDS, ""}, {19, 18, 17, 16, 15, 14, 13, 12, 11, 10}},
        AppliedCase{"contains", {"`MESSAGE`", msg::SEARCH_CONTAINS, "dd"}, {19, 17, 15, 13, 11}},
        AppliedCase{"begins", {"`FROM`", msg::SEARCH_BEGINS, "+491"}, {19, 18, 17, 16, 15, 14, 13, 12, 11, 10}},
        AppliedCase{"ends", {"`FROM`", msg::SEARCH_ENDS, "3"}, {13}},
        AppliedCase{"two words", {"`FROM`", msg::SEARCH_ENDS, "3 6"}, {16, 13}},
        AppliedCase{"nothing matches", {"`MESSAGE`", msg::SEARCH_BEGINS, "dd"}, {}}),
    [](const ::testing::TestParamInfo<AppliedCase>& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A change of the controls reads the list again only when it narrows the
// rows otherwise: a mode or a column chosen without a text shows the same.
TEST(AppliedSearch, DiffersOnlyWhenTheRowsWould)
{
    const msg::FolderSearch applied{"`MESSAGE`", msg::SEARCH_CONTAINS, "inv"};
    struct Case {
        const char* what;
        msg::FolderSearch controls;
        bool differs;
    } cases[] = {
        {"the same", applied, false},
        {"another column", {"`BATCH`", msg::SEARCH_CONTAINS, "inv"}, true},
        {"another mode", {"`MESSAGE`", msg::SEARCH_BEGINS, "inv"}, true},
        {"another text", {"`MESSAGE`", msg::SEARCH_CONTAINS, "invo"}, true},
        {"text cleared", {"`MESSAGE`", msg::SEARCH_CONTAINS, ""}, true},
        {"no column", {"", msg::SEARCH_CONTAINS, "inv"}, true},
    };
    // A fresh search is applied for each case, so no case sees the previous one's state.
    for (const Case& c : cases) {
        msg::CAppliedSearch search;
        search.Apply(applied);
        EXPECT_EQ(search.Differs(c.controls), c.differs) << c.what;
    }
    msg::CAppliedSearch none;
    // With nothing applied, controls missing a column or a text would show the same rows, so they
    // do not count as different.
    EXPECT_FALSE(none.Differs({"", msg::SEARCH_ENDS, "inv"}));
    EXPECT_FALSE(none.Differs({"`MESSAGE`", msg::SEARCH_BEGINS, ""}));
    // Clear after Apply must leave no clause, the same as never applying one.
    none.Apply({"`MESSAGE`", msg::SEARCH_CONTAINS, "inv"});
    none.Clear();
    EXPECT_EQ(none.Applied().Clause(), "");
}

} // namespace

/*
 * Exercises CFolderQuery, which lists one folder kind through a statement template, an optional
 * order clause and an optional search filter from a producer. It reads the folder's ordered row
 * ids first and then loads pages of full rows by id. RowCount, GetRowPkid and RowOfId answer from
 * the kept ids, while GetCellText reads the current page and, when allowed, reloads a page centred
 * on the requested row. StatementLog records the statements run on the connection, which shows
 * what is answered without a query. Other tests cover quoting in search producers, refusal of a
 * second statement, CTableResult, AppendSearchClause, folder table names and ids handed in from
 * outside.
 */
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "core/query/SearchFilter.h"
#include "core/query/SqlQuote.h"
#include "core/query/TableResult.h"
#include "tests/core/query/StatementLog.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using msg::CFolderQuery;
using testsupport::TestDatabase;
using querytest::StatementLog;

// A database with rows in every folder; pkids chosen so each folder's first
// row is told apart from the others'.
class FolderQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Inbox 102 has an empty contact and 103 a NULL one, so the display column must fall back
        // to the number in both cases.
        db_.Exec("INSERT INTO tblInbox(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) VALUES"
                 "(101, '+111', 'me', 'Ann', 'in one', 6, 1, 1700000000, 1),"
                 "(102, '+112', 'me', '', 'in two', 6, 2, 1700000100, 0),"
                 "(103, '+113', 'me', NULL, 'in three', 8, 1, 1700000200, 0)");
        db_.Exec("INSERT INTO tblSentItems(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
                 "fkStatusId, STATUSTIME) VALUES (201, 'Shop', '+211', 'Bob', 'sent one', 8, 1, 'b1', 1700000000, 1, "
                 "1700000050), (202, 'Shop', '+212', '', 'sent two', 8, 1, 'b1', 1700000000, 0, 1700000060)");
        db_.Exec("INSERT INTO tblTemplates(PKID, NAME, DESCRIPTION) VALUES (301, 'greeting', 'Hello'), "
                 "(302, 'bye', 'Bye')");
        db_.Exec("INSERT INTO tblDraft(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, ISNEW) VALUES "
                 "(401, 'Shop', '+411', 'draft', 5, 1, 1)");
        db_.Exec("INSERT INTO tblOutbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, ISNEW) VALUES "
                 "(501, 'Shop', '+511', 'out', 3, 1, 1), (502, 'Shop', '+512', 'out', 3, 1, 1)");
        db_.Exec("INSERT INTO tblDeletedItems(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, ORIGIN, fkId) VALUES "
                 "(601, 'Shop', '+611', 'gone', 4, 1, 1, 9)");
        db_.Exec("INSERT INTO tblSchedule(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING) VALUES "
                 "(701, 'Shop', '+711', 'later', 5, 1)");
        // The two groups get ids 0 and 1, which GROUPS and HGROUPS address as bits.
        db_.Exec("INSERT INTO tblGroup(Name) VALUES ('Friends'), ('Work')");   // ids 0 and 1
        // groups: 901 in group 0, 902 in group 0 and 1, 903 in group 64 (bit 0 of HGROUPS),
        // 904 in no group.
        db_.Exec("INSERT INTO tblContact(PKID, GSM, NAME, SURNAME, BIRTHDATE, GROUPS, HGROUPS) VALUES "
                 "(901, '+901', 'Ann', 'Lee', 36526.0, 1, 0), (902, '+902', 'Bob', 'Ray', 0, 3, 0), "
                 "(903, '+903', 'Cid', 'Moe', NULL, 0, 1), (904, '+904', 'Dee', 'Ode', NULL, 0, 0)");
    }

    // Each query uses its kind's default template, and the query object is returned by value.
    CFolderQuery Query(int kind, msg::CFilterProducer* producer = nullptr)
    {
        return CFolderQuery(db_.handle(), kind, msg::DefaultBaseTemplate(kind), producer);
    }

    TestDatabase db_;
};

struct FolderCase {
    int kind;
    int rows;
    std::string firstCell;   // column 0 of row 0, in pkid order
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << "kind " << c.kind; }

class EveryFolder : public FolderQueryTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(EveryFolder, CountsAndPagesItsRows)
{
    const FolderCase& c = GetParam();
    CFolderQuery query(db_.handle(), c.kind, msg::DefaultBaseTemplate(c.kind), nullptr);
    // Ordering by column 1 makes row 0 the lowest pkid, so firstCell can be fixed per kind.
    query.SetOrderClause("ORDER BY 1 ");
    query.SetRowsPage(0, 10);
    ASSERT_TRUE(query.LoadRowsPage()) << query.RowsPage().Error();
    // With no producer, CountRows gives the same count with and without the filter.
    EXPECT_EQ(query.CountRows(true), c.rows);
    EXPECT_EQ(query.CountRows(false), c.rows);
    EXPECT_EQ(query.RowsPage().Rows(), c.rows);
    EXPECT_EQ(query.GetCellText(0, 0, true), c.firstCell);
    // Column 0 of the page and the pkid from the kept ids must agree on the same row.
    EXPECT_EQ(query.GetRowPkid(0), c.firstCell);
}

// KindOfGroup(64) reaches contact 903 only through HGROUPS, and group 2 has no members, so it
// gives 0 rows and an empty cell. Each test is named after its kind number.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryFolder,
    ::testing::Values(FolderCase{msg::FOLDER_MESSAGING, 7, "1"}, FolderCase{msg::FOLDER_INBOX, 3, "101"},
                      FolderCase{msg::FOLDER_SENT_ITEMS, 2, "201"}, FolderCase{msg::FOLDER_TEMPLATES, 2, "301"},
                      FolderCase{msg::FOLDER_DRAFTS, 1, "401"}, FolderCase{msg::FOLDER_OUTBOX, 2, "501"},
                      FolderCase{msg::FOLDER_DELETED_ITEMS, 1, "601"}, FolderCase{msg::FOLDER_SCHEDULE, 1, "701"},
                      FolderCase{msg::FOLDER_PHONEBOOK, 2, "8"}, FolderCase{msg::FOLDER_CONTACTS, 4, "901"},
                      FolderCase{msg::FOLDER_GROUPS, 2, "10"}, FolderCase{msg::KindOfGroup(0), 2, "901"},
                      FolderCase{msg::KindOfGroup(1), 1, "902"}, FolderCase{msg::KindOfGroup(64), 1, "903"},
                      FolderCase{msg::KindOfGroup(2), 0, ""}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return "Kind" + std::to_string(info.param.kind); });

TEST_F(FolderQueryTest, DisplayColumnsOfTheViewsReachTheCells)
{
    CFolderQuery inbox = Query(msg::FOLDER_INBOX);
    inbox.SetOrderClause("ORDER BY 1 ");
    inbox.SetRowsPage(0, 10);
    ASSERT_TRUE(inbox.LoadRowsPage());
    // TXTFROM is built in the view: contact name and number when a contact is set, the bare number
    // when it is empty (row 1, pkid 102).
    EXPECT_EQ(inbox.GetCellText(0, 1, false), "Ann (+111)");   // TXTFROM: contact and number
    EXPECT_EQ(inbox.GetCellText(1, 1, false), "+112");
    // CODING 1 shows as GSM7 and 2 as UTF16, and SIZE 6 shows as "6 char(s)".
    EXPECT_EQ(inbox.GetCellText(0, 4, false), "GSM7");
    EXPECT_EQ(inbox.GetCellText(1, 4, false), "UTF16");
    EXPECT_EQ(inbox.GetCellText(0, 6, false), "6 char(s)");
    EXPECT_EQ(inbox.GetCellText(0, 7, false), "1");
}

TEST_F(FolderQueryTest, ColumnOutsideThePageGivesEmptyTextWithoutAQuery)
{
    CFolderQuery query = Query(msg::FOLDER_INBOX);
    query.SetRowsPage(0, 10);
    ASSERT_TRUE(query.LoadRowsPage());
    StatementLog log(db_.handle());
    // Negative, one past the last and far beyond: each gives "" before any reload is tried, even
    // though reload is allowed.
    for (const int column : {-1, query.RowsPage().Columns(), 100})
        EXPECT_EQ(query.GetCellText(0, column, true), "") << column;
    EXPECT_TRUE(log.statements().empty());
}

TEST_F(FolderQueryTest, RowOutsideThePageLoadsThePageAroundIt)
{
    // 200 more inbox rows, pkids 1000 to 1199, make 203 rows in all. Ordered by pkid, row r from 3
    // on holds pkid 997 + r.
    db_.Exec("WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) "
             "INSERT INTO tblInbox(PKID, `FROM`, MESSAGE, SIZE, CODING) SELECT i, '+1', 'm' || i, 2, 1 FROM n");
    CFolderQuery query = Query(msg::FOLDER_INBOX);
    query.SetOrderClause("ORDER BY 1 ");
    query.SetRowsPage(100, 40);
    ASSERT_TRUE(query.LoadRowsPage());
    // Rows 100 to 139 are in the page; row 0 is pkid 101, rows 3 on are 1000 on.
    StatementLog log(db_.handle());
    // Row 139 is the last row of the page running from 100 to 139, so its pkid, 997 + 139 = 1136,
    // comes without a statement.
    EXPECT_EQ(query.GetCellText(139, 0, true), "1136");
    EXPECT_TRUE(log.statements().empty());

    // Row 150 lies below the page: the new page is centred on it, so the
    // rows above and below it are there too.
    EXPECT_EQ(query.GetCellText(150, 0, true), "1147");
    ASSERT_EQ(log.statements().size(), 1u);
    // The page is read by its ids, not by an offset, so no LIMIT appears in the statement.
    EXPECT_EQ(log.statements()[0].find("LIMIT"), std::string::npos) << log.statements()[0];
    // The page is centred on row 150: 150 - 40/2 = 130, covering rows 130 to 169.
    EXPECT_EQ(query.RowsFirst(), 130);
    EXPECT_TRUE(query.InPage(130));
    EXPECT_TRUE(query.InPage(169));
    EXPECT_FALSE(query.InPage(170));

    EXPECT_EQ(query.GetCellText(131, 0, false), "1128");   // now in the page
    // With reload not allowed, a row outside the page gives "" and runs nothing.
    EXPECT_EQ(query.GetCellText(500, 0, false), "");       // outside, no reload allowed
    EXPECT_EQ(log.statements().size(), 1u);
    // Row 5000 lies past the 203 rows known from the ids, so nothing is loaded even though reload
    // is allowed.
    EXPECT_EQ(query.GetCellText(5000, 0, true), "");       // beyond the folder's end
    EXPECT_EQ(log.statements().size(), 1u);

    // The last rows: the page ends with the folder, it does not run past it.
    EXPECT_EQ(query.GetCellText(202, 0, true), "1199");
    // Centring on row 202 would run past the end, so the page is moved back to end at the last
    // row: 203 - 40 = 163.
    EXPECT_EQ(query.RowsFirst(), 203 - 40);
}

TEST_F(FolderQueryTest, PkidOfAnyRowComesFromTheOrderedIdsWithoutAQuery)
{
    // 4000 more rows, pkids 1000 to 4999, make 4003 in all, again with row r holding pkid 997 + r
    // from row 3 on.
    db_.Exec("WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 4999) "
             "INSERT INTO tblInbox(PKID, `FROM`, MESSAGE, SIZE, CODING) SELECT i, '+1', 'm', 1, 1 FROM n");
    CFolderQuery query = Query(msg::FOLDER_INBOX);
    query.SetOrderClause("ORDER BY 1 ");
    query.SetRowsPage(0, 20);
    ASSERT_TRUE(query.LoadRowsPage());
    EXPECT_EQ(query.RowCount(), 4003);
    StatementLog log(db_.handle());
    // 997 + 500 = 1497. This row and the next two lie outside the 20-row page, yet they are
    // answered from the kept ids.
    EXPECT_EQ(query.GetRowPkid(500), "1497");
    EXPECT_EQ(query.GetRowPkid(4002), "4999");
    EXPECT_EQ(query.GetRowPkid(10), "1007");
    // RowOfId is the inverse lookup; an id not in the folder gives -1.
    EXPECT_EQ(query.RowOfId(1497), 500);
    EXPECT_EQ(query.RowOfId(7), -1);
    EXPECT_TRUE(log.statements().empty());
    // The row numbers 9999 and -1 are outside the id list and give "".
    EXPECT_EQ(query.GetRowPkid(9999), "");   // the folder has no such row
    EXPECT_EQ(query.GetRowPkid(-1), "");
}

TEST_F(FolderQueryTest, GroupsPkidPageReadsTheFirstColumnByPosition)
{
    CFolderQuery groups = Query(msg::FOLDER_GROUPS);
    groups.SetOrderClause("ORDER BY upper(NAME) ");
    groups.SetRowsPage(0, 1);
    ASSERT_TRUE(groups.LoadRowsPage());
    // Upper-case names order Friends before Work. Row 1 lies outside the one-row page, and its
    // pkid still comes from the ids read by position.
    EXPECT_EQ(groups.GetRowPkid(0), "10");   // Friends: pkid 0 + 10
    EXPECT_EQ(groups.GetRowPkid(1), "11");   // Work, from the pkid page
    EXPECT_EQ(groups.GetRowPkid(2), "");
}

TEST_F(FolderQueryTest, GroupBeyond63TestsTheBitsOfHgroups)
{
    // Kind 75 is group 64's kind, as the statement text shows: a group below 64 tests GROUPS, and
    // others test HGROUPS at bit (group % 64).
    const std::string count = msg::FolderCountSql(75);
    EXPECT_NE(count.find("(case when 64 < 64 then groups else hgroups end) & (1<<0)"), std::string::npos) << count;
    EXPECT_NE(count.find("WHERE \t\t\t\t\t("), std::string::npos);
    EXPECT_NE(msg::GroupMembersSql(64).find("(case when 64 < 64 then groups else hgroups end)&(1<<0%64)"),
              std::string::npos);

    CFolderQuery query = Query(75);
    // CountRows runs a fresh count each time, so the UPDATE below shows up without reloading the
    // query.
    EXPECT_EQ(query.CountRows(true), 1);   // 903 (HGROUPS 1), not 901 (GROUPS 1)
    query.SetRowsPage(0, 10);
    ASSERT_TRUE(query.LoadRowsPage());
    ASSERT_EQ(query.RowsPage().Rows(), 1);
    // Column 1 of the group-member rows holds the GSM.
    EXPECT_EQ(query.GetCellText(0, 1, false), "+903");

    db_.Exec("UPDATE tblContact SET HGROUPS = 2 WHERE PKID = 903");   // bit 1: group 65
    EXPECT_EQ(query.CountRows(true), 0);
    // SetKind switches the same query to kind 76, group 65, which is bit 1 of HGROUPS.
    query.SetKind(76);
    EXPECT_EQ(query.CountRows(true), 1);
}

TEST_F(FolderQueryTest, RawColumnNamesForTheExport)
{
    CFolderQuery contacts = Query(msg::FOLDER_CONTACTS);
    // Passing true gives raw stored columns for the export: BIRTHDATE is converted with OLEDT
    // under its own name, and Sent Items lists FROM and TO in place of the TXTFROM display column.
    const std::string raw = contacts.BuildBaseSql(true);
    EXPECT_NE(raw.find("OLEDT(`BIRTHDATE`) AS `BIRTHDATE`"), std::string::npos) << raw;
    EXPECT_EQ(contacts.BuildBaseSql(false).find("OLEDT(`BIRTHDATE`) AS `BIRTHDATE`"), std::string::npos);

    CFolderQuery sent = Query(msg::FOLDER_SENT_ITEMS);
    const std::string sentRaw = sent.BuildBaseSql(true);
    EXPECT_NE(sentRaw.find("`FROM`, `TO`,"), std::string::npos) << sentRaw;
    EXPECT_EQ(sentRaw.find("TXTFROM"), std::string::npos);

    msg::CTableResult result(raw + " ORDER BY 1;");
    ASSERT_TRUE(result.Load(db_.handle())) << result.Error();
    // Row 0 of a CTableResult holds the column names, so the data of 901 and 902 is in rows 1 and
    // 2.
    EXPECT_EQ(result.Cell(0, 9), "BIRTHDATE");
    EXPECT_FALSE(result.Cell(1, 9).empty());   // 901 has a birth date
    EXPECT_EQ(result.Cell(2, 9), "");           // 902's 0 became NULL
}

TEST_F(FolderQueryTest, StatementForms)
{
    CFolderQuery query = Query(msg::FOLDER_TEMPLATES);
    query.SetOrderClause("ORDER BY `NAME` DESC ");
    const std::string base = msg::FolderSqlTemplate(msg::SQL_TEMPLATES);
    // The ordered-ids statement wraps the template without its trailing blanks.
    const std::string trimmed = base.substr(0, base.find_last_not_of(' ') + 1);
    // The row id is the last key, and only the ids are listed.
    EXPECT_EQ(query.BuildOrderedIdsSql(), "SELECT PKID FROM (" + trimmed + " ORDER BY `NAME` DESC, 1);");
    // The page statement has one "?" per id, and the ids are bound in its IN list.
    EXPECT_EQ(query.BuildPageSql(3), base + " WHERE `PKID` IN (?,?,?);");
    // Clearing the columns also clears the order clause, so only the pkid key remains.
    query.ClearColumns();
    EXPECT_TRUE(query.OrderClause().empty());
    EXPECT_EQ(query.BuildOrderedIdsSql(), "SELECT PKID FROM (" + trimmed + " ORDER BY 1);");

    // The group members' statement has its own WHERE.
    CFolderQuery members = Query(msg::KindOfGroup(1));
    // The group-member template has its own WHERE, so the id test is joined with AND.
    EXPECT_NE(members.BuildPageSql(1).find("  AND c.`PKID` IN (?);"), std::string::npos) << members.BuildPageSql(1);
    CFolderQuery groups = Query(msg::FOLDER_GROUPS);
    // The groups statement selects every column, which matches the pkid being read by position.
    EXPECT_NE(groups.BuildOrderedIdsSql().find("SELECT * FROM ("), std::string::npos);

    query.SetOrderClause("ORDER BY `NAME` DESC ");
    // A first row of -1 loads every row at once.
    query.SetRowsPage(-1, 10);   // every row
    ASSERT_TRUE(query.LoadRowsPage());
    EXPECT_EQ(query.GetCellText(0, 1, false), "greeting");   // names descending
    EXPECT_EQ(query.GetCellText(1, 1, false), "bye");
}

TEST_F(FolderQueryTest, TiesKeepOneOrderSoPkidAndRowsAgreeOnEveryRow)
{
    // 10,000 rows that all share the sort key: only the row id tells them apart.
    db_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
             "INSERT INTO tblSentItems(`FROM`, `TO`, MESSAGE, SIZE, CODING, fkStatusId) "
             "SELECT 'Same', '+' || ((i * 7919) % 10007), 'm' || i, 1, 1, 0 FROM n");
    CFolderQuery sent = Query(msg::FOLDER_SENT_ITEMS);
    sent.SetOrderClause("ORDER BY `TXTFROM` DESC");
    sent.SetRowsPage(0, 64);
    ASSERT_TRUE(sent.LoadRowsPage());
    // 10,000 new rows plus the two from SetUp give 10002.
    ASSERT_EQ(sent.RowCount(), 10002);
    std::string previous;
    int mismatches = 0;
    // Each 64-row page is reloaded as the loop walks down. A mismatch means a page statement and
    // the id list ordered the tied rows differently.
    for (int r = 0; r < sent.RowCount(); ++r) {
        const std::string fromRows = sent.GetCellText(r, 0, true);
        if (fromRows != sent.GetRowPkid(r) || fromRows.empty())
            ++mismatches;
        if (r > 0 && sent.GetCellText(r, 1, false) == "Same" && sent.GetCellText(r - 1, 1, true) == "Same") {
            // Rows that tie on the sort key must follow each other in ascending pkid.
            EXPECT_LT(std::stoll(previous), std::stoll(fromRows)) << r;   // ties by ascending pkid
        }
        previous = fromRows;
    }
    EXPECT_EQ(mismatches, 0);
    // Read backwards, the pages give the same rows.
    for (int r = sent.RowCount() - 1; r >= 0; r -= 97)
        EXPECT_EQ(sent.GetCellText(r, 0, true), sent.GetRowPkid(r)) << r;
}

TEST_F(FolderQueryTest, ADataChangeIsSeenAfterTheOrderIsReadAgain)
{
    CFolderQuery outbox = Query(msg::FOLDER_OUTBOX);
    outbox.SetRowsPage(0, 10);
    ASSERT_TRUE(outbox.LoadRowsPage());
    EXPECT_EQ(outbox.RowCount(), 2);
    db_.Exec("DELETE FROM tblOutbox WHERE PKID = 501");
    // Dropping the kept ids makes the next read run the ordered-ids statement again, so the
    // deleted row 501 is gone from both the ids and the page.
    outbox.ForgetOrder();
    EXPECT_EQ(outbox.GetCellText(0, 0, true), "502");
    EXPECT_EQ(outbox.RowCount(), 1);
}

// A search box's producer: the user's text enters the statement only as a
// quoted literal.
class SearchProducer : public msg::CFilterProducer {
public:
    std::string text;
    // The producer is asked again at every build, so changing text takes effect at the next load.
    void BuildSearchFilter(std::string& statement) override
    {
        if (text.empty())
            return;
        // AND is used only when the statement already has a WHERE, as the group-member template
        // does; otherwise a WHERE is started.
        statement += statement.find(" WHERE ") != std::string::npos && statement.find(" WHERE ") > 0 ? " AND "
                                                                                                       : " WHERE ";
        // The wildcards are added before quoting, so the user's quotes are doubled inside a single
        // literal.
        statement += "(`NAME` LIKE " + msg::QuoteSqlText("%" + text + "%") + ")";
    }
};

// A producer that pastes text raw, as a careless owner would.
class RawProducer : public msg::CFilterProducer {
public:
    std::string tail;
    // The tail is appended unchanged, so anything it holds becomes part of the statement.
    void BuildSearchFilter(std::string& statement) override { statement += tail; }
};

TEST_F(FolderQueryTest, SearchTextWithQuotesAndSemicolonFindsItsRowAndRunsNothingElse)
{
    // The name holds a single quote (doubled here), a double quote, a semicolon and a DROP
    // statement as plain text.
    db_.Exec("INSERT INTO tblContact(PKID, GSM, NAME) VALUES (905, '+905', 'O''Brien\"; DROP TABLE tblInbox; --')");
    SearchProducer search;
    search.text = "Brien\"; DROP TABLE tblInbox; --";
    CFolderQuery contacts(db_.handle(), msg::FOLDER_CONTACTS, msg::SQL_CONTACTS, &search);
    contacts.SetRowsPage(0, 10);
    StatementLog log(db_.handle());
    ASSERT_TRUE(contacts.LoadRowsPage()) << contacts.RowsPage().Error();
    EXPECT_EQ(contacts.CountRows(false), 1);
    // Passing true counts without the search filter and gives all five contacts; passing false
    // applies it and finds only 905.
    EXPECT_EQ(contacts.CountRows(true), 5);
    EXPECT_EQ(contacts.GetCellText(0, 0, false), "905");
    // No other statement ran, and the inbox still holds its three rows.
    EXPECT_EQ(log.statements().size(), 4u);   // the ordered ids, the page, two counts
    EXPECT_EQ(db_.Value("SELECT count(*) FROM tblInbox"), "3");

    search.text = "'";   // a lone quote matches nothing and breaks nothing
    ASSERT_TRUE(contacts.LoadRowsPage());
    // The lone quote is matched literally and finds O'Brien, the one name that contains it.
    EXPECT_EQ(contacts.CountRows(false), 1);   // O'Brien

    // Group members: the search narrows the group's own WHERE.
    search.text = "Bob";
    CFolderQuery members(db_.handle(), msg::KindOfGroup(0), msg::SQL_GROUP_MEMBERS, &search);
    // Group 0 holds Ann and Bob (901 and 902); the search leaves only Bob.
    EXPECT_EQ(members.CountRows(false), 1);
    EXPECT_EQ(members.CountRows(true), 2);
}

TEST_F(FolderQueryTest, StatementWithASecondStatementIsRefusedBeforeAnythingRuns)
{
    RawProducer raw;
    raw.tail = " WHERE 1; DELETE FROM tblInbox";
    CFolderQuery query(db_.handle(), msg::FOLDER_TEMPLATES, msg::SQL_TEMPLATES, &raw);
    query.SetRowsPage(-1, 0);
    // The second statement in the tail makes the load fail before anything runs, so the page stays
    // empty and the inbox keeps its three rows.
    EXPECT_FALSE(query.LoadRowsPage());
    EXPECT_EQ(query.RowsPage().Columns(), 0);
    EXPECT_EQ(query.GetCellText(0, 0, true), "");
    // The count is refused the same way and gives 0.
    EXPECT_EQ(query.CountRows(false), 0);
    EXPECT_EQ(db_.Value("SELECT count(*) FROM tblInbox"), "3");

    // Semicolons followed only by comments or blanks add no second statement, so the load runs and
    // lists both templates.
    raw.tail = " WHERE 1 ; -- a comment\n /* and another */ ;";   // harmless tails still run
    EXPECT_TRUE(query.LoadRowsPage()) << query.RowsPage().Error();
    EXPECT_EQ(query.RowsPage().Rows(), 2);
}

TEST_F(FolderQueryTest, TableResultFromATemplateOrAFinishedStatement)
{
    msg::CTableResult counters(msg::SQL_TREE_COUNTERS);
    // A table result built from a template id takes that template's text as its statement.
    EXPECT_EQ(counters.Sql(), "SELECT ID, BOLD, LABEL FROM VWTREECOUNTER ");
    ASSERT_TRUE(counters.Load(db_.handle())) << counters.Error();
    EXPECT_EQ(counters.Columns(), 3);
    EXPECT_GT(counters.Rows(), 0);

    // A finished text is used as it stands: its "%" is no placeholder.
    msg::CTableResult like("SELECT GSM FROM tblContact WHERE GSM LIKE '%90%' AND NAME = '%s' ORDER BY 1;");
    ASSERT_TRUE(like.Load(db_.handle()));
    EXPECT_EQ(like.Rows(), 0);
    EXPECT_EQ(like.Columns(), 1);
    // Rows() leaves out row 0, which holds the column names even when no data row came back.
    EXPECT_EQ(like.Cell(0, 0), "GSM");   // names even without rows

    msg::CTableResult broken("SELECT nope FROM nowhere");
    EXPECT_FALSE(broken.Load(db_.handle()));
    // Error() carries the database's message.
    EXPECT_NE(broken.Error().find("no such"), std::string::npos) << broken.Error();
}

struct SearchCase {
    const char* name;
    std::string statement;
    std::string column;
    int mode;
    std::string text;
    // Only the appended tail is compared, so the statement it was built on can be any text.
    std::string expected;   // what is appended
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class SearchClause : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchClause, AppendsQuotedLikeTerms)
{
    const SearchCase& c = GetParam();
    std::string statement = c.statement;
    msg::AppendSearchClause(statement, c.column, c.mode, c.text);
    EXPECT_EQ(statement.substr(c.statement.size()), c.expected);
}

// Mode 0 contains the text, 1 begins with it and 2 ends with it. Blank-separated words become
// terms joined by OR, and a text of blanks only stays one pattern. Quotes are doubled, while ";"
// and "%" or "_" pass through unchanged. A statement holding " WHERE " gets AND, and the expected
// strings keep the exact spacing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchClause,
    ::testing::Values(
        SearchCase{"NoColumn", "SELECT 1 FROM t", "", 0, "a", ""},
        SearchCase{"NoText", "SELECT 1 FROM t", "`NAME`", 0, "", ""},
        SearchCase{"Contains", "SELECT 1 FROM t", "`NAME`", 0, "ann", " WHERE (`NAME` LIKE '%ann%' )"},
        SearchCase{"Begins", "SELECT 1 FROM t", "`NAME`", 1, "ann", " WHERE (`NAME` LIKE 'ann%' )"},
        SearchCase{"Ends", "SELECT 1 FROM t", "`NAME`", 2, "ann", " WHERE (`NAME` LIKE '%ann' )"},
        SearchCase{"Words", "SELECT 1 FROM t c WHERE x", "`NAME`", 0, "  a   b ",
                   " AND (`NAME` LIKE '%a%'  OR `NAME` LIKE '%b%' )"},
        SearchCase{"BlanksOnly", "SELECT 1 FROM t", "`NAME`", 0, "   ", " WHERE (`NAME` LIKE '%   %' )"},
        SearchCase{"Quotes", "SELECT 1 FROM t", "`NAME`", 0, "O'B\"r;",
                   " WHERE (`NAME` LIKE '%O''B\"r;%' )"},
        SearchCase{"WildcardsStay", "SELECT 1 FROM t", "`GSM`", 1, "+4_%9", " WHERE (`GSM` LIKE '+4_%9%' )"},
        // A NUL ends the text before the pattern is made of it.
        SearchCase{"NulEndsTheText", "SELECT 1 FROM t", "`NAME`", 0, std::string("pl\0zz", 5),
                   " WHERE (`NAME` LIKE '%pl%' )"},
        SearchCase{"NulEndsTheTextBegins", "SELECT 1 FROM t", "`NAME`", 1, std::string("pl\0zz", 5),
                   " WHERE (`NAME` LIKE 'pl%' )"},
        SearchCase{"NulAloneIsNoText", "SELECT 1 FROM t", "`NAME`", 2, std::string("\0", 1), ""}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST(FolderKind, TableNames)
{
    // The combined messaging folder and group kinds have no single table, so they give an empty
    // name.
    EXPECT_EQ(msg::FolderTableName(msg::FOLDER_MESSAGING), "");
    EXPECT_EQ(msg::FolderTableName(msg::FOLDER_SENT_ITEMS), "tblSentItems");
    EXPECT_EQ(msg::FolderTableName(msg::FOLDER_GROUPS), "tblGroup");
    EXPECT_EQ(msg::FolderTableName(msg::KindOfGroup(3)), "");
    // The count statement counts the kind's whole table and ends with a blank.
    EXPECT_EQ(msg::FolderCountSql(msg::FOLDER_CONTACTS), "SELECT count(*) FROM tblContact ");
    EXPECT_EQ(msg::FolderCountSql(msg::FOLDER_TEMPLATES), "SELECT count(*) FROM tblTemplates ");
}

} // namespace

namespace {

// A query whose ids are read elsewhere: it runs no ids statement itself,
// shows a first screen handed in before the ids, and keeps its last ids while
// another order is read.
class IdsReadElsewhere : public FolderQueryTest {
protected:
    // ReadOrderElsewhere comes before the page is set, so the query never runs the ids statement
    // on its own.
    CFolderQuery Elsewhere(int kind)
    {
        CFolderQuery query = Query(kind);
        query.ReadOrderElsewhere();
        query.SetRowsPage(0, 10);
        return query;
    }
    // What a reader would read for the query as it stands.
    std::vector<std::int64_t> IdsOf(const CFolderQuery& query)
    {
        // LoadIdColumn runs the query's own ordered-ids statement, so the ids match what the query
        // expects.
        std::vector<std::int64_t> ids;
        EXPECT_TRUE(msg::LoadIdColumn(db_.handle(), query.BuildOrderedIdsSql(), ids));
        return ids;
    }
};

TEST_F(IdsReadElsewhere, ReadsNoIdsItselfAndShowsNothingUntilTheyCome)
{
    CFolderQuery query = Elsewhere(msg::FOLDER_INBOX);
    StatementLog log(db_.handle());
    // Without ids the query knows no rows: cells are empty, RowId gives -1 and LoadPageAt refuses,
    // all without a statement.
    EXPECT_EQ(query.RowCount(), 0);
    EXPECT_EQ(query.GetCellText(0, 1, true), "");
    EXPECT_EQ(query.RowId(0), -1);
    EXPECT_FALSE(query.LoadPageAt(0));
    EXPECT_TRUE(log.statements().empty());
    EXPECT_TRUE(query.AwaitingIds());
}

TEST_F(IdsReadElsewhere, AFirstScreenShowsItsRowsAndIdsBeforeTheIds)
{
    CFolderQuery query = Elsewhere(msg::FOLDER_CONTACTS);
    // Position 4 is the name, so descending order gives Dee 904, Cid 903, Bob 902, Ann 901.
    query.SetOrderClause("ORDER BY 4 DESC ");   // by name, Dee first
    msg::SqlTable first;
    ASSERT_TRUE(first.Load(db_.handle(), query.BuildFirstPageSql(2)));
    // The first screen holds two rows, and the second argument sets RowCount to 4 before any ids
    // arrive.
    query.AdoptFirstPage(std::move(first), 4);
    StatementLog log(db_.handle());
    EXPECT_EQ(query.RowCount(), 4);
    EXPECT_EQ(query.GetCellText(0, 3, true), "Dee");
    EXPECT_EQ(query.GetCellText(1, 3, true), "Cid");
    EXPECT_EQ(query.RowId(1), 903);
    // Rows past the first screen have neither cells nor ids until the order is adopted, and no
    // statement is run for them.
    EXPECT_EQ(query.GetCellText(2, 3, true), "");   // past the first screen: not yet
    EXPECT_EQ(query.RowId(2), -1);
    EXPECT_TRUE(log.statements().empty());

    query.AdoptOrder(IdsOf(query));
    EXPECT_FALSE(query.AwaitingIds());
    // Once the ids are adopted, rows beyond the first screen have ids and can be loaded again.
    EXPECT_EQ(query.RowId(2), 902);
    EXPECT_EQ(query.GetCellText(3, 3, true), "Ann");
}

TEST_F(IdsReadElsewhere, AnotherOrderKeepsTheLastIdsUntilItsOwnCome)
{
    CFolderQuery query = Elsewhere(msg::FOLDER_INBOX);
    query.AdoptOrder(IdsOf(query));
    ASSERT_TRUE(query.LoadRowsPage());
    EXPECT_EQ(query.RowId(0), 101);
    // A new order clause does not drop the ids already held; they stay in use until AdoptOrder
    // hands in the new order's ids.
    query.SetOrderClause("ORDER BY 1 DESC ");
    EXPECT_EQ(query.RowCount(), 3);
    EXPECT_EQ(query.RowId(0), 101);          // still the last read's order
    EXPECT_EQ(query.GetCellText(0, 0, true), "101");
    query.AdoptOrder(IdsOf(query));
    ASSERT_TRUE(query.LoadRowsPage());
    // Descending by pkid, row 0 is now 103.
    EXPECT_EQ(query.RowId(0), 103);
    EXPECT_EQ(query.GetCellText(0, 0, true), "103");
    // Passing true gives the plain count over the kind's table.
    EXPECT_EQ(query.BuildCountSql(true), msg::FolderCountSql(msg::FOLDER_INBOX));
}

} // namespace

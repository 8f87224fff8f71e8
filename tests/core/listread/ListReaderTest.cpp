/*
 * Checks CListReader, which opens its own read connection from a database path and language, runs
 * a four-statement request in the background, and hands out results through Take. The four
 * statements are the filtered count, the first page, the ordered ids and a second count. Each
 * result is tagged with the generation that Request returned. The fixture seeds 50 sent items that
 * the expectations are traced from. kEndless stands for a read that only an interrupt ends, so
 * tests can show that a newer request, Cancel or destruction stops a running read.
 */
#include "core/listread/ListReader.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "core/query/SearchFilter.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using msg::CListReader;
using msg::ListReadRequest;
using msg::ListReadResult;

// Never ends by itself: only an interrupt stops it.
const std::string kEndless =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n WHERE i < 0;";
// This bound applies to waits that must succeed; the 50 ms waits elsewhere only show that
// something is still running.
constexpr int kLongWaitMs = 20000;

class ListReaderTest : public ::testing::Test {
protected:
    // i % 7 gives FROM values 'Shop 0' to 'Shop 6', so a descending FROM order has ties. The ids
    // 5, 10, ..., 50 get ' invoice', which makes the ten rows the search tests expect.
    void SetUp() override
    {
        // Sent Items 1..50; every fifth message holds "invoice".
        db_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                 "INSERT INTO tblSentItems(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
                 "fkStatusId, STATUSTIME) SELECT i, 'Shop ' || (i % 7), '+49' || i, '', 'text ' || i || "
                 "CASE WHEN i % 5 = 0 THEN ' invoice' ELSE '' END, 8, 1, 'b', 1700000000 + i, 1, 1700000000 FROM n");
    }

    // The folder query uses this database's handle, while the reader opens the same file by its
    // path.
    testsupport::TestDatabase db_;
    // Counts calls of the reader's ready callback; it is atomic so the count can be read whatever
    // thread the callback runs on.
    std::atomic<int> ready_{0};
};

// A search over the message column, as the folder list builds it.
struct MessageSearch : msg::CFilterProducer {
    std::string text;
    // The clause for the current text is appended each time a statement is built, so changing text
    // and building again gives a new search.
    void BuildSearchFilter(std::string& statement) override { msg::AppendSearchClause(statement, "`MESSAGE`", 0, text); }
};

TEST_F(ListReaderTest, ReadsWhatTheQueryReadsItself)
{
    MessageSearch search;
    search.text = "invoice";
    msg::CFolderQuery query(db_.handle(), msg::FOLDER_SENT_ITEMS, msg::DefaultBaseTemplate(msg::FOLDER_SENT_ITEMS),
                            &search);
    query.SetOrderClause("ORDER BY `TXTFROM` DESC ");
    ASSERT_TRUE(query.LoadOrder());
    std::vector<std::int64_t> expected;
    // Collects rows 0 through RowCount() - 1 inclusive, which is the query's whole ordered result,
    // as the reference.
    query.AppendRowIds(0, query.RowCount() - 1, expected);
    // Ten rows, because only 5, 10, ..., 50 carry 'invoice'.
    ASSERT_EQ(expected.size(), 10u);

    CListReader reader(db_.path().string(), db_.language(), [this] { ++ready_; });
    // The statements go in the order filtered count, a first page of 3 rows, ordered ids, then the
    // count built with true.
    const std::uint64_t generation = reader.Request(
        {query.BuildCountSql(false), query.BuildFirstPageSql(3), query.BuildOrderedIdsSql(), query.BuildCountSql(true)});
    ASSERT_TRUE(reader.WaitFinal(kLongWaitMs));
    EXPECT_FALSE(reader.Busy());
    std::vector<ListReadResult> results = reader.Take();
    // There are three results, not four: the first page, then the filtered count, then one final
    // result carrying both the ids and the second count as total.
    ASSERT_EQ(results.size(), 3u);
    const ListReadResult& first = results[0];
    EXPECT_EQ(first.generation, generation);
    EXPECT_TRUE(first.hasFirstPage);
    EXPECT_FALSE(first.final);
    EXPECT_TRUE(first.ok);
    ASSERT_EQ(first.firstPage.Rows(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(first.firstPage.At(r + 1, 0), std::to_string(expected[static_cast<std::size_t>(r)]));
    const ListReadResult& counted = results[1];
    EXPECT_FALSE(counted.hasFirstPage);
    EXPECT_FALSE(counted.final);
    EXPECT_EQ(counted.count, 10);
    const ListReadResult& last = results[2];
    EXPECT_TRUE(last.final);
    EXPECT_TRUE(last.ok);
    EXPECT_EQ(last.ids, expected);
    // Total 50 against a count of 10 shows that the second count ignores the search.
    EXPECT_EQ(last.total, 50);
    EXPECT_GE(ready_.load(), 1);
    EXPECT_TRUE(reader.Take().empty());   // taken once
}

TEST_F(ListReaderTest, ANewerRequestInterruptsTheRunningOneAndOnlyItsResultIsHandedOut)
{
    CListReader reader(db_.path().string(), db_.language(), {});
    // Only the ids statement is set, so the endless read keeps the reader busy.
    const std::uint64_t endless = reader.Request({"", "", kEndless, ""});
    EXPECT_FALSE(reader.WaitFinal(50));   // still running
    EXPECT_TRUE(reader.Busy());
    const std::uint64_t quick = reader.Request({"", "", "SELECT PKID FROM tblSentItems WHERE PKID <= 3 ORDER BY 1;", ""});
    // Each request gets a larger generation, which tells the results of an older request apart.
    EXPECT_GT(quick, endless);
    // The endless statement never ends by itself: the quick one is served
    // only because the first was stopped.
    ASSERT_TRUE(reader.WaitFinal(kLongWaitMs));
    const std::vector<ListReadResult> results = reader.Take();
    // The interrupted request hands out nothing at all; the single result is the quick request's
    // ids 1, 2, 3.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].generation, quick);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].ids, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(ListReaderTest, TheFirstScreenCanBeTakenWhileTheIdsAreStillRead)
{
    CListReader reader(db_.path().string(), db_.language(), {});
    // The ids' statement never ends: only the first screen can come.
    reader.Request({"", "SELECT PKID, `TO` FROM tblSentItems ORDER BY 1 LIMIT 2;", kEndless, ""});
    // WaitAny returns on the first result while the final one is still pending.
    ASSERT_TRUE(reader.WaitAny(kLongWaitMs));
    EXPECT_TRUE(reader.Busy());
    std::vector<ListReadResult> results = reader.Take();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].hasFirstPage);
    EXPECT_FALSE(results[0].final);
    ASSERT_EQ(results[0].firstPage.Rows(), 2);
    // Second row, second column: PKID 2 has TO '+49' || 2, which is "+492".
    EXPECT_EQ(results[0].firstPage.At(2, 1), "+492");
    // The endless ids statement still runs, so no final result comes.
    EXPECT_FALSE(reader.WaitFinal(50));
}

TEST_F(ListReaderTest, RequestsInARowHandOutTheLastOnly)
{
    CListReader reader(db_.path().string(), db_.language(), {});
    std::uint64_t last = 0;
    for (int n = 1; n <= 20; ++n)
        last = reader.Request({"", "", "SELECT PKID FROM tblSentItems WHERE PKID <= " + std::to_string(n) + ";", ""});
    ASSERT_TRUE(reader.WaitFinal(kLongWaitMs));
    const std::vector<ListReadResult> results = reader.Take();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].generation, last);
    // PKID <= 20 gives 20 ids, which proves this is the last request's result.
    EXPECT_EQ(results[0].ids.size(), 20u);
}

TEST_F(ListReaderTest, AFailedStatementIsHandedOutAsAFailure)
{
    CListReader reader(db_.path().string(), db_.language(), {});
    reader.Request({"SELECT count(*) FROM tblSentItems;", "", "SELECT PKID FROM no_such_table;", ""});
    ASSERT_TRUE(reader.WaitFinal(kLongWaitMs));
    const std::vector<ListReadResult> results = reader.Take();
    // The count result comes before the failure; the empty first-page and total statements add no
    // results of their own.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].count, 50);
    // A failed statement still closes the request with a final result, marked not ok and carrying
    // no ids.
    EXPECT_TRUE(results[1].final);
    EXPECT_FALSE(results[1].ok);
    EXPECT_TRUE(results[1].ids.empty());
}

TEST_F(ListReaderTest, CancelStopsTheReadAndHandsOutNothing)
{
    CListReader reader(db_.path().string(), db_.language(), {});
    reader.Request({"", "", kEndless, ""});
    EXPECT_FALSE(reader.WaitFinal(50));
    // Cancel takes effect at once: the reader is idle immediately and WaitFinal(0) finds nothing
    // pending.
    reader.Cancel();
    EXPECT_FALSE(reader.Busy());
    EXPECT_TRUE(reader.WaitFinal(0));
    // The next request is served: the endless one was stopped.
    reader.Request({"", "", "SELECT 7;", ""});
    ASSERT_TRUE(reader.WaitFinal(kLongWaitMs));
    const std::vector<ListReadResult> results = reader.Take();
    ASSERT_EQ(results.size(), 1u);
    // SELECT 7 shows that the first column of the ids statement is read as the id.
    EXPECT_EQ(results[0].ids, std::vector<std::int64_t>{7});
}

TEST_F(ListReaderTest, ASearchReadHereIgnoresCaseInEveryScriptAsTheStoreDoes)
{
    // Row 7 gets Cyrillic and umlaut text whose case differs from two of the three searched forms.
    db_.Exec("UPDATE tblSentItems SET MESSAGE = 'Счёт для Müller' WHERE PKID = 7");
    MessageSearch search;
    msg::CFolderQuery query(db_.handle(), msg::FOLDER_SENT_ITEMS, msg::DefaultBaseTemplate(msg::FOLDER_SENT_ITEMS),
                            &search);
    CListReader reader(db_.path().string(), db_.language(), {});
    for (const char* typed : {"СЧЁТ", "счёт", "MÜLLER"}) {
        // Setting the text before BuildOrderedIdsSql builds a fresh statement with the new search
        // each round.
        search.text = typed;
        reader.Request({"", "", query.BuildOrderedIdsSql(), ""});
        ASSERT_TRUE(reader.WaitFinal(kLongWaitMs));
        const std::vector<ListReadResult> results = reader.Take();
        ASSERT_EQ(results.size(), 1u) << typed;
        EXPECT_EQ(results[0].ids, std::vector<std::int64_t>{7}) << typed;
    }
}

TEST_F(ListReaderTest, TheReadConnectionCannotWrite)
{
    // The connection is opened directly to show what the reader's connection allows.
    sqlite3* db = msg::OpenReadConnection(db_.path().string(), db_.language());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM tblSentItems;", nullptr, nullptr, nullptr), SQLITE_READONLY);
    // The store's SQL functions are there: the folder views use them.
    EXPECT_EQ(sqlite3_exec(db, "SELECT locdt(1700000000), translate('SENT');", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(db);
    // Checked on the test's own connection: all 50 rows are still there.
    EXPECT_EQ(db_.Value("SELECT count(*) FROM tblSentItems"), "50");
}

TEST_F(ListReaderTest, AReaderEndsWhileAReadRuns)
{
    // The reader is given an empty ready callback.
    auto reader = std::make_unique<CListReader>(db_.path().string(), db_.language(), CListReader::Ready{});
    reader->Request({"", "", kEndless, ""});
    EXPECT_FALSE(reader->WaitFinal(50));
    reader.reset();   // interrupts and joins; a hang here fails by the test's time-out
    SUCCEED();
}

} // namespace

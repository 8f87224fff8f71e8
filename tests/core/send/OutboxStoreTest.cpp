// The Outbox side of a send on a real database file: which rows a filing
// moves to Sent Items, which it leaves behind, that the check before a batch
// goes out fails whenever its filing would for want of room, that a failure
// keeps SQLite's own message, and that the statements the store keeps from
// batch to batch hold no lock between batches.

#include "core/send/OutboxStore.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/sqlite/FullStore.h"
#include "tests/support/SmallFileSystem.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>

namespace {

// One filing scenario on the five-row Outbox: `before` changes the rows while the batch is out,
// `results` are {status, pkid} pairs, and the rest is what File must report and leave in both
// tables.
struct FilingCase {
    const char* name;
    const char* before;                    // run on the store before the filing
    std::vector<msg::SendResult> results;  // status, pkid
    int filed;
    std::vector<std::int64_t> failed;
    std::vector<std::int64_t> ignored;
    std::vector<std::int64_t> unmatched;   // rows no longer as they went out
    const char* outbox;                    // pkids left, in order
    const char* statuses;                  // Sent Items as pkid:status, in order
};

class OutboxFilingTest : public ::testing::TestWithParam<FilingCase> {
protected:
    // Each case gets a fresh database, so no case sees another's rows.
    testsupport::TestDatabase store;
};

TEST_P(OutboxFilingTest, RowLeavesTheOutboxOnlyWithItsSentItemsCopy)
{
    const FilingCase& c = GetParam();
    // Rows 1 and 2 share text 'a' and batch 'B'; rows 3 to 5 share text 'b' with a NULL batch, so
    // the column check below compares BATCH with IS.
    store.Exec("INSERT INTO tblOutbox(`PKID`, `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`) VALUES "
               "(1, 'Shop', '491', 'a', 1, 1, 'B'), (2, 'Shop', '492', 'a', 1, 1, 'B'), "
               "(3, 'Shop', '493', 'b', 1, 1, NULL), (4, 'Shop', '494', 'b', 1, 1, NULL), "
               "(5, 'Shop', '495', 'b', 1, 1, NULL);");
    msg::COutboxStore outbox(store.handle());
    msg::OutboxBatch batch;
    ASSERT_TRUE(outbox.SelectBatch("app", batch)) << outbox.Error();
    // Compared as a set, so the order SelectBatch lists the ids in is not part of this test.
    ASSERT_EQ(std::set<std::int64_t>(batch.ids.begin(), batch.ids.end()), (std::set<std::int64_t>{1, 2, 3, 4, 5}));
    // What happens to the rows while the batch is on the wire.
    if (*c.before)
        store.Exec(c.before);
    // Seconds taken just before and after File bound SENTTIME in the column check; both may be the
    // same second.
    const auto start = static_cast<long long>(std::time(nullptr));
    msg::BatchFiling filing;
    ASSERT_TRUE(outbox.File(batch, c.results, filing)) << outbox.Error();
    const auto end = static_cast<long long>(std::time(nullptr));

    EXPECT_EQ(filing.filed, c.filed);
    EXPECT_EQ(filing.failed, c.failed);
    EXPECT_EQ(filing.ignored, c.ignored);
    EXPECT_EQ(filing.unmatched, c.unmatched);
    // group_concat over no rows gives NULL, so ifnull turns an emptied table into "", matching
    // cases such as EveryRow.
    EXPECT_EQ(store.Value("SELECT ifnull(group_concat(PKID), '') FROM (SELECT PKID FROM tblOutbox ORDER BY PKID)"),
              c.outbox);
    // Each entry is pkid:fkStatusId in pkid order, e.g. "3:1" in RowWhoseCopyIsRefused is the
    // earlier 'old' row, which keeps its status.
    EXPECT_EQ(store.Value("SELECT ifnull(group_concat(PKID || ':' || fkStatusId), '') "
                          "FROM (SELECT PKID, fkStatusId FROM tblSentItems ORDER BY PKID)"),
              c.statuses);
    // Every row filed carries its Outbox columns and one filing time.
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems s JOIN (VALUES (1, '491', 'a', 'B'), (2, '492', 'a', "
                          "'B'), (3, '493', 'b', NULL), (4, '494', 'b', NULL), (5, '495', 'b', NULL)) AS o "
                          "ON o.column1 = s.PKID AND o.column2 = s.`TO` AND o.column3 = s.MESSAGE "
                          "AND o.column4 IS s.BATCH AND s.`FROM` = 'Shop' AND s.SIZE = 1 AND s.CODING = 1 "
                          "AND s.SENTTIME = s.STATUSTIME AND typeof(s.SENTTIME) = 'integer' "
                          "AND s.SENTTIME BETWEEN " + std::to_string(start) + " AND " + std::to_string(end)),
              std::to_string(c.filed));
}

// Traces: in EveryRow row 3 gets status 3 and the others 2, and all five leave the Outbox. A Sent
// Items row already under pkid 3 refuses that copy, so 3 is failed and stays. A deleted row 4 is
// unmatched. Rows whose MESSAGE or CREATEDTIME changed are unmatched and stay. In the fifth case
// row 1's first result (2) is kept over {3, 1}, 99 is ignored, and rows 3 to 5 have no result so
// they stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutboxFilingTest,
    ::testing::Values(
        FilingCase{"EveryRow", "", {{2, 1}, {2, 2}, {3, 3}, {2, 4}, {2, 5}}, 5, {}, {}, {}, "", "1:2,2:2,3:3,4:2,5:2"},
        FilingCase{"RowWhoseCopyIsRefused",
                   "INSERT INTO tblSentItems(`PKID`, `FROM`, `TO`, `MESSAGE`, fkStatusId) VALUES (3, 'old', '1', 'old', 1);",
                   {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}},
                   4,
                   {3},
                   {},
                   {},
                   "3",
                   "1:2,2:2,3:1,4:2,5:2"},
        FilingCase{"RowGoneFromTheOutboxMeanwhile", "DELETE FROM tblOutbox WHERE PKID = 4;",
                   {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}, 4, {}, {}, {4}, "", "1:2,2:2,3:2,5:2"},
        // Another message under the id of one that went out (a store put
        // back, a row changed): the result is not filed onto it.
        FilingCase{"RowNoLongerAsItWentOut",
                   "UPDATE tblOutbox SET `MESSAGE` = 'c' WHERE PKID = 4; "
                   "UPDATE tblOutbox SET `CREATEDTIME` = 7 WHERE PKID = 5;",
                   {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}, 3, {}, {}, {4, 5}, "4,5", "1:2,2:2,3:2"},
        FilingCase{"SecondResultForARowAndResultOutsideTheBatch", "",
                   {{2, 1}, {3, 1}, {2, 99}, {2, 2}}, 2, {}, {99}, {}, "3,4,5", "1:2,2:2"},
        FilingCase{"NoResultOfTheBatch", "", {{2, 7}}, 0, {}, {7}, {}, "1,2,3,4,5", ""}),
    [](const ::testing::TestParamInfo<FilingCase>& info) { return info.param.name; });

// Whether another connection can take the write lock at once.
bool OtherConnectionCanWrite(const std::filesystem::path& path)
{
    // A fresh connection has no busy timeout, so BEGIN EXCLUSIVE returns SQLITE_BUSY at once if
    // the store's connection still holds a lock.
    sqlite3* other = nullptr;
    bool ok = sqlite3_open(path.c_str(), &other) == SQLITE_OK
              && sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    // ROLLBACK and close run even when open or BEGIN failed; after a failed open the handle still
    // has to be closed.
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    return ok;
}

TEST(OutboxStore, OneStoreServesBatchAfterBatchAndHoldsNoLockBetweenThem)
{
    testsupport::TestDatabase store;
    // 2500 rows with three texts; SIZE 6 is the length of each 'text N'.
    store.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
               "INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`) "
               "SELECT 'Shop', '49' || i, 'text ' || (i % 3), 6, 1 FROM n;");
    msg::COutboxStore outbox(store.handle());
    std::vector<std::size_t> sizes;
    std::set<std::int64_t> sent;
    for (;;) {
        msg::OutboxBatch batch;
        ASSERT_TRUE(outbox.SelectBatch("app", batch)) << outbox.Error();
        // Checked after every select, including the final empty one that ends the loop.
        EXPECT_TRUE(OtherConnectionCanWrite(store.path()));
        if (batch.ids.empty())
            break;
        // MarkInFlight runs before File for every batch, in the same order a real send would use.
        ASSERT_TRUE(outbox.MarkInFlight(batch)) << outbox.Error();
        EXPECT_TRUE(OtherConnectionCanWrite(store.path()));
        sizes.push_back(batch.ids.size());
        std::vector<msg::SendResult> results;
        for (const auto id : batch.ids) {
            EXPECT_TRUE(sent.insert(id).second) << "row " << id << " went out twice";
            // Status 2 for every row, so every row should be filed.
            results.push_back({2, id});
        }
        msg::BatchFiling filing;
        ASSERT_TRUE(outbox.File(batch, results, filing)) << outbox.Error();
        EXPECT_EQ(filing.filed, static_cast<int>(batch.ids.size()));
        EXPECT_TRUE(OtherConnectionCanWrite(store.path()));
    }
    // 2500 rows give two full batches of 1000 and a last one of 500.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1000, 1000, 500}));
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "0");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems WHERE fkStatusId = 2"), "2500");
}

void FillOutbox(testsupport::TestDatabase& store, int rows)
{
    // Recipients are '49151' plus i padded to seven digits, e.g. i = 42 gives '491510000042'; SIZE
    // 38 is the length of each message text.
    store.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows)
               + ") INSERT INTO tblOutbox(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`) "
                 "SELECT 'Shop', '49151' || printf('%07d', i), 'Contact ' || i, 'Dear customer, campaign ' || (i % 3) "
                 "|| ' has started.', 38, 1, 'B' FROM n;");
}

std::vector<msg::SendResult> Accepted(const msg::OutboxBatch& batch)
{
    // One status-2 result per id, in batch order.
    std::vector<msg::SendResult> results;
    for (const auto id : batch.ids)
        results.push_back({2, id});
    return results;
}

// Pages the store may still take beyond its file's size.
class RoomForTheFilingTest : public ::testing::TestWithParam<long long> {};

// With the file capped at GetParam() pages of growth, a passed MarkInFlight must mean File finds
// room; a failed check may or may not be followed by a failed filing.
TEST_P(RoomForTheFilingTest, CheckFailsWheneverTheFilingWouldForWantOfRoom)
{
    testsupport::TestDatabase store;
    FillOutbox(store, 1000);
    msg::COutboxStore outbox(store.handle());
    msg::OutboxBatch batch;
    ASSERT_TRUE(outbox.SelectBatch("app", batch)) << outbox.Error();
    ASSERT_EQ(batch.ids.size(), 1000u);
    // No free pages inside the file, so any room the filing needs has to come from the capped
    // growth.
    ASSERT_EQ(store.Value("PRAGMA freelist_count"), "0");
    ASSERT_TRUE(testsupport::HoldAtCurrentSize(store.handle(), GetParam()));

    // The check must also leave the tables untouched when it fails, as the counts below require.
    const bool checked = outbox.MarkInFlight(batch);
    if (!checked) {
        EXPECT_TRUE(outbox.DiskFull()) << outbox.Error();
        EXPECT_EQ(outbox.Error(), "Cannot write the outbox: database or disk is full");
    }
    // The check left nothing behind.
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "0");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "1000");

    msg::BatchFiling filing;
    const bool filed = outbox.File(batch, Accepted(batch), filing);
    if (!filed) {
        EXPECT_TRUE(outbox.DiskFull()) << outbox.Error();
        EXPECT_EQ(outbox.Error(), "Cannot file the send results: database or disk is full");
        EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "1000");
    }
    // The invariant the test exists for: if the check passed, the filing must have succeeded.
    EXPECT_TRUE(filed || !checked) << "the check passed a batch whose filing found no room";
    // With ample headroom both steps must pass; with none the check itself must fail.
    if (GetParam() >= 100000) {
        EXPECT_TRUE(checked) << outbox.Error();
        EXPECT_TRUE(filed) << outbox.Error();
    }
    if (GetParam() == 0) {
        EXPECT_FALSE(checked);
    }
}

// From no room at all up to far more pages than a 1000-row filing can use.
INSTANTIATE_TEST_SUITE_P(HeadroomInPages, RoomForTheFilingTest, ::testing::Values(0, 8, 30, 55, 80, 110, 100000));

// The disk itself full: the check's rolled-back write never leaves memory,
// so only asking the disk for the filing's room tells.
TEST(OutboxStore, CheckFailsOnADiskThatIsReallyFullAndPassesOnceThereIsRoom)
{
    // An 8 MiB file system; the test is skipped where it cannot be mounted.
    testsupport::SmallFileSystem disk(8 * 1024 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    // The database is built in the usual place and copied, so only the copy lives on the small
    // disk.
    testsupport::TestDatabase made;
    FillOutbox(made, 1000);
    const auto file = disk.path() / "db.db";
    made.CopyFileTo(file);
    sqlite3* db = nullptr;
    // READWRITE without CREATE makes the open fail if the copy is not there.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Counts rows through the raw handle, without checking errors, so it still works after the
    // store is gone.
    const auto count = [db](const char* table) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &statement, nullptr);
        sqlite3_step(statement);
        const int n = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return n;
    };
    {
        // The store lives in this block, so it is destroyed before the final counts and the close.
        msg::COutboxStore outbox(db);
        msg::OutboxBatch batch;
        ASSERT_TRUE(outbox.SelectBatch("app", batch)) << outbox.Error();
        // Leaves 40 KiB free on the disk.
        ASSERT_TRUE(disk.FillLeaving(40 * 1024));
        EXPECT_FALSE(outbox.MarkInFlight(batch)) << "the check passed on a full disk";
        EXPECT_TRUE(outbox.DiskFull()) << outbox.Error();
        EXPECT_EQ(count("tblOutbox"), 1000);
        EXPECT_EQ(count("tblSentItems"), 0);

        // With the room back, the same batch must pass the check and file all 1000 rows.
        disk.Unfill();
        ASSERT_TRUE(outbox.MarkInFlight(batch)) << outbox.Error();
        msg::BatchFiling filing;
        ASSERT_TRUE(outbox.File(batch, Accepted(batch), filing)) << outbox.Error();
        EXPECT_EQ(filing.filed, 1000);
    }
    EXPECT_EQ(count("tblOutbox"), 0);
    EXPECT_EQ(count("tblSentItems"), 1000);
    sqlite3_close_v2(db);
}

// A filing that must fail: `error` is the exact text Error() must return, and `diskFull` is what
// DiskFull() must report.
struct FailedFilingCase {
    const char* name;
    const char* before;    // run on the store's connection before the filing
    bool full;             // the store is held at its size
    const char* error;
    bool diskFull;
};

class FailedFilingTest : public ::testing::TestWithParam<FailedFilingCase> {};

// Even when only one row is refused, a failed filing leaves nothing filed: all 1000 rows stay in
// the Outbox and Sent Items stays empty.
TEST_P(FailedFilingTest, ErrorIsSQLitesOwnMessage)
{
    const FailedFilingCase& c = GetParam();
    testsupport::TestDatabase store;
    FillOutbox(store, 1000);
    msg::COutboxStore outbox(store.handle());
    msg::OutboxBatch batch;
    ASSERT_TRUE(outbox.SelectBatch("app", batch)) << outbox.Error();
    if (*c.before)
        store.Exec(c.before);
    if (c.full) {
        // No headroom argument is passed here, so the store uses HoldAtCurrentSize's default room.
        ASSERT_TRUE(testsupport::HoldAtCurrentSize(store.handle()));
    }
    msg::BatchFiling filing;
    EXPECT_FALSE(outbox.File(batch, Accepted(batch), filing));
    EXPECT_EQ(outbox.Error(), c.error);
    EXPECT_EQ(outbox.DiskFull(), c.diskFull);
    EXPECT_EQ(filing.filed, 0);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "1000");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "0");
}

// The error is the prefix plus SQLite's message. Only the full store sets DiskFull. The delete
// trigger uses RAISE(FAIL), which keeps the statement's earlier changes, yet the counts must still
// show nothing moved.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedFilingTest,
    ::testing::Values(
        FailedFilingCase{"RefusedByATrigger",
                         "CREATE TRIGGER refuse BEFORE INSERT ON tblSentItems WHEN NEW.PKID = 500 "
                         "BEGIN SELECT RAISE(ABORT, 'row 500 refused'); END;",
                         false, "Cannot file the send results: row 500 refused", false},
        FailedFilingCase{"RemovalRefused",
                         "CREATE TRIGGER keep BEFORE DELETE ON tblOutbox BEGIN SELECT RAISE(FAIL, 'kept'); END;",
                         false, "Cannot file the send results: kept", false},
        FailedFilingCase{"FullStore", "", true, "Cannot file the send results: database or disk is full", true}),
    [](const ::testing::TestParamInfo<FailedFilingCase>& info) { return info.param.name; });

} // namespace

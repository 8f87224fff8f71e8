// Once the gateway has accepted a batch, none of its messages goes out
// again: the service's sender against a gateway that keeps a ledger of every
// message id it took, with the round's filing made to wait or fail, and a
// reply that breaks off.

#include "service/sender/OutboxSender.h"
#include "tests/service/LogLines.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/sqlite/LedgerFault.h"
#include "tests/support/sqlite/StoreLockHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>

namespace {

using namespace svc;
using testsupport::ReplyShape;

// Fixture shared by the two suites below. It writes a gateway config with a 2000 ms idle time-out
// before each test, which is the figure the time-out reply case expects in its log line. It also
// gives each test a sender factory and a way to seed the fixture's store.
class SenderLedgerTest : public ::testing::Test {
protected:
    void SetUp() override { gateway.WriteConfig(dirs.config(), "gateway.test", "idle_timeout_ms = 2000"); }

    // Takes the database as an argument instead of using the fixture's store, so a test can point
    // the sender at a copy of the store on a small file system. The account comes from a callback,
    // and no stop event is passed.
    COutboxSender MakeSender(CSqliteDb& db)
    {
        return COutboxSender(
            db, LoadGatewaySettings(),
            [] {
                return GatewayAccount{"user1", "Secret42", "APPID"};
            },
            log.Sink(), nullptr);
    }

    // Seeds the fixture's store with a recursive CTE, before any copy is taken. Row i gets
    // recipient '+3876' || (1000000 + i), so i = 1 gives +38761000001. Its text is 'Text ' || (i %
    // texts), so texts = 3 cycles Text 1, Text 2, Text 0. Every row is coding 1 and new.
    void AddRows(int count, int texts)
    {
        store.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count)
            + ") INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `ISNEW`) "
              "SELECT 'Shop', '+3876' || (1000000 + i), 'Text ' || (i % "
            + std::to_string(texts) + "), 6, 1, 1 FROM n;");
    }

    // Returns the first cell of a count(*) query as an int. at() throws if the query returns no
    // row.
    static int Count(CSqliteDb& db, const char* table)
    {
        return std::stoi(db.QueryRows(std::string("SELECT count(*) FROM ") + table).at(0).at(0));
    }

    testsupport::IsolatedUserDirs dirs;
    // Records every request and accepted message id, which the ledger checks below read back after
    // both rounds.
    testsupport::FakeGateway gateway;
    testsupport::TestDatabase store;
    svctest::LogLines log;
};

class AcceptedOnceTest : public SenderLedgerTest, public ::testing::WithParamInterface<testsupport::LedgerCase> { };

TEST_P(AcceptedOnceTest, EveryAcceptedMessageIsAcceptedOnceAndNoneIsLost)
{
    const testsupport::LedgerCase c = GetParam();
    // A 24 MiB file system. Only the DiskFills case needs it mounted, so only that case is skipped
    // when it cannot be.
    testsupport::SmallFileSystem disk(24 * 1024 * 1024);
    if (c.fault == testsupport::LedgerFault::DiskFills && !disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    // The rows go into the fixture's store first, then the whole file is copied onto the small
    // disk. The sender only ever opens that copy.
    AddRows(testsupport::kLedgerRows, testsupport::kLedgerSpreadTexts);
    const auto file = disk.path() / "db.db";
    store.CopyFileTo(file);
    CSqliteDb onDisk;
    ASSERT_TRUE(onDisk.Open(file.string())) << onDisk.GetErrorText();

    // The strike is armed with the case's fault and fires on each gateway request. So the lock or
    // the full disk lands while a batch is on the wire, and meets the filing of that batch rather
    // than the check before it.
    testsupport::LedgerStrike strike(c.fault, file, disk);
    gateway.SetOnRequest([&](const testsupport::GatewayRequest&) { strike(); });
    auto sender = MakeSender(onDisk);
    // The first round may stop early under the fault. Release lifts the fault before the second
    // round.
    const int first = sender.SendOutbox();
    strike.Release();
    if (c.fault == testsupport::LedgerFault::DiskFills) {
        // The filing itself met the full disk, past the check before the batch.
        EXPECT_TRUE(log.Contains("The disk of the message database is full; the send has stopped "
                                 "(Cannot file the send results: database or disk is full).\r\n"));
        // Room is given back so that the second round can file.
        disk.Unfill();
    }
    // Clearing the hook keeps the second round from being struck again.
    gateway.SetOnRequest({});
    const int second = sender.SendOutbox();

    // Across both rounds, each outbox row must be accepted exactly once. That means no duplicate
    // ids, one id per row, both rounds' counts summing to the row count, and every row moved from
    // tblOutbox to tblSentItems.
    const auto sent = gateway.SentMessageIds();
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), sent.size()) << "a message was accepted twice";
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(testsupport::kLedgerRows));
    EXPECT_EQ(first + second, testsupport::kLedgerRows);
    EXPECT_EQ(Count(onDisk, "tblOutbox"), 0);
    EXPECT_EQ(Count(onDisk, "tblSentItems"), testsupport::kLedgerRows);
}

INSTANTIATE_TEST_SUITE_P(Faults, AcceptedOnceTest,
    ::testing::Values(testsupport::LedgerCase{"WriterHoldsTheLock", testsupport::LedgerFault::WriterHoldsTheLock},
        testsupport::LedgerCase{"DiskFills", testsupport::LedgerFault::DiskFills}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply that breaks off is a broken exchange: the results that arrived
// whole are filed, no further batch goes out, and the log says it broke off.
struct CutCase {
    const char* name;
    ReplyShape shape;
    const char* logged;   // the start of the exchange's line for it
};

// Reply shape that ends the reply after the given number of bytes. chunkSize stays 0 unless a
// chunk size is given.
ReplyShape Cut(std::size_t after, std::size_t chunk = 0)
{
    ReplyShape s;
    s.cutAfter = after;
    s.chunkSize = chunk;
    return s;
}

// Reply shape that stops sending after the given number of bytes without closing, leaving the
// sender's idle time-out to end the wait.
ReplyShape Stalled(std::size_t after)
{
    ReplyShape s;
    s.stallAfter = after;
    return s;
}

class CutReplyTest : public SenderLedgerTest, public ::testing::WithParamInterface<CutCase> { };

// 3000 rows with 3 texts. The shape applies only to the first request on the send path
// (indexOnPath 0); any later batch would get a whole reply. So a second batch going out would show
// up in Batches().
TEST_P(CutReplyTest, ResultsThatArrivedWholeAreFiledAndTheRoundEnds)
{
    const CutCase c = GetParam();
    AddRows(3000, 3);
    gateway.SetShapeFn([&c](const testsupport::GatewayRequest& r) -> std::optional<ReplyShape> {
        if (r.path == testsupport::kSendPath && r.indexOnPath == 0)
            return c.shape;
        return std::nullopt;
    });
    CSqliteDb db;
    ASSERT_TRUE(db.Open(store.path().string())) << db.GetErrorText();
    auto sender = MakeSender(db);
    // Some results arrived whole, but not all 1000 of the first batch. So filed lies strictly
    // between 0 and 1000, and exactly those rows moved out of the outbox.
    const int filed = sender.SendOutbox();
    EXPECT_GT(filed, 0);
    EXPECT_LT(filed, 1000);
    EXPECT_EQ(gateway.Batches().size(), 1u) << "a batch went out after a reply that broke off";
    EXPECT_EQ(Count(db, "tblSentItems"), filed);
    EXPECT_EQ(Count(db, "tblOutbox"), 3000 - filed);
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_TRUE(log.Contains("The reply broke off: " + std::to_string(filed) + " results were filed; "));
    EXPECT_FALSE(log.Contains("No results were filed"));
}

// ByLength ends after 700 bytes. ByChunk sends 200-byte chunks and ends after 900. ByTheTimeOut
// stalls after 700 bytes until the 2000 ms idle time-out from SetUp expires.
INSTANTIATE_TEST_SUITE_P(Replies, CutReplyTest,
    ::testing::Values(CutCase{"ByLength", Cut(700), "The reply of the gateway broke off after 700 bytes."},
        CutCase{"ByChunk", Cut(900, 200), "The reply of the gateway broke off after 900 bytes."},
        CutCase{"ByTheTimeOut", Stalled(700),
            "The reply of the gateway did not arrive whole within 2000 ms; it broke off after 700 bytes."}),
    [](const auto& info) { return std::string(info.param.name); });

}   // namespace

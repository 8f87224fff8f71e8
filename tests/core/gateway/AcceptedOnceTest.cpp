// Once the gateway has accepted a batch, none of its messages goes out
// again: the client's send against a gateway that keeps a ledger of every
// message id it took, with the run's filing made to wait or fail, and a reply
// that breaks off.

#include "GatewayFixture.h"

#include "core/gateway/StatusText.h"
#include "core/gateway/Workers.h"
#include "core/send/KeptResults.h"
#include "tests/support/sqlite/LedgerFault.h"
#include "tests/support/sqlite/StoreLockHolder.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace gwtest;
using testsupport::ReplyShape;

namespace {

class AcceptedOnceTest : public SendWorkerTest, public ::testing::WithParamInterface<testsupport::LedgerCase> { };

TEST_P(AcceptedOnceTest, EveryAcceptedMessageIsAcceptedOnceAndNoneIsLost)
{
    const testsupport::LedgerCase c = GetParam();
    testsupport::SmallFileSystem disk(24 * 1024 * 1024);
    if (c.fault == testsupport::LedgerFault::DiskFills && !disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    AddRows(testsupport::kLedgerRows, testsupport::kLedgerSpreadTexts);
    const auto file = disk.path() / "db.db";
    store.CopyFileTo(file);
    msg::CMessageDb onDisk(texts);
    ASSERT_TRUE(onDisk.Open(file.string()));

    testsupport::LedgerStrike strike(c.fault, file, disk);
    gateway.SetOnRequest([&](const testsupport::GatewayRequest&) { strike(); });
    const int first = msg::SendOutboxThread(*client, onDisk);
    strike.Release();
    if (c.fault == testsupport::LedgerFault::DiskFills) {
        // The filing itself met the full disk, past the check before the batch.
        const auto shown = StatusTexts(*window);
        const std::u16string failed = msg::FormatInserts(
            Text(u"TCP_ERR_DISKFULL"), {u"Cannot file the send results: database or disk is full"});
        EXPECT_NE(std::find(shown.begin(), shown.end(), failed), shown.end());
        disk.Unfill();
    }
    gateway.SetOnRequest({});
    const int second = msg::SendOutboxThread(*client, onDisk);

    const auto sent = gateway.SentMessageIds();
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), sent.size()) << "a message was accepted twice";
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(testsupport::kLedgerRows));
    EXPECT_EQ(first + second, testsupport::kLedgerRows);
    EXPECT_EQ(onDisk.CountTableRows("tblOutbox"), 0);
    EXPECT_EQ(onDisk.CountTableRows("tblSentItems"), testsupport::kLedgerRows);
}

INSTANTIATE_TEST_SUITE_P(Faults, AcceptedOnceTest,
    ::testing::Values(testsupport::LedgerCase{"WriterHoldsTheLock", testsupport::LedgerFault::WriterHoldsTheLock},
        testsupport::LedgerCase{"DiskFills", testsupport::LedgerFault::DiskFills}),
    [](const auto& info) { return std::string(info.param.name); });

// The client's send killed between a batch's reply and its filing: it runs
// in a process of its own, killed once the reply is on disk while another
// program's lock holds the filing back. The next run files the kept results
// first, and that batch never goes out again.
TEST_F(SendWorkerTest, AKilledSendsBatchWhoseReplyWasReadIsNotSentAgain)
{
    AddRows(3000);
    std::unique_ptr<testsupport::StoreLockHolder> writer;
    std::atomic<bool> struck{false};
    gateway.SetOnRequest([&](const testsupport::GatewayRequest&) {
        if (!struck.exchange(true))
            writer = std::make_unique<testsupport::StoreLockHolder>(store.path(), 8000);
    });
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        msg::SendOutboxThread(*client, store.db());
        ::_exit(0);
    }
    msg::CKeptResults kept(store.path());
    std::vector<msg::SendResult> results;
    bool seen = false;
    for (int i = 0; i < 3000 && !seen; ++i) {
        seen = kept.Open() && kept.ReadAll(results) && !results.empty();
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(seen) << "the reply's results were not kept";
    writer.reset();
    ASSERT_EQ(Count("tblSentItems"), 0) << "the batch was filed before the kill";

    gateway.SetOnRequest({});
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 3000);
    const auto shown = StatusTexts(*window);
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                  msg::FormatInserts(Text(u"TCP_EARLIER_FILED"), {msg::DecimalText(results.size())})),
        shown.end());
    const auto sent = gateway.SentMessageIds();
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), sent.size()) << "a message was accepted twice";
    EXPECT_EQ(sent.size(), 3000u);
    EXPECT_EQ(Count("tblOutbox"), 0);
    EXPECT_EQ(Count("tblSentItems"), 3000);
}

// A reply that breaks off is a broken exchange: the results that arrived
// whole are filed, no further batch goes out, and the texts say it broke off.
struct CutCase {
    const char* name;
    ReplyShape shape;
    const char16_t* told;   // the exchange's text for it
};

ReplyShape Cut(std::size_t after, std::size_t chunk = 0)
{
    ReplyShape s;
    s.cutAfter = after;
    s.chunkSize = chunk;
    return s;
}

ReplyShape Stalled(std::size_t after)
{
    ReplyShape s;
    s.stallAfter = after;
    return s;
}

class CutReplyTest : public SendWorkerTest, public ::testing::WithParamInterface<CutCase> {
protected:
    CutReplyTest() { extraConfig = "idle_timeout_ms = 2000"; }
};

TEST_P(CutReplyTest, ResultsThatArrivedWholeAreFiledAndTheRunEnds)
{
    const CutCase c = GetParam();
    AddRows(3000);
    gateway.SetShapeFn([&c](const testsupport::GatewayRequest& r) -> std::optional<ReplyShape> {
        if (r.path == testsupport::kSendPath && r.indexOnPath == 0)
            return c.shape;
        return std::nullopt;
    });
    auto mainWindow = std::make_shared<testsupport::RecordingTarget>();
    client->SetMainWindow(mainWindow);

    const int filed = msg::SendOutboxThread(*client, store.db());
    EXPECT_GT(filed, 0);
    EXPECT_LT(filed, 1000);
    EXPECT_EQ(gateway.Batches().size(), 1u) << "a batch went out after a reply that broke off";
    EXPECT_EQ(Count("tblSentItems"), filed);
    EXPECT_EQ(Count("tblOutbox"), 3000 - filed);

    const auto shown = StatusTexts(*window);
    const auto startsWith = [&shown](const std::u16string& text) {
        const std::u16string head = text.substr(0, text.find(u'%'));
        return std::any_of(shown.begin(), shown.end(), [&](const auto& t) { return t.rfind(head, 0) == 0; });
    };
    EXPECT_TRUE(startsWith(Text(c.told)));
    EXPECT_FALSE(startsWith(Text(u"TCP_BYTESDOWNLOADED"))) << "a cut reply was called complete";
    const std::u16string outcome = msg::FormatInserts(Text(u"TCP_ERR_CUT_FILED"), {msg::DecimalText(filed)});
    EXPECT_NE(std::find(shown.begin(), shown.end(), outcome), shown.end());
    // The main window keeps it, marked as the send's outcome.
    const auto kept = mainWindow->MessagesWithId(msg::WM_WORKERRESULT);
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const msg::WindowMessage& m) {
        return m.wParam == msg::WR_STATUS_TEXT && m.lParam == msg::kSendOutcome && m.text == outcome;
    }));
}

INSTANTIATE_TEST_SUITE_P(Replies, CutReplyTest,
    ::testing::Values(CutCase{"ByLength", Cut(700), u"TCP_ERR_REPLYCUT"},
        CutCase{"ByChunk", Cut(900, 200), u"TCP_ERR_REPLYCUT"},
        CutCase{"ByTheTimeOut", Stalled(700), u"TCP_ERR_REPLYLATE"}),
    [](const auto& info) { return std::string(info.param.name); });

}   // namespace

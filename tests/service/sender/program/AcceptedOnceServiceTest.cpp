// Once the gateway has accepted a batch, none of its messages goes out again,
// with the real qx-service: killed between a batch's reply and its filing
// (the results were kept on disk, so the next run files them), and stopped
// in the middle of a send while its own sync rewrites the Schedule without
// pause (the stop waits for the last filing). The gateway keeps a ledger of
// every message id it took.

#include "core/send/KeptResults.h"
#include "service/sender/OutboxSender.h"
#include "tests/service/LogLines.h"
#include "tests/service/sender/program/ServiceRun.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"
#include "tests/support/sqlite/StoreLockHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <set>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kRows = 3000;

// The next run, in this process, with the service's own sender: it files
// what the service kept and sends what is left.
int SendTheRest(const fs::path& database, svctest::LogLines& log)
{
    svc::CSqliteDb db;
    EXPECT_TRUE(db.Open(database.string())) << db.GetErrorText();
    svc::COutboxSender sender(db, svc::LoadGatewaySettings(),
                              [] { return svc::GatewayAccount{"jane", "pw", "APPID"}; }, log.Sink(), nullptr);
    return sender.SendOutbox();
}

class ServiceLedgerTest : public svctest::ServiceRunTest {
protected:
    void SetUp() override
    {
        sources_.AddSqliteSource("Customer", sources_.folder() / "customer.db");
        testsupport::ExecOnFile(sources_.folder() / "customer.db",
                                "CREATE TABLE sms(sender TEXT, number TEXT, body TEXT);"
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                    + std::to_string(kRows)
                                    + ") INSERT INTO sms SELECT 'Shop', '+49' || (100000 + i), 'Order ' || i FROM n;");
        database_ = testsupport::MakeDatabaseFile(sources_.folder());
        gateway_.WriteConfig(dirs_.config(), "gateway.test");
    }

    void Configure(int sendOnce, int syncIntervalMs)
    {
        for (const std::string& command :
             {std::string("CMD_SET_APPID APPID"), std::string("CMD_SET_USERNAME jane"), std::string("CMD_SET_PASSWORD pw"),
              std::string("CMD_SET_SEND_OFFSET 0"), std::string("CMD_SET_SEND_INTERVAL 0"),
              "CMD_SET_SYNC_INTERVAL " + std::to_string(syncIntervalMs), "CMD_SET_MSG_DB " + database_.string(),
              std::string("CMD_SET_DSN Customer"),
              std::string("CMD_SET_SQL SELECT sender, number, body FROM sms ORDER BY rowid"),
              "CMD_SET_SEND_ONCE " + std::to_string(sendOnce)})
            Send(command);
    }

    // Every message the gateway took, once, and filed; the Outbox empty.
    void ExpectLedgerOnceAndFiled(std::size_t rows)
    {
        const auto sent = gateway_.SentMessageIds();
        EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), sent.size()) << "a message was accepted twice";
        EXPECT_EQ(sent.size(), rows);
        EXPECT_EQ(svctest::CountTable(database_, "tblOutbox"), 0);
        EXPECT_EQ(svctest::CountTable(database_, "tblSentItems"), static_cast<int>(rows));
    }

    testsupport::OdbcSources sources_;
    testsupport::FakeGateway gateway_;
    fs::path database_;
};

TEST_F(ServiceLedgerTest, TheBatchWhoseReplyWasReadIsNotSentAgain)
{
    // Another program takes the store's lock as the first batch is on the
    // wire: its reply is read and kept, and its filing waits.
    std::unique_ptr<testsupport::StoreLockHolder> writer;
    std::atomic<bool> struck{false};
    gateway_.SetOnRequest([&](const testsupport::GatewayRequest&) {
        if (!struck.exchange(true))
            writer = std::make_unique<testsupport::StoreLockHolder>(database_, 8000);
    });
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_NO_FATAL_FAILURE(Configure(1, 0));
    Send("CMD_START_SEND_THREAD");

    // Killed once the reply is on disk, before its filing.
    msg::CKeptResults kept(database_);
    std::vector<msg::SendResult> results;
    ASSERT_TRUE(svctest::WaitUntil([&] { return kept.Open() && kept.ReadAll(results) && !results.empty(); }))
        << "the reply's results were not kept";
    const pid_t pid = svctest::ServicePid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    service_.reset();   // it is gone: nothing to stop
    ASSERT_TRUE(svctest::WaitUntil([pid] { return ::kill(pid, 0) != 0; }));
    writer.reset();
    ASSERT_EQ(svctest::CountTable(database_, "tblSentItems"), 0) << "the batch was filed before the kill";

    // The next run files the kept results first, then sends the rest.
    gateway_.SetOnRequest({});
    svctest::LogLines log;
    EXPECT_EQ(SendTheRest(database_, log), kRows);
    EXPECT_TRUE(log.Contains(std::to_string(results.size())
                             + " messages the gateway accepted in an earlier round were filed.\r\n"));
    ExpectLedgerOnceAndFiled(kRows);
}

TEST_F(ServiceLedgerTest, AStopInTheMiddleOfASendWaitsForItsLastFiling)
{
    // Each reply takes a while, so that the stop comes while batches are on
    // the wire; the sync rewrites the Schedule from the same source meanwhile.
    testsupport::ReplyShape slow;
    slow.delay = 300ms;
    gateway_.SetShape(testsupport::kSendPath, slow);
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_NO_FATAL_FAILURE(Configure(1, 0));
    Send("CMD_START_SYNC_THREAD");
    Send("CMD_START_SEND_THREAD");
    ASSERT_TRUE(svctest::WaitUntil([&] { return gateway_.Batches().size() >= 2; }));
    std::string output;
    EXPECT_EQ(svctest::RunProgram("-stop", &output), 0) << output;
    service_.reset();
    EXPECT_EQ(Reports(), "");

    gateway_.SetShape(testsupport::kSendPath, {});
    svctest::LogLines log;
    SendTheRest(database_, log);
    ExpectLedgerOnceAndFiled(kRows);
}

} // namespace

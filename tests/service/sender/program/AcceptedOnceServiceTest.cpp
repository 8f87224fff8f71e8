// Once the gateway has accepted a batch, none of its messages goes out again,
// with the real qx-service: killed between a batch's reply and its filing
// (the results were kept on disk, so the next run files them), and stopped
// in the middle of a send while its own sync rewrites the Schedule without
// pause (the stop waits for the last filing). The gateway keeps a ledger of
// every message id it took.

#include "core/send/KeptResults.h"
#include "platform/pipe/PipeEvent.h"
#include "service/data/SqliteDb.h"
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
#include <chrono>
#include <csignal>
#include <set>
#include <thread>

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

// A send whose filing meets another program's lock logs that it waits for
// the store; -stop then ends the service within 5 s, the results stay kept,
// and the next run files them and sends the rest, each message once.
TEST_F(ServiceLedgerTest, AStopWhileTheFilingWaitsForTheStoreEndsAtOnceAndLosesNothing)
{
    std::unique_ptr<testsupport::StoreLockHolder> writer;
    std::atomic<bool> struck{false};
    gateway_.SetOnRequest([&](const testsupport::GatewayRequest&) {
        if (!struck.exchange(true))
            writer = std::make_unique<testsupport::StoreLockHolder>(database_, 9000);
    });
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_NO_FATAL_FAILURE(Configure(1, 0));
    Send("CMD_START_SEND_THREAD");
    ASSERT_TRUE(svctest::WaitUntil([&] { return Log().find("Waiting for the message database, which another "
                                                           "program holds (") != std::string::npos; }))
        << Log();
    const auto asked = std::chrono::steady_clock::now();
    std::string output;
    EXPECT_EQ(svctest::RunProgram("-stop", &output), 0) << output;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    service_.reset();
    msg::CKeptResults kept(database_);
    std::vector<msg::SendResult> results;
    ASSERT_TRUE(kept.Open() && kept.ReadAll(results));
    EXPECT_EQ(results.size(), 1000u) << "the reply's results were not kept";
    gateway_.SetOnRequest({});
    writer.reset();
    EXPECT_EQ(Reports(), "");

    svctest::LogLines log;
    EXPECT_EQ(SendTheRest(database_, log), kRows);
    ExpectLedgerOnceAndFiled(kRows);
}

// The service's sender files what a run kept as it starts, and a result
// whose row is not the one it was sent from (a store put back from a backup
// whose new messages got the same ids) is dropped and logged, never filed.
TEST_F(ServiceLedgerTest, KeptResultsOfAnotherStoreAreDroppedAndItsMessagesGoOutOnce)
{
    const fs::path backup = sources_.folder() / "backup.db";
    fs::copy_file(database_, backup);
    testsupport::ExecOnFile(database_,
                            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) INSERT "
                            "INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) SELECT "
                            "'Shop', '49151' || printf('%07d', i), 'Old ' || i, 6, 1, 100, 1 FROM k;");
    {
        // A run stopped while its filing waits: its results stay kept.
        platform::PipeEvent stop;
        svctest::LogLines log;
        std::unique_ptr<testsupport::StoreLockHolder> writer;
        gateway_.SetOnRequest([&](const testsupport::GatewayRequest&) {
            if (!writer)
                writer = std::make_unique<testsupport::StoreLockHolder>(database_, 7000);
        });
        std::thread run([&] {
            svc::CSqliteDb db;
            ASSERT_TRUE(db.Open(database_.string()));
            svc::COutboxSender(db, svc::LoadGatewaySettings(), [] { return svc::GatewayAccount{"jane", "pw", "APPID"}; },
                               log.Sink(), &stop)
                .SendOutbox();
        });
        ASSERT_TRUE(svctest::WaitUntil([&] { return log.Count("Waiting for the message database") > 0; }));
        stop.Set();
        run.join();
        gateway_.SetOnRequest({});
        writer.reset();
    }
    ASSERT_EQ(gateway_.SentMessageIds().size(), 1000u);
    fs::copy_file(backup, database_, fs::copy_options::overwrite_existing);
    for (const char* tail : {"-wal", "-shm"})
        fs::remove(database_.string() + tail);
    testsupport::ExecOnFile(database_,
                            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) INSERT "
                            "INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) SELECT "
                            "'Shop', '49152' || printf('%07d', i), 'New ' || i, 6, 1, 100, 1 FROM k;");

    svctest::LogLines log;
    svc::CSqliteDb db;
    ASSERT_TRUE(db.Open(database_.string()));
    svc::COutboxSender sender(db, svc::LoadGatewaySettings(), [] { return svc::GatewayAccount{"jane", "pw", "APPID"}; },
                              log.Sink(), nullptr);
    EXPECT_EQ(sender.FileKeptResults(), 0);
    EXPECT_EQ(log.Count("matches no message in the outbox as it was sent"), 1000);
    EXPECT_EQ(svctest::CountTable(database_, "tblSentItems"), 0) << "a kept result was filed onto a new message";
    EXPECT_EQ(sender.SendOutbox(), 1000);
    std::set<std::string> ledger;
    for (const auto& batch : gateway_.Batches())
        for (const auto& message : batch.messages)
            for (const auto& recipient : message.recipients)
                EXPECT_TRUE(ledger.insert(message.text + "|" + recipient.messageId).second) << "accepted twice";
    EXPECT_EQ(ledger.size(), 2000u);
    EXPECT_EQ(svctest::CountTable(database_, "tblOutbox"), 0);
    EXPECT_EQ(svctest::CountRows(database_, "SELECT count(*) FROM tblSentItems WHERE `MESSAGE` LIKE 'New %'"), 1000);
}

} // namespace

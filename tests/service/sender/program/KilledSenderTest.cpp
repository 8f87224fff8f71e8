// The real qx-service killed between a batch's reply and its filing: the
// batch's results were kept on disk, so the next run files them and that
// batch never goes out again.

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

class KilledSenderTest : public svctest::ServiceRunTest {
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

    void TearDown() override
    {
        if (service_) {
            platform::ServiceStatus status;
            service_->Control(platform::kServiceControlStop, status, 30000);
        }
    }

    testsupport::OdbcSources sources_;
    testsupport::FakeGateway gateway_;
    fs::path database_;
};

TEST_F(KilledSenderTest, TheBatchWhoseReplyWasReadIsNotSentAgain)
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
    for (const std::string& command :
         {std::string("CMD_SET_APPID APPID"), std::string("CMD_SET_USERNAME jane"), std::string("CMD_SET_PASSWORD pw"),
          std::string("CMD_SET_SEND_OFFSET 0"), std::string("CMD_SET_SEND_INTERVAL 0"),
          "CMD_SET_MSG_DB " + database_.string(), std::string("CMD_SET_DSN Customer"),
          std::string("CMD_SET_SQL SELECT sender, number, body FROM sms ORDER BY rowid"),
          std::string("CMD_SET_SEND_ONCE 1"), std::string("CMD_START_SEND_THREAD")})
        Send(command);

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
    svc::CSqliteDb db;
    ASSERT_TRUE(db.Open(database_.string())) << db.GetErrorText();
    svctest::LogLines log;
    svc::COutboxSender sender(db, svc::LoadGatewaySettings(),
                              [] { return svc::GatewayAccount{"jane", "pw", "APPID"}; }, log.Sink(), nullptr);
    EXPECT_EQ(sender.SendOutbox(), kRows);
    EXPECT_TRUE(log.Contains(std::to_string(results.size())
                             + " messages the gateway accepted in an earlier round were filed.\r\n"));
    const auto sent = gateway_.SentMessageIds();
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), sent.size()) << "a message was accepted twice";
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(svctest::CountTable(database_, "tblOutbox"), 0);
    EXPECT_EQ(svctest::CountTable(database_, "tblSentItems"), kRows);
}

} // namespace

// The real qx-service stops when asked, whatever else goes on: a reconnect
// storm on its data source, a client that stops reading its reports, a long
// copy into the Schedule, silent connections on its control socket, and the
// system's signals in the middle of a send.

#include "service/data/SqliteDb.h"
#include "service/sender/OutboxSender.h"
#include "tests/service/LogLines.h"
#include "tests/service/sender/program/ServiceRun.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"
#include "platform/pipe/PipeListener.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A source of `rows` messages, each to a number of its own.
void FillSource(const fs::path& customer, int rows)
{
    testsupport::ExecOnFile(customer, "CREATE TABLE sms(sender TEXT, number TEXT, body TEXT);"
                                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                          + std::to_string(rows)
                                          + ") INSERT INTO sms SELECT 'Shop', '+49' || (100000 + i), "
                                            "'Order ' || i || ' is ready' FROM n;");
}

class ServiceStopTest : public svctest::ServiceRunTest {
protected:
    void SetUpSource(int rows)
    {
        sources_.AddSqliteSource("Customer", sources_.folder() / "customer.db");
        FillSource(sources_.folder() / "customer.db", rows);
        database_ = testsupport::MakeDatabaseFile(sources_.folder());
        gateway_.WriteConfig(dirs_.config(), "gateway.test");
    }

    // The settings dialog's sequence, without its start commands.
    void Configure(int sendOnce, int syncIntervalMs)
    {
        for (const std::string& command : {std::string("CMD_SET_APPID Qm9vb3RzQm9vb3RzQm9vb3"),
                                           std::string("CMD_SET_USERNAME jane"), std::string("CMD_SET_PASSWORD pw"),
                                           std::string("CMD_SET_SEND_OFFSET 0"), std::string("CMD_SET_SEND_INTERVAL 0"),
                                           "CMD_SET_SYNC_INTERVAL " + std::to_string(syncIntervalMs),
                                           "CMD_SET_MSG_DB " + database_.string(), std::string("CMD_SET_DSN Customer"),
                                           std::string("CMD_SET_SQL SELECT sender, number, body FROM sms ORDER BY rowid"),
                                           "CMD_SET_SEND_ONCE " + std::to_string(sendOnce)})
            Send(command);
    }

    // "-stop" as a user types it: it succeeds within the aim of five seconds.
    void ExpectStopWithinFiveSeconds()
    {
        const auto start = Clock::now();
        std::string output;
        EXPECT_EQ(svctest::RunProgram("-stop", &output), 0) << output;
        EXPECT_EQ(output, "Service stopped!\n");
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_EQ(svctest::ServicePid(), -1) << "the service has ended";
    }

    testsupport::OdbcSources sources_;
    testsupport::FakeGateway gateway_;
    fs::path database_;
};

TEST_F(ServiceStopTest, AReconnectStormFreesNoConnectionUnderAWorker)
{
    SetUpSource(300);
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_NO_FATAL_FAILURE(Configure(0, 0));
    Send("CMD_START_SYNC_THREAD");
    Send("CMD_START_SEND_THREAD");
    // Reconnects and restarts while both workers run their cycles without pause.
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end) {
        for (const char* command : {"CMD_SET_DSN Customer", "CMD_START_SEND_THREAD", "CMD_START_SYNC_THREAD"})
            Send(command);
        std::this_thread::sleep_for(5ms);
    }
    // A worker that started amid a reconnect found no connection and waits
    // for its stop, as one does that starts without a data source: the
    // client's stop and start set it going again.
    Send("CMD_STOP_SEND_THREAD");
    Send("CMD_START_SEND_THREAD");
    EXPECT_TRUE(svctest::WaitUntil([&] { return !gateway_.SentMessageIds().empty(); }));
    platform::ServiceStatus status;
    ASSERT_TRUE(service_->Control(platform::kServiceControlStop, status, 60000)) << platform::LastServiceError();
    EXPECT_EQ(status.currentState, platform::kServiceStopped);
    EXPECT_EQ(Reports(), "");

    // Every Outbox row went out once at most, and each one the gateway took
    // is filed: by the run, or (a stop that met a filing held too long) kept
    // and filed as the sender starts again.
    {
        svc::CSqliteDb db;
        ASSERT_TRUE(db.Open(database_.string())) << db.GetErrorText();
        svc::COutboxSender(db, svc::LoadGatewaySettings(), {}, {}, nullptr).FileKeptResults();
    }
    const auto ids = gateway_.SentMessageIds();
    const std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size()) << "an Outbox row was sent twice";
    EXPECT_EQ(svctest::CountTable(database_, "tblSentItems"), static_cast<int>(ids.size()));
    // Each copy of the source is whole: every source row was copied, and so
    // sent or still waiting, as often as any other.
    const int copies = svctest::CountRows(
        database_, "SELECT count(*) FROM (SELECT `TO` FROM tblSentItems UNION ALL SELECT `TO` FROM tblOutbox) "
                   "WHERE `TO` = '+49100001'");
    EXPECT_GT(copies, 0);
    EXPECT_EQ(svctest::CountRows(database_,
                                 "SELECT count(*) FROM (SELECT `TO`, count(*) AS c FROM (SELECT `TO` FROM "
                                 "tblSentItems UNION ALL SELECT `TO` FROM tblOutbox) GROUP BY `TO`) WHERE c = "
                                     + std::to_string(copies)),
              300);
}

TEST_F(ServiceStopTest, AClientThatStopsReadingDoesNotHoldTheStop)
{
    // The client's pipe server takes the reporting connection and then
    // reads nothing at all.
    platform::PipeListener listener;
    ASSERT_EQ(listener.Listen(svctest::kClientPipe), platform::PipeStatus::Ok);
    platform::PipeConnection reporting;
    std::thread accept([&] { listener.Accept(reporting, 20000); });
    ASSERT_EQ(svctest::RunProgram("-install"), 0);
    auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
    auto service = manager->OpenService("qx-service", platform::kServiceAllAccess);
    ASSERT_NE(service, nullptr);
    const auto start = Clock::now();
    ASSERT_TRUE(service->Start({"SVC_START_REPORTING", "-"})) << platform::LastServiceError();
    accept.join();
    ASSERT_TRUE(reporting.IsOpen());
    platform::ServiceStatus status;
    while (service->QueryStatus(status) && status.currentState != platform::kServiceRunning
           && Clock::now() - start < 20s)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(status.currentState, platform::kServiceRunning);
    EXPECT_LT(Clock::now() - start, 5s) << "the banner's lines did not each wait";
    ExpectStopWithinFiveSeconds();
    EXPECT_NE(Log().find(":\tService Stopped\r\n"), std::string::npos);
}

TEST_F(ServiceStopTest, AStopDuringALongCopyIntoTheScheduleRollsItBack)
{
    SetUpSource(100000);
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_NO_FATAL_FAILURE(Configure(1, 86400000));
    Send("CMD_START_SYNC_THREAD");
    ASSERT_TRUE(window_.WaitFor(msg::WM_SQL_OK, 20s));
    std::this_thread::sleep_for(200ms);
    ExpectStopWithinFiveSeconds();
    // Committed whole or rolled back whole, never a part.
    const int schedule = svctest::CountTable(database_, "tblSchedule");
    EXPECT_TRUE(schedule == 0 || schedule == 100000) << schedule;
}

TEST_F(ServiceStopTest, SilentConnectionsOnTheControlSocketDoNotHoldTheStop)
{
    ASSERT_NO_FATAL_FAILURE(StartService());
    const std::string path = platform::CServiceRecord::ControlSocketPath("qx-service").string();
    std::vector<int> silent;
    for (int i = 0; i < 10; ++i) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, path.size());
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        silent.push_back(fd);
    }
    ExpectStopWithinFiveSeconds();
    for (int fd : silent)
        ::close(fd);
}

TEST_F(ServiceStopTest, TheSystemsSignalsStopTheServiceAsAStopDoes)
{
    struct SignalCase {
        int signal;
        const char* name;
    };
    for (const SignalCase& c : {SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGINT, "SIGINT"},
                                SignalCase{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartService());
        const pid_t pid = svctest::ServicePid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        EXPECT_TRUE(window_.WaitFor(msg::WM_SERVICE_STOPPED, 20s));
        EXPECT_TRUE(testsupport::WaitUntilGone(pid));
        EXPECT_FALSE(fs::exists(platform::CServiceRecord::ControlSocketPath("qx-service")))
            << "the control socket is removed";
    }
}

TEST_F(ServiceStopTest, ASigtermDuringASendFilesTheBatchInFlight)
{
    SetUpSource(1500);
    // Slow replies keep the first batch in flight when the signal comes.
    testsupport::ReplyShape slow;
    slow.delay = 1500ms;
    gateway_.SetShape(testsupport::kSendPath, slow);
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_NO_FATAL_FAILURE(Configure(1, 86400000));
    Send("CMD_START_SEND_THREAD");
    ASSERT_TRUE(gateway_.WaitForRequests(1, 20s));
    const pid_t pid = svctest::ServicePid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(testsupport::WaitUntilGone(pid));
    EXPECT_EQ(svctest::CountTable(database_, "tblSentItems"), 1000) << "the batch in flight is filed";
    EXPECT_EQ(svctest::CountTable(database_, "tblOutbox"), 500);

    // After a restart the rest goes out, and nothing twice (the source is
    // copied again: those are new messages).
    gateway_.SetShape(testsupport::kSendPath, testsupport::ReplyShape{});
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_NO_FATAL_FAILURE(Configure(1, 86400000));
    window_.Clear();
    Send("CMD_START_SEND_THREAD");
    ASSERT_TRUE(window_.WaitFor(msg::WM_SENDER_OFF, 60s));
    const auto ids = gateway_.SentMessageIds();
    const std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size()) << "a message was accepted twice";
    EXPECT_EQ(ids.size(), 3000u);
    EXPECT_EQ(svctest::CountTable(database_, "tblSentItems"), 3000);
    EXPECT_EQ(svctest::CountTable(database_, "tblOutbox"), 0);
}

} // namespace

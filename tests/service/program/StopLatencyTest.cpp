// "-stop" ends the real qx-service within five seconds whatever its data
// source and its client's log reader do: a source file held locked by
// another program (while the workers connect, while a statement runs), a
// source that is gone, one whose every read waits for ever, a reader that
// takes a line every 240 ms, and start commands sent while the stop runs.

#include "platform/pipe/PipeListener.h"
#include "tests/service/LogLines.h"
#include "tests/service/sender/program/ServiceRun.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Holds the file under an exclusive lock, as a program writing it would:
// with its rollback journal no other connection may even read it.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const fs::path& file)
    {
        sqlite3_open(file.c_str(), &db_);
        locked_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE; INSERT INTO sms VALUES('Shop', '+49111', 'held');",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ExclusiveHold() { sqlite3_close(db_); }   // rolled back
    bool Locked() const { return locked_; }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

class StopLatencyTest : public svctest::ServiceRunTest {
protected:
    StopLatencyTest()
    {
        customer_ = sources_.folder() / "customer.db";
        // The driver's own wait for a locked file: 100 s.
        sources_.AddSqliteSource("Customer", customer_, "SQLite3", 100000);
        sources_.AddSqliteSource("Gone", sources_.folder() / "no-such-folder" / "gone.db");
        unreachable_ = sources_.folder() / "unreachable.db";
        sources_.AddSqliteSource("Unreachable", unreachable_, "SQLite3", 100000);
        testsupport::ExecOnFile(customer_, "PRAGMA journal_mode=DELETE; CREATE TABLE sms(sender TEXT, number TEXT, body TEXT);"
                                           "INSERT INTO sms VALUES('Shop', '+49100001', 'Order 1 is ready');");
        database_ = testsupport::MakeDatabaseFile(sources_.folder());
        gateway_.WriteConfig(dirs_.config(), "gateway.test");
    }

    void Configure(const std::string& dsn, int sendOffsetMs)
    {
        for (const std::string& command :
             {std::string("CMD_SET_APPID Qm9vb3RzQm9vb3RzQm9vb3"), std::string("CMD_SET_USERNAME jane"),
              std::string("CMD_SET_PASSWORD pw"), "CMD_SET_SEND_OFFSET " + std::to_string(sendOffsetMs),
              std::string("CMD_SET_SEND_INTERVAL 0"), std::string("CMD_SET_SYNC_INTERVAL 86400000"),
              "CMD_SET_MSG_DB " + database_.string(), "CMD_SET_DSN " + dsn,
              std::string("CMD_SET_SQL SELECT sender, number, body FROM sms ORDER BY rowid")})
            Send(command);
    }

    void StartWorkers()
    {
        Send("CMD_START_SYNC_THREAD");
        Send("CMD_START_SEND_THREAD");
    }

    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    testsupport::OdbcSources sources_;
    testsupport::FakeGateway gateway_;
    fs::path customer_, unreachable_, database_;
};

struct StopCase {
    const char* name;
    // Brings the service where the stop is to meet it; returns what must stay
    // alive until the stop has ended.
    std::function<std::shared_ptr<void>()> setUp;
};

TEST_F(StopLatencyTest, StopEndsTheServiceWithinFiveSeconds)
{
    const std::vector<StopCase> cases = {
        {"locked source, workers connecting",
         [this]() -> std::shared_ptr<void> {
             this->Configure("Customer", -1);
             auto hold = std::make_shared<ExclusiveHold>(this->customer_);
             EXPECT_TRUE(hold->Locked());
             this->StartWorkers();
             std::this_thread::sleep_for(500ms);
             return hold;
         }},
        {"locked source, statement running",
         [this]() -> std::shared_ptr<void> {
             this->Configure("Customer", 1500);   // connected first, the statement after 1.5 s
             this->Send("CMD_START_SEND_THREAD");
             EXPECT_TRUE(svctest::WaitUntil([this] { return this->Logged("Sending Thread Running...\r\n"); }));
             auto hold = std::make_shared<ExclusiveHold>(this->customer_);
             EXPECT_TRUE(hold->Locked());
             EXPECT_TRUE(svctest::WaitUntil([this] { return this->Logged("Sending SMS data...\r\n"); }, 20s));
             std::this_thread::sleep_for(300ms);
             return hold;
         }},
        {"the controller connecting to a locked source",
         [this]() -> std::shared_ptr<void> {
             auto hold = std::make_shared<ExclusiveHold>(this->customer_);
             this->Configure("Customer", -1);
             std::this_thread::sleep_for(500ms);
             return hold;
         }},
        {"source gone",
         [this]() -> std::shared_ptr<void> {
             this->Configure("Gone", 0);
             this->StartWorkers();
             std::this_thread::sleep_for(500ms);
             return nullptr;
         }},
        {"unreachable source: every read waits",
         [this]() -> std::shared_ptr<void> {
             this->Configure("Unreachable", 0);
             this->StartWorkers();
             std::this_thread::sleep_for(500ms);
             return nullptr;
         }},
    };
    ASSERT_EQ(::mkfifo(unreachable_.c_str(), 0600), 0);
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartService());
        const pid_t pid = svctest::ServicePid();
        const std::shared_ptr<void> keep = c.setUp();
        const auto start = Clock::now();
        std::string output;
        EXPECT_EQ(svctest::RunProgram("-stop", &output), 0) << output;
        const auto took = Clock::now() - start;
        std::printf("[ stop ] %s: %lld ms\n", c.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_EQ(output, "Service stopped!\n");
        EXPECT_LE(took, 5s);
        EXPECT_TRUE(testsupport::WaitUntilGone(pid)) << "the service has ended";
    }
}

TEST_F(StopLatencyTest, ASlowLogReaderDoesNotStretchTheStop)
{
    // The client's pipe server takes a line every 240 ms.
    platform::PipeListener listener;
    ASSERT_EQ(listener.Listen(svctest::kClientPipe), platform::PipeStatus::Ok);
    platform::PipeConnection reporting;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        if (listener.Accept(reporting, 20000) != platform::PipeStatus::Ok)
            return;
        std::string line;
        while (!done && reporting.Receive(line, 4096, 1000) != platform::PipeStatus::Error)
            std::this_thread::sleep_for(240ms);
    });
    ASSERT_EQ(svctest::RunProgram("-install"), 0);
    auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
    auto service = manager->OpenService("qx-service", platform::kServiceAllAccess);
    ASSERT_TRUE(service->Start({"SVC_START_REPORTING", "-"})) << platform::LastServiceError();
    const pid_t pid = svctest::ServicePid();
    // The banner has been read whole: the reader has caught up.
    std::this_thread::sleep_for(3s);
    const auto start = Clock::now();
    std::string output;
    EXPECT_EQ(svctest::RunProgram("-stop", &output), 0) << output;
    const auto took = Clock::now() - start;
    std::printf("[ stop ] slow reader: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LE(took, 5s);
    EXPECT_TRUE(testsupport::WaitUntilGone(pid));
    EXPECT_TRUE(Logged(":\tService Stopped\r\n")) << "every line still reaches the file";
    done = true;
    reader.join();
}

TEST_F(StopLatencyTest, StartCommandsDuringTheStopAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartService());
    const pid_t pid = svctest::ServicePid();
    Configure("Customer", -1);
    StartWorkers();
    ASSERT_TRUE(svctest::WaitUntil([&] { return Logged("Sending Thread Running...\r\n"); }));
    std::atomic<bool> stopped{false};
    std::thread starts([&] {
        while (!stopped) {
            for (const char* command : {"CMD_START_SEND_THREAD", "CMD_START_SYNC_THREAD", "CMD_START_ODBC"})
                svctest::SendCommand(server_, command);
            std::this_thread::sleep_for(1ms);
        }
    });
    const auto start = Clock::now();
    std::string output;
    EXPECT_EQ(svctest::RunProgram("-stop", &output), 0) << output;
    const auto took = Clock::now() - start;
    stopped = true;
    starts.join();
    std::printf("[ stop ] start commands during the stop: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LE(took, 5s);
    EXPECT_TRUE(testsupport::WaitUntilGone(pid));
    // The one sender started before the stop, none after it.
    const std::string log = Log();
    size_t runs = 0;
    for (size_t at = log.find("Sending Thread Running..."); at != std::string::npos;
         at = log.find("Sending Thread Running...", at + 1))
        ++runs;
    EXPECT_EQ(runs, 1u) << log;
}

// "-uninstall" while another "-stop" waits for the gateway's answer to the
// batch in flight: both see the service stopped, and the service is removed.
TEST_F(StopLatencyTest, UninstallDuringAnotherStopRemovesTheService)
{
    testsupport::ReplyShape slow;
    slow.delay = 6000ms;   // time enough for the second program to ask
    gateway_.SetShape(testsupport::kSendPath, slow);
    ASSERT_NO_FATAL_FAILURE(StartService());
    const pid_t pid = svctest::ServicePid();
    Configure("Customer", 0);
    Send("CMD_SET_SEND_ONCE 1");
    Send("CMD_START_SEND_THREAD");
    ASSERT_TRUE(gateway_.WaitForRequests(1, 20s));
    std::string stopOutput;
    int stopCode = -1;
    std::thread stop([&] { stopCode = svctest::RunProgram("-stop", &stopOutput); });
    ASSERT_TRUE(svctest::WaitUntil([&] { return Logged("Waiting for the Send Thread: "); }, 20s));
    std::string output;
    EXPECT_EQ(svctest::RunProgram("-uninstall", &output), 0) << output;
    stop.join();
    EXPECT_EQ(output, "Service stopped!\nService uninstalled!\n");
    EXPECT_EQ(stopCode, 0);
    EXPECT_EQ(stopOutput, "Service stopped!\n");
    EXPECT_TRUE(testsupport::WaitUntilGone(pid));
    EXPECT_FALSE(platform::CServiceRecord::Load("qx-service")) << "the service is removed";
    // Where the stop waited, the log says what for and how long at most.
    EXPECT_TRUE(Logged("Waiting for the Send Thread: a batch in flight waits for the gateway's answer, at most "));
    EXPECT_EQ(svctest::CountTable(database_, "tblSentItems"), 1) << "the batch in flight is filed";
}

} // namespace

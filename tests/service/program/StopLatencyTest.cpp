// "-stop" ends the real qx-service within five seconds whatever its data
// source and its client's log reader do: a source file held locked by
// another program (while the workers connect, while a statement runs), a
// source that is gone, one whose every read waits for ever, a reader that
// takes a line every 240 ms, and start commands sent while the stop runs.

#include "core/logfile/RollingLogFile.h"
#include "platform/pipe/PipeListener.h"
#include "tests/service/LogLines.h"
#include "tests/service/sender/program/ServiceRun.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Another process holding the flock of the log's lock file, as one stopped
// in the middle of its own line would, for as long as it lives.
class LogLockHold {
public:
    explicit LogLockHold(const fs::path& lockFile)
    {
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~LogLockHold()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Locked() const { return locked_; }

private:
    int fd_ = -1;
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

// A connect the stop cut short says so, never with another connect's reason.
TEST_F(StopLatencyTest, AConnectCutShortByTheStopIsLoggedAsStopped)
{
    ASSERT_NO_FATAL_FAILURE(StartService());
    const pid_t pid = svctest::ServicePid();
    ExclusiveHold hold(customer_);
    ASSERT_TRUE(hold.Locked());
    // The controller answers the command only once its connect has ended.
    std::thread connect([this] { svctest::SendCommand(server_, "CMD_SET_DSN Customer"); });
    EXPECT_TRUE(svctest::WaitUntil([this] { return Logged("Setting DSN = Customer\r\n"); }, 5s));
    std::this_thread::sleep_for(300ms);
    std::string output;
    EXPECT_EQ(svctest::RunProgram("-stop", &output), 0) << output;
    EXPECT_TRUE(testsupport::WaitUntilGone(pid));
    connect.join();
    EXPECT_TRUE(Logged("ODBC connect to DSN: Customer stopped: the service is stopping\r\n")) << Log();
    EXPECT_FALSE(Logged("Error connecting to DSN: Customer")) << Log();
}

// Another process holds the log's lock from before the workers start until
// after the stop: no line waits for it, none is lost, and the stop takes
// under five seconds.
TEST_F(StopLatencyTest, ALogLockHeldElsewhereHoldsUpNoLineNorTheStop)
{
    ASSERT_NO_FATAL_FAILURE(StartService());
    const pid_t pid = svctest::ServicePid();
    LogLockHold hold(msg::CRollingLogFile::LockOf(logPath_));
    ASSERT_TRUE(hold.Locked());
    Configure("Customer", 0);
    StartWorkers();
    EXPECT_TRUE(svctest::WaitUntil([this] { return Logged("Sending Thread Running...\r\n"); }, 5s)) << Log();
    const auto start = Clock::now();
    std::string output;
    EXPECT_EQ(svctest::RunProgram("-stop", &output), 0) << output;
    const auto took = Clock::now() - start;
    std::printf("[ stop ] log lock held elsewhere: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_EQ(output, "Service stopped!\n");
    EXPECT_LE(took, 5s);
    EXPECT_TRUE(testsupport::WaitUntilGone(pid));
    for (const char* line : {"Synchro Thread Running...\r\n", "Sending Thread has exited.\r\n",
                             "Synchro Thread has exited.\r\n"})
        EXPECT_TRUE(Logged(line)) << line << Log();
}

// The client's pipe server played by the test: the reporting connection is
// read one line every 240 ms, the control connection takes commands.
class SlowClient {
public:
    SlowClient()
    {
        listening_ = listener_.Listen(svctest::kClientPipe) == platform::PipeStatus::Ok;
        accept_ = std::thread([this] { AcceptBoth(); });
    }
    ~SlowClient()
    {
        done_ = true;
        accept_.join();
        if (reader_.joinable())
            reader_.join();
    }
    bool Listening() const { return listening_; }
    // Waits (20 s at most) for the control connection's handshake.
    bool Controlled()
    {
        return svctest::WaitUntil([this] { return controlled_.load(); }, std::chrono::seconds(20));
    }
    bool Command(const std::string& text)
    {
        return control_.Send(text + std::string(1, '\0'), 5000) == platform::PipeStatus::Ok
               && control_.WaitUntilRead(5000) == platform::PipeStatus::Ok;
    }

private:
    void AcceptBoth()
    {
        for (int taken = 0; taken < 2 && !done_;) {
            platform::PipeConnection connection;
            if (listener_.Accept(connection, 200) != platform::PipeStatus::Ok)
                continue;
            std::string first;
            connection.Receive(first, 4096, 5000);
            ++taken;
            if (first.rfind("CMD_START_CONTROLLING", 0) == 0) {
                control_ = std::move(connection);
                controlled_ = true;
            } else {
                reporting_ = std::move(connection);
                reader_ = std::thread([this] { ReadSlowly(); });
            }
        }
    }
    void ReadSlowly()
    {
        std::string line;
        for (;;) {
            const platform::PipeStatus status = reporting_.Receive(line, 4096, 100);
            if (done_ || status == platform::PipeStatus::Error)
                return;
            if (status == platform::PipeStatus::Ok) {
                lastLine_ = Clock::now().time_since_epoch().count();
                std::this_thread::sleep_for(std::chrono::milliseconds(240));
            }
        }
    }

public:
    // Nothing came for a second: the reader has taken every line so far.
    bool CaughtUp() const
    {
        return Clock::now().time_since_epoch().count() - lastLine_.load()
               > std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
    }

private:
    std::atomic<Clock::rep> lastLine_{Clock::now().time_since_epoch().count()};

    platform::PipeListener listener_;
    platform::PipeConnection reporting_, control_;
    std::atomic<bool> done_{false}, controlled_{false};
    bool listening_ = false;
    std::thread accept_, reader_;
};

TEST_F(StopLatencyTest, ASlowLogReaderDoesNotStretchTheStop)
{
    SlowClient client;
    ASSERT_TRUE(client.Listening());
    ASSERT_EQ(svctest::RunProgram("-install"), 0);
    auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
    auto service = manager->OpenService("qx-service", platform::kServiceAllAccess);
    ASSERT_TRUE(service->Start({"SVC_START_REPORTING", "SVC_START_CONTROLLING"})) << platform::LastServiceError();
    ASSERT_TRUE(client.Controlled());
    const pid_t pid = svctest::ServicePid();
    for (const std::string& command :
         {std::string("CMD_SET_SEND_OFFSET -1"), std::string("CMD_SET_SYNC_INTERVAL 86400000"),
          "CMD_SET_MSG_DB " + database_.string(), std::string("CMD_SET_DSN Customer"),
          std::string("CMD_SET_SQL SELECT sender, number, body FROM sms ORDER BY rowid"),
          std::string("CMD_START_SYNC_THREAD"), std::string("CMD_START_SEND_THREAD")})
        ASSERT_TRUE(client.Command(command)) << command;
    ASSERT_TRUE(svctest::WaitUntil([&] { return Logged("Inserted 1 records into schedule.\r\n"); }, 20s));
    // The reader has caught up with what came before the stop, so each line
    // of the stop would wait for it.
    ASSERT_TRUE(svctest::WaitUntil([&] { return client.CaughtUp(); }, 60s));
    const size_t before = Log().size();
    const auto start = Clock::now();
    std::string output;
    EXPECT_EQ(svctest::RunProgram("-stop", &output), 0) << output;
    const auto took = Clock::now() - start;
    const std::string stopLines = Log().substr(before);
    const long long lines = std::count(stopLines.begin(), stopLines.end(), '\n');
    std::printf("[ stop ] slow reader: %lld ms for %lld lines\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()), lines);
    EXPECT_LE(took, 5s);
    EXPECT_TRUE(testsupport::WaitUntilGone(pid));
    EXPECT_NE(stopLines.find(":\tService Stopped\r\n"), std::string::npos) << "every line still reaches the file";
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

// One sender of the Outbox at a time: the real qx-service process and the
// client's send worker on one store and one gateway. Whichever finds the
// other sending sends nothing in that run (the client says so, the service
// logs it), and every message is accepted by the gateway once.

#include "core/gateway/StatusText.h"
#include "core/gateway/TrafficLog.h"
#include "core/gateway/WorkerResult.h"
#include "core/gateway/Workers.h"
#include "core/pipe/NamedPipe.h"
#include "core/pipe/PipeProtocol.h"
#include "core/send/OutboxSendLock.h"
#include "core/settings/Config.h"
#include "platform/svc/ServiceManager.h"
#include "tests/service/ClientPipe.h"
#include "tests/service/ServiceProgramTest.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kUser = "jane";
constexpr const char* kPassword = "Secr3t-XY";
constexpr const char* kAppId = "Qm9vb3RzQm9vb3RzQm9vb3";
constexpr const char* kBusyLine = "The outbox is being sent by another program; it is sent at the next round.\r\n";

int RunProgram(const std::string& action)
{
    const std::string command = std::string("'") + QX_SERVICE_PROGRAM + "' " + action + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process that holds an flock on the file, from the kernel's list of locks.
pid_t LockHolder(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return -1;
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    while (std::getline(locks, line)) {
        if (line.find("FLOCK") == std::string::npos || line.find(inode) == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string word;
        for (int i = 0; i < 4 && words >> word;)
            ++i;
        long pid = 0;
        if (words >> pid)
            return static_cast<pid_t>(pid);
    }
    return -1;
}

class OneSenderTest : public svctest::ServiceProgramTest {
protected:
    void SetUp() override
    {
        gateway_.WriteConfig(dirs_.config(), "gateway.test");
        sources_.AddSqliteSource("Customer", sources_.folder() / "customer.db");
        testsupport::ExecOnFile(sources_.folder() / "customer.db", "CREATE TABLE sms(sender TEXT, number TEXT, body TEXT);");
        testsupport::LoadProjectLanguage(texts_);
        traffic_ = std::make_unique<msg::CTrafficLog>(dirs_.data() / "log.log");
        client_ = std::make_unique<msg::CTcpIpClient>(texts_, traffic_.get(), msg::LoadConfig(), msg::ProxySettings{});
        client_->SetAccount(kUser, kPassword);
        client_->SetClientAppId(kAppId);
        client_->SetStatusWindow(window_);
        window_->SetAnswer([](const msg::WindowMessage& m) -> intptr_t { return m.wParam == msg::WR_BATCH_NEXT ? 0 : 1; });
        ASSERT_TRUE(pipe_.StartPipeServer(&serviceWindow_, svctest::kClientPipe));
    }

    void TearDown() override
    {
        if (service_) {
            platform::ServiceStatus status;
            service_->Control(platform::kServiceControlStop, status, 30000);
        }
        RunProgram("-uninstall");
    }

    // The service sends a round every `intervalMs` until stopped.
    void StartService(int intervalMs)
    {
        ASSERT_EQ(RunProgram("-install"), 0);
        auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
        ASSERT_NE(manager, nullptr);
        service_ = manager->OpenService("qx-service", platform::kServiceAllAccess);
        ASSERT_NE(service_, nullptr);
        ASSERT_TRUE(service_->Start({"SVC_START_REPORTING", "SVC_START_CONTROLLING"})) << platform::LastServiceError();
        ASSERT_TRUE(serviceWindow_.WaitFor(msg::WM_CONTROLLING_ON, 20s));
        const std::string commands[] = {
            "CMD_STOP_SEND_THREAD",
            std::string("CMD_SET_APPID ") + kAppId,
            std::string("CMD_SET_USERNAME ") + kUser,
            std::string("CMD_SET_PASSWORD ") + kPassword,
            "CMD_SET_SEND_OFFSET 0",
            "CMD_SET_SEND_INTERVAL " + std::to_string(intervalMs),
            "CMD_SET_MSG_DB " + store_.path().string(),
            "CMD_SET_DSN Customer",
            "CMD_SET_SQL SELECT sender, number, body FROM sms",
            "CMD_SET_SEND_ONCE 0",
            "CMD_START_SEND_THREAD",
        };
        for (const auto& command : commands)
            ASSERT_TRUE(pipe_.SendPipeCommand(command)) << command;
        ASSERT_TRUE(serviceWindow_.WaitFor(msg::WM_SENDER_ON, 20s));
    }

    // `n` more rows, numbered on from the rows added before.
    void AddRows(int n)
    {
        const int first = added_ + 1;
        added_ += n;
        store_.Exec("WITH RECURSIVE k(i) AS (SELECT " + std::to_string(first) + " UNION ALL SELECT i + 1 FROM k WHERE i < "
                    + std::to_string(added_) + ") INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `ISNEW`) "
                      "SELECT 'Shop', '49151' || printf('%07d', i), 'Text ' || (i % 3), 6, 1, 1 FROM k;");
    }

    int Count(const char* table) { return std::stoi(store_.Value(std::string("SELECT count(*) FROM ") + table)); }

    bool WaitForEmptyOutbox(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Count("tblOutbox") > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        return Count("tblOutbox") == 0;
    }

    int ClientSend() { return msg::SendOutboxThread(*client_, store_.db()); }

    bool ClientWasTurnedAway() const
    {
        const std::u16string busy = texts_.LookupText(u"TCP_OUTBOX_BUSY");
        for (const auto& m : window_->MessagesWithId(msg::WM_WORKERRESULT))
            if (m.wParam == msg::WR_STATUS_TEXT && m.text == busy)
                return true;
        return false;
    }

    // Every added message accepted by the gateway once and filed once.
    void ExpectEachMessageOnce()
    {
        const auto sent = gateway_.SentMessageIds();
        const std::set<std::string> distinct(sent.begin(), sent.end());
        EXPECT_EQ(distinct.size(), sent.size()) << "a message was accepted twice";
        EXPECT_EQ(static_cast<int>(sent.size()), added_);
        EXPECT_EQ(Count("tblSentItems"), added_);
        EXPECT_EQ(Count("tblOutbox"), 0);
    }

    testsupport::FakeGateway gateway_;
    testsupport::OdbcSources sources_;
    testsupport::TestDatabase store_;
    msg::CLanguageTable texts_;
    std::unique_ptr<msg::CTrafficLog> traffic_;
    std::unique_ptr<msg::CTcpIpClient> client_;
    std::shared_ptr<testsupport::RecordingTarget> window_ = std::make_shared<testsupport::RecordingTarget>();
    testsupport::RecordingTarget serviceWindow_;
    msg::CNamedPipe pipe_;
    std::unique_ptr<platform::CServiceHandle> service_;
    int added_ = 0;
};

// The service's own requests name its user agent.
bool FromService(const testsupport::GatewayRequest& request)
{
    return request.raw.find("User-Agent: Solvane\r\n") != std::string::npos;
}

TEST_F(OneSenderTest, EachMessageGoesOutOnceWhicheverProgramSends)
{
    testsupport::ReplyShape slow;   // a run lasts long enough for the other program to come
    slow.delay = 200ms;
    gateway_.SetShape(testsupport::kSendPath, slow);
    auto serviceSending = std::make_shared<std::promise<void>>();
    auto told = std::make_shared<std::atomic<bool>>(false);
    gateway_.SetOnRequest([serviceSending, told](const testsupport::GatewayRequest& r) {
        if (FromService(r) && !told->exchange(true))
            serviceSending->set_value();
    });

    // The service is sending: the client's run sends nothing and says why.
    AddRows(2500);
    StartService(50);
    ASSERT_EQ(serviceSending->get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(ClientSend(), 0);
    EXPECT_TRUE(ClientWasTurnedAway());
    ASSERT_TRUE(WaitForEmptyOutbox(60s));

    // Another run holds the Outbox (the client's send worker takes this very
    // lock): the service's rounds meanwhile send nothing and log it, and the
    // rows queued meanwhile go out once, at its next round after.
    {
        std::unique_ptr<msg::COutboxSendLock> otherRun;
        for (int i = 0; i < 500 && !(otherRun && otherRun->Held()); ++i) {
            otherRun = std::make_unique<msg::COutboxSendLock>(store_.handle());   // a round may hold it a moment
            if (!otherRun->Held())
                std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(otherRun->Held());
        AddRows(3700);
        const std::string busy = std::string(":\t") + kBusyLine;
        for (int i = 0; i < 3000 && Log().find(busy) == std::string::npos; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_NE(Log().find(busy), std::string::npos) << Log();
        EXPECT_EQ(Count("tblOutbox"), 3700);
        AddRows(1000);
    }
    ASSERT_TRUE(WaitForEmptyOutbox(60s));

    // Both programs at once, several times over, with batches of every size.
    for (const int rows : {1, 999, 1000, 1001, 2999}) {
        SCOPED_TRACE(rows);
        AddRows(rows);
        auto a = std::async(std::launch::async, [this] { return ClientSend(); });
        auto b = std::async(std::launch::async, [this] { return ClientSend(); });
        a.get();
        b.get();
    }
    ASSERT_TRUE(WaitForEmptyOutbox(60s));
    ExpectEachMessageOnce();
}

TEST_F(OneSenderTest, AKilledSenderLeavesTheOutboxToTheOtherProgram)
{
    // The service's run stays in its first exchange.
    gateway_.SetShapeFn([](const testsupport::GatewayRequest& r) -> std::optional<testsupport::ReplyShape> {
        if (!FromService(r))
            return std::nullopt;
        testsupport::ReplyShape s;
        s.delay = std::chrono::seconds(5);
        return s;
    });
    auto serviceSending = std::make_shared<std::promise<void>>();
    auto told = std::make_shared<std::atomic<bool>>(false);
    gateway_.SetOnRequest([serviceSending, told](const testsupport::GatewayRequest& r) {
        if (FromService(r) && !told->exchange(true))
            serviceSending->set_value();
    });
    AddRows(1500);
    StartService(60000);
    ASSERT_EQ(serviceSending->get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(ClientSend(), 0);
    EXPECT_TRUE(ClientWasTurnedAway());

    const pid_t holder = LockHolder(msg::COutboxSendLock::LockFileOf(store_.path()));
    ASSERT_GT(holder, 0);
    ASSERT_NE(holder, ::getpid());
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    service_.reset();   // it is gone: nothing to stop
    for (int i = 0; i < 500 && ::kill(holder, 0) == 0; ++i)
        std::this_thread::sleep_for(10ms);

    // The client's next run sends the whole Outbox; the batch the service had
    // on the wire had no reply and was not filed, so it goes out with the rest.
    window_->Clear();
    EXPECT_EQ(ClientSend(), 1500);
    EXPECT_FALSE(ClientWasTurnedAway());
    EXPECT_EQ(Count("tblOutbox"), 0);
    EXPECT_EQ(Count("tblSentItems"), 1500);
}

} // namespace

/*
 * Runs the installed service program end to end against a fake gateway and a SQLite data source of
 * three rows, configured over the named pipe in the same order the settings dialog uses. Only the
 * sync thread is started at first, so the Schedule is filled and checked before any send begins.
 * The send thread is started next; with send-once it ends after a single round. The test then
 * checks the one batch the gateway received, the move from Outbox to Sent Items, and that neither
 * the service log nor the pipe log contains the password.
 */
#include "core/pipe/NamedPipe.h"
#include "core/pipe/PipeProtocol.h"
#include "platform/svc/ServiceManager.h"
#include "tests/service/ClientPipe.h"
#include "tests/service/ServiceProgramTest.h"
#include "tests/service/sender/program/ServiceRun.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPassword = "Secr3t-XY";

using svctest::RunProgram;

// Each helper counts the rows of one table in the message store file.
int CountRows(const fs::path& file, const char* table) { return svctest::CountTable(file, table); }
int ScheduleRows(const fs::path& file) { return CountRows(file, "tblSchedule"); }
int SentItemsRows(const fs::path& file) { return CountRows(file, "tblSentItems"); }

class ServiceRoadTest : public svctest::ServiceProgramTest {};

TEST_F(ServiceRoadTest, RowsOfTheDataSourceReachTheGatewayAndSentItems)
{
    testsupport::FakeGateway gateway;
    gateway.WriteConfig(dirs_.config(), "gateway.test");
    testsupport::OdbcSources sources;
    const fs::path customer = sources.folder() / "customer.db";
    sources.AddSqliteSource("Customer", customer);
    testsupport::ExecOnFile(customer, "CREATE TABLE sms(sender TEXT, number TEXT, body TEXT);"
                         "INSERT INTO sms VALUES ('Shop', '+38761000001', 'Sale & more'), "
                         "('Shop', '+38761000002', 'Sale & more'), "
                         "('Shop', '38762', '\xD0\x9F\xD1\x80\xD0\xB8');");
    const fs::path database = testsupport::MakeDatabaseFile(sources.folder());

    // The Outbox as the gateway receives the request.
    // The gateway outlives this test's locals, and a request may still come
    // in as the service ends: the callback holds what it uses.
    auto outboxAtSend = std::make_shared<std::atomic<int>>(-1);
    gateway.SetOnRequest([outboxAtSend, database](const testsupport::GatewayRequest&) {
        *outboxAtSend = CountRows(database, "tblOutbox");
    });

    testsupport::RecordingTarget window;
    msg::CNamedPipe server;
    server.SetCommandTimeout(10000);
    ASSERT_TRUE(server.StartPipeServer(&window, svctest::kClientPipe));

    ASSERT_EQ(RunProgram("-install"), 0);
    auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
    ASSERT_NE(manager, nullptr);
    auto service = manager->OpenService("qx-service", platform::kServiceAllAccess);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(service->Start({"SVC_START_REPORTING", "SVC_START_CONTROLLING"}))
        << platform::LastServiceError();
    // Pipe commands are sent only after the service reports that it is both started and
    // controlling.
    ASSERT_TRUE(window.WaitFor(msg::WM_SERVICE_STARTED, 20s));
    ASSERT_TRUE(window.WaitFor(msg::WM_CONTROLLING_ON, 20s));

    // The settings dialog's sequence.
    const std::string commands[] = {
        "CMD_STOP_SEND_THREAD",
        "CMD_STOP_SYNC_THREAD",
        "CMD_SET_APPID Qm9vb3RzQm9vb3RzQm9vb3",
        "CMD_SET_USERNAME jane",
        std::string("CMD_SET_PASSWORD ") + kPassword,
        "CMD_SET_SEND_OFFSET 0",
        "CMD_SET_SEND_INTERVAL 0",
        "CMD_SET_SYNC_INTERVAL 86400000",
        "CMD_SET_MSG_DB " + database.string(),
        "CMD_SET_DSN Customer",
        "CMD_SET_SQL SELECT sender, number, body FROM sms ORDER BY rowid",
        "CMD_SET_SEND_ONCE 1",
        "CMD_START_SYNC_THREAD",
    };
    // A command that fails stops the test here and names the failing command.
    for (const auto& command : commands)
        ASSERT_TRUE(server.SendPipeCommand(command)) << command;
    // EXPECT rather than ASSERT, so the test goes on; the Schedule count below still catches a
    // sync that never ran.
    EXPECT_TRUE(window.WaitFor(msg::WM_ODBC_CONNECTED, 20s));

    // The synchroniser fills the Schedule first.
    ASSERT_TRUE(window.WaitFor(msg::WM_SYNC_REFRESH, 20s));
    // Both messages must already be recorded by the time WM_SYNC_REFRESH arrives.
    EXPECT_FALSE(window.MessagesWithId(msg::WM_SQL_OK).empty());
    EXPECT_FALSE(window.MessagesWithId(msg::WM_SYNC_ON).empty());
    // Three rows were inserted into sms, so the Schedule holds 3.
    EXPECT_EQ(ScheduleRows(database), 3);

    // Then the sender: Outbox, gateway, Sent Items, and it ends (send once).
    ASSERT_TRUE(server.SendPipeCommand("CMD_START_SEND_THREAD"));
    // With CMD_SET_SEND_ONCE 1 the sender turns itself off after one round, so WM_SENDER_OFF marks
    // the end of the send.
    ASSERT_TRUE(window.WaitFor(msg::WM_SENDER_OFF, 30s));
    EXPECT_FALSE(window.MessagesWithId(msg::WM_SENDER_ON).empty());
    EXPECT_EQ(window.MessagesWithId(msg::WM_SEND_REFRESH).size(), 2u);
    // The gateway saw all 3 rows in the Outbox when the request arrived; -1 would mean no request
    // ever came.
    EXPECT_EQ(*outboxAtSend, 3);

    const auto batches = gateway.Batches();
    // All three recipients travel in a single batch.
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].username, "jane");
    EXPECT_EQ(batches[0].password, kPassword);
    EXPECT_EQ(batches[0].clientAppId, "Qm9vb3RzQm9vb3RzQm9vb3");
    EXPECT_EQ(batches[0].RecipientCount(), 3u);
    EXPECT_EQ(CountRows(database, "tblOutbox"), 0);
    EXPECT_EQ(SentItemsRows(database), 3);

    platform::ServiceStatus status;
    ASSERT_TRUE(service->Control(platform::kServiceControlStop, status, 30000))
        << platform::LastServiceError();
    // The stop must be confirmed before uninstalling, or the uninstall could meet a running
    // service.
    EXPECT_TRUE(window.WaitFor(msg::WM_SERVICE_STOPPED, 20s));
    EXPECT_EQ(RunProgram("-uninstall"), 0);

    // The log is read only after the stop, so every line the service wrote is there.
    const std::string log = Log();
    EXPECT_NE(log.find(":\tInserted 3 records into schedule.\r\n"), std::string::npos);
    EXPECT_NE(log.find(":\tSending: POST /api/v3/sendsms/xml"), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_EQ(server.PipeLog().find(kPassword), std::string::npos);
    // This pipe log line shows the send thread has ended.
    EXPECT_NE(server.PipeLog().find("Sending Thread has exited.\r\n"), std::string::npos);
}

} // namespace

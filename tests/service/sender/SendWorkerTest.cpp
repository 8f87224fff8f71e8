/*
 * Runs RunSendWorker end to end against a fake gateway, an ODBC source backed by an SQLite file,
 * and a test outbox store. Inputs are rebuilt per run; the query is read through a lambda, so a
 * test may assign `sql` before running, and the fixture's start callback logs "Sender On". The
 * timetable reads as offset, interval and run-once flag. Tests check the end reason, the log lines
 * in order, what stays in tblOutbox and tblSentItems, and what reached the gateway. Tests that
 * stop the worker run it on another thread and set the shared stop event.
 */
#include "service/sender/SendWorker.h"
#include "tests/service/LogLines.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/gateway/TricklingGateway.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace svc;
using svctest::LogLines;
using svctest::WaitUntil;

class SendWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The config is written under the isolated config folder before Inputs calls
        // LoadGatewaySettings.
        gateway.WriteConfig(dirs.config(), "gateway.test");
        sources.AddSqliteSource("Customer", customer());
        // Three rows, two sharing the body "one" with different numbers; a full round must copy
        // all three with SIZE 3 and CODING 1.
        testsupport::ExecOnFile(customer(), "CREATE TABLE sms(sender TEXT, number TEXT, body TEXT);"
                               "INSERT INTO sms VALUES ('Shop', '+38761000001', 'one'), "
                               "('Shop', '+38761000002', 'one'), ('Shop', '38762', 'two');");
        // The connection is made here, so a test wanting the no-ODBC path has to disconnect it
        // first.
        ASSERT_TRUE(odbc.Connect(u"Customer")) << odbc.GetLastErrorText();
    }

    std::filesystem::path customer() const { return sources.folder() / "customer.db"; }

    SendWorkerEnd Run(const SendTimetable& timetable)
    {
        return RunSendWorker(Inputs(timetable));
    }

    SendWorkerInputs Inputs(const SendTimetable& timetable)
    {
        // Fields are positional. `sql` is captured through `this` rather than by value, so later
        // assignments in a test body take effect.
        return SendWorkerInputs{
            odbc,
            store.path().string(),
            timetable,
            [this] { return sql; },
            [] { return GatewayAccount{"user1", "pw1", "APPID"}; },
            LoadGatewaySettings(),
            log.Sink(),
            stop,
            [this] { log.Sink()("Sender On\r\n"); },
            {},
        };
    }

    testsupport::IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    testsupport::OdbcSources sources;
    testsupport::TestDatabase store;
    COdbcConnection odbc;
    platform::PipeEvent stop;
    LogLines log;
    std::string sql = "SELECT sender, number, body FROM sms ORDER BY rowid";
};

TEST_F(SendWorkerTest, RunOnceMakesExactlyOneRound)
{
    // A once flag of 1 gives one round: a single batch of three recipients, an emptied outbox and
    // three sent items with status 0.
    EXPECT_EQ(Run({0, 0, 1}), SendWorkerEnd::Exited);

    EXPECT_EQ(gateway.Batches().size(), 1u);
    EXPECT_EQ(gateway.Batches()[0].RecipientCount(), 3u);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "0");
    EXPECT_EQ(store.Rows("SELECT `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, fkStatusId FROM "
                         "tblSentItems ORDER BY pkId"),
              (std::vector<std::vector<std::string>>{{"Shop", "+38761000001", "one", "3", "1", "0"},
                                                     {"Shop", "+38761000002", "one", "3", "1", "0"},
                                                     {"Shop", "38762", "two", "3", "1", "0"}}));
    const auto lines = log.Lines();
    // Seven fixed opening lines, sending lines in between, then a last refresh and the exit line.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
              (std::vector<std::string>{"Sending Thread Running...\r\n", "Send Offset: 0 ms...\r\n",
                                        "Send Once: 1 ...\r\n", "Send Interval: 0 ms...\r\n",
                                        "Sender On\r\n", "Sending SMS data...\r\n",
                                        "CMD_SEND_REFRESH\r\n"}));
    EXPECT_EQ(lines[lines.size() - 2], "CMD_SEND_REFRESH\r\n");
    EXPECT_EQ(lines.back(), "Sending Thread has exited.\r\n");
    EXPECT_EQ(log.Count("Sending SMS data..."), 1);
}

TEST_F(SendWorkerTest, WithoutOdbcItLogsAndEnds)
{
    odbc.Disconnect();
    // With no connection only "ODBC Error" is logged, without a line ending, and this end maps to
    // exit code 1.
    EXPECT_EQ(Run({0, 0, 1}), SendWorkerEnd::OdbcNotConnected);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ODBC Error"});
    EXPECT_EQ(SendWorkerExitCode(SendWorkerEnd::OdbcNotConnected), 1u);
}

TEST_F(SendWorkerTest, StopDuringTheOffsetEndsSilently)
{
    // An offset of -1 keeps the worker waiting after "Sender On". The stop must end it with no
    // further log line and nothing sent.
    auto worker = std::async(std::launch::async, [this] { return Run({-1, 0, 0}); });
    ASSERT_TRUE(WaitUntil([this] { return log.Contains("Sender On"); }));
    stop.Set();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(worker.get(), SendWorkerEnd::StoppedInOffset);
    EXPECT_EQ(log.Lines().back(), "Sender On\r\n");
    EXPECT_TRUE(gateway.Requests().empty());
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "0");
}

TEST_F(SendWorkerTest, FailingStatementEndsTheWorkerWithoutSqlError)
{
    // A failing query ends the worker even with the once flag at 0. The error is the seventh of
    // eight lines and is never reported as "SQL ERROR".
    sql = "SELECT * FROM missing_table";
    EXPECT_EQ(Run({0, 0, 0}), SendWorkerEnd::Exited);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6].rfind("Cannot execute query: SELECT * FROM missing_table (Error: ", 0), 0u);
    EXPECT_EQ(lines[7], "Sending Thread has exited.\r\n");
    EXPECT_FALSE(log.Contains("SQL ERROR"));
}

TEST_F(SendWorkerTest, EmptySourceAndOutboxStillRefreshTwice)
{
    // "WHERE 0" returns no rows, yet the refresh is still logged twice and no request is made.
    sql = "SELECT * FROM sms WHERE 0";
    EXPECT_EQ(Run({0, 0, 1}), SendWorkerEnd::Exited);
    EXPECT_EQ(log.Count("CMD_SEND_REFRESH\r\n"), 2);
    EXPECT_TRUE(gateway.Requests().empty());
}

TEST_F(SendWorkerTest, IntervalZeroRepeatsTheCyclesUntilStopped)
{
    sql = "SELECT * FROM sms WHERE 0";
    auto worker = std::async(std::launch::async, [this] { return Run({0, 0, 0}); });
    // Three started rounds show that interval 0 repeats at once rather than ending after one
    // round.
    ASSERT_TRUE(WaitUntil([this] { return log.Count("Sending SMS data...") >= 3; }));
    stop.Set();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(log.Lines().back(), "Sending Thread has exited.\r\n");
}

TEST_F(SendWorkerTest, RowsAreCopiedIntoTheOutboxAllOrNone)
{
    // The trigger refuses only the third row. The two rows already inserted must be rolled back
    // too, leaving both tables empty and nothing sent.
    store.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblOutbox WHEN NEW.`MESSAGE` = 'two' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(Run({0, 0, 1}), SendWorkerEnd::Exited);
    EXPECT_TRUE(log.Contains("Cannot copy the rows into the outbox: refused"));
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "0");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "0");
    EXPECT_TRUE(gateway.Requests().empty());
}

TEST_F(SendWorkerTest, AReplyTrickledAByteASecondEndsAtItsDeadlineAndTheRowsStay)
{
    // This gateway sends its reply one byte per second.
    testsupport::TricklingGateway trickle(std::chrono::seconds(1));
    SendWorkerInputs inputs = Inputs({0, 0, 1});
    inputs.gateway.endpoint.connectHost = "127.0.0.1";
    inputs.gateway.endpoint.port = trickle.Port();
    // A 1500 ms idle timeout yields the 3000 ms reply deadline quoted in the expected log line.
    inputs.gateway.endpoint.idleTimeoutMs = 1500;   // the reply's deadline: 3 s
    // A stop asked for once the request is out waits for the reply, but only
    // up to its deadline.
    std::thread stopper([&] {
        WaitUntil([&] { return trickle.Requests() > 0; });
        stop.Set();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunSendWorker(inputs), SendWorkerEnd::Exited);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();

    // Eight seconds leaves margin over the 3 s deadline, but fails a worker that kept reading the
    // trickle.
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_EQ(trickle.Requests(), 1);
    EXPECT_TRUE(log.Contains("The reply of the gateway did not arrive whole within 3000 ms; it broke off after "));
    // No whole reply was read, so all three rows stay in the outbox and none move to sent items.
    // The single request shows no second round followed the stop.
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "3");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "0");
}

} // namespace

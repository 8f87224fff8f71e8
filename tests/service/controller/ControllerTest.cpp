/*
 * These tests cover CServiceController. They check its default settings, and how DispatchCommand
 * parses "NAME value" commands into ServiceSettings fields and log lines. They also check
 * connecting and disconnecting ODBC data sources, and starting and stopping the sync and send
 * workers with bodies the test supplies. The last tests cover the log file's line format,
 * permissions, refusal of a symlink, and location from the language file. Most tests build the
 * controller with its log inside an isolated folder and read the log back through LogMessages,
 * which strips the time stamp. The final test checks CService::PrintUsage's text.
 */
#include "service/controller/Service.h"
#include "service/controller/ServiceController.h"
#include "tests/support/TempDir.h"
#include "tests/support/odbc/OdbcSources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using svc::CServiceController;

namespace {

// The messages of the log file, without their time text.
std::vector<std::string> LogMessages(const fs::path& file)
{
    std::vector<std::string> out;
    const std::string text = testsupport::ReadFileBytes(file);
    size_t start = 0;
    while (start < text.size()) {
        // A line runs through its CRLF, which each message keeps. The final piece without a CRLF
        // is kept as it is.
        size_t end = text.find("\r\n", start);
        end = end == std::string::npos ? text.size() : end + 2;
        const std::string line = text.substr(start, end - start);
        // Everything up to the first ":\t" is dropped, so "Mon Jan 07 09:05:03 2013:\tService
        // Started\r\n" becomes "Service Started\r\n". The time's own colons are not followed by a
        // tab. A line without the separator is kept whole.
        const auto tab = line.find(":\t");
        out.push_back(tab == std::string::npos ? line : line.substr(tab + 2));
        start = end;
    }
    return out;
}

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        // Giving logPath explicitly keeps the log out of the per-user data folder. programDir
        // points at the same isolated root.
        options_.logPath = dirs_.root() / "qx-service.log";
        options_.programDir = dirs_.root();
        controller_ = std::make_unique<CServiceController>(options_);
    }

    std::vector<std::string> Lines() const { return LogMessages(*options_.logPath); }

    bool WaitForLine(const std::string& line)
    {
        // At most 2000 polls 10 ms apart, about twenty seconds. A line matches only exactly, CRLF
        // included. A worker thread calls this in one test.
        for (int i = 0; i < 2000; ++i) {
            for (const auto& l : Lines())
                if (l == line)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    testsupport::IsolatedUserDirs dirs_;
    svc::ControllerOptions options_;
    std::unique_ptr<CServiceController> controller_;
};

TEST_F(ControllerTest, StartsWithItsDefaultsAndWritesTheBanner)
{
    const svc::ServiceSettings s = controller_->GetSettings();
    EXPECT_EQ(s.dsn, "AccessDSN");
    EXPECT_EQ(s.sql, "");
    EXPECT_EQ(s.sendOffset, -1);
    EXPECT_EQ(s.syncInterval, 86400000);
    EXPECT_EQ(s.sendInterval, 0);
    EXPECT_EQ(s.sendOnce, 0);

    EXPECT_TRUE(controller_->StartController(false));
    // After the banner and the start lines, ReportStatus adds the ODBC, Sync and Sender states
    // seen at the end of the list.
    controller_->ReportStatus();
    const std::vector<std::string> expected{
        "Quelvix Service Settings:\r\n", "===================\r\n", "App Id: \r\n",
        "ODBC DSN: AccessDSN\r\n", "ODBC SQL: \r\n", "QX-Messenger DB: \r\n", "\r\n",
        "Starting service...\r\n", "Service Started\r\n", "ODBC Disconnected\r\n", "Sync Off\r\n",
        "Sender Off\r\n"};
    EXPECT_EQ(Lines(), expected);
}

struct DispatchCase {
    const char* name;
    const char* command;
    // These member pointers pick which setting a case checks; a null pointer skips that check.
    std::string svc::ServiceSettings::*text;
    int svc::ServiceSettings::*number;
    const char* value;
    int numberValue;
    const char* logLine;  // nullptr: nothing logged
};

// Names the case by its name alone in test listings (ctest shows the parameter).
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class DispatchTest : public ControllerTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, SetsTheValueAfterTheFirstBlankAndLogsIt)
{
    const DispatchCase& c = GetParam();
    // The log starts empty here, so it must then hold exactly the one expected line, or nothing.
    controller_->DispatchCommand(c.command);
    const svc::ServiceSettings s = controller_->GetSettings();
    if (c.text) {
        EXPECT_EQ(s.*c.text, c.value);
    }
    if (c.number) {
        EXPECT_EQ(s.*c.number, c.numberValue);
    }
    const std::vector<std::string> lines = Lines();
    if (c.logLine) {
        EXPECT_EQ(lines, std::vector<std::string>{c.logLine});
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

using S = svc::ServiceSettings;
INSTANTIATE_TEST_SUITE_P(
    Commands, DispatchTest,
    ::testing::Values(
        DispatchCase{"SqlWithBlanks", "CMD_SET_SQL SELECT a, b FROM t WHERE c = 'x  y'", &S::sql, nullptr,
                     "SELECT a, b FROM t WHERE c = 'x  y'", 0,
                     "Setting SQL = SELECT a, b FROM t WHERE c = 'x  y'\r\n"},
        DispatchCase{"SqlWithPercentSigns", "CMD_SET_SQL SELECT * FROM t WHERE n LIKE '%d%s%'", &S::sql, nullptr,
                     "SELECT * FROM t WHERE n LIKE '%d%s%'", 0,
                     "Setting SQL = SELECT * FROM t WHERE n LIKE '%d%s%'\r\n"},
        DispatchCase{"AppIdWithoutBlank", "CMD_SET_APPID", &S::appId, nullptr, "", 0, "Setting App Id = \r\n"},
        DispatchCase{"EmptyPath", "CMD_SET_MSG_DB ", &S::messengerDb, nullptr, "", 0, "Setting Messenger DB path = \r\n"},
        DispatchCase{"PathWithBlanks", "CMD_SET_MSG_DB /home/u/My Data/db.db", &S::messengerDb, nullptr,
                     "/home/u/My Data/db.db", 0, "Setting Messenger DB path = /home/u/My Data/db.db\r\n"},
        DispatchCase{"SendOffset", "CMD_SET_SEND_OFFSET 60000", nullptr, &S::sendOffset, "", 60000,
                     "Setting Send Offset = 60000\r\n"},
        DispatchCase{"SendOffsetNotANumber", "CMD_SET_SEND_OFFSET soon", nullptr, &S::sendOffset, "", 0,
                     "Setting Send Offset = soon\r\n"},
        DispatchCase{"EmptySyncInterval", "CMD_SET_SYNC_INTERVAL ", nullptr, &S::syncInterval, "", 0,
                     "Setting Sync Interval = \r\n"},
        DispatchCase{"SendInterval", "CMD_SET_SEND_INTERVAL 1000", nullptr, &S::sendInterval, "", 1000,
                     "Setting Send Interval = 1000\r\n"},
        DispatchCase{"SendOnce", "CMD_SET_SEND_ONCE 1", nullptr, &S::sendOnce, "", 1, nullptr},
        DispatchCase{"UserName", "CMD_SET_USERNAME jane doe", &S::userName, nullptr, "jane doe", 0, nullptr},
        DispatchCase{"Password", "CMD_SET_PASSWORD s3cr%t pass", &S::password, nullptr, "s3cr%t pass", 0, nullptr},
        DispatchCase{"LowerCaseName", "cmd_set_sql SELECT 1", &S::sql, nullptr, "", 0, "Unknown comand received."},
        DispatchCase{"UnknownName", "CMD_SET_SQLX 1", &S::sql, nullptr, "", 0, "Unknown comand received."}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, AnUnknownNameIsNotAddedToTheTable)
{
    // The unknown lowercase name is dispatched twice, so the check below proves that a lookup
    // never inserts it.
    controller_->DispatchCommand("cmd_set_dsn Other");
    controller_->DispatchCommand("cmd_set_dsn Other");
    EXPECT_EQ(controller_->CommandCode("cmd_set_dsn"), 0);
    // Known names keep their codes while unknown ones give 0. The DSN keeps its default because
    // the lowercase command was not recognised.
    EXPECT_EQ(controller_->CommandCode("CMD_SET_DSN"), 1);
    EXPECT_EQ(controller_->CommandCode("CMD_STOP_ODBC"), 20);
    EXPECT_EQ(controller_->GetDsn(), "AccessDSN");
}

TEST_F(ControllerTest, ADataSourceThatDoesNotExistLogsItsFailureInOrder)
{
    testsupport::OdbcSources sources;
    controller_->DispatchCommand("CMD_SET_DSN No Such Source");
    const std::vector<std::string> lines = Lines();
    // Setting a DSN first logs the disconnect of the current connection, then the generic error
    // line, then the reason, four lines in all.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"Setting DSN = No Such Source\r\n", "ODBC Disconnected\r\n",
                                        "ODBC ERROR\r\n"}));
    // The line says why, in the driver manager's own words.
    EXPECT_EQ(lines[3].rfind("Error connecting to DSN: No Such Source (Error: ", 0), 0u) << lines[3];
    // The reason quotes the driver manager's own text, which for an unknown DSN contains "not
    // found".
    EXPECT_NE(lines[3].find("not found"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[3].substr(lines[3].size() - 3), ")\r\n");
    EXPECT_FALSE(controller_->IsOdbcConnected());
}

TEST_F(ControllerTest, ADataSourceWhoseDatabaseCannotBeOpenedLogsTheDriversReason)
{
    testsupport::OdbcSources sources;
    // The source exists; its database lies in a folder that does not.
    sources.AddSqliteSource("Broken", dirs_.root() / "no-such-folder" / "customer.db");
    controller_->DispatchCommand("CMD_SET_DSN Broken");
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    EXPECT_EQ(last.rfind("Error connecting to DSN: Broken (Error: ", 0), 0u) << last;
    // Longer than the prefix with empty brackets, so the driver's reason is not empty.
    EXPECT_GT(last.size(), std::string("Error connecting to DSN: Broken (Error: )\r\n").size()) << last;
    EXPECT_FALSE(controller_->IsOdbcConnected());
}

TEST_F(ControllerTest, ADataSourceThatExistsConnectsAndDisconnects)
{
    testsupport::OdbcSources sources;
    sources.AddSqliteSource("Customer", dirs_.root() / "customer.db");
    controller_->DispatchCommand("CMD_SET_DSN Customer");
    EXPECT_TRUE(controller_->IsOdbcConnected());
    controller_->DispatchCommand("CMD_STOP_ODBC");
    EXPECT_FALSE(controller_->IsOdbcConnected());
    controller_->DispatchCommand("CMD_START_ODBC");
    // Setting a DSN disconnects and then connects. The stop and start commands each add one line,
    // and switching threads logs nothing.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Setting DSN = Customer\r\n", "ODBC Disconnected\r\n",
                                                 "ODBC Connected\r\n", "ODBC Disconnected\r\n",
                                                 "ODBC Connected\r\n"}));
}

TEST_F(ControllerTest, WorkersStartOnceStopOnTheirEventAndCountAsStoppedWhenTheyEnd)
{
    std::atomic<int> syncRuns{0};
    std::atomic<bool> sendMayEnd{false};
    // The sync body waits on its stop event with -1, and the send body polls it 5 at a time until
    // it is stopped or allowed to end.
    controller_->SetWorkerBodies(
        [&](CServiceController& c) {
            ++syncRuns;
            c.WaitSyncStop(-1);
        },
        [&](CServiceController& c) {
            while (!sendMayEnd && !c.WaitSendStop(5)) {
            }
        });
    EXPECT_TRUE(controller_->StartSyncThread());
    // A start command while the sync worker already runs does not run its body again, so syncRuns
    // stays at 1.
    controller_->DispatchCommand("CMD_START_SYNC_THREAD");
    EXPECT_TRUE(controller_->IsSyncRunning());
    controller_->DispatchCommand("CMD_START_SEND_THREAD");
    controller_->ReportStatus();
    controller_->DispatchCommand("CMD_STOP_SYNC_THREAD");
    // A second stop on a stopped worker is harmless and adds no log line.
    controller_->DispatchCommand("CMD_STOP_SYNC_THREAD");
    EXPECT_FALSE(controller_->IsSyncRunning());
    EXPECT_EQ(syncRuns, 1);

    // The send body now ends by itself, and IsSendRunning must drop without any stop.
    sendMayEnd = true;
    for (int i = 0; i < 1000 && controller_->IsSendRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(controller_->IsSendRunning());
    controller_->ReportStatus();
    // A new start after the worker ended on its own runs it again.
    sendMayEnd = false;
    // Starting again after the worker ended on its own runs the body anew, and Stop then ends it.
    EXPECT_TRUE(controller_->StartSendThread());
    controller_->Stop();
    // Only the two ReportStatus calls and Stop write lines; starting and stopping workers writes
    // none.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"ODBC Disconnected\r\n", "Sync On\r\n", "Sender On\r\n",
                                                 "ODBC Disconnected\r\n", "Sync Off\r\n", "Sender Off\r\n",
                                                 "ODBC Disconnected\r\n", "Service Stopped\r\n", "\r\n"}));
}

TEST_F(ControllerTest, AWorkerSlowToStopIsReportedAndWaitedFor)
{
    std::atomic<bool> ended{false};
    controller_->SetWorkerBodies({}, [&](CServiceController& c) {
        // The worker blocks until its stop event, then until the "still waiting" line appears.
        // StopSendThread's first bounded wait must therefore time out.
        c.WaitSendStop(-1);
        // Ends only once the stop has said that it waits on.
        WaitForLine("Still waiting for the Send Thread to end\r\n");
        ended = true;
    });
    ASSERT_TRUE(controller_->StartSendThread());
    controller_->StopSendThread();
    // StopSendThread returns only after the worker really ended.
    EXPECT_TRUE(ended);
    EXPECT_FALSE(controller_->IsSendRunning());
    // First what the stop waits for, then that it waits on: the worker is
    // never killed, so no line says it was.
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Waiting for the Send Thread: a batch in flight waits for the gateway's answer, at most ", 0),
              0u);
    // The timed-out wait is logged with code 1460, followed by the line the worker waits for.
    EXPECT_EQ(lines[1], "Wait for Send Thread to Exit failed: 1460\r\n");
    EXPECT_EQ(lines[2], "Still waiting for the Send Thread to end\r\n");
}

TEST_F(ControllerTest, ThePasswordNeverReachesTheLog)
{
    controller_->DispatchCommand("CMD_SET_USERNAME jane");
    controller_->DispatchCommand("CMD_SET_PASSWORD Zq7-secret");
    controller_->StartController(false);
    controller_->ReportStatus();
    EXPECT_EQ(controller_->GetPassword(), "Zq7-secret");
    // The password can be read back but appears nowhere in the log, the banner and status report
    // included.
    EXPECT_EQ(testsupport::ReadFileBytes(*options_.logPath).find("Zq7-secret"), std::string::npos);
}

TEST(ControllerLogTest, LinesAreTimeStampedWithCrLfAndTheFileIsPrivate)
{
    testsupport::IsolatedUserDirs dirs;
    svc::ControllerOptions options;
    options.logPath = dirs.root() / "qx-service.log";
    options.programDir = dirs.root();
    testsupport::WriteFileBytes(*options.logPath, "old line\r\n");
    // The existing log has an old line and is readable by others; the controller must append to it
    // and tighten its mode.
    fs::permissions(*options.logPath, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    {
        CServiceController controller(options);
        controller.LogMessage("one\r\n");
        controller.LogMessage("Unknown comand received.");
        controller.LogMessage("two\n");
    }
    const std::string text = testsupport::ReadFileBytes(*options.logPath);
    ASSERT_EQ(text.rfind("old line\r\n", 0), 0u) << "appends";
    // Dropping the 10 bytes of "old line\r\n" leaves the first new line.
    std::istringstream in(text.substr(10));
    std::string line;
    std::getline(in, line);
    // "Mon Jan 07 09:05:03 2013:\tone\r"
    ASSERT_GE(line.size(), 26u);
    // The time stamp takes 24 characters with blanks at 3, 7 and 10, so the ":\t" separator starts
    // at 24.
    EXPECT_EQ(line.substr(24, 6), ":\tone\r");
    EXPECT_EQ(line[3], ' ');
    EXPECT_EQ(line[7], ' ');
    EXPECT_EQ(line[10], ' ');
    EXPECT_NE(text.find("Unknown comand received." ), std::string::npos);
    // A bare LF at the end becomes CRLF, while a message already ending in CRLF gets no extra CR.
    EXPECT_NE(text.find(":\ttwo\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\r\n"), std::string::npos);
    const auto mode = fs::status(*options.logPath).permissions();
    EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST(ControllerLogTest, ALinkInPlaceOfTheLogIsNotFollowed)
{
    testsupport::IsolatedUserDirs dirs;
    const fs::path target = dirs.root() / "elsewhere";
    testsupport::WriteFileBytes(target, "");
    svc::ControllerOptions options;
    options.logPath = dirs.root() / "qx-service.log";
    options.programDir = dirs.root();
    // The log path is a symlink to another file.
    fs::create_symlink(target, *options.logPath);
    {
        CServiceController controller(options);
        // The link is not opened, LogMessage still returns normally, and the target stays empty.
        EXPECT_FALSE(controller.Log().IsFileOpen());
        controller.LogMessage("line\r\n");
    }
    EXPECT_EQ(testsupport::ReadFileBytes(target), "");
}

TEST(ControllerLanguageTest, TheLogLiesInTheClientsDataFolderNamedWithTheMaker)
{
    testsupport::IsolatedUserDirs dirs;
    // A UTF-16 language file with a byte-order mark and tab-separated "key value" lines, written
    // as raw host-order bytes (two per unit).
    std::u16string file = u"\uFEFFSTR_MANUFACTURER\tQuelvix\r\nOTHER\tx\r\n";
    testsupport::WriteFileBytes(dirs.root() / "lng.txt",
                                std::string(reinterpret_cast<const char*>(file.data()), file.size() * 2));
    svc::ControllerOptions options;
    options.programDir = dirs.root();
    CServiceController controller(options);
    // The value of STR_MANUFACTURER names the folder below the data folder in which the log lies.
    EXPECT_EQ(controller.LogPath(), dirs.data() / "Quelvix" / "Messenger" / "qx-service.log");
    // A service started before the client's first run makes the folder as
    // the client would, private to the user, and logs there.
    EXPECT_TRUE(controller.Log().IsFileOpen());
    // The controller creates the missing log folder with mode 0700.
    EXPECT_EQ(testsupport::PermissionBits(controller.LogPath().parent_path()), 0700u);
}

TEST(ServiceUsageTest, PrintsTheEightLines)
{
    ::testing::internal::CaptureStdout();
    // The usage text goes to stdout, captured here, and must match byte for byte.
    svc::CService::PrintUsage();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Usage: qx-service.exe action [options]\n"
              "Actions: -install, -uninstall, -start, -stop, -console\n"
              "Options: depend on the action given:\n\n"
              "Example:\n"
              "\tqx-service.exe -install user pasword\n"
              "\t(Service runs under selected user account)\n\n"
              "\tqx-service.exe -console -arg1 -arg2 -arg3\n"
              "\t(Passes all arguments to service. Refer to docs.)\n");
}

} // namespace

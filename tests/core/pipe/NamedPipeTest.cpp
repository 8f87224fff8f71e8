/*
 * Checks CNamedPipe, the server end of a local pipe that serves clients on behalf of a window
 * target, here a RecordingTarget that records every message. A client's first message picks its
 * role. CMD_START_REPORTING turns its status texts into window messages and pipe log lines, while
 * CMD_START_CONTROLLING makes it the peer that SendPipeCommand writes to. The server keeps a pipe
 * log and sends the window a full copy with each change, so tests wait on WM_PIPE_LOG to know a
 * text was handled. Further tests cover size limits, peer checks, failures to start, and stop and
 * restart.
 */
#include "core/pipe/NamedPipe.h"
#include "core/pipe/PipeProtocol.h"

#include "platform/pipe/PipeName.h"
#include "platform/text/Utf.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempDir.h"
#include "tests/support/pipe/DeadSocket.h"
#include "tests/support/pipe/PipeTestClient.h"

#include <filesystem>
#include <unistd.h>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::PipeTestClient;

const char* const kServerName = "\\\\.\\PIPE\\QUELVIX\\qx-service";
// The clients use this name, which differs in case from the server's name, yet they reach the
// server, so pipe names match regardless of case.
const char* const kServiceName = "\\\\.\\PIPE\\QUELVIX\\QX-SERVICE";
// Bounds every wait for a message that must arrive.
constexpr auto kWait = 10s;

class NamedPipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with the server running.
        ASSERT_TRUE(server.StartPipeServer(&window, kServerName));
    }

    // The service's reporting connection, announced and acknowledged. The
    // window's record starts afresh, so the waits see only what follows.
    void ConnectReporting(PipeTestClient& client)
    {
        // Clearing first means the waits below cannot be met by messages from earlier.
        window.Clear();
        ASSERT_TRUE(client.Connect(kServiceName));
        ASSERT_TRUE(client.Send("CMD_START_REPORTING\r\n"));
        ASSERT_TRUE(client.Send("Reporting On\r\n"));
        // The status line sent after the handshake proves that the role took effect.
        ASSERT_TRUE(window.WaitFor(msg::WM_REPORTING_ON, kWait));
        ASSERT_TRUE(LogReaches("Reporting On\r\n"));
    }

    // The service's control connection. The server has read the handshake
    // before the reporting line that follows it, so once that line's message
    // is in, the role is set.
    void ConnectControlling(PipeTestClient& control, PipeTestClient& reporting)
    {
        window.Clear();
        ASSERT_TRUE(control.Connect(kServiceName));
        // Sent without a line end, unlike the reporting handshake, and the server accepts it that
        // way.
        ASSERT_TRUE(control.Send("CMD_START_CONTROLLING"));
        ASSERT_TRUE(reporting.Send("Controlling On\r\n"));
        ASSERT_TRUE(window.WaitFor(msg::WM_CONTROLLING_ON, kWait));
        ASSERT_TRUE(LogReaches("Controlling On\r\n"));
    }

    // Marks a point in the stream of reports: once its log message is in,
    // everything sent before on that connection has been handled.
    void Sync(PipeTestClient& reporting, const std::string& marker = "sync\r\n")
    {
        ASSERT_TRUE(reporting.Send(marker));
        ASSERT_TRUE(LogReaches(marker));
    }

    // Returns true once a log message's text, which is the whole log, ends with tail; for example,
    // the log "Reporting On\r\nsync\r\n" matches the tail "sync\r\n".
    bool LogReaches(const std::string& tail)
    {
        return window.WaitFor(msg::WM_PIPE_LOG, kWait, [&](const msg::WindowMessage& m) {
            const std::string log = platform::Utf16ToUtf8(m.text);
            return log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0;
        });
    }

    // The non-log messages, in order.
    std::vector<unsigned> StatusMessages() const
    {
        std::vector<unsigned> ids;
        for (const auto& m : window.Messages())
            if (m.id != msg::WM_PIPE_LOG)
                ids.push_back(m.id);
        return ids;
    }

    // Members are built in declaration order, so the isolated folders exist before the server,
    // which is declared last and destroyed first.
    testsupport::IsolatedUserDirs dirs;
    testsupport::RecordingTarget window;
    msg::CNamedPipe server;
};

TEST_F(NamedPipeTest, ReportingHandshakeThenStatusTextsBecomeMessagesAndLogLines)
{
    PipeTestClient reporting;
    ConnectReporting(reporting);
    EXPECT_EQ(server.PipeLog(), "Reporting On\r\n");   // the handshake itself is not logged

    // The fourth send holds two lines and yields only Sender On's message, and "nothing to see"
    // yields none; all six texts are still logged as sent.
    const std::vector<std::string> lines = {
        "Service Started\r\n", "Sync Off\r\n", "SQL ERROR\r\n",
        "Sender On\r\nSync On\r\n", "nothing to see\r\n", "SQL OK\r\n",
    };
    for (const auto& line : lines)
        ASSERT_TRUE(reporting.Send(line));
    ASSERT_TRUE(LogReaches("SQL OK\r\n"));

    // These numbers are the ones paired with their texts in the table of the next test.
    EXPECT_EQ(StatusMessages(), (std::vector<unsigned>{msg::WM_REPORTING_ON, 1027, 1036, 1047, 1033, 1049}));
    std::string expected = "Reporting On\r\n";
    for (const auto& line : lines)
        expected += line;
    EXPECT_EQ(server.PipeLog(), expected);

    // Each status message comes before the log message of its line, and
    // every log message carries a copy of the whole log with the count of
    // what was appended.
    const auto all = window.Messages();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].id, msg::WM_SQL_OK);
    EXPECT_EQ(all.back().id, msg::WM_PIPE_LOG);
    // "SQL OK\r\n" is 8 bytes, and that count is the wParam of its log message.
    EXPECT_EQ(all.back().wParam, std::string("SQL OK\r\n").size());
    EXPECT_EQ(platform::Utf16ToUtf8(all.back().text), expected);
}

TEST_F(NamedPipeTest, EveryStatusTextReachesTheWindowInOrder)
{
    PipeTestClient reporting;
    ConnectReporting(reporting);
    window.Clear();
    // Lists every status text with the message number it must become.
    const std::pair<const char*, unsigned> table[] = {
        {"Service Started\r\n", 1027}, {"Service Stopped\r\n", 1028}, {"Reporting On\r\n", 1029},
        {"Reporting Off\r\n", 1030},   {"Controlling On\r\n", 1031},  {"Controlling Off\r\n", 1032},
        {"Sender On\r\n", 1033},       {"Sender Off\r\n", 1034},      {"Sync On\r\n", 1035},
        {"Sync Off\r\n", 1036},        {"ODBC Connected\r\n", 1037},  {"ODBC Disconnected\r\n", 1038},
        {"CMD_SYNC_REFRESH\r\n", 1045}, {"CMD_SEND_REFRESH\r\n", 1046}, {"SQL ERROR\r\n", 1047},
        {"ODBC ERROR\r\n", 1048},      {"SQL OK\r\n", 1049},
    };
    std::vector<unsigned> expected;
    for (const auto& [line, id] : table) {
        ASSERT_TRUE(reporting.Send(line));
        expected.push_back(id);
    }
    // The marker's log message shows that every text sent before it was handled.
    Sync(reporting);
    EXPECT_EQ(StatusMessages(), expected);
    for (const auto& m : window.Messages()) {
        if (m.id != msg::WM_PIPE_LOG) {
            // Status messages carry no parameters and no text.
            EXPECT_TRUE(m.wParam == 0 && m.lParam == 0 && m.text.empty());
        }
    }
}

TEST_F(NamedPipeTest, ControllingWithoutLineEndReceivesCommandsInOrderAndIsNotListenedTo)
{
    PipeTestClient reporting, control;
    ConnectReporting(reporting);
    ConnectControlling(control, reporting);

    // What the control connection says is ignored.
    ASSERT_TRUE(control.Send("Service Started\r\n"));
    Sync(reporting);
    // The control connection's text produces no message and no log line.
    EXPECT_TRUE(window.MessagesWithId(msg::WM_SERVICE_STARTED).empty());
    EXPECT_EQ(server.PipeLog().find("Service Started"), std::string::npos);

    // The third command holds %s and %x and the fourth is empty; each must arrive unchanged, not
    // read as a format.
    const std::vector<std::string> commands = {"CMD_STOP_SENDER", "CMD_SET_SQL", "SELECT '%s' LIKE '%x%'", ""};
    // Receiving runs on its own thread, started before the sends, because SendPipeCommand waits
    // for an unread command, as the time-out test shows.
    auto reader = std::async(std::launch::async, [&] {
        std::vector<std::string> got;
        for (std::size_t i = 0; i < commands.size(); ++i)
            got.push_back(control.Receive().value_or("<none>"));
        return got;
    });
    for (const auto& command : commands)
        EXPECT_TRUE(server.SendPipeCommand(command)) << command;
    const auto got = reader.get();
    ASSERT_EQ(got.size(), commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(got[i], commands[i] + '\0');
}

TEST_F(NamedPipeTest, UnknownFirstMessageIsLoggedAndTheClientReports)
{
    PipeTestClient client;
    ASSERT_TRUE(client.Connect(kServiceName));
    ASSERT_TRUE(client.Send("HELLO"));
    // The log names the unknown text, and the client's next line is still handled as a report.
    ASSERT_TRUE(LogReaches("Unknown type HELLO!\r\n"));
    ASSERT_TRUE(client.Send("Sync On\r\n"));
    ASSERT_TRUE(window.WaitFor(msg::WM_SYNC_ON, kWait));
    EXPECT_EQ(server.PipeLog(), "Unknown type HELLO!\r\nSync On\r\n");
}

TEST_F(NamedPipeTest, ATextEndsAtItsNulOrAtItsByteCount)
{
    PipeTestClient reporting;
    ConnectReporting(reporting);
    // After a NUL nothing counts.
    ASSERT_TRUE(reporting.SendBytes(std::string("plain\0Sync On\r\n", 15)));
    Sync(reporting);
    EXPECT_TRUE(window.MessagesWithId(msg::WM_SYNC_ON).empty());
    // Only "plain" is logged, with no line end, so the sync marker follows it on the same line.
    EXPECT_EQ(server.PipeLog(), "Reporting On\r\nplainsync\r\n");

    // A full message without a NUL is read to its last byte and no further.
    const std::string full = std::string(1024 - 10, 'x') + "Sync Off\r\n";
    // 1014 x's plus the 10-byte "Sync Off\r\n" fill the 1024-byte maximum exactly.
    ASSERT_EQ(full.size(), msg::kPipeMessageMax);
    ASSERT_TRUE(reporting.SendBytes(full));
    ASSERT_TRUE(window.WaitFor(msg::WM_SYNC_OFF, kWait));
    // All 1024 bytes are logged, and the status line at the end still counts.
    ASSERT_TRUE(LogReaches(full));
}

TEST_F(NamedPipeTest, LogIsShortenedPastSixThousandAndEachCopyGoesToTheWindow)
{
    PipeTestClient reporting;
    ConnectReporting(reporting);
    const std::string line = std::string(98, 'r') + "\r\n";
    // Appended straight to the log: 14 handshake bytes plus 100-byte lines stop at 6014 bytes,
    // still uncut.
    while (server.PipeLog().size() <= 6000)
        server.AppendPipeLog(line);
    const std::string before = server.PipeLog();
    const std::string last = "after the cut\r\n";
    ASSERT_TRUE(reporting.Send(last));
    ASSERT_TRUE(LogReaches(last));
    // Line ends fall at 12 + 100k, and the first at or past 2000 is at 2012. That keeps 4002
    // bytes, and with "..." and the 15-byte line the log comes to 4020 bytes.
    const std::size_t cut = before.find("\r\n", 2000);
    EXPECT_EQ(server.PipeLog(), "..." + before.substr(cut) + last);
    EXPECT_LT(server.PipeLog().size(), 6000u);

    server.AppendPipeLog(std::string(2500, 'y'));
    // A single 2500-byte text leaves the log ending with the 53-byte notice.
    EXPECT_EQ(server.PipeLog().substr(server.PipeLog().size() - 53),
              "String too long, refer to Log File to observe it...\r\n");

    server.ClearPipeLog();
    EXPECT_EQ(server.PipeLog(), "");
    // Clearing also sends the window an empty copy with a count of 0.
    const auto cleared = window.Messages().back();
    EXPECT_EQ(cleared.id, msg::WM_PIPE_LOG);
    EXPECT_TRUE(cleared.text.empty());
    EXPECT_EQ(cleared.wParam, 0u);
}

TEST_F(NamedPipeTest, CommandWithoutControllingPeerIsReported)
{
    // No client has made a control connection yet.
    EXPECT_FALSE(server.SendPipeCommand("CMD_START_SENDER"));
    EXPECT_EQ(server.PipeLog(), "No command listener, send failed! \r\n");

    // A controlling client that went away leaves no controlling role behind.
    PipeTestClient reporting, control;
    ConnectReporting(reporting);
    ConnectControlling(control, reporting);
    control.Close();
    PipeTestClient next;   // the freed instance takes a reporting client
    ASSERT_TRUE(next.Connect(kServiceName));
    ASSERT_TRUE(next.Send("CMD_START_REPORTING\r\n"));
    Sync(next, "from the new client\r\n");
    // The closed control client's role is gone, so the command fails again.
    EXPECT_FALSE(server.SendPipeCommand("CMD_START_SENDER"));
    EXPECT_TRUE(LogReaches("No command listener, send failed! \r\n"));
}

TEST_F(NamedPipeTest, AControlConnectionOpenedAgainReceivesTheNextCommands)
{
    PipeTestClient reporting, control;
    ConnectReporting(reporting);
    ConnectControlling(control, reporting);
    // The service closes its control connection and opens it again at once.
    control.Close();
    PipeTestClient again;
    ConnectControlling(again, reporting);
    // The fresh control connection gets the next command.
    auto reader = std::async(std::launch::async, [&] { return again.Receive(); });
    EXPECT_TRUE(server.SendPipeCommand("CMD_START_SYNC"));
    EXPECT_EQ(reader.get(), std::string("CMD_START_SYNC") + '\0');
}

TEST_F(NamedPipeTest, CommandLongerThanAMessageIsRefused)
{
    PipeTestClient reporting, control;
    ConnectReporting(reporting);
    ConnectControlling(control, reporting);
    // This is one byte under the maximum, so with its NUL it fills a message exactly.
    const std::string fits(msg::kPipeMessageMax - 1, 'c');
    auto reader = std::async(std::launch::async, [&] { return control.Receive(); });
    EXPECT_TRUE(server.SendPipeCommand(fits));
    EXPECT_EQ(reader.get(), fits + '\0');

    EXPECT_FALSE(server.SendPipeCommand(fits + "c"));
    EXPECT_TRUE(LogReaches("Command too long, send failed!\r\n"));
    // Nothing reaches the control client within 50 ms.
    EXPECT_FALSE(control.Receive(50ms).has_value());
}

TEST_F(NamedPipeTest, WaitForACommandToBeReadIsBounded)
{
    PipeTestClient reporting, control;
    ConnectReporting(reporting);
    ConnectControlling(control, reporting);
    // A short time-out makes the unread command fail quickly.
    server.SetCommandTimeout(100);
    EXPECT_FALSE(server.SendPipeCommand("CMD_SET_DSN"));   // nobody reads it
    EXPECT_TRUE(LogReaches("Command not read by the service in time.\r\n"));
    // It is not lost: the service still finds it.
    EXPECT_EQ(control.Receive(), std::string("CMD_SET_DSN") + '\0');
}

TEST_F(NamedPipeTest, AThirdClientIsClosedUntilAnInstanceIsFree)
{
    PipeTestClient reporting, control, third;
    ConnectReporting(reporting);
    ConnectControlling(control, reporting);
    ASSERT_TRUE(third.Connect(kServiceName));
    // Both instances are taken, so the third connection is closed.
    EXPECT_TRUE(third.WaitClosed());

    reporting.Close();
    PipeTestClient fourth;
    // Closing the reporting client frees an instance for a new client to take.
    ASSERT_TRUE(fourth.Connect(kServiceName));
    ASSERT_TRUE(fourth.Send("CMD_START_REPORTING\r\n"));
    ASSERT_TRUE(fourth.Send("Sender Off\r\n"));
    EXPECT_TRUE(window.WaitFor(msg::WM_SENDER_OFF, kWait));
}

TEST_F(NamedPipeTest, StopClosesClientsAndRemovesThePipeAndARestartServesAgain)
{
    PipeTestClient reporting;
    ConnectReporting(reporting);
    server.StopPipeServer();
    EXPECT_FALSE(server.IsRunning());
    EXPECT_TRUE(reporting.WaitClosed());
    // Stopping also removes the pipe's socket file.
    EXPECT_FALSE(std::filesystem::exists(platform::PipePath(kServerName)));
    PipeTestClient refused;
    EXPECT_FALSE(refused.Connect(kServiceName));
    server.StopPipeServer();   // nothing runs: nothing happens

    ASSERT_TRUE(server.StartPipeServer(&window, kServerName));
    EXPECT_TRUE(server.StartPipeServer(&window, kServerName));   // a restart in one call
    PipeTestClient again;
    ConnectReporting(again);
    // The log outlives stop and start, holding the status line from each reporting connection.
    EXPECT_EQ(server.PipeLog(), "Reporting On\r\nReporting On\r\n");
}

TEST(NamedPipe, ForeignUserIsClosedAtOnce)
{
    testsupport::IsolatedUserDirs dirs;
    testsupport::RecordingTarget window;
    msg::CNamedPipe server;
    // Every peer fails the check.
    server.SetPeerCheck([](const platform::PeerCredentials&) { return false; });
    ASSERT_TRUE(server.StartPipeServer(&window, kServerName));
    PipeTestClient stranger;
    ASSERT_TRUE(stranger.Connect(kServiceName));
    EXPECT_TRUE(stranger.WaitClosed());
    // The client is closed before anything is recorded, not even a log line.
    EXPECT_TRUE(window.Messages().empty());
}

TEST(NamedPipe, ASecondServerIsToldTheFirstRuns)
{
    testsupport::IsolatedUserDirs dirs;
    testsupport::RecordingTarget window;
    msg::CNamedPipe first, second;
    ASSERT_TRUE(first.StartPipeServer(&window, kServerName));
    std::vector<std::string> boxes;
    // Each box is recorded as its key followed by the insert.
    second.SetMessageBox([&](const char* key, const std::string& insert) { boxes.push_back(key + insert); });
    EXPECT_FALSE(second.StartPipeServer(&window, kServiceName));
    EXPECT_FALSE(second.IsRunning());
    // The insert is empty, so the box is the key alone.
    EXPECT_EQ(boxes, std::vector<std::string>{msg::CNamedPipe::kBoxRunning});
    // The failure to create the pipe is logged with its code.
    EXPECT_EQ(second.PipeLog(), "CreateNamedPipe failed with 98.\r\n");
    // The first still serves.
    PipeTestClient client;
    ASSERT_TRUE(client.Connect(kServiceName));
    ASSERT_TRUE(client.Send("CMD_START_REPORTING\r\n"));
    ASSERT_TRUE(client.Send("Sync On\r\n"));
    EXPECT_TRUE(window.WaitFor(msg::WM_SYNC_ON, kWait));
}

TEST(NamedPipe, AFolderThatIsNotOursIsRefusedAndTheUserIsToldSo)
{
    // The pipe folder made first by someone else (or a link to a folder of
    // theirs) is never used; the box names the folder, not a running instance.
    enum class Kind { Link, File, OtherUser };
    for (const Kind kind : {Kind::Link, Kind::File, Kind::OtherUser}) {
        testsupport::IsolatedUserDirs dirs;
        // This is the folder the pipe would be placed in.
        const auto folder = platform::PipeRoot() / "quelvix";
        std::filesystem::create_directories(platform::PipeRoot());
        if (kind == Kind::Link) {
            std::filesystem::create_directories(dirs.root() / "elsewhere");
            std::filesystem::create_directory_symlink(dirs.root() / "elsewhere", folder);
        } else if (kind == Kind::File) {
            ASSERT_TRUE(testsupport::WriteFileBytes(folder, "x"));
        } else {
            if (::geteuid() != 0)
                continue;   // only root can give a folder to another user
            std::filesystem::create_directories(folder);
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        testsupport::RecordingTarget window;
        msg::CNamedPipe server;
        std::vector<std::string> boxes;
        // Key and insert are joined by a space, so the expectation can name the folder.
        server.SetMessageBox([&](const char* key, const std::string& insert) { boxes.push_back(key + (" " + insert)); });
        EXPECT_FALSE(server.StartPipeServer(&window, kServerName));
        EXPECT_EQ(boxes, std::vector<std::string>{std::string(msg::CNamedPipe::kBoxForeignFolder) + " " + folder.string()});
        EXPECT_EQ(server.PipeLog(), "CreateNamedPipe failed with 13.\r\n");
        if (kind == Kind::Link) {
            // Nothing was created in the link's target.
            EXPECT_TRUE(std::filesystem::is_empty(dirs.root() / "elsewhere"));
        }
    }
}

TEST(NamedPipe, ASocketFileLeftByADeadServerIsReplaced)
{
    testsupport::IsolatedUserDirs dirs;
    // A socket file is left at the pipe's path with no server behind it.
    ASSERT_TRUE(testsupport::LeaveDeadSocket(platform::PipePath(kServerName)));

    testsupport::RecordingTarget window;
    msg::CNamedPipe server;
    // Start succeeds despite the leftover file and serves a client.
    ASSERT_TRUE(server.StartPipeServer(&window, kServerName));
    PipeTestClient client;
    ASSERT_TRUE(client.Connect(kServiceName));
    ASSERT_TRUE(client.Send("CMD_START_REPORTING\r\n"));
    ASSERT_TRUE(client.Send("Service Stopped\r\n"));
    EXPECT_TRUE(window.WaitFor(msg::WM_SERVICE_STOPPED, kWait));
}

TEST(NamedPipe, ARefusedNameFailsToStart)
{
    testsupport::IsolatedUserDirs dirs;
    testsupport::RecordingTarget window;
    msg::CNamedPipe server;
    // A name containing ".." is refused and the server does not run.
    EXPECT_FALSE(server.StartPipeServer(&window, "\\\\.\\PIPE\\..\\escape"));
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(server.PipeLog(), "CreateNamedPipe failed with 22.\r\n");
}

} // namespace

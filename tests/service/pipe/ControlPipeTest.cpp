/*
 * Tests the service's control connection and its pure helpers: one splits a command at its first
 * blank, the other masks a password for the log. The svc::CNamedPipe connects to the client's pipe
 * server and reads commands. It passes each command to a command callback and reports its own
 * progress to a log callback. Recorder collects both callbacks into one ordered list under a
 * mutex, so a test can wait for an item and then compare the whole sequence. Connect starts the
 * server before opening the pipe, then waits for Controlling On.
 */
#include "core/pipe/NamedPipe.h"
#include "core/pipe/PipeProtocol.h"
#include "service/pipe/NamedPipe.h"
#include "service/pipe/ServiceCommands.h"
#include "tests/service/ClientPipe.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(ServiceCommandsTest, SplitsAtTheFirstBlankOnly)
{
    // Only the first blank separates, so the double blank inside the argument survives.
    auto c = svc::SplitCommand("CMD_SET_SQL SELECT a,  b FROM t");
    EXPECT_EQ(c.name, "CMD_SET_SQL");
    EXPECT_EQ(c.argument, "SELECT a,  b FROM t");
    c = svc::SplitCommand("CMD_START_SEND_THREAD");
    EXPECT_EQ(c.name, "CMD_START_SEND_THREAD");
    EXPECT_EQ(c.argument, "");
    // A trailing blank gives an empty argument, not a name that ends in a blank.
    c = svc::SplitCommand("CMD_SET_APPID ");
    EXPECT_EQ(c.name, "CMD_SET_APPID");
    EXPECT_EQ(c.argument, "");
}

TEST(ServiceCommandsTest, MasksOnlyThePassword)
{
    EXPECT_EQ(svc::MaskCommandForLog("CMD_SET_PASSWORD my secret"), "CMD_SET_PASSWORD ********");
    // The command name is matched without regard to case, and the whole argument becomes eight
    // asterisks whatever its length.
    EXPECT_EQ(svc::MaskCommandForLog("cmd_set_password my secret"), "cmd_set_password ********");
    // With no argument there is nothing to mask, so the text stays as it is.
    EXPECT_EQ(svc::MaskCommandForLog("CMD_SET_PASSWORD"), "CMD_SET_PASSWORD");
    EXPECT_EQ(svc::MaskCommandForLog("CMD_SET_USERNAME jane"), "CMD_SET_USERNAME jane");
}

// What the control connection hands over: lines and commands, in order.
class Recorder {
public:
    // The log: and cmd: prefixes let one list keep the order in which the two callbacks
    // interleave.
    void Log(const std::string& line) { Add("log:" + line); }
    void Command(const std::string& text) { Add("cmd:" + text); }

    std::vector<std::string> Items() const
    {
        std::lock_guard lock(mutex_);
        return items_;
    }
    // Waits at most 10 s until the item occurs at least times times. The count lets a test wait
    // for a second Controlling On after it reconnects.
    bool WaitFor(const std::string& item, long times = 1)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] {
            return std::count(items_.begin(), items_.end(), item) >= times;
        });
    }

private:
    void Add(const std::string& item)
    {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
        // Every waiter is woken and rechecks its own count under the lock.
        changed_.notify_all();
    }
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> items_;
};

class ControlPipeTest : public ::testing::Test {
protected:
    ControlPipeTest()
        : pipe_([this](const std::string& l) { recorder_.Log(l); },
                [this](const std::string& c) { OnCommand(c); })
    {
        server_.SetCommandTimeout(10000);
    }

    // Virtual so a subclass can act on a command inside the callback thread itself.
    virtual void OnCommand(const std::string& c) { recorder_.Command(c); }

    void Connect()
    {
        ASSERT_TRUE(server_.StartPipeServer(&window_, svctest::kClientPipe));
        ASSERT_TRUE(pipe_.Open(svc::kServicePipeName));
        ASSERT_TRUE(recorder_.WaitFor("log:Controlling On\r\n"));
    }

    testsupport::IsolatedUserDirs dirs_;
    testsupport::RecordingTarget window_;
    msg::CNamedPipe server_;
    Recorder recorder_;
    // Declared after recorder_, so it is destroyed before the recorder that its callbacks write
    // to.
    svc::CNamedPipe pipe_;
};

TEST_F(ControlPipeTest, CommandsArriveOneByOneUnchanged)
{
    Connect();
    EXPECT_TRUE(svctest::SendCommand(server_, "CMD_SET_SQL SELECT * FROM t WHERE a LIKE '%s%d'"));
    // A lone NUL byte is an empty command; as the expected list shows, it yields neither a log
    // line nor a callback.
    EXPECT_TRUE(svctest::SendCommand(server_, std::string("\0", 1)));  // an empty setting: ignored
    EXPECT_TRUE(svctest::SendCommand(server_, "CMD_SET_PASSWORD hidden"));
    ASSERT_TRUE(recorder_.WaitFor("cmd:CMD_SET_PASSWORD hidden"));
    // The SQL command is 47 characters, and with its trailing NUL it makes the 48 bytes logged.
    // The percent signs pass through unformatted.
    const std::vector<std::string> expected{
        "log:Controlling On\r\n",
        "log:Received 48 bytes\r\n",
        "log:Text received: CMD_SET_SQL SELECT * FROM t WHERE a LIKE '%s%d'\r\n",
        "cmd:CMD_SET_SQL SELECT * FROM t WHERE a LIKE '%s%d'",
        // No size before the password's line: it would tell its length.
        "log:Text received: CMD_SET_PASSWORD ********\r\n",
        "cmd:CMD_SET_PASSWORD hidden"};
    EXPECT_EQ(recorder_.Items(), expected);
    pipe_.Close();
    EXPECT_FALSE(pipe_.IsOpen());
    EXPECT_EQ(recorder_.Items().back(), "log:Controlling Off\r\n");
}

TEST_F(ControlPipeTest, ALongCommandIsLoggedWithinOneBuffer)
{
    Connect();
    const std::string command = "CMD_SET_SQL " + std::string(1000, 'x');
    ASSERT_TRUE(svctest::SendCommand(server_, command));
    ASSERT_TRUE(recorder_.WaitFor("cmd:" + command));
    const std::vector<std::string> items = recorder_.Items();
    // The item just before the final cmd entry is this command's Text received line.
    const std::string& logged = items[items.size() - 2];
    EXPECT_EQ(logged.rfind("log:Text received: CMD_SET_SQL xxx", 0), 0u);
    // Text received plus 1012 characters and CR LF come to 1029 bytes, so the line is cut to fit
    // 1023 and must still end in CR LF. Subtracting 4 removes the log: prefix.
    EXPECT_LE(logged.size() - 4, 1023u);
    EXPECT_EQ(logged.substr(logged.size() - 2), "\r\n");
}

TEST_F(ControlPipeTest, AClientThatGoesAwayEndsTheThreadButTheConnectionStaysOpen)
{
    Connect();
    // Stopping the server ends the reading thread, which logs Controlling Off, yet IsOpen stays
    // true until Close.
    server_.StopPipeServer();
    ASSERT_TRUE(recorder_.WaitFor("log:Controlling Off\r\n"));
    EXPECT_TRUE(pipe_.IsOpen());
    pipe_.Close();
    EXPECT_FALSE(pipe_.IsOpen());
    // After Close, the same object can open again once a server is listening.
    ASSERT_TRUE(server_.StartPipeServer(&window_, svctest::kClientPipe));
    EXPECT_TRUE(pipe_.Open(svc::kServicePipeName));
}

TEST_F(ControlPipeTest, WithoutAServerTheOpenFailsWithOneLine)
{
    // With nothing listening, Open fails and reports exactly one line carrying the error code.
    EXPECT_FALSE(pipe_.Open(svc::kServicePipeName));
    EXPECT_FALSE(pipe_.IsOpen());
    const auto items = recorder_.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].rfind("log:Open control pipe failed. Error: ", 0), 0u);
}

// A stop command executed on the controller thread closes its own connection.
class SelfStopTest : public ControlPipeTest {
protected:
    void OnCommand(const std::string& c) override
    {
        ControlPipeTest::OnCommand(c);
        // Close runs inside the command callback, on the very thread that it ends.
        if (c == "CMD_STOP_CONTROLLING")
            pipe_.Close();
    }
};

TEST_F(SelfStopTest, TheThreadEndsWithoutWaitingForItself)
{
    Connect();
    ASSERT_TRUE(svctest::SendCommand(server_, "CMD_STOP_CONTROLLING"));
    ASSERT_TRUE(recorder_.WaitFor("log:Controlling Off\r\n"));
    EXPECT_FALSE(pipe_.IsOpen());
    ASSERT_TRUE(pipe_.Open(svc::kServicePipeName));
    // A count of 2 waits past the first Controlling On, so it shows the reopened connection works.
    ASSERT_TRUE(recorder_.WaitFor("log:Controlling On\r\n", 2));
    EXPECT_TRUE(svctest::SendCommand(server_, "CMD_START_SYNC_THREAD"));
    EXPECT_TRUE(recorder_.WaitFor("cmd:CMD_START_SYNC_THREAD"));
}

} // namespace

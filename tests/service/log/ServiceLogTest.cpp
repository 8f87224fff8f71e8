/*
 * Tests the service log's text helpers, the file it writes with rollover and a private folder, and
 * its reporting of lines over a named pipe to a client. Each line goes to the file with a time
 * prefix. While reporting is on, the line also goes to the pipe server after a handshake.
 * ReportingTest opens the file in SetUp, so every TEST_F starts with a writable log. Some tests
 * play the client with a bare PipeListener so they decide how fast it reads, and they check that a
 * slow reader holds no line long while the file still keeps every line.
 */
#include "core/pipe/NamedPipe.h"
#include "core/pipe/PipeProtocol.h"
#include "service/log/ServiceLog.h"
#include "platform/pipe/PipeListener.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The client's server listens under this name. The service side opens kServicePipe, which differs
// only in letter case, and the reporting tests expect the two to meet.
constexpr const char* kPipe = "\\\\.\\PIPE\\QUELVIX\\qx-service";
constexpr const char* kServicePipe = "\\\\.\\PIPE\\QUELVIX\\QX-SERVICE";

TEST(ServiceLogTextTest, TimeTextHasTheFixedWidthForm)
{
    std::tm t{};
    t.tm_year = 2013 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    t.tm_isdst = -1;
    // With tm_isdst -1, mktime picks daylight saving itself, so the local time comes back
    // unchanged. For 7 January 2013 at 09:05:03, the day, hour, minute and second are each padded
    // to two digits, giving a fixed 24-byte text.
    EXPECT_EQ(svc::CServiceLog::TimeText(std::mktime(&t)), "Mon Jan 07 09:05:03 2013");
}

TEST(ServiceLogTextTest, ReportTextIsCutAfter1018Bytes)
{
    const std::string longLine(2000, 'a');
    // A 2000-byte line keeps its first 1018 bytes and gains three dots and CR LF, 1023 bytes in
    // all. A line of exactly 1018 bytes is left as it is, so cutting starts only beyond 1018.
    EXPECT_EQ(svc::CServiceLog::ReportText(longLine), std::string(1018, 'a') + "...\r\n");
    EXPECT_EQ(svc::CServiceLog::ReportText(std::string(1018, 'b')), std::string(1018, 'b'));
    // A lone LF becomes CR LF, while an existing CR LF is not doubled.
    EXPECT_EQ(svc::CServiceLog::WithCrLf("a\nb\r\nc"), "a\r\nb\r\nc");
}

TEST(ServiceLogFileTest, TheLogRollsOverAtItsSizeAndKeepsWriting)
{
    testsupport::TempDir dir;
    const auto path = dir / "qx-service.log";
    svc::CServiceLog log;
    ASSERT_TRUE(log.OpenFile(path));
    // The test expects nine 1 MiB lines and their prefixes to pass the size limit. The closing
    // line must then sit in a current file that stays within msg::kLogFileMaxBytes, with a .1 file
    // beside it.
    const std::string line(1024 * 1024, 'x');
    for (int i = 0; i < 9; ++i)
        log.LogLocal(line + "\r\n");
    log.LogLocal("Service Stopped\r\n");
    EXPECT_LE(std::filesystem::file_size(path), msg::kLogFileMaxBytes);
    EXPECT_TRUE(std::filesystem::exists(dir / "qx-service.log.1"));
    // The logged form puts a colon and a tab between the time text and the line, so this search
    // matches the logged line itself.
    EXPECT_NE(testsupport::ReadFileBytes(path).find(":\tService Stopped\r\n"), std::string::npos);
}

TEST(ServiceLogFileTest, AMissingFolderIsMadePrivate)
{
    testsupport::TempDir dir;
    const auto path = dir / "Quelvix" / "Messenger" / "qx-service.log";
    svc::CServiceLog log;
    // OpenFile creates both missing folders, and the nearest one must end up with mode 0700, open
    // to the owner only.
    ASSERT_TRUE(log.OpenFile(path));
    log.LogLocal("Service Started\r\n");
    EXPECT_EQ(testsupport::PermissionBits(path.parent_path()), 0700u);
    EXPECT_NE(testsupport::ReadFileBytes(path).find(":\tService Started\r\n"), std::string::npos);
}

class ReportingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh log under its own isolated user folders; an ASSERT failure in
        // SetUp skips the test body.
        ASSERT_TRUE(log_.OpenFile(dirs_.root() / "qx-service.log"));
    }
    // Reads the file from disk on every call, so it shows what has been written up to that moment.
    std::string File() const { return testsupport::ReadFileBytes(dirs_.root() / "qx-service.log"); }

    // The server's log grows with every text the service reported.
    bool WaitForPipeLog(const std::string& text)
    {
        // The server receives on its own thread, so this polls up to 1000 times, 10 ms apart, for
        // about 10 s in all.
        for (int i = 0; i < 1000; ++i) {
            if (server_.PipeLog().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    testsupport::IsolatedUserDirs dirs_;
    testsupport::RecordingTarget window_;
    msg::CNamedPipe server_;
    // Declared last, so it is destroyed first, before the pipe server and the target it may still
    // be reporting to.
    svc::CServiceLog log_;
};

TEST_F(ReportingTest, TheHandshakeComesFirstAndLinesReachTheClient)
{
    // The server must listen before StartReporting connects; otherwise reporting stays off, as the
    // test without a server shows.
    ASSERT_TRUE(server_.StartPipeServer(&window_, kPipe));
    log_.StartReporting(kServicePipe);
    log_.StartReporting(kServicePipe);  // once only
    ASSERT_TRUE(log_.IsReporting());
    log_.LogMessage("Service Started\r\n");
    // 2000 bytes exceed the 1018-byte cut, so the pipe gets the shortened form while the file
    // keeps the whole line.
    log_.LogMessage(std::string(2000, 'z'));
    ASSERT_TRUE(window_.WaitFor(msg::WM_SERVICE_STARTED, 10s));
    ASSERT_TRUE(window_.WaitFor(msg::WM_REPORTING_ON, 10s));
    // The client notes a text of 2000 bytes or more; this one arrived cut.
    ASSERT_TRUE(WaitForPipeLog(std::string(1018, 'z') + "...\r\n"));
    EXPECT_EQ(server_.PipeLog().find("Unknown type"), std::string::npos);
    // find and rfind agree only if Reporting On occurs once, which shows the second StartReporting
    // sent no second handshake.
    EXPECT_EQ(server_.PipeLog().rfind("Reporting On\r\n"), server_.PipeLog().find("Reporting On\r\n"));

    const std::string file = File();
    // The handshake command itself is written to the file as a logged line.
    EXPECT_NE(file.find(":\tCMD_START_REPORTING\r\n"), std::string::npos);
    EXPECT_NE(file.find(std::string(2000, 'z')), std::string::npos) << "the file gets it whole";
    // Stopping still writes Reporting Off to the file.
    log_.StopReporting();
    EXPECT_FALSE(log_.IsReporting());
    EXPECT_NE(File().find(":\tReporting Off\r\n"), std::string::npos);
}

TEST_F(ReportingTest, WithoutAServerReportingIsNotOnAndTheLinesGoToTheFileOnly)
{
    // Nothing listens, so the connect fails and reporting stays off; not even the handshake
    // command reaches the file.
    log_.StartReporting(kServicePipe);
    EXPECT_FALSE(log_.IsReporting());
    log_.LogMessage("Service Started\r\n");
    const std::string file = File();
    EXPECT_EQ(file.find("CMD_START_REPORTING"), std::string::npos) << file;
    EXPECT_EQ(file.find("Reporting On"), std::string::npos) << file;
    EXPECT_NE(file.find(":\tService Started\r\n"), std::string::npos);
}

TEST_F(ReportingTest, AClientThatWentAwayClosesReporting)
{
    ASSERT_TRUE(server_.StartPipeServer(&window_, kPipe));
    log_.StartReporting(kServicePipe);
    ASSERT_TRUE(window_.WaitFor(msg::WM_REPORTING_ON, 10s));
    server_.StopPipeServer();
    // Logs ticks, up to 1000 of them 5 ms apart, until reporting turns itself off; the test makes
    // no call to close it.
    for (int i = 0; i < 1000 && log_.IsReporting(); ++i) {
        log_.LogMessage("tick\r\n");
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(log_.IsReporting());
    EXPECT_NE(File().find(":\tReporting Off\r\n"), std::string::npos);
}

TEST_F(ReportingTest, ConsoleModeEchoesWithoutTimeText)
{
    // In console mode the raw text is echoed to standard output without the time prefix, while the
    // file still gets the prefixed line.
    log_.SetConsole(true);
    ::testing::internal::CaptureStdout();
    log_.LogMessage("Sync On\r\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Sync On\r\n");
    EXPECT_NE(File().find(":\tSync On\r\n"), std::string::npos);
}

TEST_F(ReportingTest, AClientThatStopsReadingHoldsNoLineLong)
{
    // A client that took the connection and then reads nothing.
    platform::PipeListener listener;
    ASSERT_EQ(listener.Listen(kPipe), platform::PipeStatus::Ok);
    platform::PipeConnection client;
    // Accept blocks, so it runs on its own thread with a 10 s limit while StartReporting connects.
    std::thread accept([&] { listener.Accept(client, 10000); });
    log_.StartReporting(kServicePipe);
    accept.join();
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(log_.IsReporting());

    // Far more lines than the pipe holds: only the first waits, and briefly.
    constexpr int kLines = 3000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i)
        log_.LogMessage("line " + std::to_string(i) + "\r\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // Dropping lines from the pipe must not end the connection.
    EXPECT_TRUE(log_.IsReporting()) << "a slow client keeps its connection";
    EXPECT_NE(File().find(":\tline " + std::to_string(kLines - 1) + "\r\n"), std::string::npos)
        << "the file has every line";

    // What the pipe took arrives in order, from the first line on, without gaps.
    std::string message;
    ASSERT_EQ(client.Receive(message, 2048, 1000), platform::PipeStatus::Ok);
    // Each message is its text plus a trailing NUL byte; the handshake and the Reporting On line
    // come first.
    EXPECT_EQ(message, std::string("CMD_START_REPORTING\r\n") + '\0');
    ASSERT_EQ(client.Receive(message, 2048, 1000), platform::PipeStatus::Ok);
    EXPECT_EQ(message, std::string("Reporting On\r\n") + '\0');
    int next = 0;
    while (client.Receive(message, 2048, 200) == platform::PipeStatus::Ok) {
        EXPECT_EQ(message, "line " + std::to_string(next) + "\r\n" + '\0');
        ++next;
    }
    EXPECT_GT(next, 0);
    EXPECT_LT(next, kLines) << "the rest was dropped from the pipe";

    // Once the client has read up, lines reach it again.
    log_.LogMessage("caught up\r\n");
    ASSERT_EQ(client.Receive(message, 2048, 1000), platform::PipeStatus::Ok);
    EXPECT_EQ(message, std::string("caught up\r\n") + '\0');
}

// A reader that has caught up and then takes a line every 240 ms makes each
// line wait for it; once a stop has begun, no line waits (the file still gets
// every one).
TEST_F(ReportingTest, OnceAStopHasBegunNoLineWaitsForTheReader)
{
    platform::PipeListener listener;
    ASSERT_EQ(listener.Listen(kPipe), platform::PipeStatus::Ok);
    platform::PipeConnection client;
    std::thread accept([&] { listener.Accept(client, 10000); });
    log_.StartReporting(kServicePipe);
    accept.join();
    ASSERT_TRUE(client.IsOpen());
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::string message;
        // The loop sleeps 240 ms after every receive, even one that timed out, and stops on a pipe
        // error or once done is set.
        while (!done && client.Receive(message, 2048, 100) != platform::PipeStatus::Error)
            std::this_thread::sleep_for(240ms);
    });
    std::this_thread::sleep_for(1s);   // the reader has taken the handshake

    // BeginStop comes before the lines, so none of them should wait for the slow reader.
    log_.BeginStop();
    constexpr int kLines = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i)
        log_.LogMessage("stopping " + std::to_string(i) + "\r\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "20 lines at 240 ms each take 4.8 s";
    done = true;
    reader.join();
    // The file still gets the last line of the stop.
    EXPECT_NE(File().find(":\tstopping " + std::to_string(kLines - 1) + "\r\n"), std::string::npos);
}

} // namespace

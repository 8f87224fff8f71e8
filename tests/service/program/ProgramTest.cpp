/*
 * Runs the built service program as a child process and checks what each command-line action
 * prints and returns. It also checks what the program refuses and how the running service reacts
 * to the client. Program forks and execs it with pipes on its standard input and output, collects
 * the output through poll and read, and reaps the child. RunProgram wraps Program for actions that
 * need no input. The base fixture supplies the isolated folders, logPath_ and Log(), which the
 * tests read after each run.
 */
#include "core/pipe/NamedPipe.h"
#include "core/pipe/PipeProtocol.h"
#include "platform/svc/ServiceManager.h"
#include "tests/service/ClientPipe.h"
#include "tests/service/ServiceProgramTest.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The program run as a child with pipes on its standard input and output.
class Program {
public:
    explicit Program(const std::vector<std::string>& args)
    {
        int in[2], out[2];
        // O_CLOEXEC keeps the parent's pipe ends out of the exec'd program. dup2 yields fds 0 and
        // 1 without that flag, so they stay open across exec. If either pipe fails, the object
        // keeps pid_ -1 and no streams.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        // argv points into the strings of all, which stay alive until execv.
        std::vector<std::string> all{QX_SERVICE_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        // In the child: if execv fails, it exits with 127 through _exit, so no cleanup or test
        // code inherited from the parent runs again.
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The child's ends are closed in the parent, so reading stdout reaches end of file when
        // the child exits, and the child sees end of input when CloseInput runs.
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Program()
    {
        // Input is closed first so the child may end by itself; a child still running is killed
        // and reaped, leaving no zombie.
        CloseInput();
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0)
            ::close(stdout_);
    }

    void Write(const std::string& bytes) { (void)!::write(stdin_, bytes.data(), bytes.size()); }
    void CloseInput()
    {
        if (stdin_ >= 0)
            ::close(stdin_);
        stdin_ = -1;
    }

    // Reads the output until it holds `text` (or the output ends, or 20 s pass).
    bool ReadUntil(const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (output_.find(text) == std::string::npos) {
            // The time left is recomputed on each pass, so the 20 s bound covers all reads
            // together.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
                return false;
        }
        return true;
    }

    // Waits (20 s at most) for the end; the exit status, or -1.
    int Wait()
    {
        // Drains the output first, until end of file or 20 s without data. It then polls waitpid
        // up to 2000 times, 10 ms apart. A child ended by a signal counts as -1.
        while (ReadSome(20000)) {
        }
        for (int i = 0; i < 2000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // Marks the child as reaped, so the destructor neither kills nor waits for it
                // again.
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    const std::string& Output() const { return output_; }

private:
    bool ReadSome(int timeoutMs)
    {
        pollfd p{stdout_, POLLIN, 0};
        // Returns false on timeout, poll error, end of file or read error; any of these ends
        // ReadUntil and the drain in Wait.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        output_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    bool exited_ = false;
    std::string output_;
};

std::string RunProgram(const std::vector<std::string>& args, int* exitCode = nullptr)
{
    Program program(args);
    // Closing input at once lets the program see end of input immediately, so no action waits on
    // standard input.
    program.CloseInput();
    const int code = program.Wait();
    if (exitCode)
        *exitCode = code;
    return program.Output();
}

class ProgramTest : public svctest::ServiceProgramTest {};

TEST_F(ProgramTest, CommandLineActionsPrintTheirResults)
{
    // Each action prints what it did; its exit code tells success (0) from failure (1).
    struct Step {
        std::vector<std::string> args;
        std::string output;
        int code;
    };
    // Each step starts a fresh process, and order matters because each install or uninstall
    // changes what the next step finds.
    const std::vector<Step> beforeInstall = {
        {{}, "StartServiceCtrlDispatcher failed. Error: 1063\n", 1},
        {{"-uninstall"}, "Open Service : QX-SERVICE Failed. Error: 1060\n", 1},
        {{"-start"}, "Could not get handle to service", 1},
        {{"-stop"}, "Open Service : QX-SERVICE Failed. Error: 1060\n", 1},
        {{"-install", "jane", "Pw-In-Clear"},
         "Warning: the account given is ignored; the service runs as the installing user.\n"
         "Service installed!\n",
         0},
        {{"-install"}, "Could not create new service. Error: 1073\n", 1},
    };
    const std::vector<Step> afterInstall = {
        {{"-stop"}, "ControlService failed 1062\nThe service is not running.\n", 1},
        {{"-start"}, "Service Started\r\n", 0},
        {{"-stop"}, "Service stopped!\n", 0},
        {{"-uninstall"}, "Service uninstalled!\n", 0},
        {{"-uninstall"}, "Open Service : QX-SERVICE Failed. Error: 1060\n", 1},
        // A running service is stopped before its record goes; nothing then
        // is left running that could not be stopped.
        {{"-install"}, "Service installed!\n", 0},
        {{"-start"}, "Service Started\r\n", 0},
        {{"-uninstall"}, "Service stopped!\nService uninstalled!\n", 0},
        {{"-stop"}, "Open Service : QX-SERVICE Failed. Error: 1060\n", 1},
        {{"-install"}, "Service installed!\n", 0},
        {{"-start"}, "Service Started\r\n", 0},
        {{"-stop"}, "Service stopped!\n", 0},
        {{"-uninstall"}, "Service uninstalled!\n", 0},
    };
    // Compares both the output and the exit code, printing the arguments to name the step that
    // failed.
    const auto run = [](const Step& step) {
        int code = -1;
        EXPECT_EQ(RunProgram(step.args, &code), step.output) << ::testing::PrintToString(step.args);
        EXPECT_EQ(code, step.code) << ::testing::PrintToString(step.args);
    };

    int code = -1;
    // Action names match case exactly, so -INSTALL is unknown: the output starts with the usage
    // text and the exit code is 1.
    EXPECT_EQ(RunProgram({"-INSTALL"}, &code).rfind("Usage: qx-service.exe action [options]\n", 0), 0u);
    EXPECT_EQ(code, 1);
    for (const auto& step : beforeInstall)
        run(step);
    // After an install given an account and a password, no file under the test's folders may
    // contain the password text.
    for (const auto& entry : fs::recursive_directory_iterator(dirs_.root())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(testsupport::ReadFileBytes(entry.path()).find("Pw-In-Clear"), std::string::npos)
                << entry.path();
        }
    }
    for (const auto& step : afterInstall)
        run(step);
}

TEST_F(ProgramTest, AFifoInPlaceOfTheLogIsRefusedAtOnce)
{
    // A FIFO opened for writing without O_NONBLOCK blocks until a reader appears, so the 1 s bound
    // checks that install notices the FIFO and moves on.
    fs::create_directories(logPath_.parent_path());
    ASSERT_EQ(::mkfifo(logPath_.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    // The path is single-quoted for the shell, and 2>&1 folds standard error into what popen
    // reads, so the text of both streams is compared together.
    const std::string command = std::string("'") + QX_SERVICE_PROGRAM + "' -install 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    // pclose returns the exit status, so 0 means the install succeeded despite the refused log.
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(output, "The log " + logPath_.string() + " cannot be opened: not a regular file: a FIFO\n"
                      "Service installed!\n");
}

TEST_F(ProgramTest, StartNamesAControlFolderThatIsNotOurs)
{
    ASSERT_EQ(RunProgram({"-install"}), "Service installed!\n");
    // Open to everyone, as a runtime folder shared by several users.
    const fs::path folder = platform::CServiceRecord::ControlSocketPath("qx-service").parent_path();
    fs::create_directories(folder);
    // perms::all leaves the folder writable by every user, which -start must refuse before
    // starting anything.
    fs::permissions(folder, fs::perms::all);
    int code = -1;
    EXPECT_EQ(RunProgram({"-start"}, &code), "StartService failed: 5\nThe folder " + folder.string()
                                                 + " is not a private folder of this user, or another user listens "
                                                   "there.\n");
    EXPECT_EQ(code, 1);
}

TEST_F(ProgramTest, RunsAsAServiceReportingAndControlledByTheClient)
{
    testsupport::RecordingTarget window;
    msg::CNamedPipe server;
    server.SetCommandTimeout(10000);
    // The client's server listens before install and start because the start arguments make the
    // service connect to it at once.
    ASSERT_TRUE(server.StartPipeServer(&window, svctest::kClientPipe));
    ASSERT_EQ(RunProgram({"-install"}), "Service installed!\n");

    auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
    auto service = manager->OpenService("qx-service", platform::kServiceAllAccess);
    ASSERT_NE(service, nullptr);
    // The two arguments make the service open reporting and controlling as it starts; on failure
    // the platform error is printed.
    ASSERT_TRUE(service->Start({"SVC_START_REPORTING", "SVC_START_CONTROLLING"}))
        << platform::LastServiceError();
    ASSERT_TRUE(window.WaitFor(msg::WM_SERVICE_STARTED, 20s));
    ASSERT_TRUE(window.WaitFor(msg::WM_CONTROLLING_ON, 20s));
    platform::ServiceStatus status;
    // Polls the status up to 2000 times, 10 ms apart, until the service reports running.
    for (int i = 0; i < 2000 && !(service->QueryStatus(status) && status.currentState == platform::kServiceRunning); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(status.currentState, platform::kServiceRunning);

    // What the client sends when it starts while the service runs.
    window.Clear();
    // Each control code must return with the service still running, and together they produce the
    // messages awaited below.
    for (uint32_t code : {200u, 203u, 202u, 208u}) {
        ASSERT_TRUE(service->Control(code, status)) << code << " " << platform::LastServiceError();
        EXPECT_EQ(status.currentState, platform::kServiceRunning);
    }
    EXPECT_TRUE(window.WaitFor(msg::WM_CONTROLLING_OFF, 20s));
    EXPECT_TRUE(window.WaitFor(msg::WM_CONTROLLING_ON, 20s));
    EXPECT_TRUE(window.WaitFor(msg::WM_ODBC_DISCONNECTED, 20s));
    EXPECT_TRUE(window.WaitFor(msg::WM_SYNC_OFF, 20s));
    EXPECT_TRUE(window.WaitFor(msg::WM_SENDER_OFF, 20s));
    // Reporting was opened by the start argument, so no control code may announce it again.
    EXPECT_TRUE(window.MessagesWithId(msg::WM_REPORTING_ON).empty()) << "reporting was open already";

    // The settings dialog's sequence, in short. Commands run in order on the
    // service's controller thread; the last one's status line shows they ran.
    window.Clear();
    for (const char* command : {"CMD_STOP_SEND_THREAD", "CMD_STOP_SYNC_THREAD", "CMD_SET_APPID Qm9vb3Rz",
                                "CMD_SET_USERNAME jane", "CMD_SET_PASSWORD Secr3t-XY%s",
                                "CMD_SET_SQL SELECT f, t, m FROM q WHERE m LIKE '%a%'",
                                "CMD_START_SYNC_THREAD", "CMD_START_SEND_THREAD", "CMD_STOP_ODBC"})
        ASSERT_TRUE(svctest::SendCommand(server, command)) << command;
    // Commands run in order and CMD_STOP_ODBC came last, so its disconnect message shows every
    // earlier command has run.
    ASSERT_TRUE(window.WaitFor(msg::WM_ODBC_DISCONNECTED, 20s));
    // After control 208, the sync and send threads started by the commands must both report on.
    ASSERT_TRUE(service->Control(208, status));
    EXPECT_TRUE(window.WaitFor(msg::WM_SYNC_ON, 20s));
    EXPECT_TRUE(window.WaitFor(msg::WM_SENDER_ON, 20s));

    ASSERT_TRUE(service->Control(platform::kServiceControlStop, status, 30000)) << platform::LastServiceError();
    EXPECT_EQ(status.currentState, platform::kServiceStopped);
    EXPECT_TRUE(window.WaitFor(msg::WM_SERVICE_STOPPED, 20s));
    // Once the service has stopped, a control code fails with the not-active error.
    EXPECT_FALSE(service->Control(200, status));
    EXPECT_EQ(platform::LastServiceError(), platform::kErrorServiceNotActive);
    EXPECT_EQ(RunProgram({"-uninstall"}), "Service uninstalled!\n");

    const std::string log = Log();
    // The SQL's percent signs reach the log unchanged.
    EXPECT_NE(log.find(":\tSetting SQL = SELECT f, t, m FROM q WHERE m LIKE '%a%'\r\n"), std::string::npos);
    EXPECT_NE(log.find(":\tText received: CMD_SET_PASSWORD ********\r\n"), std::string::npos);
    {
        // The line before it tells no length of the password's message.
        const auto at = log.find(":\tText received: CMD_SET_PASSWORD");
        // lineStart is the CR LF that ends the line before the password's line, and before is the
        // CR LF ending the line ahead of that. The text between them is exactly that previous
        // line, which must not hold a Received size.
        const auto lineStart = log.rfind("\r\n", at);
        const auto before = log.rfind("\r\n", lineStart == std::string::npos ? 0 : lineStart - 1);
        ASSERT_NE(lineStart, std::string::npos);
        EXPECT_EQ(log.substr(before + 2, lineStart - before - 2).find("Received"), std::string::npos) << log;
    }
    EXPECT_NE(log.find(":\tService Stopped\r\n"), std::string::npos);
    // The client had never run: the service made its data folder, private.
    EXPECT_EQ(std::filesystem::status(logPath_.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // Masking must cover both the log file and the pipe server's record.
    EXPECT_EQ(log.find("Secr3t"), std::string::npos);
    EXPECT_EQ(server.PipeLog().find("Secr3t"), std::string::npos);
    EXPECT_NE(server.PipeLog().find("Service Stopped\r\n"), std::string::npos);
}

TEST_F(ProgramTest, ConsoleModeShowsTheBannerAndEndsOnEscape)
{
    Program program({"-console", "-arg1"});
    ASSERT_TRUE(program.ReadUntil("Service Started\r\n"));
    // Only the ESC byte ends console mode; the text abc sent before it does not.
    program.Write("abc\x1b");
    EXPECT_EQ(program.Wait(), 0);
    // rfind from position 0 checks that the output begins with the banner and the settings header.
    EXPECT_EQ(program.Output().rfind("Attempting to run Console Mode...\nPress {ESC} key to exit\n"
                                     "Quelvix Service Settings:\r\n",
                                     0),
              0u);
    // Console mode still writes its start lines to the log file.
    EXPECT_NE(Log().find(":\tStarting service...\r\n"), std::string::npos);
}

TEST_F(ProgramTest, ConsoleModeEndsWithItsInput)
{
    Program program({"-console"});
    ASSERT_TRUE(program.ReadUntil("Service Started\r\n"));
    // End of input ends console mode just as ESC does, with exit code 0.
    program.CloseInput();
    EXPECT_EQ(program.Wait(), 0);
}

} // namespace

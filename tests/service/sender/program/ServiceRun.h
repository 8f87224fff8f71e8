#pragma once
// What the tests of the real qx-service program on the whole road share: the
// program run with one action, rows counted in the client's database, the
// service started as the client starts it (both connections of the link), its
// process found through its control socket, and the sanitizers' reports of
// the service kept where a test can look for them (its standard error goes
// nowhere).

#include "core/pipe/NamedPipe.h"
#include "core/pipe/PipeProtocol.h"
#include "platform/svc/ServiceManager.h"
#include "platform/svc/ServiceRecord.h"
#include "tests/service/ClientPipe.h"
#include "tests/service/ServiceProgramTest.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace svctest {

inline int CountRows(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            count = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return count;
}

inline int CountTable(const std::filesystem::path& file, const char* table)
{
    return CountRows(file, std::string("SELECT count(*) FROM ") + table);
}

// Runs the program with one action; its exit status, and its output in *output.
inline int RunProgram(const std::string& action, std::string* output = nullptr)
{
    const std::string command = std::string("'") + QX_SERVICE_PROGRAM + "' " + action + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process listening on the service's control socket; -1 when none.
inline pid_t ServicePid()
{
    const std::string path = platform::CServiceRecord::ControlSocketPath("qx-service").string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    path.copy(addr.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    pid_t pid = -1;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
            pid = peer.pid;
    }
    if (fd >= 0)
        ::close(fd);
    return pid;
}

// Waits (30 s at most) until the process has ended.
inline bool WaitUntilGone(pid_t pid)
{
    // The service is a child of init, which may be slow to reap it: a
    // process that has ended stays a zombie ("Z") until then.
    const auto alive = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (alive()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        ::usleep(10000);
    }
    return true;
}

class ServiceRunTest : public ServiceProgramTest {
protected:
    ServiceRunTest()
    {
        // A finding of the sanitizers in the service lands in a file here.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* old = std::getenv(name);
            const std::string value = std::string(old ? old : "") + (old && *old ? ":" : "") + "log_path="
                                      + (reports_.path() / "report").string();
            ::setenv(name, value.c_str(), 1);
        }
    }

    // Installs and starts the service with both connections to `server`, as
    // the client does.
    void StartService()
    {
        if (!server_.IsRunning()) {
            server_.SetCommandTimeout(10000);
            ASSERT_TRUE(server_.StartPipeServer(&window_, kClientPipe));
        }
        if (!platform::CServiceRecord::Load("qx-service")) {
            ASSERT_EQ(RunProgram("-install"), 0);
        }
        auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
        ASSERT_NE(manager, nullptr);
        service_ = manager->OpenService("qx-service", platform::kServiceAllAccess);
        ASSERT_NE(service_, nullptr);
        window_.Clear();
        ASSERT_TRUE(service_->Start({"SVC_START_REPORTING", "SVC_START_CONTROLLING"}))
            << platform::LastServiceError();
        ASSERT_TRUE(window_.WaitFor(msg::WM_SERVICE_STARTED, std::chrono::seconds(20)));
        ASSERT_TRUE(window_.WaitFor(msg::WM_CONTROLLING_ON, std::chrono::seconds(20)));
    }

    void Send(const std::string& command) { ASSERT_TRUE(SendCommand(server_, command)) << command; }

    // The sanitizers' reports of the service, if any.
    std::string Reports() const
    {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(reports_.path()))
            all += testsupport::ReadFileBytes(entry.path());
        return all;
    }

    testsupport::TempDir reports_;
    testsupport::RecordingTarget window_;
    msg::CNamedPipe server_;
    std::unique_ptr<platform::CServiceHandle> service_;
};

} // namespace svctest

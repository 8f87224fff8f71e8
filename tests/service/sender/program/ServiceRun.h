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
#include "tests/support/pipe/SocketProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>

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

// The process of the running service; -1 when none.
inline pid_t ServicePid()
{
    return testsupport::ListeningProcess(platform::CServiceRecord::ControlSocketPath("qx-service"));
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

#pragma once
// Base of the tests that run the real qx-service program (its path is
// QX_SERVICE_PROGRAM, given by their build): user folders of their own, the
// log file the program will write, and no service left running afterwards.

#include "platform/svc/ServiceManager.h"
#include "service/controller/ServiceController.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace svctest {

class ServiceProgramTest : public ::testing::Test {
protected:
    ServiceProgramTest()
    {
        // Where the program will log: the same rule the program follows. The
        // folder is not made here: a service started before the client's
        // first run makes it itself. The controller asked for the path makes
        // it too, so it is removed again.
        svc::ControllerOptions options;
        options.programDir = std::filesystem::path(QX_SERVICE_PROGRAM).parent_path();
        logPath_ = svc::CServiceController(options).LogPath();
        std::error_code ec;
        std::filesystem::remove_all(logPath_.parent_path(), ec);
    }

    ~ServiceProgramTest() override
    {
        // Never leave a running service behind.
        if (auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess)) {
            if (auto service = manager->OpenService("qx-service", platform::kServiceAllAccess)) {
                platform::ServiceStatus status;
                service->Control(platform::kServiceControlStop, status, 30000);
            }
        }
    }

    std::string Log() const { return testsupport::ReadFileBytes(logPath_); }

    testsupport::IsolatedUserDirs dirs_;
    std::filesystem::path logPath_;
};

} // namespace svctest

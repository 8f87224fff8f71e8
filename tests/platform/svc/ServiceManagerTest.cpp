/*
 * These tests cover a service manager: CServiceManager::Open gives a manager, and its
 * CreateService and OpenService give CServiceHandle objects. Those handles' Start, Control,
 * QueryStatus and Delete return false or null on failure and leave a kError code for
 * LastServiceError. Started services run TEST_SERVICE_PROGRAM, which receives the work folder as
 * its first argument. The program records its arguments and the controls it handles there, and
 * answers over a Unix-domain socket at CServiceRecord::ControlSocketPath. Each test runs under its
 * own IsolatedUserDirs, and TearDown stops whatever service is left. The tests cover name case,
 * access rights, shell-free arguments, foreign sockets, stops under way, restarts, silent
 * connections, signals and splitting of the program path.
 */
#include "platform/svc/ControlChannel.h"
#include "platform/svc/ServiceDispatcher.h"
#include "platform/svc/ServiceLauncher.h"
#include "platform/svc/ServiceManager.h"
#include "tests/support/TempDir.h"
#include "tests/support/pipe/SocketProcess.h"
#include "tests/support/pipe/StrangerListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

class ServiceManagerTest : public ::testing::Test {
protected:
    // The program path is quoted so the launcher keeps it whole even if it contains blanks. The
    // result is null when creation fails, which the tests check for themselves.
    std::unique_ptr<CServiceHandle> Install(const std::string& name = "Test-Service")
    {
        auto manager = CServiceManager::Open(kScManagerAllAccess);
        EXPECT_NE(manager, nullptr);
        ServiceConfig config;
        config.name = config.displayName = name;
        config.serviceType = kServiceWin32OwnProcess;
        config.startType = kServiceAutoStart;
        config.binaryPath = std::string("\"") + TEST_SERVICE_PROGRAM + "\"";
        return manager->CreateService(config, kServiceAllAccess);
    }

    // Bounded wait for the state the service reports.
    bool WaitForState(CServiceHandle& service, uint32_t state)
    {
        // At most 1000 polls 10 ms apart, about ten seconds. A QueryStatus that fails is simply
        // tried again.
        for (int i = 0; i < 1000; ++i) {
            ServiceStatus status;
            if (service.QueryStatus(status) && status.currentState == state)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The test program appends one decimal control code per line to this file for each control its
    // handler receives.
    std::string Controls() const { return testsupport::ReadFileBytes(work_.path() / "controls"); }

    void TearDown() override
    {
        // Never leave a service behind, whatever the test did.
        if (auto manager = CServiceManager::Open(kScManagerAllAccess)) {
            // The lowercase name finds the default "Test-Service" only because service names
            // ignore case.
            if (auto service = manager->OpenService("test-service", kServiceAllAccess)) {
                ServiceStatus status;
                // The stop is given a timeout of 20000, and its result is ignored because there
                // may be nothing to stop.
                service->Control(kServiceControlStop, status, 20000);
            }
        }
    }

    // gtest calls TearDown before these members are destroyed, so a running service is stopped
    // while its folders still exist.
    testsupport::IsolatedUserDirs dirs_;
    testsupport::TempDir work_;
};

TEST_F(ServiceManagerTest, InstallingTwiceInAnyLetterCaseFailsWithServiceExists)
{
    ASSERT_NE(Install("Test-Service"), nullptr);
    // A name that differs only in letter case counts as the same service.
    EXPECT_EQ(Install("TEST-SERVICE"), nullptr);
    EXPECT_EQ(LastServiceError(), kErrorServiceExists);

    auto manager = CServiceManager::Open(kScManagerAllAccess);
    auto opened = manager->OpenService("test-service", kServiceAllAccess);
    ASSERT_NE(opened, nullptr);
    // The handle reports the name in the case it was created with, not the case it was opened
    // with.
    EXPECT_EQ(opened->Name(), "Test-Service");
    // The record folder is named in lowercase and must carry no group or other permission bits.
    auto mode = fs::status(CServiceRecord::Folder() / "test-service").permissions();
    EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(ServiceManagerTest, OpeningOrDeletingAMissingServiceFailsWithDoesNotExist)
{
    auto manager = CServiceManager::Open(kScManagerAllAccess);
    EXPECT_EQ(manager->OpenService("QX-SERVICE", kDelete), nullptr);
    EXPECT_EQ(LastServiceError(), kErrorServiceDoesNotExist);

    auto service = Install();
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->Delete());
    // A second Delete on the same handle reports that the service is already marked for delete.
    // Opening by name then fails as if it never existed.
    EXPECT_FALSE(service->Delete());
    EXPECT_EQ(LastServiceError(), kErrorServiceMarkedForDelete);
    EXPECT_EQ(manager->OpenService("Test-Service", kDelete), nullptr);
    EXPECT_EQ(LastServiceError(), kErrorServiceDoesNotExist);
}

TEST_F(ServiceManagerTest, BadNamesAndMissingRightsAreRefused)
{
    auto manager = CServiceManager::Open(kScManagerConnect);
    ServiceConfig config;
    config.name = "any";
    config.binaryPath = "/bin/true";
    // A manager opened with only kScManagerConnect is refused creation even though the name "any"
    // is valid.
    EXPECT_EQ(manager->CreateService(config, kServiceAllAccess), nullptr);
    EXPECT_EQ(LastServiceError(), kErrorAccessDenied);

    auto all = CServiceManager::Open(kScManagerAllAccess);
    // The bad names are empty, contain either kind of separator or a parent reference, or start
    // with a dot.
    for (const char* bad : {"", "../x", "a/b", "a\\b", ".hidden"}) {
        config.name = bad;
        EXPECT_EQ(all->CreateService(config, kServiceAllAccess), nullptr) << bad;
        EXPECT_EQ(LastServiceError(), kErrorInvalidName) << bad;
    }

    ASSERT_NE(Install(), nullptr);
    // A handle with only kGenericRead is refused Start and Delete but may still query status.
    auto readOnly = all->OpenService("Test-Service", kGenericRead);
    ServiceStatus status;
    EXPECT_FALSE(readOnly->Start({}));
    EXPECT_EQ(LastServiceError(), kErrorAccessDenied);
    EXPECT_FALSE(readOnly->Delete());
    EXPECT_EQ(LastServiceError(), kErrorAccessDenied);
    EXPECT_TRUE(readOnly->QueryStatus(status));
}

TEST_F(ServiceManagerTest, ControlOfAStoppedServiceFailsWithNotActive)
{
    auto service = Install();
    ASSERT_NE(service, nullptr);
    ServiceStatus status;
    // Any control on a stopped service, the code 200 as well as stop, fails with
    // kErrorServiceNotActive.
    EXPECT_FALSE(service->Control(200, status));
    EXPECT_EQ(LastServiceError(), kErrorServiceNotActive);
    EXPECT_FALSE(service->Control(kServiceControlStop, status));
    EXPECT_EQ(LastServiceError(), kErrorServiceNotActive);
    ASSERT_TRUE(service->QueryStatus(status));
    EXPECT_EQ(status.currentState, kServiceStopped);
}

TEST_F(ServiceManagerTest, StartHandsTheArgumentsOverIntactAndControlsReachTheHandler)
{
    auto service = Install();
    ASSERT_NE(service, nullptr);
    // The arguments hold blanks, shell substitutions, an empty string, quotes and a backslash. A
    // shell would have changed or run each of these.
    const std::vector<std::string> args{work_.path().string(), "two words", "$(touch x); `id` > y", "",
                                        "\"quoted\" \\ back"};
    ASSERT_TRUE(service->Start(args)) << LastServiceError();
    ASSERT_TRUE(WaitForState(*service, kServiceRunning));

    std::string expected = "Test-Service";
    // The service name comes first and every entry is NUL-terminated. The empty argument therefore
    // adds exactly one extra NUL, proving argv arrived unchanged.
    expected += '\0';
    for (const auto& a : args)
        expected += a + '\0';
    EXPECT_EQ(testsupport::ReadFileBytes(work_.path() / "args"), expected);
    // Had a shell run the substitutions, they would have created x and y.
    EXPECT_FALSE(fs::exists("/x"));
    EXPECT_FALSE(fs::exists(work_.path() / "y"));

    EXPECT_FALSE(service->Start({}));
    EXPECT_EQ(LastServiceError(), kErrorServiceAlreadyRunning);
    // ForeignFolder stays empty when the control socket's folder was accepted as private.
    EXPECT_TRUE(service->ForeignFolder().empty());
    // Private by its own mode, not only by its folder's.
    EXPECT_EQ(testsupport::PermissionBits(CServiceRecord::ControlSocketPath("Test-Service")), 0600u);

    ServiceStatus status;
    EXPECT_TRUE(service->Control(200, status));
    EXPECT_EQ(status.currentState, kServiceRunning);
    EXPECT_TRUE(service->Control(kServiceControlInterrogate, status));
    EXPECT_FALSE(service->Control(kServiceControlShutdown, status));
    EXPECT_EQ(LastServiceError(), kErrorInvalidParameter);
    EXPECT_FALSE(service->Control(kServiceControlPause, status));
    EXPECT_EQ(LastServiceError(), kErrorInvalidServiceControl);
    // Only the four controls that succeeded reach the handler, in the order sent. The refused
    // shutdown and pause are not recorded.
    EXPECT_TRUE(service->Control(255, status));

    // The stop answers with the final state, so the status is already stopped when Control
    // returns.
    EXPECT_TRUE(service->Control(kServiceControlStop, status));
    EXPECT_EQ(status.currentState, kServiceStopped);
    EXPECT_EQ(Controls(), "200\n4\n255\n1\n");
    EXPECT_FALSE(service->Control(200, status));
    EXPECT_EQ(LastServiceError(), kErrorServiceNotActive);
}

// Something else at the service's control socket: a folder that is not a
// private folder of this user (as in a runtime folder shared by several
// users), or a process of another user listening there.
struct ControlStranger {
    const char* name;
    // Set when the socket's folder is opened up to everyone, or handed to the stranger user as
    // well.
    bool folderNotOurs;
    bool otherUser;   // a real process of another user: root only
};

class ControlStrangerTest : public ServiceManagerTest, public ::testing::WithParamInterface<ControlStranger> {};

TEST_P(ControlStrangerTest, StartReportsItsFolderAndNothingIsSentToIt)
{
    const ControlStranger c = GetParam();
    if (c.otherUser && !testsupport::StrangerListener::BecomesAnotherUser())
        GTEST_SKIP() << "only root can run a listener as another user";
    auto service = Install();
    ASSERT_NE(service, nullptr);
    const fs::path socket = CServiceRecord::ControlSocketPath("Test-Service");
    const fs::path folder = socket.parent_path();
    fs::create_directories(folder);
    // Mode 0777 lets others write into the folder. With 0700 only the listening process marks it
    // as foreign.
    ASSERT_EQ(::chmod(folder.c_str(), c.folderNotOurs ? 0777 : 0700), 0);
    if (c.folderNotOurs && c.otherUser) {
        // The stranger's uid is used as its group id too.
        ASSERT_EQ(::chown(folder.c_str(), testsupport::StrangerListener::kStrangerUid,
                          testsupport::StrangerListener::kStrangerUid), 0);
    }
    // It would answer every question with "running".
    ControlAnswer running;
    running.status.currentState = kServiceRunning;
    testsupport::StrangerListener stranger;
    // The listener replies with the raw bytes of a ControlAnswer saying "running". A Start that
    // trusted the socket would treat the service as already running.
    ASSERT_TRUE(stranger.Start(socket, std::string(reinterpret_cast<const char*>(&running), sizeof running),
                               c.otherUser));

    // Start refuses with kErrorAccessDenied and names the folder it rejected through
    // ForeignFolder.
    EXPECT_FALSE(service->Start({work_.path().string()}));
    EXPECT_EQ(LastServiceError(), kErrorAccessDenied);
    EXPECT_EQ(service->ForeignFolder(), folder);
    ServiceStatus status;
    ASSERT_TRUE(service->QueryStatus(status));
    EXPECT_EQ(status.currentState, kServiceStopped);
    EXPECT_FALSE(service->Control(200, status));

    const auto seen = stranger.Stop();
    // Nothing at all was written to the stranger's socket, by Start or by the Control above.
    EXPECT_EQ(seen.received, "");
    // The program never ran.
    EXPECT_FALSE(fs::exists(work_.path() / "args"));
}

// The three cases share one fixture, and the lambda turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Strangers, ControlStrangerTest,
                         ::testing::Values(ControlStranger{"FolderOpenToOthers", true, false},
                                           ControlStranger{"FolderOfAnotherUser", true, true},
                                           ControlStranger{"ProcessOfAnotherUser", false, true}),
                         [](const ::testing::TestParamInfo<ControlStranger>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ServiceManagerTest, StatusQueriesAnswerWhileAStopIsUnderWay)
{
    auto service = Install();
    ASSERT_NE(service, nullptr);
    // With slow-stop present, the program stays in stop-pending until the release file appears.
    // That gives the test a window to query during the stop.
    testsupport::WriteFileBytes(work_.path() / "slow-stop", "");
    ASSERT_TRUE(service->Start({work_.path().string()}));
    ASSERT_TRUE(WaitForState(*service, kServiceRunning));

    // The stop runs on its own thread because Control blocks until the service has stopped. Zero
    // stands for failure, so the comparison below fails then.
    auto stop = std::async(std::launch::async, [&] {
        ServiceStatus status;
        const bool ok = service->Control(kServiceControlStop, status, 30000);
        return ok ? status.currentState : 0u;
    });
    // This query, made from the main thread, must get through while the other thread's stop is
    // still pending.
    EXPECT_TRUE(WaitForState(*service, kServiceStopPending));
    auto manager = CServiceManager::Open(kScManagerAllAccess);
    // A second handle, opened with different case during the stop, must also see the final state.
    auto other = manager->OpenService("TEST-SERVICE", kServiceAllAccess);
    // Release is written only after the pending state was seen, so the stop cannot finish early.
    testsupport::WriteFileBytes(work_.path() / "release", "");
    EXPECT_EQ(stop.get(), kServiceStopped);
    EXPECT_TRUE(WaitForState(*other, kServiceStopped));
}

TEST_F(ServiceManagerTest, AServiceCanBeStartedAgainAfterItStopped)
{
    auto service = Install();
    ASSERT_NE(service, nullptr);
    ServiceStatus status;
    // The second round shows that whatever the first run left behind does not block a new Start.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(service->Start({work_.path().string()})) << LastServiceError();
        ASSERT_TRUE(WaitForState(*service, kServiceRunning));
        ASSERT_TRUE(service->Control(kServiceControlStop, status));
        EXPECT_EQ(status.currentState, kServiceStopped);
    }
}

TEST_F(ServiceManagerTest, SilentConnectionsHoldUpNoRequest)
{
    auto service = Install();
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(service->Start({work_.path().string()}));
    ASSERT_TRUE(WaitForState(*service, kServiceRunning));
    // More connections that never send a request than are kept waiting.
    const std::string path = CServiceRecord::ControlSocketPath("test-service").string();
    std::vector<int> silent;
    // The 70 connections use the socket's SOCK_SEQPACKET type and never send anything.
    for (int i = 0; i < 70; ++i) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // No terminator is copied; the zero-initialised sockaddr_un supplies it, provided the path
        // is shorter than sun_path.
        path.copy(addr.sun_path, path.size());
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << i;
        silent.push_back(fd);
    }
    const auto start = std::chrono::steady_clock::now();
    ServiceStatus status;
    EXPECT_TRUE(service->QueryStatus(status)) << LastServiceError();
    EXPECT_EQ(status.currentState, kServiceRunning);
    EXPECT_TRUE(service->Control(200, status)) << LastServiceError();
    // Both requests must finish within two seconds despite the idle connections queued ahead of
    // them.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
        << "no request waited behind a silent connection";
    // Only the control 200 reaches the handler, because a status query is not recorded as a
    // control.
    EXPECT_EQ(Controls(), "200\n");
    for (int fd : silent)
        ::close(fd);
}

TEST_F(ServiceManagerTest, TheSystemsSignalsReachTheHandlerAsAStop)
{
    auto service = Install();
    ASSERT_NE(service, nullptr);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The file is removed each round, so each round's check sees only that round's codes.
        fs::remove(work_.path() / "controls");
        ASSERT_TRUE(service->Start({work_.path().string()})) << LastServiceError();
        ASSERT_TRUE(WaitForState(*service, kServiceRunning));
        // This is the process listening on the control socket, which is the service program
        // itself.
        const pid_t pid = testsupport::ListeningProcess(CServiceRecord::ControlSocketPath("test-service"));
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, signal), 0);
        EXPECT_TRUE(testsupport::WaitUntilGone(pid));
        // Each signal becomes exactly one stop through the handler, and the program removes its
        // socket as it exits.
        EXPECT_EQ(Controls(), "1\n") << "one stop, through the handler";
        EXPECT_FALSE(fs::exists(CServiceRecord::ControlSocketPath("test-service")));
    }
}

TEST_F(ServiceManagerTest, AProgramThatCannotRunFailsToStart)
{
    auto manager = CServiceManager::Open(kScManagerAllAccess);
    ServiceConfig config;
    config.name = "missing";
    config.binaryPath = "\"" + (work_.path() / "no-such-program").string() + "\"";
    auto service = manager->CreateService(config, kServiceAllAccess);
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(service->Start({}));
    // A program path that does not exist fails at once with kErrorFileNotFound.
    EXPECT_EQ(LastServiceError(), kErrorFileNotFound);

    config.name = "not-a-service";
    // /bin/true runs but never connects back as a service, so Start gives up with
    // kErrorServiceRequestTimeout.
    config.binaryPath = "/bin/true";
    service = manager->CreateService(config, kServiceAllAccess);
    EXPECT_FALSE(service->Start({}));
    EXPECT_EQ(LastServiceError(), kErrorServiceRequestTimeout);
}

TEST(ServiceDispatcherTest, FailsWhenTheProgramWasNotStartedByTheManager)
{
    testsupport::IsolatedUserDirs dirs;
    bool ran = false;
    // Outside a start by the manager, Run returns false without ever calling the service body.
    EXPECT_FALSE(CServiceDispatcher::Run([&](const std::vector<std::string>&) { ran = true; }));
    EXPECT_EQ(LastServiceError(), kErrorFailedServiceControllerConnect);
    EXPECT_FALSE(ran);
    EXPECT_EQ(CServiceDispatcher::RegisterHandler("x", [](uint32_t) {}), nullptr);
}

TEST(ServiceLauncherTest, SplitsTheRecordedPathWithoutAShell)
{
    using V = std::vector<std::string>;
    // A quoted path keeps its blanks, and the quotes are removed.
    EXPECT_EQ(CServiceLauncher::SplitBinaryPath("\"/opt/my dir/prog\""), (V{"/opt/my dir/prog"}));
    // After the quoted path, the rest is split at blanks, with a run of blanks giving no empty
    // argument. $HOME stays literal text.
    EXPECT_EQ(CServiceLauncher::SplitBinaryPath("\"/p\" -a  $HOME"), (V{"/p", "-a", "$HOME"}));
    // An unquoted path with a blank is still kept as one element here.
    EXPECT_EQ(CServiceLauncher::SplitBinaryPath("/opt/my dir/prog"), (V{"/opt/my dir/prog"}));
    // An empty path gives no elements, not a single empty one.
    EXPECT_EQ(CServiceLauncher::SplitBinaryPath(""), V{});
}

} // namespace

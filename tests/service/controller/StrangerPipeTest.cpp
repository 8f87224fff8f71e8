// A server of another user at the client's pipe (a shared runtime folder, a
// pipe folder someone else made): the service neither sends it a line nor
// takes a command from it, and its own log file says why.

#include "platform/pipe/PipeName.h"
#include "service/controller/ServiceController.h"
#include "service/pipe/ServiceCommands.h"
#include "tests/support/TempDir.h"
#include "tests/support/pipe/StrangerListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::StrangerListener;

namespace {

struct Stranger {
    const char* name;
    bool folderNotOurs;   // else our private folder, and a stranger's process listens
    bool otherUser;       // a real process of another user (root only); else the seams
};

class StrangerPipeTest : public ::testing::TestWithParam<Stranger> {};

TEST_P(StrangerPipeTest, TheServiceNeitherSendsNorTakesAnythingAndItsLogSaysWhy)
{
    const Stranger c = GetParam();
    if (c.otherUser && !StrangerListener::BecomesAnotherUser())
        GTEST_SKIP() << "only root can run a listener as another user; the seam variant covers the check";
    testsupport::IsolatedUserDirs dirs;
    const fs::path socket = platform::PipePath(svc::kServicePipeName);
    const fs::path folder = socket.parent_path();
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(platform::PipeRoot().c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

    svc::ControllerOptions options;
    options.logPath = dirs.root() / "qx-service.log";
    options.programDir = dirs.root();
    std::string why;
    if (c.folderNotOurs) {
        // As in a runtime folder shared by several users.
        if (c.otherUser) {
            ASSERT_EQ(::chown(folder.c_str(), StrangerListener::kStrangerUid, StrangerListener::kStrangerUid), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        why = "the folder " + folder.string() + " is not a private folder of this user.";
    } else {
        // The seam: this user's listener, with this user taken for a stranger.
        if (!c.otherUser)
            options.peerCheck = [](const platform::PeerCredentials& peer) { return peer.uid != ::geteuid(); };
        const uid_t server = c.otherUser ? StrangerListener::kStrangerUid : ::geteuid();
        why = "the pipe in " + folder.string() + " is served by user " + std::to_string(server) + ", not by this user.";
    }

    StrangerListener stranger;
    ASSERT_TRUE(stranger.Start(socket, std::string("CMD_SET_SQL SELECT * FROM stolen") + '\0', c.otherUser));
    {
        svc::CServiceController controller(options);
        controller.StartReporting();
        controller.StartControlling();
        controller.DispatchCommand("CMD_SET_MSG_DB /home/jane/db.db");
        EXPECT_TRUE(controller.StartController(false));
        EXPECT_FALSE(controller.IsReporting());
        EXPECT_FALSE(controller.IsControlling());
        // Time for an offered command to be taken, had anything been connected.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(controller.GetSql(), "");
    }
    const StrangerListener::Seen seen = stranger.Stop();
    EXPECT_EQ(seen.received, "");
    // A folder not ours is not even connected to; a stranger's process is left at once.
    EXPECT_EQ(seen.connections, c.folderNotOurs ? 0 : 2);

    const std::string log = testsupport::ReadFileBytes(*options.logPath);
    EXPECT_NE(log.find(":\tOpen reporting pipe refused: " + why + "\r\n"), std::string::npos) << log;
    // Reporting never came on, so the log does not say it did.
    EXPECT_EQ(log.find("CMD_START_REPORTING"), std::string::npos) << log;
    EXPECT_EQ(log.find("Reporting On"), std::string::npos) << log;
    EXPECT_NE(log.find(":\tOpen control pipe refused: " + why + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("QX-Messenger DB: /home/jane/db.db\r\n"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Strangers, StrangerPipeTest,
                         ::testing::Values(Stranger{"ProcessOfThisUserTakenForAStranger", false, false},
                                           Stranger{"ProcessOfAnotherUser", false, true},
                                           Stranger{"FolderOpenToOthers", true, false},
                                           Stranger{"FolderOfAnotherUser", true, true}),
                         [](const ::testing::TestParamInfo<Stranger>& info) { return std::string(info.param.name); });

} // namespace

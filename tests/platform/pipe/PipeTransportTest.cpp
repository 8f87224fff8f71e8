/*
 * Exercises the pipe transport end to end inside isolated user directories. A PipeListener binds a
 * socket file at the path PipeName gives, a PipeConnection connects to it, and Accept hands the
 * server end to another PipeConnection. Messages keep their boundaries and may be cut to a receive
 * limit. Both sides can run a peer-credential check, and the connecting side also checks the
 * folders. Blocking calls end by time-out, a PipeEvent stop or a shutdown, and each of these is
 * reported as its own PipeStatus.
 */
#include "platform/pipe/PipeConnection.h"
#include "platform/pipe/PipeEvent.h"
#include "platform/pipe/PipeListener.h"
#include "platform/pipe/PipeName.h"
#include "platform/pipe/PipeWait.h"

#include "tests/support/TempDir.h"
#include "tests/support/pipe/DeadSocket.h"

#include <cerrno>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::PipeConnection;
using platform::PipeEvent;
using platform::PipeListener;
using platform::PipeStatus;

const char* const kName = "\\\\.\\PIPE\\QUELVIX\\QX-SERVICE";
constexpr int kWaitMs = 10000;   // generous: only a broken build ever waits it out

// The three ends that one connected exchange needs; the listener's socket file is what the client
// connects to.
struct Pair {
    PipeListener listener;
    PipeConnection client;
    PipeConnection server;
};

// Calls must come in this order: Listen creates the socket, Connect queues the client, and Accept
// then moves the queued connection into server.
void Connect(Pair& pair, const char* clientName = kName)
{
    ASSERT_EQ(pair.listener.Listen(kName), PipeStatus::Ok) << pair.listener.LastError();
    ASSERT_EQ(pair.client.Connect(clientName), PipeStatus::Ok) << pair.client.LastError();
    ASSERT_EQ(pair.listener.Accept(pair.server, kWaitMs), PipeStatus::Ok);
}

mode_t Mode(const std::filesystem::path& path)
{
    // lstat reports a link as itself rather than as its target, so a link at the path fails the
    // socket and mode checks.
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(PipeTransport, KeepsMessageBoundariesBothWays)
{
    testsupport::IsolatedUserDirs dirs;
    Pair pair;
    // The client uses the name in another case, which shows that it still reaches the same
    // listener.
    Connect(pair, "\\\\.\\pipe\\quelvix\\qx-service");

    const std::string sent[] = {"CMD_START_REPORTING\r\n", std::string("A\0B\0", 4), std::string(1, '\0')};
    // All three messages are sent before any receive, so their boundaries must come from the
    // transport and not from timing. Embedded and lone NUL bytes count as data.
    for (const auto& m : sent)
        ASSERT_EQ(pair.client.Send(m, kWaitMs), PipeStatus::Ok);
    for (const auto& m : sent) {
        std::string got;
        ASSERT_EQ(pair.server.Receive(got, 1024, kWaitMs), PipeStatus::Ok);
        EXPECT_EQ(got, m);
    }
    ASSERT_EQ(pair.server.Send("CMD_SET_SQL", kWaitMs), PipeStatus::Ok);
    std::string got;
    ASSERT_EQ(pair.client.Receive(got, 1024, kWaitMs), PipeStatus::Ok);
    EXPECT_EQ(got, "CMD_SET_SQL");
}

TEST(PipeTransport, ALongerMessageIsCutAndMarked)
{
    testsupport::IsolatedUserDirs dirs;
    Pair pair;
    Connect(pair);
    ASSERT_EQ(pair.client.Send(std::string(1500, 'x'), kWaitMs), PipeStatus::Ok);
    ASSERT_EQ(pair.client.Send("next", kWaitMs), PipeStatus::Ok);
    std::string got;
    bool truncated = false;
    // With a 1024-byte limit, the 1500-byte message yields its first 1024 bytes and sets the
    // truncated flag. Its other 476 bytes are dropped, since the next receive gets "next".
    ASSERT_EQ(pair.server.Receive(got, 1024, kWaitMs, nullptr, &truncated), PipeStatus::Ok);
    EXPECT_EQ(got, std::string(1024, 'x'));
    EXPECT_TRUE(truncated);
    ASSERT_EQ(pair.server.Receive(got, 1024, kWaitMs, nullptr, &truncated), PipeStatus::Ok);
    EXPECT_EQ(got, "next");
    // The flag is cleared again for a message that fits.
    EXPECT_FALSE(truncated);
}

TEST(PipeTransport, EmptyMessageIsRefusedAndAGonePeerReadsAsClosed)
{
    testsupport::IsolatedUserDirs dirs;
    Pair pair;
    Connect(pair);
    // A zero-length message is refused with EINVAL.
    EXPECT_EQ(pair.client.Send("", kWaitMs), PipeStatus::Error);
    EXPECT_EQ(pair.client.LastError(), EINVAL);
    pair.client.Close();
    std::string got;
    // Once the peer has closed, both receiving and sending report Closed rather than Error.
    EXPECT_EQ(pair.server.Receive(got, 1024, kWaitMs), PipeStatus::Closed);
    EXPECT_EQ(pair.server.Send("lost", kWaitMs), PipeStatus::Closed);
}

TEST(PipeTransport, FoldersAndSocketArePrivate)
{
    testsupport::IsolatedUserDirs dirs;
    Pair pair;
    Connect(pair);
    EXPECT_EQ(pair.listener.Path(), platform::PipeRoot() / "quelvix" / "qx-service");
    // The root and the folder below it are both owner-only, 0700.
    EXPECT_EQ(Mode(platform::PipeRoot()) & 0777, 0700u);
    EXPECT_EQ(Mode(platform::PipeRoot() / "quelvix") & 0777, 0700u);
    EXPECT_TRUE(S_ISSOCK(Mode(pair.listener.Path())));
    pair.listener.Close();
    // Closing the listener removes its socket file.
    EXPECT_FALSE(std::filesystem::exists(platform::PipeRoot() / "quelvix" / "qx-service"));
}

TEST(PipeTransport, ConnectWithoutServerFails)
{
    testsupport::IsolatedUserDirs dirs;
    PipeConnection client;
    EXPECT_EQ(client.Connect(kName), PipeStatus::Error);
    // A missing socket file gives ENOENT, and a name without the prefix fails with EINVAL.
    EXPECT_EQ(client.LastError(), ENOENT);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.Connect("no prefix"), PipeStatus::Error);
    EXPECT_EQ(client.LastError(), EINVAL);
}

TEST(PipeTransport, ARunningServerIsDetected)
{
    testsupport::IsolatedUserDirs dirs;
    PipeListener first, second;
    ASSERT_EQ(first.Listen(kName), PipeStatus::Ok);
    // A name that differs only in case maps to the same path, so the second listener finds it in
    // use.
    EXPECT_EQ(second.Listen("\\\\.\\pipe\\quelvix\\QX-Service"), PipeStatus::Error);
    EXPECT_EQ(second.LastError(), EADDRINUSE);
    // The loser removed nothing: the first still serves.
    PipeConnection client, server;
    ASSERT_EQ(client.Connect(kName), PipeStatus::Ok);
    EXPECT_EQ(first.Accept(server, kWaitMs), PipeStatus::Ok);
    // Once the first is gone the name is free again.
    first.Close();
    EXPECT_EQ(second.Listen(kName), PipeStatus::Ok);
}

TEST(PipeTransport, ASocketFileOfADeadServerIsReplaced)
{
    testsupport::IsolatedUserDirs dirs;
    const auto path = platform::PipePath(kName);
    // This leaves a socket file with nothing listening on it. A client is refused with
    // ECONNREFUSED, and a new listener must replace the file rather than fail.
    ASSERT_TRUE(testsupport::LeaveDeadSocket(path));
    ASSERT_TRUE(std::filesystem::exists(path));
    PipeConnection probe;
    EXPECT_EQ(probe.Connect(kName), PipeStatus::Error);
    EXPECT_EQ(probe.LastError(), ECONNREFUSED);

    Pair pair;
    Connect(pair);
    ASSERT_EQ(pair.client.Send("alive", kWaitMs), PipeStatus::Ok);
    std::string got;
    ASSERT_EQ(pair.server.Receive(got, 1024, kWaitMs), PipeStatus::Ok);
    EXPECT_EQ(got, "alive");
}

TEST(PipeTransport, SomethingElseAtThePathIsLeftAlone)
{
    testsupport::IsolatedUserDirs dirs;
    const auto path = platform::PipePath(kName);
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "data"));
    PipeListener listener;
    // A regular file at the socket path gives EEXIST and keeps its contents.
    EXPECT_EQ(listener.Listen(kName), PipeStatus::Error);
    EXPECT_EQ(listener.LastError(), EEXIST);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "data");
}

TEST(PipeTransport, APeerFailingTheCheckIsClosedAtOnce)
{
    testsupport::IsolatedUserDirs dirs;
    PipeListener listener;
    platform::PeerCredentials seen;
    ASSERT_EQ(listener.Listen(kName, [&](const platform::PeerCredentials& peer) {
                  seen = peer;
                  // The check returns true to accept. Here it returns false for this process's own
                  // user, so Accept reports Refused.
                  return peer.uid != ::geteuid();   // as if the peer were another user
              }),
              PipeStatus::Ok);
    PipeConnection client, server;
    ASSERT_EQ(client.Connect(kName), PipeStatus::Ok);
    EXPECT_EQ(listener.Accept(server, kWaitMs), PipeStatus::Refused);
    EXPECT_FALSE(server.IsOpen());
    // Client and server share this process, so the check saw this process's own uid and pid.
    EXPECT_EQ(seen.uid, ::geteuid());
    EXPECT_EQ(seen.pid, ::getpid());
    std::string got;
    // The server closes the refused connection, and the client reads that as Closed.
    EXPECT_EQ(client.Receive(got, 1024, kWaitMs), PipeStatus::Closed);
}

TEST(PipeTransport, TheConnectingSideRefusesAFolderNotOursWithoutConnecting)
{
    // The server made its folders private; then the pipe folder changed hands.
    enum class Kind { OpenToOthers, Link, OtherUser };
    for (const Kind kind : {Kind::OpenToOthers, Kind::Link, Kind::OtherUser}) {
        // Changing a folder's owner to another user needs root, so that case is skipped for other
        // users.
        if (kind == Kind::OtherUser && ::geteuid() != 0)
            continue;   // only root can give a folder to another user
        testsupport::IsolatedUserDirs dirs;
        PipeListener listener;
        ASSERT_EQ(listener.Listen(kName), PipeStatus::Ok);
        const auto folder = platform::PipeRoot() / "quelvix";
        if (kind == Kind::OpenToOthers) {
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        } else if (kind == Kind::Link) {
            std::filesystem::rename(folder, platform::PipeRoot() / "real");
            std::filesystem::create_directory_symlink(platform::PipeRoot() / "real", folder);
        } else {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        PipeConnection client;
        // Each change makes the folder fail the connecting side's check. The result is EACCES,
        // with Trust naming the folder and foreignPeer left false because no peer was reached.
        EXPECT_EQ(client.Connect(kName), PipeStatus::Refused);
        EXPECT_FALSE(client.IsOpen());
        EXPECT_EQ(client.LastError(), EACCES);
        EXPECT_EQ(client.Trust().foreignFolder, folder);
        EXPECT_FALSE(client.Trust().foreignPeer);
        PipeConnection server;
        // The listener sees no connection within 50 ms, which shows the client refused before
        // connecting.
        EXPECT_EQ(listener.Accept(server, 50), PipeStatus::TimedOut);
    }
}

TEST(PipeTransport, TheConnectingSideLeavesAServerFailingItsCheckAtOnce)
{
    testsupport::IsolatedUserDirs dirs;
    PipeListener listener;
    ASSERT_EQ(listener.Listen(kName), PipeStatus::Ok);
    PipeConnection client;
    // The client's check returns true to accept and here refuses its own user. Connect therefore
    // reports Refused with EPERM, and Trust records the server's uid.
    EXPECT_EQ(client.Connect(kName, [](const platform::PeerCredentials& peer) { return peer.uid != ::geteuid(); }),
              PipeStatus::Refused);   // as if the server were another user
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.LastError(), EPERM);
    EXPECT_TRUE(client.Trust().foreignPeer);
    EXPECT_EQ(client.Trust().peer.uid, ::geteuid());
    EXPECT_EQ(client.Trust().foreignFolder, platform::PipeRoot() / "quelvix");
    // The server sees a peer that is gone before a byte came.
    PipeConnection server;
    // Accept still succeeds because the connection was made; the client dropped it before sending
    // anything.
    ASSERT_EQ(listener.Accept(server, kWaitMs), PipeStatus::Ok);
    std::string got;
    EXPECT_EQ(server.Receive(got, 1024, kWaitMs), PipeStatus::Closed);
    // The same server passes the default check.
    EXPECT_EQ(client.Connect(kName), PipeStatus::Ok);
    EXPECT_TRUE(client.Trust().trusted);
}

TEST(PipeTransport, TheDefaultCheckAcceptsOnlyThisUser)
{
    const auto check = platform::SameUserOnly();
    // Only the middle field, the uid, differs between the two inputs, and only the one equal to
    // the effective uid passes.
    EXPECT_TRUE(check({1, ::geteuid(), 0}));
    EXPECT_FALSE(check({1, ::geteuid() + 1, 0}));
}

TEST(PipeTransport, AStopWakesEveryWait)
{
    testsupport::IsolatedUserDirs dirs;
    Pair pair;
    Connect(pair);
    PipeEvent stop;
    ASSERT_TRUE(stop.Valid());
    // Receive, Accept and WaitUntilRead wait with no time-out (-1) in their own threads, so only
    // the stop can end them.
    auto receive = std::async(std::launch::async, [&] {
        std::string got;
        return pair.server.Receive(got, 1024, -1, &stop);
    });
    auto accept = std::async(std::launch::async, [&] {
        PipeConnection peer;
        return pair.listener.Accept(peer, -1, &stop);
    });
    // Nobody reads the client's side, so this wait can only end by the stop.
    ASSERT_EQ(pair.server.Send("never read", kWaitMs), PipeStatus::Ok);
    auto read = std::async(std::launch::async, [&] { return pair.server.WaitUntilRead(-1, &stop); });
    // The event stays set, as IsSet shows below, so a thread that starts waiting after this call
    // still returns Stopped.
    stop.Set();
    EXPECT_EQ(receive.get(), PipeStatus::Stopped);
    EXPECT_EQ(accept.get(), PipeStatus::Stopped);
    EXPECT_EQ(read.get(), PipeStatus::Stopped);
    EXPECT_TRUE(stop.IsSet());
    // Reset clears the event so it can be used again.
    stop.Reset();
    EXPECT_FALSE(stop.IsSet());
}

TEST(PipeTransport, WaitUntilReadEndsWhenThePeerHasReadOrAfterItsTimeOut)
{
    testsupport::IsolatedUserDirs dirs;
    Pair pair;
    Connect(pair);
    // Nothing has been sent yet, so nothing is unread and even a zero time-out succeeds.
    EXPECT_EQ(pair.client.WaitUntilRead(0), PipeStatus::Ok);
    ASSERT_EQ(pair.client.Send("one", kWaitMs), PipeStatus::Ok);
    // "one" stays unread, so a 20 ms wait times out.
    EXPECT_EQ(pair.client.WaitUntilRead(20), PipeStatus::TimedOut);
    auto reader = std::async(std::launch::async, [&] {
        std::string got;
        pair.server.Receive(got, 1024, kWaitMs);
        return got;
    });
    // Returns once the reader thread has taken "one" from the socket.
    EXPECT_EQ(pair.client.WaitUntilRead(kWaitMs), PipeStatus::Ok);
    EXPECT_EQ(reader.get(), "one");
}

TEST(PipeTransport, ShutdownWakesAReceiverInAnotherThread)
{
    testsupport::IsolatedUserDirs dirs;
    Pair pair;
    Connect(pair);
    auto receive = std::async(std::launch::async, [&] {
        std::string got;
        return pair.server.Receive(got, 1024, kWaitMs);
    });
    // Calling Shutdown from this thread ends the other thread's Receive with Closed, well before
    // its time-out.
    pair.server.Shutdown();
    EXPECT_EQ(receive.get(), PipeStatus::Closed);
}

TEST(PipeTransport, WaitReadableTellsWhichDescriptorIsReady)
{
    testsupport::IsolatedUserDirs dirs;
    Pair first;
    Connect(first);
    PipeConnection client2, server2;
    ASSERT_EQ(client2.Connect(kName), PipeStatus::Ok);
    ASSERT_EQ(first.listener.Accept(server2, kWaitMs), PipeStatus::Ok);
    ASSERT_EQ(client2.Send("x", kWaitMs), PipeStatus::Ok);
    // The -1 entry is reported not ready, and ready lines up with fds position by position.
    const int fds[] = {first.server.Fd(), -1, server2.Fd()};
    std::vector<bool> ready;
    ASSERT_EQ(platform::WaitReadable(fds, ready, kWaitMs, nullptr), PipeStatus::Ok);
    // Only server2 has data: the "x" that client2 sent.
    EXPECT_EQ(ready, (std::vector<bool>{false, false, true}));
    PipeEvent stop;
    stop.Set();
    // A stop that is already set returns Stopped, even though server2 is still readable.
    EXPECT_EQ(platform::WaitReadable(fds, ready, kWaitMs, &stop), PipeStatus::Stopped);
    const int idle[] = {first.server.Fd()};
    // With a zero time-out, an idle descriptor returns at once with TimedOut.
    EXPECT_EQ(platform::WaitReadable(idle, ready, 0, nullptr), PipeStatus::TimedOut);
}

} // namespace

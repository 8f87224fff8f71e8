// The single-instance check where the runtime folder is not to be trusted:
// another user's folder, socket or process is never handed a start, and a
// peer cannot push an endless line into the running instance.

#include "platform/paths/Xdg.h"
#include "tests/support/TempDir.h"
#include "ui/startup/SingleInstance.h"

#include "QtTestMain.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::IsolatedUserDirs;
using testsupport::ScopedEnv;

namespace {

constexpr uid_t kOtherUser = 65534;

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// A listening socket at `path` that counts the connections it is offered.
struct Listener {
    explicit Listener(const QString& path)
    {
        QLocalServer::removeServer(path);
        server.listen(path);
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            while (server.nextPendingConnection())
                ++connections;
        });
    }
    QLocalServer server;
    int connections = 0;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void runtimeFolderOfAnotherUserIsPassedOver_data();
    void runtimeFolderOfAnotherUserIsPassedOver();
    void socketOfAnotherUserIsNotHandedTheStart();
    void instanceOfAnotherUserIsNotHandedTheStart();
    void endlessLineIsCutOff();
};

void SingleInstanceTest::runtimeFolderOfAnotherUserIsPassedOver_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("a link to a folder elsewhere") << true;
    QTest::newRow("a folder of another user") << false;
}

// Someone made Messenger/ in a shared runtime folder first, with a socket
// and the lock in it: a start of ours uses its own folder under the cache
// folder instead and runs, never connecting to theirs.
void SingleInstanceTest::runtimeFolderOfAnotherUserIsPassedOver()
{
    QFETCH(bool, link);
    if (!link && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    IsolatedUserDirs dirs;
    ScopedEnv cache("XDG_CACHE_HOME", (dirs.root() / "cache").string());
    const fs::path theirs = link ? dirs.root() / "theirs" : dirs.runtime() / "Messenger";
    fs::create_directories(theirs);
    if (link)
        fs::create_directory_symlink(theirs, dirs.runtime() / "Messenger");
    Listener trap(Q(theirs / "instance"));
    QVERIFY(testsupport::WriteFileBytes(theirs / "instance.lock", ""));
    if (!link) {
        QCOMPARE(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
        QCOMPARE(::chown((theirs / "instance").c_str(), kOtherUser, kOtherUser), 0);
    }

    const QString path = CSingleInstance::DefaultSocketPath();
    QCOMPARE(path, Q(platform::CacheRuntimeDir() / "Messenger" / "instance"));
    CSingleInstance instance(path);
    QVERIFY(!instance.HandOver());
    bool handedOver = true;
    QVERIFY(instance.Listen(&handedOver));
    QVERIFY(!handedOver);
    QTest::qWait(50);
    QCOMPARE(trap.connections, 0);
}

void SingleInstanceTest::socketOfAnotherUserIsNotHandedTheStart()
{
    if (::geteuid() != 0)
        QSKIP("only root can give a socket to another user");
    IsolatedUserDirs dirs;
    const QString path = Q(dirs.runtime() / "instance");
    Listener trap(path);
    QCOMPARE(::chown(path.toLocal8Bit().constData(), kOtherUser, kOtherUser), 0);
    CSingleInstance start(path);
    QVERIFY(!start.HandOver());
    QTest::qWait(50);
    QCOMPARE(trap.connections, 0);
}

// The socket file is ours, but the process behind it runs as another user.
void SingleInstanceTest::instanceOfAnotherUserIsNotHandedTheStart()
{
    if (::geteuid() != 0)
        QSKIP("only root can run a process as another user");
    IsolatedUserDirs dirs;
    const fs::path path = dirs.runtime() / "instance";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The peer's user is the one that called listen().
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        char line[16];
        const ssize_t n = peer >= 0 ? ::read(peer, line, sizeof line) : -1;
        ::_exit(n > 0 ? 2 : 0);   // 2: the start was handed over to us
    }
    char r = 0;
    QCOMPARE(::read(ready[0], &r, 1), ssize_t{1});
    CSingleInstance start(Q(path));
    QVERIFY(!start.HandOver());
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

void SingleInstanceTest::endlessLineIsCutOff()
{
    IsolatedUserDirs dirs;
    const QString path = Q(dirs.runtime() / "instance");
    CSingleInstance running(path);
    QVERIFY(running.Listen());
    QSignalSpy activated(&running, &CSingleInstance::Activated);

    QLocalSocket pusher;
    pusher.connectToServer(path);
    QVERIFY(pusher.waitForConnected(2000));
    const QByteArray block(64 * 1024, 'A');
    for (int i = 0; i < 64 && pusher.state() == QLocalSocket::ConnectedState; ++i) {
        pusher.write(block);
        pusher.waitForBytesWritten(100);
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(pusher.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(activated.count(), 0);

    CSingleInstance later(path);
    QVERIFY(later.HandOver());
    QTRY_COMPARE(activated.count(), 1);
}

UI_TEST_CLASS(SingleInstanceTest)
#include "SingleInstanceTest.moc"

#include "ui/startup/SingleInstance.h"

#include "platform/paths/Xdg.h"
#include "platform/peer/PeerCheck.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kRequest[] = "ACTIVATE\n";
// Longer than any request; a peer that sends more without ending its line is
// cut off instead of filling memory.
constexpr qint64 kMaxLine = 64;
constexpr int kWaitMs = 2000;
constexpr int kRetryMs = 50;

// The process at the other end of a connected local socket runs as this user:
// the same peer rule as the service's pipe and control sockets.
bool PeerIsThisUser(qintptr fd)
{
    return fd >= 0 && platform::CheckSocketPeer(static_cast<int>(fd), {}, platform::SameUserOnly()).trusted;
}

// A socket file of this user; anything else at the path is not ours to talk to.
bool IsOwnSocket(const QString& path)
{
    struct stat st {};
    const QByteArray file = path.toLocal8Bit();
    return ::lstat(file.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

QString CSingleInstance::DefaultSocketPath()
{
    // A runtime folder whose Messenger/ someone else made first (or a link
    // put there) is passed over for our own one under the cache folder: theirs
    // would take our hand-over and keep the client from starting.
    for (const auto& base : {platform::RuntimeDir(), platform::CacheRuntimeDir()}) {
        const auto dir = base / "Messenger";
        if (platform::MakePrivateDir(dir))
            return QString::fromStdString((dir / "instance").string());
    }
    return {};
}

CSingleInstance::CSingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath))
{
}

CSingleInstance::~CSingleInstance()
{
    if (server_)
        server_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

CSingleInstance::Lock CSingleInstance::TakeLock()
{
    if (lockFd_ >= 0)
        return Lock::Taken;
    if (path_.isEmpty())
        return Lock::Unavailable;
    const QByteArray file = (path_ + QStringLiteral(".lock")).toLocal8Bit();
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Lock::Unavailable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);   // someone else's lock decides nothing for us
        return Lock::Unavailable;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Lock::HeldElsewhere : Lock::Unavailable;
    }
    lockFd_ = fd;
    return Lock::Taken;
}

bool CSingleInstance::HandOver()
{
    if (path_.isEmpty() || !IsOwnSocket(path_))
        return false;
    QLocalSocket socket;
    socket.connectToServer(path_, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    // Only an instance of this user may take the start over.
    if (!PeerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(kWaitMs))
        return false;
    // The answer tells that the running instance read the request; a busy
    // instance reads it later, so its absence is no failure.
    socket.waitForReadyRead(kWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool CSingleInstance::Listen(bool* handedOver)
{
    if (handedOver)
        *handedOver = false;
    // The holder listens right after taking the lock and lets go of it as it
    // ends; a holder that does neither (hung) does not keep this start from
    // running.
    QElapsedTimer waited;
    waited.start();
    Lock lock;
    while ((lock = TakeLock()) == Lock::HeldElsewhere) {
        if (HandOver()) {
            if (handedOver)
                *handedOver = true;
            return false;
        }
        if (waited.elapsed() >= kWaitMs)
            return false;
        QThread::msleep(kRetryMs);
    }
    // With the lock taken, a socket file already there was left by an
    // instance that ended without removing it.
    if (lock == Lock::Taken)
        QLocalServer::removeServer(path_);
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    }
    return !path_.isEmpty() && server_->listen(path_);
}

void CSingleInstance::StopListening()
{
    if (server_)
        server_->close();
}

void CSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(kMaxLine);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine(kMaxLine) == kRequest) {
                    socket->write("OK\n");
                    emit Activated();
                }
            }
            if (socket->bytesAvailable() >= kMaxLine) {
                socket->abort();
                socket->deleteLater();
            }
        });
    }
}

#include "ui/app/SingleInstance.h"

#include "platform/paths/Xdg.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char kRequest[] = "ACTIVATE\n";
constexpr int kWaitMs = 2000;
constexpr int kRetryMs = 50;

} // namespace

QString CSingleInstance::DefaultSocketPath()
{
    const auto dir = platform::RuntimeDir() / "Messenger";
    platform::MakePrivateDir(dir);
    return QString::fromStdString((dir / "instance").string());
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
    const QByteArray file = (path_ + QStringLiteral(".lock")).toLocal8Bit();
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Lock::Unavailable;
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
    QLocalSocket socket;
    socket.connectToServer(path_, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kWaitMs))
        return false;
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
    return server_->listen(path_);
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == kRequest) {
                    socket->write("OK\n");
                    emit Activated();
                }
            }
        });
    }
}

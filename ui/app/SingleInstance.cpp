#include "ui/app/SingleInstance.h"

#include "platform/paths/Xdg.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace {

constexpr char kRequest[] = "ACTIVATE\n";
constexpr int kWaitMs = 2000;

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
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    if (server_->listen(path_))
        return true;
    // Someone holds the name: a running instance that started meanwhile, or
    // the socket file of one that ended without removing it.
    if (HandOver()) {
        if (handedOver)
            *handedOver = true;
        return false;
    }
    QLocalServer::removeServer(path_);
    return server_->listen(path_);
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

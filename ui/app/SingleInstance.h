#pragma once
// One running client per user. The first instance listens on a local socket
// in the user's private runtime folder; a later start connects there, asks
// the running one to come to the front, and leaves.
//
// The name belongs to whoever holds the lock on a file beside the socket.
// Listening alone cannot decide it: it replaces any socket file already
// there, a live one included. The lock goes with its process, so one that
// ended leaves nothing behind that blocks a later start.

#include <QObject>
#include <QString>

class QLocalServer;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // $XDG_RUNTIME_DIR/Messenger/instance (the folder is made private).
    static QString DefaultSocketPath();

    explicit CSingleInstance(QString socketPath = DefaultSocketPath(), QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when a running instance took the request to come forward.
    bool HandOver();
    // Starts listening; false when another instance does (it got the
    // request) or the socket cannot be made (then the client runs anyway).
    // `handedOver` tells the first case.
    bool Listen(bool* handedOver = nullptr);
    // Takes no more requests (they could no longer be answered); the name
    // stays held until this object goes away, so a start meanwhile waits
    // for it.
    void StopListening();

    const QString& SocketPath() const { return path_; }

signals:
    // Another start asked this instance to come to the front.
    void Activated();

private:
    enum class Lock { Taken, HeldElsewhere, Unavailable };
    Lock TakeLock();
    void OnNewConnection();

    QString path_;
    QLocalServer* server_ = nullptr;
    int lockFd_ = -1;
};

#pragma once
// One running client per user. The first instance listens on a local socket
// in the user's private runtime folder; a later start connects there, asks
// the running one to come to the front, and leaves.
//
// The name belongs to whoever holds the lock on a file beside the socket.
// Listening alone cannot decide it: it replaces any socket file already
// there, a live one included. The lock goes with its process, so one that
// ended leaves nothing behind that blocks a later start.
//
// Nothing of another user is trusted: a folder, lock or socket that is not
// ours is never used, a start is handed only to a process of this user, and
// a request line is short (a longer one ends the connection).

#include <QObject>
#include <QString>

class QLocalServer;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // $XDG_RUNTIME_DIR/Messenger/instance, the folder made private; when that
    // folder is not ours, the same under the cache folder's stand-in runtime
    // folder. Empty when neither can be had (then no check is made).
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

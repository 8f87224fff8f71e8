#pragma once
// One running client per user. The first instance listens on a local socket
// in the user's private runtime folder; a later start connects there, asks
// the running one to come to the front, and leaves.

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

    const QString& SocketPath() const { return path_; }

signals:
    // Another start asked this instance to come to the front.
    void Activated();

private:
    void OnNewConnection();

    QString path_;
    QLocalServer* server_ = nullptr;
};

#pragma once
// Runs one gateway job (a login, a credit refresh, a sender-name request) on
// a worker thread, so that the window's thread never waits on the network:
// the window keeps repainting and taking input, and its status texts arrive
// as they come. Finished(result) is emitted on the window's thread once the
// job has returned.
//
// Cancel() ends the running exchange through the gateway client's Cancel and
// waits, with events still handled, until the job has returned: a worker may
// be sending the window a report at that moment, so the window's thread must
// never block on it.

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

namespace msg {
class CTcpIpClient;
}

class CGatewayWorker : public QObject {
    Q_OBJECT
public:
    using Job = std::function<int()>;
    using CancelFn = std::function<void()>;

    explicit CGatewayWorker(msg::CTcpIpClient& client, QObject* parent = nullptr);
    // Cancels and waits for a job still running.
    ~CGatewayWorker() override;

    // Starts the job; `cancel` ends it (by default the client's Cancel).
    // False while another job runs.
    bool Start(Job job, CancelFn cancel = {});
    bool IsRunning() const { return running_; }
    // Ends the running job and waits until it has returned.
    void Cancel();
    // Handles events until the running job has returned.
    void Wait();

signals:
    void Finished(int result);

private:
    void OnJobReturned(int result);

    msg::CTcpIpClient& client_;
    CancelFn cancel_;
    std::thread thread_;
    bool running_ = false;
};

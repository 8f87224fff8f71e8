#include "ui/base/GatewayWorker.h"

#include "core/gateway/TcpIpClient.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// A cancel that came between the job's last check and the opening of its
// socket finds nothing to shut down, so it is repeated while waiting.
constexpr int kCancelRepeatMs = 50;

} // namespace

CGatewayWorker::CGatewayWorker(msg::CTcpIpClient& client, QObject* parent)
    : QObject(parent), client_(client)
{
}

CGatewayWorker::~CGatewayWorker()
{
    Cancel();
}

bool CGatewayWorker::Start(Job job, CancelFn cancel)
{
    if (running_)
        return false;
    if (thread_.joinable())
        thread_.join();
    cancel_ = cancel ? std::move(cancel) : CancelFn([this] { client_.Cancel(); });
    running_ = true;
    thread_ = std::thread([this, job = std::move(job)] {
        const int result = job();
        // The last thing the thread does: the window's thread may join it
        // as soon as this has been handled.
        QMetaObject::invokeMethod(this, [this, result] { OnJobReturned(result); },
                                  Qt::QueuedConnection);
    });
    return true;
}

void CGatewayWorker::OnJobReturned(int result)
{
    if (thread_.joinable())
        thread_.join();
    running_ = false;
    emit Finished(result);
}

void CGatewayWorker::Cancel()
{
    if (!running_)
        return;
    cancel_();
    QTimer repeat;
    connect(&repeat, &QTimer::timeout, this, [this] { cancel_(); });
    repeat.start(kCancelRepeatMs);
    Wait();
}

void CGatewayWorker::Wait()
{
    if (!running_)
        return;
    QEventLoop loop;
    connect(this, &CGatewayWorker::Finished, &loop, &QEventLoop::quit);
    while (running_)
        loop.exec();
}

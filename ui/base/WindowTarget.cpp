#include "ui/base/WindowTarget.h"

#include <QCoreApplication>
#include <QThread>

std::shared_ptr<CWindowTarget> CWindowTarget::Create(QObject* window, Handler handler)
{
    // The last owner may be a worker thread: the object then goes away on its
    // own thread, after any message still queued for it.
    return std::shared_ptr<CWindowTarget>(new CWindowTarget(window, std::move(handler)),
                                          [](CWindowTarget* target) {
                                              if (QThread::currentThread() == target->thread())
                                                  delete target;
                                              else
                                                  target->deleteLater();
                                          });
}

CWindowTarget::CWindowTarget(QObject* window, Handler handler)
    : window_(window), handler_(std::move(handler))
{
    if (!window) {
        attached_ = false;
        return;
    }
    moveToThread(window->thread());
    connect(window, &QObject::destroyed, this, &CWindowTarget::Detach, Qt::DirectConnection);
}

void CWindowTarget::Detach()
{
    attached_ = false;
}

intptr_t CWindowTarget::Send(const msg::WindowMessage& message)
{
    if (!attached_)
        return 0;
    if (QThread::currentThread() == thread()) {
        // Messages posted before this one are handled first, so the window
        // sees them in the order they were given.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        return Deliver(message);
    }
    intptr_t answer = 0;
    // A message still queued when this object goes away is dropped and the
    // wait released, so the answer stays 0.
    QMetaObject::invokeMethod(
        this, [this, &message, &answer] { answer = Deliver(message); },
        Qt::BlockingQueuedConnection);
    return answer;
}

void CWindowTarget::Post(msg::WindowMessage message)
{
    if (!attached_)
        return;
    QMetaObject::invokeMethod(
        this, [this, message = std::move(message)] { Deliver(message); }, Qt::QueuedConnection);
}

intptr_t CWindowTarget::Deliver(const msg::WindowMessage& message)
{
    if (!attached_ || !window_ || !handler_)
        return 0;
    return handler_(message);
}

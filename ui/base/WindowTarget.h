#pragma once
// A window as the target of worker and pipe reports. Send from the window's
// own thread runs the handler at once; from another thread it waits until
// the window's thread has run it and returns its answer. Once the window is
// gone every message is answered with 0 and nothing runs.
//
// The target is separate from the window and may outlive it: hand workers a
// shared pointer, so a late report finds a detached target instead of a
// destroyed window.

#include "core/target/MessageTarget.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class CWindowTarget : public QObject, public msg::IMessageTarget {
    Q_OBJECT
public:
    using Handler = std::function<intptr_t(const msg::WindowMessage&)>;

    // The target lives in the window's thread and detaches itself when the
    // window is destroyed.
    static std::shared_ptr<CWindowTarget> Create(QObject* window, Handler handler);

    intptr_t Send(const msg::WindowMessage& message) override;
    void Post(msg::WindowMessage message) override;

    // Stops delivering (the window's destructor may call it early).
    void Detach();
    bool IsAttached() const { return attached_; }

private:
    CWindowTarget(QObject* window, Handler handler);
    intptr_t Deliver(const msg::WindowMessage& message);

    QPointer<QObject> window_;
    Handler handler_;
    std::atomic<bool> attached_{true};
};

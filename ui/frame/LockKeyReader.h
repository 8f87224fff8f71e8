#pragma once
// Reads the state of the Caps Lock, Num Lock and Scroll Lock indicators for
// the status bar. On X11 the keyboard extension names them; the reader asks
// on a light timer and takes the answers on a later tick, so the window's
// thread never waits for the X server. Where the platform offers no such
// state (offscreen, Wayland) it never reports and the panes stay empty.

#include <QObject>
#include <QTimer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

struct xcb_connection_t;

struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    bool operator==(const LockKeys&) const = default;
};

class CLockKeyReader : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 200;

    explicit CLockKeyReader(QObject* parent = nullptr);
    ~CLockKeyReader() override;

    // False where the platform has no indicator state to read.
    bool Available() const { return connection_ != nullptr; }

signals:
    void Changed(LockKeys keys);

private:
    void OnTick();
    void AskNames();
    bool TakeNames();
    void AskState();
    bool TakeState();
    // Takes whichever pending replies have come; true once all three have.
    bool TakeReplies(const std::function<void(std::size_t, const void*)>& use);
    void Stop();
    void Discard();

    xcb_connection_t* connection_ = nullptr;
    QTimer timer_;
    // Pending requests by their sequence numbers: the three names, then the
    // three indicators, in the order caps, num, scroll.
    std::array<unsigned, 3> pending_{};
    std::array<bool, 3> answered_{};
    std::array<uint32_t, 3> atoms_{};
    std::array<bool, 3> on_{};
    bool asking_ = false;
    bool namesKnown_ = false;
    bool reported_ = false;
    LockKeys last_;
};

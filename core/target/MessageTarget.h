#pragma once
// Where worker and pipe threads report to a window. A window implements the
// target: a Send from its own thread runs at once; a Send from another thread
// blocks until the window has handled the message and returns the window's
// answer (a destroyed window answers 0), just as a window message sent from a
// worker would. Post queues the message and returns at once.
//
// Texts travel by value inside the message, so nothing points into a buffer
// that another thread may rewrite while the window reads it.

#include <cstdint>
#include <string>

namespace msg {

// Message numbers keep the values of the original window messages.
constexpr unsigned kWmUser = 0x0400;

struct WindowMessage {
    unsigned id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::u16string text;   // a wide text argument (status texts, log text)
    std::string bytes;     // a narrow text argument (gateway replies)
};

class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;

    virtual intptr_t Send(const WindowMessage& message) = 0;
    virtual void Post(WindowMessage message) = 0;
};

} // namespace msg

#pragma once
// A message target for tests: records every message it receives, from any
// thread, and answers Send with a function the test may set.

#include "core/target/MessageTarget.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace testsupport {

class RecordingTarget : public msg::IMessageTarget {
public:
    using Answer = std::function<intptr_t(const msg::WindowMessage&)>;

    intptr_t Send(const msg::WindowMessage& message) override;
    void Post(msg::WindowMessage message) override;

    // Answer for Send; by default every message is answered with 1.
    void SetAnswer(Answer answer);

    std::vector<msg::WindowMessage> Messages() const;
    std::vector<msg::WindowMessage> MessagesWithId(unsigned id) const;

    // Waits until a message with this id (and, when given, this wParam) has
    // arrived; false after the time-out.
    bool WaitFor(unsigned id, std::chrono::milliseconds timeout,
                 std::function<bool(const msg::WindowMessage&)> match = {}) const;

    void Clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<msg::WindowMessage> messages_;
    Answer answer_;
};

} // namespace testsupport

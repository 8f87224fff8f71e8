/*
 * Records every message under one mutex and wakes waiters through a condition variable. Send
 * copies the answer function while locked but calls it after unlocking, so an answer may call back
 * into this target without deadlocking on the non-recursive mutex.
 */
#include "tests/support/RecordingTarget.h"

namespace testsupport {

intptr_t RecordingTarget::Send(const msg::WindowMessage& message)
{
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
        answer = answer_;
    }
    arrived_.notify_all();
    // With no answer set, every Send returns 1.
    return answer ? answer(message) : 1;
}

void RecordingTarget::Post(msg::WindowMessage message)
{
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    arrived_.notify_all();
}

void RecordingTarget::SetAnswer(Answer answer)
{
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

std::vector<msg::WindowMessage> RecordingTarget::Messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<msg::WindowMessage> RecordingTarget::MessagesWithId(unsigned id) const
{
    std::lock_guard lock(mutex_);
    std::vector<msg::WindowMessage> out;
    for (const auto& m : messages_)
        if (m.id == id)
            out.push_back(m);
    return out;
}

bool RecordingTarget::WaitFor(unsigned id, std::chrono::milliseconds timeout,
                              std::function<bool(const msg::WindowMessage&)> match) const
{
    std::unique_lock lock(mutex_);
    // The predicate rescans every recorded message, so a message that arrived before WaitFor was
    // called also counts. Call Clear first when only later messages should match.
    return arrived_.wait_for(lock, timeout, [&] {
        for (const auto& m : messages_)
            if (m.id == id && (!match || match(m)))
                return true;
        return false;
    });
}

void RecordingTarget::Clear()
{
    std::lock_guard lock(mutex_);
    messages_.clear();
}

} // namespace testsupport

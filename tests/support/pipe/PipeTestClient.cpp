/*
 * Wraps a platform::PipeConnection with fixed waits. Send adds the NUL and then waits up to kWait
 * for the server to read the message, and each receive is capped at 64 KiB per message.
 */
#include "tests/support/pipe/PipeTestClient.h"

#include "platform/pipe/PipeWait.h"

namespace testsupport {

using platform::PipeStatus;

bool PipeTestClient::Connect(std::string_view pipeName)
{
    return pipe_.Connect(pipeName) == PipeStatus::Ok;
}

bool PipeTestClient::Send(std::string_view text)
{
    std::string message(text);
    message += '\0';
    return SendBytes(message)
        && pipe_.WaitUntilRead(static_cast<int>(kWait.count())) == PipeStatus::Ok;
}

bool PipeTestClient::SendBytes(std::string_view bytes)
{
    return pipe_.Send(bytes, static_cast<int>(kWait.count())) == PipeStatus::Ok;
}

std::optional<std::string> PipeTestClient::Receive(std::chrono::milliseconds timeout)
{
    std::string message;
    if (pipe_.Receive(message, 64 * 1024, static_cast<int>(timeout.count())) != PipeStatus::Ok)
        return std::nullopt;
    return message;
}

bool PipeTestClient::WaitClosed(std::chrono::milliseconds timeout)
{
    // One deadline spans every receive, so messages that arrive before the close cannot stretch
    // the wait past the timeout. Only a Closed status counts as success.
    const platform::PipeDeadline deadline(static_cast<int>(timeout.count()));
    for (;;) {
        std::string message;
        const PipeStatus status = pipe_.Receive(message, 64 * 1024, deadline.RemainingMs());
        if (status != PipeStatus::Ok)
            return status == PipeStatus::Closed;
    }
}

} // namespace testsupport

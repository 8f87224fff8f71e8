#pragma once
// A pipe client for tests that plays the service's side of the link: it
// connects, sends texts with their NUL as one message each and, like the
// service, waits until the server has read them. Every wait is bounded.

#include "platform/pipe/PipeConnection.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

class PipeTestClient {
public:
    static constexpr std::chrono::milliseconds kWait{10000};

    bool Connect(std::string_view pipeName);
    bool IsOpen() const { return pipe_.IsOpen(); }

    // The text and its NUL; true once the server has read it.
    bool Send(std::string_view text);
    // These bytes as one message, as they stand; does not wait for the reader.
    bool SendBytes(std::string_view bytes);

    // The next message as it arrived (with its NUL); none after the time-out
    // or when the connection ended.
    std::optional<std::string> Receive(std::chrono::milliseconds timeout = kWait);
    // True when the server ends the connection within the time-out (anything
    // that arrives before is skipped).
    bool WaitClosed(std::chrono::milliseconds timeout = kWait);

    void Close() { pipe_.Close(); }

private:
    platform::PipeConnection pipe_;
};

} // namespace testsupport

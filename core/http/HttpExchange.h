#pragma once
// One HTTP exchange over a plain TCP connection, as both programs run it:
// connect (bounded by the connect time-out, trying each address in turn),
// write the whole request (MSG_NOSIGNAL, partial writes finished), read the
// reply until its framing says it is complete (CReplyReader), each wait
// bounded by the idle time-out. Every step is told to an observer, which the
// client turns into its status texts and the service into its log lines; a
// step that failed carries its errno, which both show in words (ErrorWords).
//
// One way to stop: an event (the client's Cancel, the service's stop event)
// that every wait watches. A request that was written in full may be told to
// wait for its reply regardless, so that what the gateway accepted is read
// and filed rather than sent again later.

#include "core/http/AddressList.h"
#include "core/http/ReplyReader.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace platform {
class PipeEvent;
}

namespace msg {

enum class ExchangeStep {
    SocketOpened,
    SocketFailed,      // error
    Connecting,
    ConnectFailed,     // error: of the last address tried
    Connected,
    Sending,           // before the first byte is written
    Sent,              // count: bytes written (whole or not)
    SendFailed,        // error
    Received,          // count: bytes received so far
    Downloaded,        // count: all bytes; the reply ended whole
    Cut,               // count: the bytes that arrived; error: why it broke off (0: the peer closed)
                       // before its length or its last chunk
    NoReply,           // the peer closed the connection before any byte of a reply
    ConnectionReset,
    ReceiveFailed,     // error
    Malformed,         // the chunk framing could not be read
    TooLarge,          // count: the limit in bytes; the reply was longer
    TimedOut,          // count: the time-out in ms; error: ETIMEDOUT; bytes: of a reply cut by it
    Stopped,
};

struct ExchangeEvent {
    ExchangeStep step;
    long long count = 0;
    int error = 0;
    long long bytes = 0;   // reply bytes received by then
};

using ExchangeObserver = std::function<void(const ExchangeEvent&)>;

enum class ExchangeOutcome {
    Replied,         // the reply ended (whole when reply.complete; else cut off by the peer's close)
    ConnectFailed,
    SendFailed,
    TimedOut,        // what arrived is kept
    Stopped,         // what arrived is kept
    ReceiveFailed,   // what arrived is kept
    Malformed,
    TooLarge,        // what arrived within the limit is kept
};

struct ExchangeLimits {
    int connectTimeoutMs = 15000;
    int idleTimeoutMs = 60000;
    // A longer reply is refused: no peer can make us hold an endless one.
    std::size_t maxReplyBytes = kDefaultMaxReplyBytes;
};

// How long the reply may take in all, from the moment the request was written
// in full: twice the idle time-out, one for the gateway to start answering and
// one for the rest. Past it the exchange ends as timed out, with what arrived.
inline int ReplyDeadlineMs(const ExchangeLimits& limits)
{
    return 2 * limits.idleTimeoutMs;
}

struct ExchangeStop {
    const platform::PipeEvent* event = nullptr;
    // Once the request is written in full the stop is no longer watched: the
    // reply is awaited (within the idle time-out and the reply's deadline).
    bool awaitReplyOnceWritten = false;
};

struct HttpReply {
    CReplyReader reader;
    std::size_t sent = 0;
    std::size_t received = 0;
    bool written = false;    // the whole request went out
    bool complete = false;   // the reply ended as its framing says
    ExchangeOutcome outcome = ExchangeOutcome::ConnectFailed;
};

// Runs the exchange; the outcome is also kept in reply.outcome.
ExchangeOutcome RunHttpExchange(const CAddressList& addresses, std::string_view request,
                                const ExchangeLimits& limits, const ExchangeStop& stop,
                                const ExchangeObserver& observer, HttpReply& reply);

} // namespace msg

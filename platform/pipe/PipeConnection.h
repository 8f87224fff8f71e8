#pragma once
// One end of a pipe connection: a Unix-domain SOCK_SEQPACKET socket, so every
// send is one message and every receive returns exactly one message. The
// descriptor is non-blocking; each wait below is a poll that a stop event can
// end, with a time-out (-1: none). Sends never raise SIGPIPE.
//
// Receive and Send may run in two threads at once; Shutdown from a third
// thread wakes both.

#include "platform/peer/PeerCheck.h"
#include "platform/pipe/PipeStatus.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class PipeEvent;

class PipeConnection {
public:
    PipeConnection() = default;
    explicit PipeConnection(int fd) : fd_(fd) {}
    ~PipeConnection();
    PipeConnection(PipeConnection&& other) noexcept;
    PipeConnection& operator=(PipeConnection&& other) noexcept;
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    // Client side: connects to the pipe's server. Error with LastError()
    // ENOENT or ECONNREFUSED when no server listens, EAGAIN when its queue of
    // waiting peers is full, EINVAL/ENAMETOOLONG for a refused name.
    // Refused, and nothing connected, when the server is not to be trusted
    // with the connection (PeerCheck.h), Trust() telling why: a folder on
    // the way that is not a private folder of this user (nothing is
    // connected to then), or a server process that fails `check`.
    PipeStatus Connect(std::string_view pipeName, const PeerCheck& check = SameUserOnly());
    // Why the last Connect was refused; trusted after any other outcome.
    const PeerTrust& Trust() const { return trust_; }

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    int LastError() const { return error_; }

    // One message. An empty message is refused (EINVAL): it would read as the
    // end of the connection on the other side.
    PipeStatus Send(std::string_view message, int timeoutMs = -1, const PipeEvent* stop = nullptr);

    // One message into `message`, at most maxBytes of it; a longer message is
    // cut and *truncated set. Closed when the peer went away.
    PipeStatus Receive(std::string& message, std::size_t maxBytes, int timeoutMs = -1,
                       const PipeEvent* stop = nullptr, bool* truncated = nullptr);

    // Until the peer has read every message sent so far. A peer that closes
    // takes its unread messages with it, and that is seen the same way.
    PipeStatus WaitUntilRead(int timeoutMs, const PipeEvent* stop = nullptr);

    // Ends the connection for both directions without closing the descriptor,
    // waking the threads that wait on it.
    void Shutdown();
    void Close();

private:
    PipeStatus Fail(int error);

    int fd_ = -1;
    int error_ = 0;
    PeerTrust trust_;
};

} // namespace platform

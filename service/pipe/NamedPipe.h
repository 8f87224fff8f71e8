#pragma once
// The control connection: the service's client end of the service link on
// which the client sends commands. A controller thread reads one command per
// message and hands it to the dispatcher; nothing is written back after the
// handshake "CMD_START_CONTROLLING". Stopping is cooperative: the stop event
// wakes the thread's wait; no thread is killed.

#include "service/log/LogSink.h"
#include "platform/peer/PeerCheck.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/pipe/PipeEvent.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace svc {

class CNamedPipe {
public:
    using CommandFunction = std::function<void(const std::string& command)>;

    // Commands (and the thread's own lines) go to the two functions, which must
    // outlive the object. `localLog` takes the lines that must not reach the
    // client (none given: `log`).
    CNamedPipe(LogSink log, CommandFunction dispatch, LogSink localLog = {});
    virtual ~CNamedPipe();
    CNamedPipe(const CNamedPipe&) = delete;
    CNamedPipe& operator=(const CNamedPipe&) = delete;

    // Open from the connection until Close; a thread that ended because the
    // client went away leaves it open, so a new Open waits for a Close first.
    bool IsOpen() const { return open_; }
    // False, logged to the local log, when the server is not to be trusted
    // with the connection (a folder not ours, a process of another user):
    // nothing is sent to it and nothing taken from it.
    bool Open(const std::string& pipeName);
    // Whose commands may be taken; by default a process of this user.
    void SetPeerCheck(platform::PeerCheck check);
    // Safe from the controller thread itself (a CMD_STOP_CONTROLLING on the
    // very connection): the thread is told to end and is not waited for.
    void Close();

    // How long Close waits before it logs that the thread is slow (it then
    // goes on waiting).
    static constexpr int kStopWaitMs = 5000;
    static constexpr std::size_t kReadBufferSize = 1024;

private:
    bool StartThread();
    void StopThread();
    void ControllerThreadProc();
    void Log(const std::string& line);

    LogSink log_;
    CommandFunction dispatch_;
    LogSink localLog_;
    platform::PeerCheck peerCheck_ = platform::SameUserOnly();
    platform::PipeEvent stop_;
    std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> threadDone_{true};
    std::atomic<bool> open_{false};
    platform::PipeConnection pipe_;
};

} // namespace svc

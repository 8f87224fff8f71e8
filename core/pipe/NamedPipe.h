#pragma once
// The client's end of the service link: it serves the pipe that qx-service
// connects to twice, once to report (its status lines, turned into window
// messages and kept in a short log) and once to be commanded. One server
// thread accepts, reads and posts; it never waits for the window.
//
// Two instances at most: a third client is closed at once, and so is a
// client of another user. The role of an instance comes from the first
// message of each new client.

#include "core/pipe/PipeInstance.h"
#include "core/pipe/PipeLog.h"
#include "core/target/MessageTarget.h"
#include "platform/pipe/PipeEvent.h"
#include "platform/pipe/PipeListener.h"

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace msg {

class CNamedPipe {
public:
    // A box for the user: the language key of its text and the value that
    // takes the text's "%1" (empty when it has none).
    using MessageBox = std::function<void(const char* key, const std::string& insert)>;
    // Why the server could not start.
    static constexpr const char* kBoxRunning = "PIPE_ERR_RUNNING";
    static constexpr const char* kBoxForeignFolder = "PIPE_ERR_FOREIGN_FOLDER";

    CNamedPipe();
    virtual ~CNamedPipe();
    CNamedPipe(const CNamedPipe&) = delete;
    CNamedPipe& operator=(const CNamedPipe&) = delete;

    // Serves the pipe for this window (a running server is stopped first).
    // False when the pipe cannot be served (another server holds it, or the
    // name is refused) or the thread cannot start.
    bool StartPipeServer(IMessageTarget* window, std::string_view pipeName);
    // Safe to call when nothing runs.
    void StopPipeServer();
    bool IsRunning() const { return thread_.joinable(); }

    // One command to the controlling client; true once the service has read
    // it. Refused and logged: no controlling client, a command that does not
    // fit in one message, a client that has not read it in time.
    bool SendPipeCommand(std::string_view text);

    // Appends a finished text to the log and posts WM_PIPE_LOG: wParam the
    // number of UTF-16 units appended, text a copy of the whole log.
    void AppendPipeLog(std::string_view text);
    // Empties the log and posts WM_PIPE_LOG with the empty text.
    void ClearPipeLog();
    std::string PipeLog() const;

    // Who may connect; the default is peers of this user. Takes effect at
    // the next start.
    void SetPeerCheck(platform::PeerCheck check);
    // Shows a failure to start to the user (the window's message box).
    void SetMessageBox(MessageBox show);
    // How long SendPipeCommand waits for the service to read a command.
    void SetCommandTimeout(int milliseconds);

private:
    void PipeServerThread();
    void AcceptClients();
    int FreeInstance() const;
    void CatchUpInstances();
    void ConnectInstance(int k, std::shared_ptr<platform::PipeConnection> client);
    void ReconnectInstance(int k);
    void ReadInstance(int k);
    void OnFirstMessage(int k, const std::string& text);
    void Post(unsigned id);
    int FindControllingInstance(std::shared_ptr<platform::PipeConnection>& client);

    platform::PipeEvent stop_;
    platform::PipeListener listener_;
    platform::PeerCheck peerCheck_;
    std::thread thread_;

    mutable std::mutex instanceMutex_;   // instance records: server thread vs commands
    std::array<PipeInstance, 2> instances_;
    std::mutex commandMutex_;            // one command on the wire at a time
    int commandTimeoutMs_ = 5000;

    mutable std::mutex logMutex_;        // the log and the window
    CPipeLog log_;
    IMessageTarget* window_ = nullptr;
    MessageBox messageBox_;
};

} // namespace msg

#include "service/pipe/NamedPipe.h"

#include "service/log/PipeRefusal.h"
#include "service/pipe/ServiceCommands.h"

#include <chrono>

namespace svc {
namespace {

// The error number a wait that ran out reports (the thread is still there).
constexpr int kErrorTimeout = 1460;
// Longest line about one command: it must stay within one log buffer.
constexpr std::size_t kLogLineMax = 1023;

std::string CutLine(std::string prefix, const std::string& text)
{
    const std::size_t room = kLogLineMax - 2 - std::min(prefix.size(), kLogLineMax - 2);
    prefix += text.substr(0, room);
    return prefix + "\r\n";
}

} // namespace

CNamedPipe::CNamedPipe(LogSink log, CommandFunction dispatch, LogSink localLog)
    : log_(std::move(log)), dispatch_(std::move(dispatch)), localLog_(localLog ? std::move(localLog) : log_)
{
    if (!stop_.Valid())
        Log("CreateEvent failed with " + std::to_string(stop_.Error()) + ".\r\n");
}

CNamedPipe::~CNamedPipe()
{
    Close();
    // A thread told to end by its own command is still to be collected.
    if (thread_.joinable())
        thread_.join();
}

void CNamedPipe::Log(const std::string& line)
{
    if (log_)
        log_(line);
}

bool CNamedPipe::Open(const std::string& pipeName)
{
    std::lock_guard lock(mutex_);
    if (open_)
        return true;
    if (thread_.joinable())
        thread_.join();  // ended after its own stop command
    pipe_.Close();
    stop_.Reset();
    const platform::PipeStatus status = pipe_.Connect(pipeName, peerCheck_);
    if (status == platform::PipeStatus::Refused) {
        if (localLog_)
            localLog_(PipeRefusalLine("control", pipe_.Trust()));
        return false;
    }
    if (status != platform::PipeStatus::Ok) {
        Log("Open control pipe failed. Error: " + std::to_string(pipe_.LastError()) + "\r\n");
        pipe_.Close();
        return false;
    }
    open_ = true;
    return StartThread();
}

void CNamedPipe::SetPeerCheck(platform::PeerCheck check)
{
    std::lock_guard lock(mutex_);
    peerCheck_ = check ? std::move(check) : platform::SameUserOnly();
}

bool CNamedPipe::StartThread()
{
    stop_.Reset();
    threadDone_ = false;
    thread_ = std::thread([this] { ControllerThreadProc(); });
    return true;
}

void CNamedPipe::StopThread()
{
    if (!thread_.joinable())
        return;
    stop_.Set();
    pipe_.Shutdown();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (!threadDone_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!threadDone_) {
        Log("Wait for Controller Thread to Exit failed: " + std::to_string(kErrorTimeout) + "\r\n");
        Log("Aborting Controller Thread\r\n");
    }
    thread_.join();
}

void CNamedPipe::Close()
{
    if (thread_.joinable() && std::this_thread::get_id() == thread_.get_id()) {
        // The thread ends once the command that asked for it has returned.
        stop_.Set();
        pipe_.Shutdown();
        open_ = false;
        return;
    }
    std::lock_guard lock(mutex_);
    StopThread();
    pipe_.Close();
    open_ = false;
}

void CNamedPipe::ControllerThreadProc()
{
    std::string handshake = "CMD_START_CONTROLLING";
    handshake.push_back('\0');
    if (pipe_.Send(handshake, kStopWaitMs, &stop_) == platform::PipeStatus::Ok)
        pipe_.WaitUntilRead(kStopWaitMs, &stop_);
    Log("Controlling On\r\n");
    for (;;) {
        std::string message;
        const platform::PipeStatus status = pipe_.Receive(message, kReadBufferSize, -1, &stop_);
        if (status == platform::PipeStatus::Stopped)
            break;
        if (status == platform::PipeStatus::Closed) {
            Log("GetOverlappedResult fails.\r\n");
            break;
        }
        if (status != platform::PipeStatus::Ok) {
            Log("Read File failed. Error: " + std::to_string(pipe_.LastError()) + ".");
            break;
        }
        // The command ends at its NUL, and always within the read buffer.
        std::string text = message.substr(0, message.find('\0'));
        if (text.size() > kReadBufferSize - 1)
            text.resize(kReadBufferSize - 1);
        if (text.size() > 1) {
            // The size of a password's message would tell its length.
            if (!CarriesSecret(text))
                Log("Received " + std::to_string(message.size()) + " bytes\r\n");
            Log(CutLine("Text received: ", MaskCommandForLog(text)));
            dispatch_(text);
        }
        if (stop_.IsSet())
            break;
    }
    Log("Controlling Off\r\n");
    threadDone_ = true;
}

} // namespace svc

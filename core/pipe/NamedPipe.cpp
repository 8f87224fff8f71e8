/*
 * Runs a local pipe server on a thread of its own, with one listener and two connection slots,
 * polling the listener, both slots and the stop event together. A new client takes a free slot in
 * the connected state, and its first message names its role, reporting or controlling. Reporting
 * messages go to the pipe log and, when they map to a status text, are posted to the window as a
 * message id. SendPipeCommand sends a command to the controlling client and waits, under one
 * deadline, until it is read. instanceMutex_ guards the slots, logMutex_ the window, message box
 * and log, and commandMutex_ the commands and their time-out.
 */
#include "core/pipe/NamedPipe.h"

#include "core/pipe/PipeProtocol.h"
#include "core/pipe/StatusTexts.h"
#include "platform/pipe/PipeWait.h"
#include "platform/text/Utf.h"

#include <poll.h>
#include <system_error>
#include <vector>

namespace msg {
namespace {

using platform::PipeConnection;
using platform::PipeStatus;

// A failing accept (out of descriptors, say) would otherwise be retried at once.
constexpr int kAcceptRetryMs = 1000;
// Messages read from a busy instance before a new client is turned away; a
// bound, so a client that never stops talking cannot hold the thread.
constexpr int kCatchUpReads = 64;

// Numbered("CreateNamedPipe failed with ", 13, ".\r\n") gives "CreateNamedPipe failed with
// 13.\r\n".
std::string Numbered(const char* head, int number, const char* tail)
{
    return head + std::to_string(number) + tail;
}

// A message is a C text: it ends at its NUL, or at its byte count.
std::string TextOf(const std::string& message)
{
    // "abc\0x" gives "abc"; without a NUL, find returns npos and the whole message is kept.
    return message.substr(0, message.find('\0'));
}

} // namespace

CNamedPipe::CNamedPipe() : peerCheck_(platform::SameUserOnly()) {}

CNamedPipe::~CNamedPipe()
{
    StopPipeServer();
}

void CNamedPipe::SetPeerCheck(platform::PeerCheck check)
{
    // An empty check is replaced by SameUserOnly(), so the listener is always given one.
    peerCheck_ = check ? std::move(check) : platform::SameUserOnly();
}

void CNamedPipe::SetMessageBox(MessageBox show)
{
    std::lock_guard lock(logMutex_);
    messageBox_ = std::move(show);
}

void CNamedPipe::SetCommandTimeout(int milliseconds)
{
    std::lock_guard lock(commandMutex_);
    commandTimeoutMs_ = milliseconds;
}

bool CNamedPipe::StartPipeServer(IMessageTarget* window, std::string_view pipeName)
{
    // Stopping first lets the server be started again: a running thread is joined and the slots
    // and listener are closed.
    StopPipeServer();
    MessageBox messageBox;
    {
        // Post and AppendPipeLog read window_ under logMutex_, so it is set under that lock; the
        // message box is copied and called outside it.
        std::lock_guard lock(logMutex_);
        window_ = window;
        messageBox = messageBox_;
    }
    if (!stop_.Valid()) {
        AppendPipeLog(Numbered("CreateEvent failed with ", stop_.Error(), ".\r\n"));
        return false;
    }
    // Cleared so that a stop set by an earlier StopPipeServer does not end the new thread at once.
    stop_.Reset();
    if (listener_.Listen(pipeName, peerCheck_) != PipeStatus::Ok) {
        if (messageBox) {
            // A folder someone else owns is no sign of a running instance;
            // telling so points the user at the real cause.
            const auto& foreign = listener_.ForeignFolder();
            messageBox(foreign.empty() ? kBoxRunning : kBoxForeignFolder, foreign.string());
        }
        AppendPipeLog(Numbered("CreateNamedPipe failed with ", listener_.LastError(), ".\r\n"));
        return false;
    }
    try {
        thread_ = std::thread(&CNamedPipe::PipeServerThread, this);
    } catch (const std::system_error&) {
        listener_.Close();
        return false;
    }
    return true;
}

void CNamedPipe::StopPipeServer()
{
    if (thread_.joinable()) {
        // The thread waits only in poll together with the stop event, so it
        // ends promptly; it is never killed.
        stop_.Set();
        thread_.join();
    }
    {
        // With the thread joined, shutting each connection wakes a command still waiting in
        // SendPipeCommand, which holds its own copy of the connection.
        std::lock_guard lock(instanceMutex_);
        for (auto& instance : instances_) {
            if (instance.pipe)
                instance.pipe->Shutdown();
            instance = PipeInstance{};
        }
    }
    listener_.Close();
}

void CNamedPipe::PipeServerThread()
{
    for (;;) {
        // Entry 0 is the listener and entries 1 and 2 are the instances, with -1 for an empty
        // slot; they are taken under the lock and polled without it.
        int fds[3] = {listener_.Fd(), -1, -1};
        {
            std::lock_guard lock(instanceMutex_);
            for (int k = 0; k < 2; ++k)
                if (instances_[k].pipe)
                    fds[k + 1] = instances_[k].pipe->Fd();
        }
        std::vector<bool> ready;
        const PipeStatus woke = platform::WaitReadable(fds, ready, -1, &stop_);
        if (woke == PipeStatus::Stopped)
            return;
        if (woke != PipeStatus::Ok) {
            AppendPipeLog("Index out of range. Exiting...\r\n");
            return;
        }
        // Instances are read before clients are accepted, so an instance whose client closed is
        // already free when the next client looks for a slot.
        for (int k = 0; k < 2; ++k)
            if (ready[k + 1])
                ReadInstance(k);
        if (ready[0])
            AcceptClients();
    }
}

void CNamedPipe::AcceptClients()
{
    for (;;) {
        PipeConnection client;
        const PipeStatus status = listener_.Accept(client);
        if (status == PipeStatus::Refused)
            continue;
        if (status == PipeStatus::Error) {
            AppendPipeLog(Numbered("ConnectNamedPipe failed with ", listener_.LastError(), ".\r\n"));
            // Waits on the stop event alone for up to kAcceptRetryMs, so a stop still ends the
            // thread promptly.
            platform::WaitFd(-1, 0, kAcceptRetryMs, &stop_);
            return;
        }
        if (status != PipeStatus::Ok)
            return;
        int free = FreeInstance();
        if (free < 0) {
            // A client that closed just before this one connected (the
            // service reconnecting) may still hold its instance.
            CatchUpInstances();
            free = FreeInstance();
        }
        // Both instances busy: the client is closed, as a pipe with all its
        // instances taken turns it away.
        if (free >= 0)
            ConnectInstance(free, std::make_shared<PipeConnection>(std::move(client)));
    }
}

int CNamedPipe::FreeInstance() const
{
    std::lock_guard lock(instanceMutex_);
    for (int k = 0; k < 2; ++k)
        if (!instances_[k].pipe)
            return k;
    return -1;
}

void CNamedPipe::CatchUpInstances()
{
    for (int k = 0; k < 2; ++k) {
        // A time-out of 0 reads only what already waits; a closed client reads as a failure, and
        // ReadInstance then empties its slot.
        for (int reads = 0; reads < kCatchUpReads; ++reads) {
            int fd = -1;
            {
                std::lock_guard lock(instanceMutex_);
                if (instances_[k].pipe)
                    fd = instances_[k].pipe->Fd();
            }
            if (fd < 0 || platform::WaitFd(fd, POLLIN, 0, nullptr) != PipeStatus::Ok)
                break;
            ReadInstance(k);
        }
    }
}

void CNamedPipe::ConnectInstance(int k, std::shared_ptr<PipeConnection> client)
{
    std::lock_guard lock(instanceMutex_);
    PipeInstance& instance = instances_[k];
    // The whole slot is reset, so a previous client's role, text and byte count never carry over.
    instance = PipeInstance{};
    instance.pipe = std::move(client);
    instance.state = kPipeConnected;
}

void CNamedPipe::ReconnectInstance(int k)
{
    std::lock_guard lock(instanceMutex_);
    PipeInstance& instance = instances_[k];
    if (instance.pipe)
        instance.pipe->Shutdown();   // wakes a command still waiting on it
    // The next client of this instance names its own role.
    instance = PipeInstance{};
}

void CNamedPipe::ReadInstance(int k)
{
    std::shared_ptr<PipeConnection> pipe;
    uint16_t state = kPipeConnecting;
    uint16_t role = kPipeReporting;
    {
        // The fields are copied under the lock and the read is done outside it; the shared_ptr
        // keeps the connection alive even if the slot is reset meanwhile.
        std::lock_guard lock(instanceMutex_);
        pipe = instances_[k].pipe;
        state = instances_[k].state;
        role = instances_[k].role;
    }
    if (!pipe)
        return;
    std::string message;
    const PipeStatus status = pipe->Receive(message, kPipeMessageMax, 0);
    if (status == PipeStatus::TimedOut)
        return;
    if (status != PipeStatus::Ok) {
        // A closed or failed connection frees the slot; only an Error is logged.
        ReconnectInstance(k);
        if (status == PipeStatus::Error)
            AppendPipeLog(Numbered("Read File failed. Error: ", pipe->LastError(), "."));
        return;
    }
    const std::string text = TextOf(message);
    {
        std::lock_guard lock(instanceMutex_);
        instances_[k].text = text;
        // bytes keeps the full message size, text only the part before its first NUL.
        instances_[k].bytes = static_cast<uint32_t>(message.size());
    }
    // The first message after connecting only sets the role; later messages from a controlling
    // client are stored in the slot but neither posted nor logged.
    if (state == kPipeConnected) {
        OnFirstMessage(k, text);
    } else if (role == kPipeReporting) {
        if (const unsigned id = StatusTextMessage(text))
            Post(id);
        AppendPipeLog(text);
    }
}

void CNamedPipe::OnFirstMessage(int k, const std::string& text)
{
    bool known = true;
    {
        std::lock_guard lock(instanceMutex_);
        PipeInstance& instance = instances_[k];
        instance.state = kPipeRunning;
        // The markers are searched anywhere in the text, reporting first; an unknown first message
        // still moves the slot to running with its role unchanged.
        if (text.find(kPipeStartReporting) != std::string::npos)
            instance.role = kPipeReporting;
        else if (text.find(kPipeStartControlling) != std::string::npos)
            instance.role = kPipeControlling;
        else
            known = false;
    }
    if (!known)
        AppendPipeLog("Unknown type " + text + "!\r\n");
}

int CNamedPipe::FindControllingInstance(std::shared_ptr<PipeConnection>& client)
{
    std::lock_guard lock(instanceMutex_);
    for (int k = 0; k < 2; ++k) {
        const PipeInstance& instance = instances_[k];
        if (instance.pipe && instance.state == kPipeRunning && instance.role == kPipeControlling) {
            client = instance.pipe;
            return k;
        }
    }
    return -1;
}

bool CNamedPipe::SendPipeCommand(std::string_view text)
{
    // The command ends at its first NUL, and one NUL is added when sending, hence the +1: a text
    // of exactly kPipeMessageMax bytes is refused.
    text = text.substr(0, text.find('\0'));
    if (text.size() + 1 > kPipeMessageMax) {
        AppendPipeLog("Command too long, send failed!\r\n");
        return false;
    }
    std::shared_ptr<PipeConnection> client;
    if (FindControllingInstance(client) < 0) {
        AppendPipeLog("No command listener, send failed! \r\n");
        return false;
    }
    // Lets one command at a time use the connection and read commandTimeoutMs_; the connection is
    // the copy taken under instanceMutex_.
    std::lock_guard lock(commandMutex_);
    // One deadline covers both the send and the wait for the read: with 5000 ms, a send taking
    // 1200 ms leaves 3800 ms for WaitUntilRead.
    const platform::PipeDeadline deadline(commandTimeoutMs_);
    std::string message(text);
    message += '\0';
    PipeStatus status = client->Send(message, deadline.RemainingMs(), &stop_);
    if (status == PipeStatus::Ok)
        status = client->WaitUntilRead(deadline.RemainingMs(), &stop_);
    switch (status) {
    case PipeStatus::Ok:
        return true;
    case PipeStatus::Closed:
        AppendPipeLog("No command listener, send failed! \r\n");
        return false;
    case PipeStatus::TimedOut:
        AppendPipeLog("Command not read by the service in time.\r\n");
        return false;
    default:
        AppendPipeLog(Numbered("Write File failed. Error: ", client->LastError(), ".\r\n"));
        return false;
    }
}

void CNamedPipe::Post(unsigned id)
{
    std::lock_guard lock(logMutex_);
    if (window_)
        window_->Post(WindowMessage{id, 0, 0, {}, {}});
}

void CNamedPipe::AppendPipeLog(std::string_view text)
{
    std::lock_guard lock(logMutex_);
    const std::string_view appended = log_.Append(text);
    // Posted under the lock, so the window sees the copies in order.
    if (window_)
        window_->Post(WindowMessage{WM_PIPE_LOG, platform::Utf8ToUtf16(appended).size(), 0,
                                    platform::Utf8ToUtf16(log_.Text()), {}});
}

void CNamedPipe::ClearPipeLog()
{
    std::lock_guard lock(logMutex_);
    log_.Clear();
    if (window_)
        window_->Post(WindowMessage{WM_PIPE_LOG, 0, 0, {}, {}});
}

std::string CNamedPipe::PipeLog() const
{
    std::lock_guard lock(logMutex_);
    return log_.Text();
}

} // namespace msg

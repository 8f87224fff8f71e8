#pragma once
// The server end of a pipe: a listening SOCK_SEQPACKET socket at the pipe's
// path. Only one server per pipe: a lock beside the socket tells a running
// server (Listen fails with EADDRINUSE) from a socket file left by a dead one
// (removed and replaced). The folders on the way to the socket and each
// accepted peer are held to the same rules as on the connecting side
// (PeerCheck.h).

#include "platform/peer/PeerCheck.h"
#include "platform/pipe/PipeConnection.h"
#include "platform/pipe/PipeStatus.h"

#include <filesystem>
#include <string_view>

namespace platform {

class PipeEvent;

class PipeListener {
public:
    PipeListener() = default;
    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // Error with LastError(): EADDRINUSE when a server already runs, EEXIST
    // when something other than a socket holds the path, EINVAL or
    // ENAMETOOLONG for a refused name, else the failing call's errno.
    PipeStatus Listen(std::string_view pipeName, PeerCheck check = SameUserOnly());

    bool IsListening() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    int LastError() const { return error_; }
    // After a failed Listen: the folder on the way to the socket that exists
    // but is not this user's own real folder (another user's, a link, a file),
    // so the server refused to use it. Empty for any other failure.
    const std::filesystem::path& ForeignFolder() const { return foreignFolder_; }
    const std::filesystem::path& Path() const { return path_; }

    // Takes the next waiting peer (time-out 0: only one that is waiting now).
    // Refused: the peer failed the check and has been closed.
    PipeStatus Accept(PipeConnection& peer, int timeoutMs = 0, const PipeEvent* stop = nullptr);

    // Stops listening and removes the socket file.
    void Close();

private:
    PipeStatus Fail(int error);
    bool TakeLock();
    bool ClearStaleSocket();

    int fd_ = -1;
    int lockFd_ = -1;
    int error_ = 0;
    std::filesystem::path path_;
    std::filesystem::path foreignFolder_;
    PeerCheck check_;
};

} // namespace platform

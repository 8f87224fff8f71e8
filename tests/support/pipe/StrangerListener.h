#pragma once
// A server of another user at a socket path, as the tests play the stranger:
// a child process listens there, as the user nobody (65534) when asked to
// and the tests run as root, so that SO_PEERCRED names that user to whoever
// connects. Otherwise the child runs as this user, and a test gives the
// connecting side a peer check that refuses this user instead.
//
// To every peer it sends `offer` at once (what it would have the peer take)
// and it keeps what the peer sends; Stop tells what it saw.

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace testsupport {

class StrangerListener {
public:
    static constexpr uid_t kStrangerUid = 65534;
    // True when the child really becomes another user (the tests run as root).
    static bool BecomesAnotherUser();

    StrangerListener() = default;
    ~StrangerListener();
    StrangerListener(const StrangerListener&) = delete;
    StrangerListener& operator=(const StrangerListener&) = delete;

    // Binds at `socketPath` (its folder must exist) and listens in the child,
    // as nobody when `otherUser` (root only); false when that failed.
    bool Start(const std::filesystem::path& socketPath, const std::string& offer, bool otherUser);

    struct Seen {
        int connections = 0;    // peers it accepted
        std::string received;   // every message they sent, one after the other
    };
    // Ends the child and tells what it saw.
    Seen Stop();

private:
    pid_t pid_ = -1;
    int stopFd_ = -1;     // closed to end the child
    int reportFd_ = -1;   // what the child saw
    std::filesystem::path path_;
};

} // namespace testsupport

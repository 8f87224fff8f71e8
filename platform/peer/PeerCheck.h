#pragma once
// Whom a local socket may be trusted with, for both ends of it: the side that
// listens and the side that connects apply the same two rules.
//
// - The folder rule: every folder from a root down to the socket's folder is a
//   real folder of this user that others cannot enter. A folder made first by
//   another user in a shared runtime folder (or a link put there) would let
//   that user serve the socket or read what is sent to it.
// - The peer rule: the process at the other end, as the kernel tells it
//   (SO_PEERCRED), passes a check; by default it runs as this user.

#include <filesystem>
#include <functional>
#include <sys/types.h>

namespace platform {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// True when the peer may be talked to.
using PeerCheck = std::function<bool(const PeerCredentials&)>;

// The default check: the peer runs as this process's user.
PeerCheck SameUserOnly();

// The outcome of either rule.
struct PeerTrust {
    bool trusted = true;
    // The folder rule: the folder that is there but is not a private folder
    // of this user (another user's, open to others, a link, a file). The peer
    // rule: the folder of the socket whose peer failed.
    std::filesystem::path foreignFolder;
    // The peer rule failed; `peer` tells who it was when that could be read.
    bool foreignPeer = false;
    PeerCredentials peer;
    // errno: EACCES for a foreign folder, EPERM for a foreign peer, else the
    // failing call's (ENOENT for a missing folder on the connecting side).
    int error = 0;
};

// The folder rule for the folders from `root` down to `dir` (dir inside root,
// or root itself). The listening side passes make: missing folders are made,
// and folders of this user are made private on the way. The connecting side
// changes nothing: a folder open to others is refused like one of another
// user, and a missing folder means that nobody listens (ENOENT).
PeerTrust CheckSocketFolders(const std::filesystem::path& root, const std::filesystem::path& dir, bool make);

// The peer rule for a connected or accepted socket `fd` at `socketPath`.
PeerTrust CheckSocketPeer(int fd, const std::filesystem::path& socketPath, const PeerCheck& check);

} // namespace platform

/*
 * Implements both trust rules as values. CheckSocketFolders walks from root to the socket's folder
 * and stops at the first folder that fails. CheckSocketPeer reads the kernel's credentials for the
 * other end and applies the caller's check or, without one, SameUserOnly.
 */
#include "platform/peer/PeerCheck.h"

#include "platform/paths/Xdg.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

PeerTrust Untrusted(int error)
{
    PeerTrust trust;
    trust.trusted = false;
    trust.error = error;
    return trust;
}

PeerTrust ForeignFolder(const fs::path& folder)
{
    PeerTrust trust = Untrusted(EACCES);
    trust.foreignFolder = folder;
    return trust;
}

// One folder on the way. The listening side makes it (private when it is
// ours); whatever stands there and cannot be made ours is foreign.
PeerTrust CheckFolder(const fs::path& folder, bool make)
{
    if (make ? MakePrivateDir(folder) : IsPrivateDir(folder))
        return {};
    struct stat st{};
    if (::lstat(folder.c_str(), &st) == 0)
        return ForeignFolder(folder);
    const int error = errno;
    // When the listening side could not make the folder and nothing stands there, EACCES comes
    // back without a foreignFolder; the connecting side passes on lstat's errno, ENOENT for a
    // missing folder.
    return Untrusted(make ? EACCES : error);
}

} // namespace

PeerCheck SameUserOnly()
{
    const uid_t self = ::geteuid();
    return [self](const PeerCredentials& peer) { return peer.uid == self; };
}

PeerTrust CheckSocketFolders(const fs::path& root, const fs::path& dir, bool make)
{
    fs::path folder = root;
    const fs::path below = dir.lexically_relative(root);
    if (below.empty())
        return Untrusted(EINVAL);   // not on the way down from root
    auto part = below.begin();
    // For root /r and dir /r/a/b, below is a/b, and /r, /r/a and /r/a/b are checked in turn; a
    // ".." part, as for dir /x beside root /r, is refused only after root itself was checked.
    for (;;) {
        if (PeerTrust trust = CheckFolder(folder, make); !trust.trusted)
            return trust;
        while (part != below.end() && (*part == "." || part->empty()))
            ++part;
        if (part == below.end())
            return {};
        if (*part == "..")
            return Untrusted(EINVAL);
        folder /= *part;
        ++part;
    }
}

PeerTrust CheckSocketPeer(int fd, const fs::path& socketPath, const PeerCheck& check)
{
    PeerTrust trust;
    ucred cred{};
    socklen_t size = sizeof cred;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0;
    if (known)
        trust.peer = PeerCredentials{cred.pid, cred.uid, cred.gid};
    if (known && (check ? check(trust.peer) : SameUserOnly()(trust.peer)))
        return trust;
    trust.trusted = false;
    trust.foreignPeer = true;
    trust.foreignFolder = socketPath.parent_path();
    trust.error = EPERM;
    return trust;
}

} // namespace platform

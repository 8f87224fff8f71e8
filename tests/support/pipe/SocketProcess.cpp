/*
 * Finds the process listening on a Unix-domain SOCK_SEQPACKET socket by connecting to it and
 * reading the peer's credentials, and waits for a process to end by reading its state from /proc.
 * A connection made here is a real one, so a listener that counts its peers counts it too.
 */
#include "tests/support/pipe/SocketProcess.h"

#include <chrono>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
namespace {

// A service is a child of init, which may be slow to reap it: a process that
// has ended stays a zombie ("Z") until then.
bool Running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    // The state letter follows the last ")" and a space, as in "123 (name) S ...". The last one is
    // used because the name itself may hold a ")". A stat file that is gone reads as empty text,
    // so a process already reaped counts as ended.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

} // namespace

pid_t ListeningProcess(const std::filesystem::path& path)
{
    const std::string text = path.string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy below writes no NUL; the zeroed address and this check leave room for one.
    if (text.size() >= sizeof addr.sun_path)
        return -1;
    text.copy(addr.sun_path, text.size());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    pid_t pid = -1;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
            pid = peer.pid;
    }
    if (fd >= 0)
        ::close(fd);
    return pid;
}

bool WaitUntilGone(pid_t pid)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Running(pid)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace testsupport

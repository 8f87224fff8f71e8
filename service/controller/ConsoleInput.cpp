#include "service/controller/ConsoleInput.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace svc {
namespace {

constexpr unsigned char kEscape = 0x1B;
// Bytes that follow an Escape this closely belong to a key's sequence
// (arrows, function keys), not to a press of Escape itself.
constexpr int kSequenceGapMs = 30;

int gTerminalFd = -1;
termios gSavedMode{};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
struct sigaction gSavedActions[sizeof kSignals / sizeof kSignals[0]];

void RestoreTerminal()
{
    if (gTerminalFd >= 0)
        ::tcsetattr(gTerminalFd, TCSANOW, &gSavedMode);
}

// Puts the terminal back, then lets the signal do what it would have done.
void OnSignal(int signal)
{
    RestoreTerminal();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

class RawTerminal {
public:
    explicit RawTerminal(int fd)
    {
        if (!::isatty(fd) || ::tcgetattr(fd, &gSavedMode) != 0)
            return;
        termios raw = gSavedMode;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        gTerminalFd = fd;
        struct sigaction action{};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
            ::sigaction(kSignals[i], &action, &gSavedActions[i]);
        ::tcsetattr(fd, TCSANOW, &raw);
        active_ = true;
    }
    ~RawTerminal()
    {
        if (!active_)
            return;
        RestoreTerminal();
        for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
            ::sigaction(kSignals[i], &gSavedActions[i], nullptr);
        gTerminalFd = -1;
    }
    bool Active() const { return active_; }

private:
    bool active_ = false;
};

bool MoreInputWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

} // namespace

void CConsoleInput::WaitForEscape(int fd)
{
    RawTerminal terminal(fd);
    for (;;) {
        unsigned char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        if (c != kEscape)
            continue;
        if (!terminal.Active() || !MoreInputWithin(fd, kSequenceGapMs))
            return;
        // The rest of a key's sequence: read and ignored.
        unsigned char rest[16];
        while (MoreInputWithin(fd, kSequenceGapMs) && ::read(fd, rest, sizeof rest) > 0) {
        }
    }
}

} // namespace svc

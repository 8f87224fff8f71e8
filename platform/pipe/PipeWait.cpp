/*
 * Both waits build a pollfd list with the stop event's descriptor last and hand it to Poll. Poll
 * retries interrupted polls against one PipeDeadline, so an EINTR never restarts the full
 * time-out. PipeDeadline measures on the steady clock, so changes to the wall clock do not move an
 * end time.
 */
#include "platform/pipe/PipeWait.h"

#include "platform/pipe/PipeEvent.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>

namespace platform {
namespace {

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr short kGone = POLLHUP | POLLERR | POLLNVAL;

// Polls until something shows or the time runs out. When watchStop is set the
// last entry is the stop event, and a set stop wins over everything else.
PipeStatus Poll(std::span<pollfd> polls, bool watchStop, int timeoutMs, int* error)
{
    const PipeDeadline deadline(timeoutMs);
    for (;;) {
        const int n = ::poll(polls.data(), polls.size(), deadline.RemainingMs());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = errno;
            return PipeStatus::Error;
        }
        if (n == 0)
            return PipeStatus::TimedOut;
        if (watchStop && (polls.back().revents & POLLIN))
            return PipeStatus::Stopped;
        return PipeStatus::Ok;
    }
}

} // namespace

PipeDeadline::PipeDeadline(int timeoutMs)
{
    // Any negative time-out, not only -1, leaves endMs_ at -1 and so waits without limit.
    if (timeoutMs >= 0)
        endMs_ = NowMs() + timeoutMs;
}

int PipeDeadline::RemainingMs() const
{
    if (endMs_ < 0)
        return -1;
    // Clamped at 0, so a passed deadline becomes a poll that only checks: end 1000 and now 1200
    // give 0, not -200, which poll would take as no limit.
    return static_cast<int>(std::max(0LL, endMs_ - NowMs()));
}

PipeStatus WaitReadable(std::span<const int> fds, std::vector<bool>& ready, int timeoutMs,
                        const PipeEvent* stop, int* error)
{
    std::vector<pollfd> polls;
    for (int fd : fds)
        polls.push_back({fd, POLLIN, 0});
    // A stop event whose eventfd could not be made is not watched, so it cannot end the wait.
    const bool watchStop = stop && stop->Valid();
    if (watchStop)
        polls.push_back({stop->Fd(), POLLIN, 0});

    const PipeStatus status = Poll(polls, watchStop, timeoutMs, error);
    if (status != PipeStatus::Ok)
        return status;
    ready.assign(fds.size(), false);
    for (std::size_t i = 0; i < fds.size(); ++i)
        ready[i] = (polls[i].revents & (POLLIN | kGone)) != 0;
    return PipeStatus::Ok;
}

PipeStatus WaitFd(int fd, short events, int timeoutMs, const PipeEvent* stop, int* error)
{
    pollfd polls[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
    const bool watchStop = stop && stop->Valid();
    if (watchStop)
        polls[1].fd = stop->Fd();
    return Poll(std::span<pollfd>(polls, watchStop ? 2 : 1), watchStop, timeoutMs, error);
}

} // namespace platform

#pragma once
// Waiting on pipe descriptors with poll, always together with a stop event,
// so that a stop reaches every waiting thread at once. A time-out of -1
// waits without limit.

#include "platform/pipe/PipeStatus.h"

#include <span>
#include <vector>

namespace platform {

class PipeEvent;

// Until one of fds (negative ones are skipped) is readable or hung up.
// Ok: ready[i] tells which. A set stop event wins over ready descriptors.
PipeStatus WaitReadable(std::span<const int> fds, std::vector<bool>& ready, int timeoutMs,
                        const PipeEvent* stop, int* error = nullptr);

// Until fd shows one of events (or is hung up or in error).
PipeStatus WaitFd(int fd, short events, int timeoutMs, const PipeEvent* stop, int* error = nullptr);

// Counts down a time-out across several waits; -1 never runs out.
class PipeDeadline {
public:
    explicit PipeDeadline(int timeoutMs);
    // What is left, for the next wait: -1 without limit, 0 when run out.
    int RemainingMs() const;

private:
    long long endMs_ = -1;
};

} // namespace platform

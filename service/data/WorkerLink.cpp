/*
 * Lets a worker wait out a pause that its stop event can cut short.
 */
#include "service/data/WorkerLink.h"

#include "platform/pipe/PipeWait.h"

#include <span>
#include <vector>

namespace svc {

bool WaitForStop(const platform::PipeEvent& stop, int ms)
{
    if (stop.IsSet())
        return true;
    std::vector<bool> ready;
    for (;;) {
        // With no pipes given, only the stop event or the time can end the wait.
        const auto status = platform::WaitReadable(std::span<const int>(), ready, ms < 0 ? -1 : ms, &stop);
        if (status == platform::PipeStatus::Stopped)
            return true;
        if (status == platform::PipeStatus::TimedOut)
            return false;
        // An error counts as a stop only when the event is set.
        if (status == platform::PipeStatus::Error)
            return stop.IsSet();
    }
}

} // namespace svc

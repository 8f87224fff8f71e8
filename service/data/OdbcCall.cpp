/*
 * RunOdbcCall runs the call on a worker thread, which stores its return code and sets the done
 * event under the shared state's mutex. The caller waits on that event's descriptor, the stop
 * event and the time limit. When done is set, the worker is joined and its code returned.
 * Otherwise the worker is detached and keeps the state alive through its own copy, and cancel is
 * handed to a detached thread.
 */
#include "service/data/OdbcCall.h"

#include "platform/pipe/PipeWait.h"

#include <poll.h>

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace svc {
namespace {

struct CallState {
    std::mutex mutex;
    SQLRETURN rc = SQL_ERROR;
    platform::PipeEvent done;
};

// A thread left to itself: it ends when the driver returns, or with the process.
void Leave(std::function<void()> work)
{
    if (!work)
        return;
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the call is left without being told.
    }
}

} // namespace

OdbcCallResult RunOdbcCall(std::function<SQLRETURN()> call, std::function<void()> cancel,
                           const platform::PipeEvent* stop, int timeoutMs)
{
    if (stop && stop->IsSet())
        return {OdbcCallResult::End::Stopped, SQL_ERROR};
    auto state = std::make_shared<CallState>();
    std::thread worker;
    try {
        worker = std::thread([state, call = std::move(call)] {
            const SQLRETURN rc = call();
            std::lock_guard lock(state->mutex);
            state->rc = rc;
            state->done.Set();
        });
    } catch (const std::system_error&) {
        // Without a thread the call never runs, and the caller sees an ordinary driver error.
        return {OdbcCallResult::End::Returned, SQL_ERROR};
    }
    const platform::PipeStatus waited = platform::WaitFd(state->done.Fd(), POLLIN, timeoutMs, stop);
    std::unique_lock lock(state->mutex);
    // This is decided under the mutex, not by the wait's status, so a call that ends just as the
    // time-out fires is still returned with its code.
    if (state->done.IsSet()) {
        const SQLRETURN rc = state->rc;
        lock.unlock();
        worker.join();
        return {OdbcCallResult::End::Returned, rc};
    }
    lock.unlock();
    worker.detach();
    Leave(std::move(cancel));
    return {waited == platform::PipeStatus::TimedOut ? OdbcCallResult::End::TimedOut
                                                     : OdbcCallResult::End::Stopped,
            SQL_ERROR};
}

} // namespace svc

#pragma once
// A driver call that may wait long on the data source (a connect, the
// execution of a statement) runs on a thread of its own, so that the thread
// that asked for it can leave when its stop event is set or the time it
// allows has run out: a locked or unreachable source never holds a stop.
// Whatever the call uses it holds itself (shared handles) and lets go of when
// the driver returns; a call that was left behind is told to cancel.

#include "platform/pipe/PipeEvent.h"

#include <sql.h>

#include <functional>

namespace svc {

struct OdbcCallResult {
    enum class End { Returned, Stopped, TimedOut };
    End end = End::Returned;
    SQLRETURN rc = SQL_ERROR;   // the driver's answer, when it Returned
};

// Runs `call` and waits for it, for the stop event (null: none) or for
// `timeoutMs` (-1: no limit). When it does not wait for the end, `cancel`
// runs on a thread of its own (it may wait on the driver, too).
OdbcCallResult RunOdbcCall(std::function<SQLRETURN()> call, std::function<void()> cancel,
                           const platform::PipeEvent* stop, int timeoutMs);

} // namespace svc

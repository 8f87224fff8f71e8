#pragma once
// What a worker needs from whoever runs it: somewhere to write its log lines
// and a stop event it can wait on.

#include "platform/pipe/PipeEvent.h"
#include "service/log/LogSink.h"

namespace svc {

// Waits up to ms (a negative time without limit) for the stop event; true
// when it was set, false when the time ran out.
bool WaitForStop(const platform::PipeEvent& stop, int ms);

} // namespace svc

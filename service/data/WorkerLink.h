#pragma once
// What a worker needs from whoever runs it: somewhere to write its log lines
// and a stop event it can wait on.

#include "platform/pipe/PipeEvent.h"

#include <functional>
#include <string>

namespace svc {

// Each line is finished text with its own line end where it has one; the
// service log stamps, stores and echoes it.
using LogSink = std::function<void(const std::string& line)>;

// Waits up to ms (a negative time without limit) for the stop event; true
// when it was set, false when the time ran out.
bool WaitForStop(const platform::PipeEvent& stop, int ms);

} // namespace svc

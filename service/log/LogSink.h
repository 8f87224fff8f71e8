#pragma once
// The one callback through which every part of the service writes a log line.

#include <functional>
#include <string>

namespace svc {

// Each line is finished text with its own line end where it has one; the
// service log stamps, stores and echoes it.
using LogSink = std::function<void(const std::string& line)>;

} // namespace svc

#pragma once
// The service's status lines that the client's windows react to.

#include <string_view>

namespace msg {

// The window message for a line from the reporting connection: the first
// status text found in it, in a fixed order, so a line holding two of them
// gives one message. 0 when it holds none.
unsigned StatusTextMessage(std::string_view line);

} // namespace msg

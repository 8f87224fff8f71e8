#pragma once
// One connection of the service link as the server keeps it.

#include "platform/pipe/PipeConnection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace msg {

enum PipeState : uint16_t {
    kPipeConnecting = 0,   // no client on this instance
    kPipeConnected = 1,    // a client, its first message not read yet
    kPipeRunning = 2,
};

enum PipeRole : uint16_t {
    kPipeReporting = 0,    // service -> client status texts
    kPipeControlling = 1,  // client -> service commands
};

struct PipeInstance {
    // Shared so that a command being written keeps the socket alive while the
    // server thread drops the instance.
    std::shared_ptr<platform::PipeConnection> pipe;
    std::string text;      // the last message, ending at its byte count or its NUL
    uint32_t bytes = 0;    // bytes of the last message
    uint16_t state = kPipeConnecting;
    uint16_t role = kPipeReporting;
};

} // namespace msg

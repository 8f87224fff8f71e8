#pragma once
// The client's end of the service link, as the service tests play it: the
// name its pipe server is started under and sending a command to the service.

#include "core/pipe/NamedPipe.h"

#include <chrono>
#include <string>
#include <thread>

namespace svctest {

// Pipe names ignore case: this is the pipe the service opens.
inline constexpr const char* kClientPipe = "\\\\.\\PIPE\\QUELVIX\\qx-service";

// The server takes a client as its command listener once it has handled the
// client's first message, a moment after the client saw it read: the command
// is tried again for up to five seconds.
inline bool SendCommand(msg::CNamedPipe& server, const std::string& command)
{
    for (int i = 0; i < 500; ++i) {
        if (server.SendPipeCommand(command))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace svctest

#pragma once
// The private control socket of a running service: a Unix-domain
// SOCK_SEQPACKET socket in a 0700 folder under $XDG_RUNTIME_DIR. One request
// per connection (a status query or a control code), one answer (an error
// number and the service's status). Both ends hold the socket's folder and
// their peer to the rules of PeerCheck.h: a private folder of this user, a
// peer of this user.

#include "platform/svc/ServiceTypes.h"

#include <cstdint>
#include <filesystem>

namespace platform {

enum class ControlRequestKind : uint32_t { Query = 1, Control = 2 };

struct ControlRequest {
    uint32_t kind = 0;
    uint32_t code = 0;
};

struct ControlAnswer {
    uint32_t error = 0;
    ServiceStatus status;
};

class CControlChannel {
public:
    // Manager's side: sends one request and waits up to timeoutMs for the answer.
    // A service that is not listening answers kErrorServiceNotActive with
    // the stopped state; no answer in time gives kErrorServiceRequestTimeout.
    static ControlAnswer Ask(const std::filesystem::path& socketPath, ControlRequest request,
                             int timeoutMs);
    enum class Listener {
        None,       // nobody listens (a missing folder or socket, a dead one's file)
        Own,        // a process of this user: the service runs
        Stranger,   // the folder is not a private folder of this user, or a
                    // process of another user listens: nothing is sent to it
    };
    // Who listens on the socket; for a stranger, *where names the folder.
    static Listener WhoListens(const std::filesystem::path& socketPath,
                               std::filesystem::path* where = nullptr);

    // Service's side: binds and listens (the folder is made private). Returns
    // the socket, or -1 with the error number in `error`
    // (kErrorServiceAlreadyRunning when another process listens there).
    static int Listen(const std::filesystem::path& socketPath, uint32_t& error);
    // How long an accepted connection may stay silent before its request
    // arrives; it is closed then.
    static constexpr int kRequestWaitMs = 2000;
    // Takes the request that has arrived on a connection, without waiting;
    // false when none is there or it is malformed.
    static bool TakeRequest(int connection, ControlRequest& request);
    static void SendAnswer(int connection, const ControlAnswer& answer);
    // True when the connected peer runs as this process's user.
    static bool PeerIsSameUser(int connection);
};

} // namespace platform

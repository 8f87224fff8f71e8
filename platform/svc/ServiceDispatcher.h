#pragma once
// The service's side of the per-user service manager. A program started by the
// manager hands its main function to Run (which blocks on the calling thread,
// as the control dispatcher does); the main function runs on a thread of its
// own with the service name and the start arguments, registers its control
// handler and reports its status. Control codes then run the handler on the
// thread that called Run, one at a time; status queries are answered from the
// last reported status meanwhile, so they never wait for a busy handler.
// SIGTERM, SIGINT and SIGHUP, the system's way to ask a program to end, reach
// the handler as a stop control once the service can take one.

#include "platform/svc/ServiceTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// args[0] is the service name, the start arguments follow.
using ServiceMainFunction = std::function<void(const std::vector<std::string>& args)>;
using ServiceHandlerFunction = std::function<void(uint32_t control)>;

struct ServiceStatusHandleTag;
using ServiceStatusHandle = ServiceStatusHandleTag*;

class CServiceDispatcher {
public:
    // Returns when the service has reported the stopped state (true), or at once
    // with false and kErrorFailedServiceControllerConnect when the program was
    // not started by the manager (kErrorServiceAlreadyRunning when another
    // process serves the same service).
    static bool Run(const ServiceMainFunction& serviceMain);
    // Null outside a running dispatcher (kErrorServiceDoesNotExist).
    static ServiceStatusHandle RegisterHandler(const std::string& name, ServiceHandlerFunction handler);
    static bool SetStatus(ServiceStatusHandle handle, const ServiceStatus& status);
};

} // namespace platform

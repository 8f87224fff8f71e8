// qx-service: installs, removes, starts and stops the background service, runs
// as that service under the service manager, or runs in the foreground with
// "-console".

#include "service/controller/Service.h"

namespace {

// Until the real synchroniser and sender are wired in, each worker only waits
// for its stop.
void WaitForStopOnly(svc::CServiceController& controller, bool sync)
{
    if (sync)
        controller.WaitSyncStop(-1);
    else
        controller.WaitSendStop(-1);
}

// The one service object, built before main and destroyed at exit, which
// stops the controller.
svc::CService gService;

} // namespace

int main(int argc, char** argv)
{
    gService.Controller().SetWorkerBodies(
        [](svc::CServiceController& c) { WaitForStopOnly(c, true); },
        [](svc::CServiceController& c) { WaitForStopOnly(c, false); });
    gService.RunAction(argc, argv);
    return 0;
}

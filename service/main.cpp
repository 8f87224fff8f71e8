// qx-service: installs, removes, starts and stops the background service, runs
// as that service under the service manager, or runs in the foreground with
// "-console".

#include "service/controller/Service.h"
#include "service/sender/SendThreadProc.h"
#include "service/sync/SyncThreadProc.h"

namespace {

// The one service object, built before main and destroyed at exit, which
// stops the controller.
svc::CService gService;

} // namespace

int main(int argc, char** argv)
{
    gService.Controller().SetWorkerBodies(svc::SyncThreadProc, svc::SendThreadProc);
    // Scripts and installers learn from the exit code whether the action
    // worked; the printed texts say why not.
    return gService.RunAction(argc, argv);
}

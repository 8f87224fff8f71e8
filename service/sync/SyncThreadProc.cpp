#include "service/sync/SyncThreadProc.h"

#include "service/controller/ServiceController.h"
#include "service/data/WorkerOdbc.h"
#include "service/sync/SyncWorker.h"

namespace svc {

unsigned SyncThreadProc(CServiceController& controller)
{
    // A connection of the worker's own: the controller may reconnect its
    // connection at any time.
    CWorkerOdbc odbc(controller.Odbc(), controller.SyncStopEvent());
    odbc.Follow();
    const SyncWorkerInputs inputs{
        odbc.Connection(),
        controller.GetMessengerDbPath(),
        [&controller] { return controller.GetSql(); },
        [&controller] { return controller.GetSyncInterval(); },
        controller.GetLogSink(),
        controller.SyncStopEvent(),
        [&controller] { controller.ReportSyncStatus(); },
        [&controller] { controller.StopSendThread(); },
        [&odbc] { odbc.Follow(); },
    };
    const SyncWorkerEnd end = RunSyncWorker(inputs);
    // The worker stops counting as running when this body returns, so its
    // status line is written as it will then stand.
    if (end == SyncWorkerEnd::Exited)
        controller.LogMessage("Sync Off\r\n");
    // Without a data source the worker has ended, yet it keeps counting as
    // running until it is stopped: its status stays on and a start command
    // changes nothing, as the client expects.
    if (end == SyncWorkerEnd::OdbcNotConnected)
        controller.WaitSyncStop(-1);
    return SyncWorkerExitCode(end);
}

} // namespace svc

#include "service/sender/SendThreadProc.h"

#include "service/controller/ServiceController.h"
#include "service/data/WorkerOdbc.h"
#include "service/sender/SendWorker.h"

namespace svc {

unsigned SendThreadProc(CServiceController& controller)
{
    const LogSink log = controller.GetLogSink();
    std::vector<std::string> configErrors;
    GatewaySettings gateway = LoadGatewaySettings(&configErrors);
    for (const std::string& error : configErrors)
        log("messenger.conf: " + error + "\r\n");

    // A connection of the worker's own: the controller may reconnect its
    // connection at any time.
    CWorkerOdbc odbc(controller.Odbc(), controller.SendStopEvent());
    odbc.Follow();
    const ServiceSettings settings = controller.GetSettings();
    const SendWorkerInputs inputs{
        odbc.Connection(),
        settings.messengerDb,
        SendTimetable{settings.sendOffset, settings.sendInterval, settings.sendOnce},
        [&controller] { return controller.GetSql(); },
        [&controller] {
            const ServiceSettings now = controller.GetSettings();
            return GatewayAccount{now.userName, now.password, now.appId};
        },
        std::move(gateway),
        log,
        controller.SendStopEvent(),
        [&controller] { controller.ReportSendStatus(); },
        [&odbc] { odbc.Follow(); },
    };
    const SendWorkerEnd end = RunSendWorker(inputs);
    // The worker stops counting as running when this body returns, so its
    // status line is written as it will then stand.
    if (end == SendWorkerEnd::Exited)
        controller.LogMessage("Sender Off\r\n");
    // Without a data source the worker has ended, yet it keeps counting as
    // running until it is stopped: its status stays on and a start command
    // changes nothing, as the client expects.
    if (end == SendWorkerEnd::OdbcNotConnected)
        controller.WaitSendStop(-1);
    return SendWorkerExitCode(end);
}

} // namespace svc

#pragma once
// The sender's timetable: after its start offset, and then at every interval
// (or once), it copies the rows of the data source into the Outbox and sends
// the Outbox to the gateway.

#include "platform/pipe/PipeEvent.h"
#include "service/data/OdbcConnection.h"
#include "service/data/WorkerLink.h"
#include "service/sender/OutboxSender.h"

#include <functional>
#include <string>

namespace svc {

struct SendTimetable {
    int offsetMs = -1;     // before the first cycle; negative waits for the stop only
    int intervalMs = 0;    // between cycles; negative waits for the stop only
    int once = 0;          // non-zero: one cycle, then the worker ends
};

struct SendWorkerInputs {
    COdbcConnection& odbc;                       // the worker's own
    std::string databasePath;                    // the client's database file
    SendTimetable timetable;                     // copied when the worker starts
    std::function<std::string()> statement;      // asked at every cycle
    std::function<GatewayAccount()> account;     // asked at every batch
    GatewaySettings gateway;
    LogSink log;
    const platform::PipeEvent& stop;
    std::function<void()> reportStatus;          // the "Sender On" status line
    // Before each cycle: brings `odbc` in line with the controller's
    // connection (none: `odbc` is used as it stands).
    std::function<void()> followSource;
};

enum class SendWorkerEnd {
    OdbcNotConnected,   // ended at once
    StoppedInOffset,    // stopped before the first cycle: ended silently
    Exited,             // after "Sending Thread has exited."
};

SendWorkerEnd RunSendWorker(const SendWorkerInputs& inputs);

// The worker's exit code for an end.
inline unsigned SendWorkerExitCode(SendWorkerEnd end)
{
    return end == SendWorkerEnd::OdbcNotConnected ? 1u : 0u;
}

} // namespace svc

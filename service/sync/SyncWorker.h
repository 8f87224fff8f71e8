#pragma once
// The synchroniser: at every interval it runs the data source's statement and
// replaces the client's Schedule with the rows it returns, so the Schedule
// folder shows what the sender will send next.

#include "platform/pipe/PipeEvent.h"
#include "service/data/OdbcConnection.h"
#include "service/data/SqliteDb.h"
#include "service/data/WorkerLink.h"

#include <functional>
#include <string>

namespace svc {

struct SyncWorkerInputs {
    COdbcConnection& odbc;                     // the worker's own
    std::string databasePath;                  // the client's database file
    std::function<std::string()> statement;    // asked at every cycle
    std::function<int()> intervalMs;           // asked before every wait
    LogSink log;
    const platform::PipeEvent& stop;
    std::function<void()> reportStatus;        // the "Sync On" status line
    std::function<void()> stopSender;          // the sender runs the same statement
    // Before each cycle: brings `odbc` in line with the controller's
    // connection (none: `odbc` is used as it stands).
    std::function<void()> followSource;
};

enum class SyncWorkerEnd {
    OdbcNotConnected,   // ended at once, silently
    Exited,             // after "Synchro Thread has exited."
};

enum class SyncCycleResult {
    Replaced,        // the Schedule holds the statement's rows
    NotReplaced,     // the Schedule could not be written; it keeps its old rows
    Stopped,         // stopped amid the rows: the Schedule keeps its old rows
    QueryFailed,     // the statement failed: the synchroniser ends
};

// One cycle on an open database.
SyncCycleResult RunSyncCycle(const SyncWorkerInputs& inputs, CSqliteDb& db);

SyncWorkerEnd RunSyncWorker(const SyncWorkerInputs& inputs);

inline unsigned SyncWorkerExitCode(SyncWorkerEnd end)
{
    return end == SyncWorkerEnd::OdbcNotConnected ? 1u : 0u;
}

} // namespace svc

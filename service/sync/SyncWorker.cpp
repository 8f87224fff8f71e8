/*
 * Runs the synchroniser. RunSyncWorker opens the client's database and then repeats RunSyncCycle,
 * with waits between cycles. Each cycle runs the source statement, stages every row it returns,
 * and only then swaps them into tblSchedule within a single transaction. The cycle's result picks
 * the next step: a failed statement stops the sender and ends the worker, and a stop ends the
 * worker. Replaced or NotReplaced leads to a wait and another cycle.
 */
#include "service/sync/SyncWorker.h"

#include "platform/text/Utf.h"
#include "service/data/MessageRowReader.h"
#include "service/data/OdbcStatement.h"
#include "service/data/SqliteTransaction.h"
#include "service/data/StagedRows.h"

namespace svc {

namespace {

void Log(const SyncWorkerInputs& in, const std::string& line)
{
    if (in.log)
        in.log(line);
}

// Used for store failures, and reads the error text from the database rather than from the
// statement.
void LogNotReplaced(const SyncWorkerInputs& in, const CSqliteDb& db)
{
    Log(in, "Cannot update the schedule: " + db.GetErrorText() + "\r\n");
}

} // namespace

SyncCycleResult RunSyncCycle(const SyncWorkerInputs& in, CSqliteDb& db)
{
    Log(in, "Syncronising data...\r\n");
    if (in.followSource)
        in.followSource();
    const std::string sql = in.statement ? in.statement() : std::string();
    COdbcStatement statement;
    // An empty statement callback gives empty SQL here, and the outcome is left to Execute.
    if (!statement.Execute(in.odbc, platform::Utf8ToUtf16(sql))) {
        if (statement.Stopped())
            return SyncCycleResult::Stopped;   // left waiting on the source at a stop
        Log(in, "SQL ERROR\r\n");
        Log(in, "Cannot execute query: " + sql + " (Error: " + statement.GetLastErrorText() + ")\r\n");
        return SyncCycleResult::QueryFailed;
    }
    Log(in, "SQL OK\r\n");

    // The source is read whole first, however slow it is, without the
    // store's write lock; neither a stop nor a failed fetch touches the
    // Schedule.
    CStagedRows staged(db);
    CMessageRowReader rows(statement, &in.stop);
    // All four Read outcomes return or break, so the code after the switch runs only once every
    // row has been staged.
    switch (staged.ReadAll(rows)) {
    case CStagedRows::Read::Done:
        break;
    case CStagedRows::Read::Stopped:
        Log(in, "Syncronising stopped: the schedule keeps its rows.\r\n");
        return SyncCycleResult::Stopped;
    case CStagedRows::Read::SourceFailed:
        // The error text comes from the statement, because the fetch failed and not the store.
        Log(in, "Cannot update the schedule: " + statement.GetLastErrorText() + "\r\n");
        return SyncCycleResult::NotReplaced;
    case CStagedRows::Read::StoreFailed:
        LogNotReplaced(in, db);
        return SyncCycleResult::NotReplaced;
    }
    statement.Close();
    // The old Schedule stays whole unless the new one is written whole, in
    // one short transaction.
    CSqliteTransaction transaction(db);
    // Each step runs only if the previous one succeeded, so the delete never happens without a
    // started transaction. A failed insert also stops before Commit.
    if (!transaction.Started() || !db.ExecChecked("Delete From tblSchedule;")
        || !staged.CopyInto(MessageTable::Schedule) || !transaction.Commit()) {
        LogNotReplaced(in, db);
        return SyncCycleResult::NotReplaced;
    }
    // Count is the number of staged rows, which is also the number written to the Schedule.
    Log(in, "Inserted " + std::to_string(staged.Count()) + " records into schedule.\r\n");
    Log(in, "CMD_SYNC_REFRESH\r\n");
    return SyncCycleResult::Replaced;
}

SyncWorkerEnd RunSyncWorker(const SyncWorkerInputs& in)
{
    // Returns before logging anything, so the controller's wait keeps the status on.
    if (!in.odbc.IsConnected())
        return SyncWorkerEnd::OdbcNotConnected;
    CSqliteDb db;
    if (!db.Open(in.databasePath))
        Log(in, "Error opening messenger database: " + db.GetErrorText() + ". \r\n");
    else if (!db.JournalNote().empty())
        Log(in, db.JournalNote() + "\r\n");

    Log(in, "Synchro Thread Running...\r\n");
    // The interval callback is read once here for the log and again before every wait, so a
    // changed interval takes effect at the next wait. With no callback it is 0.
    Log(in, "Recurring Sync Interval: " + std::to_string(in.intervalMs ? in.intervalMs() : 0)
                + " ms...\r\n");
    if (in.reportStatus)
        in.reportStatus();

    for (;;) {
        const SyncCycleResult cycle = RunSyncCycle(in, db);
        // Both workers run the same statement, so when it fails here the sender is stopped too.
        if (cycle == SyncCycleResult::QueryFailed) {
            if (in.stopSender)
                in.stopSender();
            break;
        }
        if (cycle == SyncCycleResult::Stopped)
            break;
        // NotReplaced reaches this wait like Replaced, so a store failure is retried next cycle.
        if (WaitForStop(in.stop, in.intervalMs ? in.intervalMs() : 0))
            break;
    }
    Log(in, "Synchro Thread has exited.\r\n");
    return SyncWorkerEnd::Exited;
}

} // namespace svc

#include "service/sync/SyncWorker.h"

#include "platform/text/Utf.h"
#include "service/data/MessageRowReader.h"
#include "service/data/OdbcStatement.h"
#include "service/data/SqliteTransaction.h"

#include <sqlite3.h>

namespace svc {

namespace {

void Log(const SyncWorkerInputs& in, const std::string& line)
{
    if (in.log)
        in.log(line);
}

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
    if (!statement.Execute(in.odbc, platform::Utf8ToUtf16(sql))) {
        if (statement.Stopped())
            return SyncCycleResult::Stopped;   // left waiting on the source at a stop
        Log(in, "SQL ERROR\r\n");
        Log(in, "Cannot execute query: " + sql + " (Error: " + statement.GetLastErrorText() + ")\r\n");
        return SyncCycleResult::QueryFailed;
    }
    Log(in, "SQL OK\r\n");

    // The old Schedule stays whole unless the new one is written whole.
    CSqliteTransaction transaction(db);
    if (!transaction.Started() || !db.ExecChecked("Delete From tblSchedule;")) {
        LogNotReplaced(in, db);
        return SyncCycleResult::NotReplaced;
    }
    // One statement for the whole cycle, each row bound to it.
    CMessageInsert insert(db, MessageTable::Schedule);
    CMessageRowReader rows(statement, &in.stop);
    int inserted = 0;
    while (rows.Next()) {
        const int added = insert.Insert(rows.From(), rows.To(), rows.Message(), rows.Coding());
        // Some failures (a full disk, say) end the whole transaction: the rows
        // that follow would land outside it, beside the old Schedule.
        if (added == 0 && sqlite3_get_autocommit(db.Handle())) {
            LogNotReplaced(in, db);
            return SyncCycleResult::NotReplaced;
        }
        inserted += added;
    }
    // Neither a stop nor a failed fetch leaves the Schedule with part of the
    // rows: the transaction is rolled back whole.
    if (rows.Stopped()) {
        Log(in, "Syncronising stopped: the schedule keeps its rows.\r\n");
        return SyncCycleResult::Stopped;
    }
    if (rows.Failed()) {
        Log(in, "Cannot update the schedule: " + statement.GetLastErrorText() + "\r\n");
        return SyncCycleResult::NotReplaced;
    }
    statement.Close();
    if (!transaction.Commit()) {
        LogNotReplaced(in, db);
        return SyncCycleResult::NotReplaced;
    }
    Log(in, "Inserted " + std::to_string(inserted) + " records into schedule.\r\n");
    Log(in, "CMD_SYNC_REFRESH\r\n");
    return SyncCycleResult::Replaced;
}

SyncWorkerEnd RunSyncWorker(const SyncWorkerInputs& in)
{
    if (!in.odbc.IsConnected())
        return SyncWorkerEnd::OdbcNotConnected;
    CSqliteDb db;
    if (!db.Open(in.databasePath))
        Log(in, "Error opening messenger database: " + db.GetErrorText() + ". \r\n");

    Log(in, "Synchro Thread Running...\r\n");
    Log(in, "Recurring Sync Interval: " + std::to_string(in.intervalMs ? in.intervalMs() : 0)
                + " ms...\r\n");
    if (in.reportStatus)
        in.reportStatus();

    for (;;) {
        const SyncCycleResult cycle = RunSyncCycle(in, db);
        if (cycle == SyncCycleResult::QueryFailed) {
            if (in.stopSender)
                in.stopSender();
            break;
        }
        if (cycle == SyncCycleResult::Stopped)
            break;
        if (WaitForStop(in.stop, in.intervalMs ? in.intervalMs() : 0))
            break;
    }
    Log(in, "Synchro Thread has exited.\r\n");
    return SyncWorkerEnd::Exited;
}

} // namespace svc

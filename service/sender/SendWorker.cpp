/*
 * Runs the sender's worker loop. RunSendWorker checks the ODBC link and opens the client's
 * database, then files results the gateway kept from an earlier run. It then waits out the start
 * offset and repeats CSendCycle::Run until a cycle fails, the timetable asks for one cycle only,
 * or a stop arrives during the interval wait. Each cycle copies the statement's rows into the
 * Outbox and then has the one COutboxSender send it. The cycle and the worker share the inputs,
 * the database handle and the stop event.
 */
#include "service/sender/SendWorker.h"

#include "platform/text/Utf.h"
#include "service/data/OdbcStatement.h"
#include "service/sender/OutboxCopy.h"

namespace svc {

namespace {

class CSendCycle {
public:
    // Holds references to the inputs and the database, so both must outlive the cycle. The sender
    // is built once here and reused by every cycle of the worker.
    CSendCycle(const SendWorkerInputs& in, CSqliteDb& db)
        : in_(in), db_(db),
          sender_(db, in.gateway, in.account, in.log, &in.stop)
    {
    }

    // False when the data source's statement failed.
    bool Run()
    {
        Log("Sending SMS data...\r\n");
        if (in_.followSource)
            in_.followSource();
        // With no statement callback the query text is empty, and the Execute call below decides
        // the outcome.
        const std::string sql = in_.statement ? in_.statement() : std::string();
        COdbcStatement statement;
        if (!statement.Execute(in_.odbc, platform::Utf8ToUtf16(sql))) {
            // A stop while waiting on the source ends the loop without an error line.
            if (statement.Stopped())
                return false;   // left waiting on the source at a stop
            Log("Cannot execute query: " + sql + " (Error: " + statement.GetLastErrorText()
                + ")\r\n");
            return false;
        }
        // The copy runs before Close, because it reads the rows through the still-open statement.
        CopyToOutbox(statement, db_, in_.log, &in_.stop);
        statement.Close();
        Log("CMD_SEND_REFRESH\r\n");
        // The refresh line is written before and after sending, so the client redraws the Outbox
        // both when the rows arrive and when their sends are filed.
        sender_.SendOutbox();
        Log("CMD_SEND_REFRESH\r\n");
        return true;
    }

private:
    void Log(const std::string& line) const
    {
        if (in_.log)
            in_.log(line);
    }

    const SendWorkerInputs& in_;
    CSqliteDb& db_;
    COutboxSender sender_;
};

} // namespace

SendWorkerEnd RunSendWorker(const SendWorkerInputs& in)
{
    // Turns a missing log sink into no output, so the log calls below need no check.
    const auto log = [&in](const std::string& line) {
        if (in.log)
            in.log(line);
    };
    // Nothing is opened or logged beyond "ODBC Error", and the exit code becomes 1.
    if (!in.odbc.IsConnected()) {
        log("ODBC Error");
        return SendWorkerEnd::OdbcNotConnected;
    }
    CSqliteDb db;
    // A failed open is only logged, and the worker goes on with the unopened handle.
    if (!db.Open(in.databasePath))
        log("Error opening messenger database: " + db.GetErrorText() + ". \r\n");
    else if (!db.JournalNote().empty())
        log(db.JournalNote() + "\r\n");

    // A copy, so later changes to the inputs do not move this run's timing.
    const SendTimetable timetable = in.timetable;
    log("Sending Thread Running...\r\n");
    log("Send Offset: " + std::to_string(timetable.offsetMs) + " ms...\r\n");
    log("Send Once: " + std::to_string(timetable.once) + " ...\r\n");
    log("Send Interval: " + std::to_string(timetable.intervalMs) + " ms...\r\n");
    if (in.reportStatus)
        in.reportStatus();

    // What the gateway accepted in a run that ended before its filing is
    // filed now, not at the first round after the offset.
    COutboxSender(db, in.gateway, in.account, in.log, &in.stop).FileKeptResults();
    // A stop during the offset ends the worker without the exit line.
    if (WaitForStop(in.stop, timetable.offsetMs))
        return SendWorkerEnd::StoppedInOffset;

    CSendCycle cycle(in, db);
    while (cycle.Run()) {
        // A non-zero once ends the loop after the first successful cycle, and a stop during the
        // interval wait ends it as well.
        if (timetable.once != 0 || WaitForStop(in.stop, timetable.intervalMs))
            break;
    }
    log("Sending Thread has exited.\r\n");
    return SendWorkerEnd::Exited;
}

} // namespace svc

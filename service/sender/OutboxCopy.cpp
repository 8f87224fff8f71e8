#include "service/sender/OutboxCopy.h"

#include "service/data/MessageRowReader.h"
#include "service/data/SqliteTransaction.h"
#include "service/data/StagedRows.h"

namespace svc {

namespace {

int Failed(const LogSink& log, const std::string& reason)
{
    if (log)
        log("Cannot copy the rows into the outbox: " + reason + "\r\n");
    return -1;
}

} // namespace

int CopyToOutbox(COdbcStatement& statement, CSqliteDb& db, const LogSink& log, const platform::PipeEvent* stop)
{
    // The source is read whole before the store's write lock is taken, so a
    // slow source holds up no writer of either program.
    CMessageRowReader rows(statement, stop);
    CStagedRows staged(db);
    switch (staged.ReadAll(rows)) {
    case CStagedRows::Read::Done:
        break;
    case CStagedRows::Read::Stopped:
        return Failed(log, "stopped");
    case CStagedRows::Read::SourceFailed:
        return Failed(log, statement.GetLastErrorText());
    case CStagedRows::Read::StoreFailed:
        return Failed(log, db.GetErrorText());
    }
    // An empty result touches nothing, not even the write lock.
    if (staged.Count() == 0)
        return 0;
    CSqliteTransaction transaction(db);
    if (!transaction.Started() || !staged.CopyInto(MessageTable::Outbox) || !transaction.Commit())
        return Failed(log, db.GetErrorText());
    return staged.Count();
}

} // namespace svc

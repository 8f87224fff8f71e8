#include "service/sender/OutboxCopy.h"

#include "service/data/MessageRowReader.h"
#include "service/data/SqliteTransaction.h"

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
    CMessageRowReader rows(statement, stop);
    // An empty result touches nothing, not even the write lock.
    if (!rows.Next())
        return rows.Failed() ? Failed(log, statement.GetLastErrorText()) : 0;

    CSqliteTransaction transaction(db);
    if (!transaction.Started())
        return Failed(log, db.GetErrorText());
    CMessageInsert insert(db, MessageTable::Outbox);
    int copied = 0;
    do {
        if (insert.Insert(rows.From(), rows.To(), rows.Message(), rows.Coding()) != 1)
            return Failed(log, db.GetErrorText());
        ++copied;
    } while (rows.Next());
    if (rows.Stopped())
        return Failed(log, "stopped");
    if (rows.Failed())
        return Failed(log, statement.GetLastErrorText());
    if (!transaction.Commit())
        return Failed(log, db.GetErrorText());
    return copied;
}

} // namespace svc

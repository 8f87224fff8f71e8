#pragma once
// The sender's copy of the data source's rows into the Outbox.

#include "service/data/OdbcStatement.h"
#include "service/data/SqliteDb.h"
#include "service/data/WorkerLink.h"
#include "platform/pipe/PipeEvent.h"

namespace svc {

// Copies the rows of the running statement into the Outbox as they are
// fetched, in one checked transaction with one prepared INSERT: every row or
// none, since a half-copied set would be copied again next time. No row is
// held beyond its insert. The number of rows copied, or -1 when a failure
// (an insert, a fetch, the transaction) left the Outbox as it was; the
// failure is logged. A stop, when given, is looked at before every row: once
// set, the copy ends as a failure does, the Outbox as it was.
int CopyToOutbox(COdbcStatement& statement, CSqliteDb& db, const LogSink& log,
                 const platform::PipeEvent* stop = nullptr);

} // namespace svc

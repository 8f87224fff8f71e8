#pragma once
// The sender's copy of the data source's rows into the Outbox.

#include "service/data/OdbcStatement.h"
#include "service/data/SqliteDb.h"
#include "service/data/WorkerLink.h"
#include "platform/pipe/PipeEvent.h"

namespace svc {

// Copies the rows of the running statement into the Outbox: read whole into
// the connection's temporary table first (CStagedRows), then copied in one
// short checked transaction: every row or none, since a half-copied set
// would be copied again next time. The number of rows copied, or -1 when a
// failure (a fetch, the staging, the transaction) left the Outbox as it was;
// the failure is logged. A stop, when given, is looked at before every row: once
// set, the copy ends as a failure does, the Outbox as it was.
int CopyToOutbox(COdbcStatement& statement, CSqliteDb& db, const LogSink& log,
                 const platform::PipeEvent* stop = nullptr);

} // namespace svc

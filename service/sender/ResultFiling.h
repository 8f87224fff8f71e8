#pragma once
// Files the gateway's results of one batch: each accepted message is copied
// from the Outbox to Sent Items with its status and then leaves the Outbox,
// all in one transaction. A result for a row that is not part of the batch
// just sent is ignored.

#include "service/data/WorkerLink.h"
#include "service/data/SqliteDb.h"
#include "service/sender/SendResults.h"

#include <set>
#include <vector>

namespace svc {

// The number of rows moved to Sent Items; 0 when the transaction failed (then
// nothing moved).
int FileSendResults(CSqliteDb& db, const std::vector<SendResult>& results,
                    const std::set<long long>& batchPkIds, const LogSink& log);

} // namespace svc

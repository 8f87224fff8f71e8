#pragma once
// The results kept beside the store (CKeptResults) filed outside a send: as
// soon as a program opens its store, and before a command changes or
// removes Outbox rows. A row whose result is kept was accepted by the
// gateway; moved to Drafts and sent, or changed, it would go out again.

#include "core/send/OutboxStore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace msg {

struct KeptFilingOutcome {
    // Another run holds the send lock: it files them itself.
    bool sendRunning = false;
    // The store, the lock or the file failed (the results stay kept).
    std::string error;
    bool diskFull = false;
    // What was filed now, what stays held, what matched no row and was dropped.
    BatchFiling filing;
    // The rows whose results stay kept (held, or not filed yet).
    std::vector<std::int64_t> kept;
};

// Files what the file beside the store of `db` holds, under the send lock
// (never waiting for it) and waiting for the store at most the busy
// time-out once, and not at all once `stop` says so.
KeptFilingOutcome FileKeptResults(sqlite3* db, std::function<bool()> stop = {});

// The Outbox rows that meet `condition` (fixed SQL on tblOutbox, never
// outside input) among `kept`, in id order; false with `error` when they
// cannot be read.
bool KeptAmong(sqlite3* db, const std::vector<std::int64_t>& kept, const std::string& condition,
               std::vector<std::int64_t>& rows, std::string& error);

} // namespace msg

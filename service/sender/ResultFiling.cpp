/*
 * Moves one batch's accepted messages from the Outbox to Sent Items inside a single transaction.
 * Two statements are prepared once and run again for each result: the first copies the row with
 * the gateway's status and the current time, the second deletes it from the Outbox. Results for
 * ids outside the batch are logged and skipped. A copy that matches no row counts as already
 * filed. Every early return of 0 happens before Commit.
 */
#include "service/sender/ResultFiling.h"

#include "service/data/SqliteTransaction.h"

#include <sqlite3.h>

namespace svc {

namespace {

// ?1 is the gateway status and ?2 the Outbox id. SENTTIME and STATUSTIME both take the current
// Unix time in seconds.
const char* const kCopyToSentItems =
    "INSERT INTO tblSentItems(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
    "`BATCH`, `SENTTIME`, `FKSTATUSID`, `STATUSTIME`) SELECT `PKID`, `FROM`, `TO`, `CONTACT`, "
    "`MESSAGE`, `SIZE`, `CODING`, `BATCH`, strftime('%s','now'), ?1, strftime('%s','now') "
    "FROM TBLOUTBOX WHERE pkId = ?2;";
const char* const kDeleteFromOutbox = "DELETE FROM TBLOUTBOX WHERE pkId = ?1;";

void Log(const LogSink& log, const std::string& line)
{
    if (log)
        log(line);
}

// Owns one prepared statement and finalizes it on destruction, and is non-copyable so that no
// statement is finalized twice. A failed Prepare leaves it null, which get() reports.
class Prepared {
public:
    Prepared(CSqliteDb& db, const char* sql) { db.Prepare(sql, &statement_); }
    ~Prepared() { sqlite3_finalize(statement_); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Runs a prepared statement once; the rows it changed, or -1 on failure.
int Step(sqlite3* db, sqlite3_stmt* statement)
{
    const int rc = sqlite3_step(statement);
    // Reset right away so the next result can bind and step the same statement again.
    sqlite3_reset(statement);
    // A copy whose id is no longer in the Outbox changes 0 rows, which is not a failure.
    return rc == SQLITE_DONE ? sqlite3_changes(db) : -1;
}

} // namespace

int FileSendResults(CSqliteDb& db, const std::vector<SendResult>& results,
                    const std::set<long long>& batchPkIds, const LogSink& log)
{
    if (results.empty())
        return 0;
    CSqliteTransaction transaction(db);
    if (!transaction.Started()) {
        Log(log, "Cannot file the send results: " + db.GetErrorText() + "\r\n");
        return 0;
    }
    Prepared copy(db, kCopyToSentItems);
    Prepared remove(db, kDeleteFromOutbox);
    if (!copy.get() || !remove.get()) {
        Log(log, "Cannot file the send results: " + db.GetErrorText() + "\r\n");
        return 0;
    }
    int filed = 0;
    for (const SendResult& result : results) {
        // Only ids sent in this batch may move; any other result is logged and filed nothing.
        if (!batchPkIds.count(result.pkId)) {
            Log(log, "Ignoring a result for message " + std::to_string(result.pkId)
                         + ", which was not in this batch.\r\n");
            continue;
        }
        sqlite3_bind_int(copy.get(), 1, result.status);
        sqlite3_bind_int64(copy.get(), 2, result.pkId);
        const int copied = Step(db.Handle(), copy.get());
        if (copied < 0) {
            Log(log, "Cannot file message " + std::to_string(result.pkId) + " in Sent Items: "
                         + sqlite3_errmsg(db.Handle()) + "\r\n");
            // Some failures end the whole transaction; what follows must not
            // run outside it.
            if (sqlite3_get_autocommit(db.Handle()))
                return 0;
            continue;
        }
        if (copied == 0)
            continue;   // already filed by an earlier result line
        sqlite3_bind_int64(remove.get(), 1, result.pkId);
        if (Step(db.Handle(), remove.get()) < 0) {
            Log(log, "Cannot file the send results: " + std::string(sqlite3_errmsg(db.Handle()))
                         + "\r\n");
            return 0;   // the transaction rolls back: no row is in both folders
        }
        // Counts only rows that were both copied and removed.
        ++filed;
    }
    if (!transaction.Commit()) {
        Log(log, "Cannot file the send results: " + db.GetErrorText() + "\r\n");
        return 0;
    }
    return filed;
}

} // namespace svc

#pragma once
// The Outbox side of a send, on one connection of its own: the batch
// selection (the first rows by text and id, grouped per sender, text, batch
// label and coding), the write that shows the store can take a batch's
// filing before the batch goes out, and the set-based filing of the results.
//
// Every failure keeps SQLite's own message and code, read from the
// connection at the failing call, before a rollback or anything else runs on
// it and replaces them.

#include "core/db/Statement.h"
#include "core/send/BatchGroups.h"
#include "core/send/SendDocument.h"
#include "core/send/SendResults.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

struct sqlite3;

namespace msg {

inline constexpr int kSendBatchSize = 1000;

struct OutboxBatch {
    std::vector<MessageGroup> groups;
    std::vector<std::int64_t> ids;
    // What each row held as it went out (RowCheck.h), by id: its result is
    // filed onto that row alone.
    std::unordered_map<std::int64_t, std::int64_t> checks;
    std::size_t bytes = 0;   // about what its rows hold: senders, texts and recipient elements
};

struct BatchFiling {
    int filed = 0;                       // rows moved to Sent Items
    std::vector<std::int64_t> failed;    // rows with a result whose copy could not be written
    std::vector<std::int64_t> ignored;   // results for rows that were not in the batch
    // Results whose row is no longer in the Outbox as it went out: another
    // message has its id now, or it is gone (and not in Sent Items either).
    std::vector<std::int64_t> unmatched;
};

class COutboxStore {
public:
    // `rowRule`: a fixed SQL condition on tblOutbox rows that may go (empty:
    // every row); never outside input.
    explicit COutboxStore(sqlite3* db, std::string rowRule = {});
    ~COutboxStore();
    COutboxStore(const COutboxStore&) = delete;
    COutboxStore& operator=(const COutboxStore&) = delete;

    // Rows that may go; -1 when they cannot be counted.
    long long CountWaiting();
    // Rows whose results are held (kept, but they cannot be filed): they
    // never go out again, so no batch takes them.
    // Set once the results kept beside the store were filed through this
    // object (KeptFiled()), with those that stay held.
    void SetHeld(const std::vector<SendResult>& held, int filed);
    bool KeptFiled() const { return keptFiled_; }
    // The rows that filing moved to Sent Items.
    int KeptFiledRows() const { return keptFiledRows_; }
    const std::vector<SendResult>& Held() const { return held_; }
    // What the Outbox rows `ids` hold now (RowCheck.h), for the rows created
    // no later than `createdBy` (seconds since the epoch): the rows a result
    // that named its row by id alone can have been sent from.
    bool ChecksOfRows(const std::vector<std::int64_t>& ids, std::int64_t createdBy,
                      std::unordered_map<std::int64_t, std::int64_t>& checks);
    // The next batch: the first rows by text and id after the last row of
    // the batch before, so rows sent earlier in this run that are still in
    // the Outbox stay behind. False on a store error.
    bool SelectBatch(const std::string& appId, OutboxBatch& batch);
    // Asks the store whether it can take the batch's filing now, beside the
    // filing of the batches marked before and not yet filed, and from then on
    // leaves its rows out of later batches of the run. The check writes as
    // the filing will, new pages of the file for about what the filing's
    // copies take and the pages it changes into the journal, then rolls back,
    // so it costs no commit. False (with the store's error) when that write
    // fails: a read-only file, a full disk or a store at its size limit
    // (DiskFull). Nothing may go then. It is an estimate: a filing may still
    // need more (its rows spread over many pages); what makes that safe is
    // that the results are kept on disk before the filing (CKeptResults).
    bool MarkInFlight(const OutboxBatch& batch);
    // The results that belong to the batch, each row once (the first result
    // counts); the rows of results outside it go to `ignored` when given.
    static std::vector<SendResult> OfBatch(const OutboxBatch& batch, const std::vector<SendResult>& results,
                                           std::vector<std::int64_t>* ignored = nullptr);
    // In one transaction: one INSERT ... SELECT copies every result's row to
    // Sent Items with its status, one DELETE removes exactly the copied rows
    // from the Outbox. A result is filed onto its row only while the row
    // holds what it held when it went out (its rowCheck); one that matches no
    // row is left out (filing.unmatched). Results for rows outside the batch
    // are left out; a row whose copy is refused stays in the Outbox
    // (filing.failed). False (and nothing filed) when the transaction failed.
    bool File(const OutboxBatch& batch, const std::vector<SendResult>& results, BatchFiling& filing);

    const std::string& Error() const { return error_; }
    // The last error was a full disk, or a store at its size limit.
    bool DiskFull() const;
    // The last error was a lock another connection held past the busy
    // time-out: the same call may succeed later.
    bool Busy() const;
    // Asked after a call that met a busy store, with the number of tries so
    // far; true tries the call again. Unset, a busy store fails the call.
    void SetBusyRetry(std::function<bool(int tries)> retry) { retry_ = std::move(retry); }
    sqlite3* Handle() const { return db_; }

private:
    // Runs `call` again while it meets a busy store and the retry says so.
    template <typename Call>
    bool Retried(Call call);
    bool SelectOnce(const std::string& appId, OutboxBatch& batch);
    bool ProbeOnce(std::int64_t probeBytes);
    bool FileOnce(const std::string& json, std::vector<std::int64_t> resultIds, std::size_t distinct,
                  BatchFiling& filing);
    // Keeps the connection's current error; call it before anything else
    // runs on the connection.
    bool Fail(const char* what);
    bool Fail(const char* what, int code, const std::string& message);
    // Prepares the statement at its first use; it then serves every batch.
    bool Ready(CStatement& statement, const std::string& sql);
    // About what the filing of a batch writes: what the check asks room for.
    static std::int64_t FilingBytes(const OutboxBatch& batch);
    // Whether the disk of the store's file can give what the filing of a
    // batch needs; false (and the error of a full disk) when it cannot.
    bool DiskHasRoom(std::int64_t probeBytes);
    // Copies every result's row to Sent Items: 1 when each one was copied,
    // 0 (and nothing copied) when some were not, -1 on a store error (kept).
    int CopyWhole(const std::string& json, std::size_t rows);
    // Copies the rows that can be copied and reads back their ids.
    bool CopyEach(const std::string& json, std::vector<std::int64_t>& copied);
    // Deletes exactly the copied rows from the Outbox.
    bool RemoveCopied(const std::vector<std::int64_t>& copied);
    // Results not copied: rows still in the Outbox as they went out (their
    // copy was refused) and results that match no row.
    bool ReadNotCopied(const std::string& json, BatchFiling& filing);

    // Where the next batch starts: after this text and id.
    struct Cursor {
        SqlKey text;
        std::int64_t id = 0;
    };

    sqlite3* db_;
    std::string rowRule_;
    std::optional<Cursor> cursor_;   // after the last batch that went out
    std::optional<Cursor> next_;     // after the batch selected last
    std::int64_t unfiledBytes_ = 0;   // the filings of batches marked in flight, not yet filed
    std::vector<SendResult> held_;
    std::string heldJson_ = "[]";     // the ids of held rows
    bool keptFiled_ = false;
    int keptFiledRows_ = 0;
    std::string error_;
    int errorCode_ = 0;
    std::function<bool(int)> retry_;
    CStatement selectFirst_, selectAfter_, selectAfterNull_, probe_, copy_, copyReturning_, remove_, notCopied_;
};

} // namespace msg

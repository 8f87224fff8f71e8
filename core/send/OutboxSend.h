#pragma once
// The Outbox send both programs run: batch after batch is selected, shown to
// be fileable (a write that fails as its filing would, undone at once), sent
// and filed. The filing of one batch runs while the next one is on the wire
// on its own connection, so at most two batches are in flight. What the
// gateway answered is kept on disk (CKeptResults) as soon as the reply is
// read, before the filing; a run first files what an earlier run left there,
// and sends nothing while that cannot be done. Each program brings its own
// exchange, texts and log lines through the hooks, and the reports of two
// overlapping batches come out in batch order.

#include "core/send/OutboxStore.h"
#include "core/send/ReportGate.h"

#include <string>

namespace msg {

// What one batch's exchange gave.
struct BatchExchange {
    std::string reply;        // head as received, body with chunk framing removed
    bool written = false;     // the whole request went out
    bool received = false;    // reply bytes arrived
    bool complete = false;    // the reply ended as its framing says
};

class IOutboxSendHooks {
public:
    virtual ~IOutboxSendHooks() = default;
    // Before batch `index` is selected; false ends the run (cancel, stop).
    virtual bool NextBatch(int index) = 0;
    // A cancel or a stop has been asked for.
    virtual bool Stopping() = 0;
    // The account of the next batch.
    virtual SendAccount Account() = 0;
    // Builds the request and runs the exchange, on the batch's own thread;
    // its reports go through `reports`.
    virtual BatchExchange Exchange(const OutboxBatch& batch, const SendAccount& account, CReportGate& reports) = 0;
    // The reply was read and its results kept; they are filed next.
    virtual void Replied(const OutboxBatch& batch, const BatchExchange& exchange) = 0;
    // The batch's results were filed; those whose row cannot be filed
    // (filing.failed) stay held, so that the row never goes out again. The
    // run goes on only when some were
    // and the reply came whole: the next batch would meet the same answer
    // (no reply, a refused login, a gateway that is down, a reply cut off).
    virtual void Filed(const OutboxBatch& batch, const BatchExchange& exchange, const BatchFiling& filing) = 0;
    // Results an earlier run kept but could not file were filed now; those
    // whose row cannot be filed are held (filing.failed), those that match
    // no row are dropped (filing.unmatched).
    virtual void EarlierFiled(const BatchFiling& filing) = 0;
    // The store is held by another program and the run waits for it, so far
    // `seconds` long; it waits on until a cancel or a stop.
    virtual void WaitingForStore(int seconds) { (void)seconds; }
    // The store could not be read or written, or the results could not be
    // kept (its error; `diskFull` when its disk is full or it is at its size
    // limit); the run ends and no further batch goes out.
    virtual void StoreFailed(const std::string& error, bool diskFull) = 0;
};

struct SendRunResult {
    int filed = 0;
    bool storeFailed = false;
    // The run ended before the Outbox was sent: a store error, a batch that
    // filed nothing, a reply cut off.
    bool broken = false;
};

// The rows that may go (-1 when they cannot be counted), waiting while
// another connection holds the store until a cancel or a stop. The results
// kept beside the store are filed first (nothing is counted when that
// fails), so rows whose results stay held are not counted.
// kKeptNotFiled: the kept results could not be filed (told through the hooks).
inline constexpr long long kKeptNotFiled = -2;
long long CountOutbox(COutboxStore& store, IOutboxSendHooks& hooks);

// Files the results kept beside the store and sends up to `batches` batches
// of the store's Outbox (none: the kept results are filed alone). The caller
// holds the send lock (COutboxSendLock).
SendRunResult RunOutboxSend(COutboxStore& store, int batches, IOutboxSendHooks& hooks);

} // namespace msg

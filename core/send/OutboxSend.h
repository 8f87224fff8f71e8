#pragma once
// The Outbox send both programs run: batch after batch is selected, shown to
// be fileable (a write that fails as its filing would, undone at once), sent
// and filed. The filing of one batch runs while the next one is on the wire
// on its own connection, so at most two batches are in flight and a crash may
// send up to two again. Each program brings its own exchange, texts and log
// lines through the hooks, and the reports of two overlapping batches come
// out in batch order.

#include "core/send/OutboxStore.h"
#include "core/send/ReportGate.h"

#include <string>

namespace msg {

// What one batch's exchange gave.
struct BatchExchange {
    std::string reply;        // head as received, body with chunk framing removed
    bool written = false;     // the whole request went out
    bool received = false;    // reply bytes arrived
};

class IOutboxSendHooks {
public:
    virtual ~IOutboxSendHooks() = default;
    // Before batch `index` is selected; false ends the run (cancel, stop).
    virtual bool NextBatch(int index) = 0;
    // The account of the next batch.
    virtual SendAccount Account() = 0;
    // Builds the request and runs the exchange, on the batch's own thread;
    // its reports go through `reports`.
    virtual BatchExchange Exchange(const OutboxBatch& batch, const SendAccount& account, CReportGate& reports) = 0;
    // The reply is there and about to be read.
    virtual void Replied(const OutboxBatch& batch, const BatchExchange& exchange) = 0;
    // The batch's results were filed; false ends the run after the batch on
    // the wire has been filed too. Both programs end it when a batch filed
    // nothing: the next batch would meet the same answer (no reply, a
    // refused login, a gateway that is down).
    virtual bool Filed(const OutboxBatch& batch, const BatchExchange& exchange, const BatchFiling& filing) = 0;
    // The store could not be read or written (its error; `diskFull` when its
    // disk is full or it is at its size limit); the run ends and no further
    // batch goes out.
    virtual void StoreFailed(const std::string& error, bool diskFull) = 0;
};

struct SendRunResult {
    int filed = 0;
    bool storeFailed = false;
};

// Sends up to `batches` batches of the store's Outbox.
SendRunResult RunOutboxSend(COutboxStore& store, int batches, IOutboxSendHooks& hooks);

} // namespace msg

#include "core/send/OutboxSend.h"

#include <future>
#include <memory>
#include <optional>

namespace msg {
namespace {

class CSendRun {
public:
    CSendRun(COutboxStore& store, IOutboxSendHooks& hooks) : store_(store), hooks_(hooks) {}

    SendRunResult Run(int batches)
    {
        bool goOn = true;
        for (int i = 0; i < batches && goOn; ++i) {
            if (!hooks_.NextBatch(i))
                break;
            const SendAccount account = hooks_.Account();
            auto batch = std::make_unique<OutboxBatch>();
            if (!store_.SelectBatch(account.clientAppId, *batch)) {
                StoreFailed();
                break;
            }
            if (batch->ids.empty())
                break;
            if (!store_.MarkInFlight(*batch)) {
                StoreFailed();
                break;
            }
            if (done_)
                gate_.Hold();   // this batch's reports wait until the one before is filed
            auto exchange = std::async(std::launch::async, [this, b = batch.get(), &account] {
                return hooks_.Exchange(*b, account, gate_);
            });
            if (done_)
                goOn = FileDone();
            gate_.Release();
            Done(std::move(batch), account.clientAppId, exchange.get());
            // A reply without one result of ours has nothing to file: its
            // batch is settled before another batch goes out, which may
            // then not be wanted (a refused login).
            if (goOn && done_ && done_->results.empty())
                goOn = FileDone();
        }
        if (done_)
            FileDone();
        return result_;
    }

private:
    struct Sent {
        std::unique_ptr<OutboxBatch> batch;
        BatchExchange exchange;
        std::vector<SendResult> results;
    };

    void Done(std::unique_ptr<OutboxBatch> batch, const std::string& appId, BatchExchange exchange)
    {
        if (exchange.received)
            hooks_.Replied(*batch, exchange);
        std::vector<SendResult> results;
        if (exchange.received)
            results = ReadSendResults(exchange.reply, appId);
        done_ = Sent{std::move(batch), std::move(exchange), std::move(results)};
    }

    // Files the batch whose exchange has ended; false ends the run.
    bool FileDone()
    {
        Sent sent = std::move(*done_);
        done_.reset();
        BatchFiling filing;
        if (!store_.File(*sent.batch, sent.results, filing)) {
            StoreFailed();
            return false;
        }
        result_.filed += filing.filed;
        return hooks_.Filed(*sent.batch, sent.exchange, filing);
    }

    void StoreFailed()
    {
        result_.storeFailed = true;
        hooks_.StoreFailed(store_.Error(), store_.DiskFull());
    }

    COutboxStore& store_;
    IOutboxSendHooks& hooks_;
    CReportGate gate_;
    std::optional<Sent> done_;
    SendRunResult result_;
};

} // namespace

SendRunResult RunOutboxSend(COutboxStore& store, int batches, IOutboxSendHooks& hooks)
{
    return CSendRun(store, hooks).Run(batches);
}

} // namespace msg

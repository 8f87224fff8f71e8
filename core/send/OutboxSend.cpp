#include "core/send/OutboxSend.h"

#include "core/send/KeptResults.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace msg {
namespace {

// A filing that meets a busy store tries again as long as the run goes on;
// after a cancel or a stop it still tries this many times (each try waits
// out the busy time-out), since the stop waits for it. Its results stay kept
// either way and are filed by the next run.
constexpr int kFilingTriesAfterStop = 6;
// Between tries: a write-ahead log answers a conflicting write at once.
constexpr auto kRetryPause = std::chrono::milliseconds(50);

class CSendRun {
public:
    CSendRun(COutboxStore& store, IOutboxSendHooks& hooks) : store_(store), hooks_(hooks), kept_(store.Handle())
    {
        store_.SetBusyRetry([this](int) { return KeepWaiting(); });
    }

    ~CSendRun() { store_.SetBusyRetry({}); }

    SendRunResult Run(int batches)
    {
        if (!kept_.Open()) {
            KeepFailed();
            return result_;
        }
        if (!FileEarlierResults())
            return result_;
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
            if (i == 0 && !kept_.Reserve()) {
                KeepFailed();
                break;
            }
            if (done_)
                gate_.Hold();   // this batch's reports wait until the one before is filed
            // The reply's results are kept on the batch's own thread, while
            // the batch before is being filed.
            auto exchange = std::async(std::launch::async, [this, b = batch.get(), &account, slot = i % 2] {
                return ExchangeAndKeep(*b, account, slot);
            });
            if (done_)
                goOn = FileDone();
            gate_.Release();
            Done(std::move(batch), exchange.get());
            // A reply without one result of ours, or one cut off, ends the
            // run: its batch is settled before another batch goes out, which
            // may then not be wanted (a refused login).
            if (goOn && done_ && (done_->results.empty() || !done_->exchange.complete || keepFailed_))
                goOn = FileDone();
        }
        if (done_)
            FileDone();
        // Every kept result is filed: the next run has nothing to file first.
        if (!unfiled_)
            kept_.Clear();
        return result_;
    }

private:
    struct Sent {
        std::unique_ptr<OutboxBatch> batch;
        BatchExchange exchange;
        std::vector<SendResult> results;
    };

    bool KeepWaiting()
    {
        if (!hooks_.Stopping()) {
            std::this_thread::sleep_for(kRetryPause);
            return true;
        }
        return filing_ && triesAfterStop_++ < kFilingTriesAfterStop;
    }

    // Files what an earlier run kept and could not file; false when that
    // cannot be done now, and nothing may be sent: a row with a kept result
    // must not go out again.
    bool FileEarlierResults()
    {
        std::vector<SendResult> results;
        if (!kept_.ReadAll(results)) {
            KeepFailed();
            return false;
        }
        if (results.empty())
            return true;
        OutboxBatch earlier;
        for (const auto& r : results)
            earlier.ids.push_back(r.pkId);
        BatchFiling filing;
        if (!File(earlier, results, filing))
            return false;
        // Rows already filed are not copied again: only what was still waiting counts.
        if (filing.filed > 0 || !filing.failed.empty())
            hooks_.EarlierFiled(filing);
        kept_.Clear();
        return true;
    }

    struct Answer {
        BatchExchange exchange;
        std::vector<SendResult> results;
        bool kept = true;
    };

    // Runs the batch's exchange and keeps its results on disk before
    // anything else can fail.
    Answer ExchangeAndKeep(const OutboxBatch& batch, const SendAccount& account, int slot)
    {
        Answer answer;
        answer.exchange = hooks_.Exchange(batch, account, gate_);
        if (answer.exchange.received)
            answer.results = ReadSendResults(answer.exchange.reply, account.clientAppId);
        const std::vector<SendResult> mine = COutboxStore::OfBatch(batch, answer.results);
        answer.kept = mine.empty() || kept_.Keep(slot, mine);
        return answer;
    }

    void Done(std::unique_ptr<OutboxBatch> batch, Answer answer)
    {
        if (answer.exchange.received)
            hooks_.Replied(*batch, answer.exchange);
        // A batch whose results could not be kept is still filed, and ends the run.
        if (!answer.kept)
            KeepFailed();
        done_ = Sent{std::move(batch), std::move(answer.exchange), std::move(answer.results)};
    }

    bool File(const OutboxBatch& batch, const std::vector<SendResult>& results, BatchFiling& filing)
    {
        filing_ = true;
        const bool filed = store_.File(batch, results, filing);
        filing_ = false;
        if (!filed) {
            unfiled_ = true;
            StoreFailed();
        }
        result_.filed += filing.filed;
        return filed;
    }

    // Files the batch whose exchange has ended; false ends the run.
    bool FileDone()
    {
        Sent sent = std::move(*done_);
        done_.reset();
        BatchFiling filing;
        if (!File(*sent.batch, sent.results, filing))
            return false;
        hooks_.Filed(*sent.batch, sent.exchange, filing);
        const bool goOn = filing.filed > 0 && sent.exchange.complete && !keepFailed_;
        if (!goOn)
            result_.broken = true;
        return goOn;
    }

    void StoreFailed()
    {
        result_.storeFailed = true;
        result_.broken = true;
        hooks_.StoreFailed(store_.Error(), store_.DiskFull());
    }

    void KeepFailed()
    {
        keepFailed_ = true;
        result_.storeFailed = true;
        result_.broken = true;
        hooks_.StoreFailed(kept_.Error(), kept_.NoRoom());
    }

    COutboxStore& store_;
    IOutboxSendHooks& hooks_;
    CKeptResults kept_;
    CReportGate gate_;
    std::optional<Sent> done_;
    SendRunResult result_;
    bool filing_ = false;
    int triesAfterStop_ = 0;
    bool unfiled_ = false;
    bool keepFailed_ = false;
};

} // namespace

long long CountOutbox(COutboxStore& store, IOutboxSendHooks& hooks)
{
    store.SetBusyRetry([&hooks](int) {
        if (hooks.Stopping())
            return false;
        std::this_thread::sleep_for(kRetryPause);
        return true;
    });
    const long long n = store.CountWaiting();
    store.SetBusyRetry({});
    return n;
}

SendRunResult RunOutboxSend(COutboxStore& store, int batches, IOutboxSendHooks& hooks)
{
    return CSendRun(store, hooks).Run(batches);
}

} // namespace msg

#include "core/send/OutboxSend.h"

#include "core/db/BusyWait.h"
#include "core/send/KeptResults.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace msg {
namespace {

// A read or a filing that meets a busy store tries again as long as the run
// goes on. A cancel or a stop ends the wait once it has stood this long
// (CBusyWaitStop), so that a filing after a stop still gets in between
// another connection's short transactions, and a lock held long holds the
// stop no longer: what was kept and not filed stays kept and is filed next.
constexpr auto kStopGrace = std::chrono::seconds(1);
// Between tries: a write-ahead log answers a conflicting write at once.
constexpr auto kRetryPause = std::chrono::milliseconds(50);

class CSendRun {
public:
    CSendRun(COutboxStore& store, IOutboxSendHooks& hooks)
        : store_(store), hooks_(hooks), kept_(store.Handle()), stop_([this] { return StopEndsWait(); })
    {
        store_.SetBusyRetry([this](int tries) { return KeepWaiting(tries); });
    }

    ~CSendRun() { store_.SetBusyRetry({}); }

    // Files what the file beside the store still holds, once per store
    // object; false (told through the hooks) when that cannot be done now,
    // and nothing may be sent: a row with a kept result must not go out again.
    bool FileKept()
    {
        if (store_.KeptFiled())
            return true;
        if (!kept_.Open()) {
            KeepFailed();
            return false;
        }
        return FileEarlierResults();
    }

    SendRunResult Run(int batches)
    {
        // Filed before the count, by another run object: its rows count too.
        if (store_.KeptFiled())
            result_.filed += store_.KeptFiledRows();
        else if (!FileKept())
            return result_;
        if (!kept_.Open()) {
            KeepFailed();
            return result_;
        }
        held_ = store_.Held();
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
        // Every kept result is filed or held: the next run files only the held ones.
        if (!unfiled_ && !kept_.Settle(held_))
            KeepFailed();
        return result_;
    }

private:
    struct Sent {
        std::unique_ptr<OutboxBatch> batch;
        BatchExchange exchange;
        std::vector<SendResult> results;
        std::vector<SendResult> mine;
    };

    // Each try waited out the busy time-out: the wait is told, so that a
    // send that stands still says why.
    bool KeepWaiting(int tries)
    {
        if (StopEndsWait())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (stopSeen_) {
            std::this_thread::sleep_for(kRetryPause);
            return true;
        }
        if (tries == 1)
            waitSince_ = now - std::chrono::milliseconds(kBusyWaitMs);
        hooks_.WaitingForStore(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now - waitSince_).count()));
        std::this_thread::sleep_for(kRetryPause);
        return true;
    }

    // A cancel or a stop was asked for at least kStopGrace ago. Asked only on
    // the run's thread (its busy wait, its tries).
    bool StopEndsWait()
    {
        if (!hooks_.Stopping())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (!stopSeen_)
            stopSeen_ = now;
        return now - *stopSeen_ >= kStopGrace;
    }

    // A file an earlier version wrote names each row by its id alone: its
    // result is taken for the row that has the id only when that row was
    // made before the file was last written. A row made later (a new message
    // in a store put back from a backup) cannot be the one sent, and goes out.
    bool NameLegacyRows(std::vector<SendResult>& results)
    {
        std::vector<std::int64_t> ids;
        for (const auto& r : results)
            ids.push_back(r.pkId);
        std::unordered_map<std::int64_t, std::int64_t> checks;
        if (!store_.ChecksOfRows(ids, kept_.LastWritten(), checks)) {
            StoreFailed();
            return false;
        }
        for (auto& r : results) {
            const auto check = checks.find(r.pkId);
            r.rowCheck = check == checks.end() ? 0 : check->second;   // 0 matches no row
        }
        return true;
    }

    bool FileEarlierResults()
    {
        std::vector<SendResult> results;
        if (!kept_.ReadAll(results)) {
            KeepFailed();
            return false;
        }
        if (kept_.Legacy() && !NameLegacyRows(results))
            return false;
        std::vector<SendResult> held;
        int filed = 0;
        if (!results.empty()) {
            OutboxBatch earlier;
            for (const auto& r : results) {
                earlier.ids.push_back(r.pkId);
                earlier.checks[r.pkId] = r.rowCheck;
            }
            const std::vector<SendResult> mine = COutboxStore::OfBatch(earlier, results);
            BatchFiling filing;
            if (!File(earlier, mine, filing))
                return false;
            // Rows already filed are not copied again: only what was still waiting counts.
            if (filing.filed > 0 || !filing.failed.empty() || !filing.unmatched.empty())
                hooks_.EarlierFiled(filing);
            held = HeldOf(mine, filing);
            filed = filing.filed;
            if (!kept_.Settle(held)) {
                KeepFailed();
                return false;
            }
        }
        store_.SetHeld(held, filed);
        return true;
    }

    // The results of `filing` whose rows cannot be filed.
    static std::vector<SendResult> HeldOf(const std::vector<SendResult>& results, const BatchFiling& filing)
    {
        std::vector<SendResult> held;
        for (const auto id : filing.failed) {
            const auto r = std::find_if(results.begin(), results.end(), [id](const SendResult& s) { return s.pkId == id; });
            if (r != results.end())
                held.push_back(*r);
        }
        return held;
    }

    struct Answer {
        BatchExchange exchange;
        std::vector<SendResult> results;
        std::vector<SendResult> mine;   // the batch's own, with what their rows held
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
        answer.mine = COutboxStore::OfBatch(batch, answer.results);
        answer.kept = answer.mine.empty() || kept_.Keep(slot, answer.mine);
        return answer;
    }

    void Done(std::unique_ptr<OutboxBatch> batch, Answer answer)
    {
        if (answer.exchange.received)
            hooks_.Replied(*batch, answer.exchange);
        // A batch whose results could not be kept is still filed, and ends the run.
        if (!answer.kept)
            KeepFailed();
        done_ = Sent{std::move(batch), std::move(answer.exchange), std::move(answer.results), std::move(answer.mine)};
    }

    bool File(const OutboxBatch& batch, const std::vector<SendResult>& results, BatchFiling& filing)
    {
        const bool filed = store_.File(batch, results, filing);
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
        // Rows that cannot be filed stay held before their slot can be
        // written over by the batch after next.
        if (!filing.failed.empty()) {
            const auto held = HeldOf(sent.mine, filing);
            held_.insert(held_.end(), held.begin(), held.end());
            if (!kept_.Hold(held_)) {
                unfiled_ = true;   // the slot still holds them: the file is left as it is
                KeepFailed();
            }
        }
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
    CBusyWaitStop stop_;
    SendRunResult result_;
    std::vector<SendResult> held_;
    std::chrono::steady_clock::time_point waitSince_;
    std::optional<std::chrono::steady_clock::time_point> stopSeen_;
    bool unfiled_ = false;
    bool keepFailed_ = false;
};

} // namespace

long long CountOutbox(COutboxStore& store, IOutboxSendHooks& hooks)
{
    CSendRun run(store, hooks);
    if (!run.FileKept())
        return kKeptNotFiled;
    return store.CountWaiting();
}

SendRunResult RunOutboxSend(COutboxStore& store, int batches, IOutboxSendHooks& hooks)
{
    return CSendRun(store, hooks).Run(batches);
}

} // namespace msg

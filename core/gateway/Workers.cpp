#include "core/gateway/Workers.h"

#include "core/db/MessageDb.h"
#include "core/gateway/KeptFilingText.h"
#include "core/gateway/PollFiling.h"
#include "core/gateway/StatusText.h"
#include "core/gateway/WorkerResult.h"
#include "core/lang/LanguageTable.h"
#include "core/send/OutboxSend.h"
#include "core/send/OutboxSendLock.h"
#include "core/send/SendResults.h"
#include "platform/text/Utf.h"

#include <atomic>
#include <map>
#include <mutex>

namespace msg {
namespace {

intptr_t SendTo(const TargetPtr& window, WindowMessage message)
{
    return window ? window->Send(message) : 0;
}

void SendText(const TargetPtr& window, const CLanguageTable& texts, std::u16string_view key,
              std::initializer_list<std::u16string_view> inserts = {})
{
    WindowMessage m = MakeWorkerResult(WR_STATUS_TEXT);
    m.text = StatusText(texts, key, inserts);
    SendTo(window, m);
}

// The client's side of the shared send: the progress window's reports and
// the client's exchange.
class CClientSendHooks : public IOutboxSendHooks {
public:
    CClientSendHooks(CTcpIpClient& client, TargetPtr window)
        : client_(client), texts_(client.Texts()), window_(std::move(window))
    {
    }

    bool NextBatch(int index) override
    {
        return !stop_ && !client_.CancelRequested()
               && SendTo(window_, MakeWorkerResult(WR_BATCH_NEXT, index)) != 1 && !client_.CancelRequested();
    }

    bool Stopping() override { return stop_ || client_.CancelRequested(); }

    SendAccount Account() override
    {
        context_ = client_.MakeContext();
        return SendAccountOf(context_);
    }

    BatchExchange Exchange(const OutboxBatch& batch, const SendAccount&, CReportGate& reports) override
    {
        const auto request = BuildSendRequest(context_, batch.groups);
        if (!request) {
            stop_ = true;
            reports.Report([this] { SendText(window_, texts_, u"TCP_ERR_BADHEADER"); });
            return {};
        }
        reports.Report([this] { SendText(window_, texts_, u"TCP_SENDING"); });
        ExchangeOptions options;
        options.cancellable = true;
        options.awaitReplyOnceWritten = true;
        options.afterSend = StatusText(texts_, u"TCP_WAITING");
        std::u16string last;   // the exchange's last word: why it ended, when it failed
        options.report = [this, &reports, &last](std::u16string text) {
            last = text;
            reports.Report([this, text = std::move(text)] { client_.ReportStatus(window_, text); });
        };
        GatewayReply reply;
        const bool received = client_.Exchange(*request, window_, reply, options);
        if (!received) {
            std::lock_guard lock(mutex_);
            failures_[&batch] = std::move(last);
        }
        return BatchExchange{std::move(reply.text), reply.written, received, reply.complete};
    }

    void Replied(const OutboxBatch&, const BatchExchange&) override { SendText(window_, texts_, u"TCP_PROCESSING"); }

    void Filed(const OutboxBatch& batch, const BatchExchange& exchange, const BatchFiling& filing) override
    {
        std::u16string failure;
        {
            std::lock_guard lock(mutex_);
            if (const auto it = failures_.find(&batch); it != failures_.end()) {
                failure = std::move(it->second);
                failures_.erase(it);
            }
        }
        TellNotFiled(filing);
        if (exchange.received && !exchange.complete)
            Ending(u"TCP_ERR_CUT_FILED", {DecimalText(filing.filed)});
        else if (filing.filed == 0 && exchange.received)
            // A reply without a result of ours (a refused login, an error
            // page) ends the run; the user is told what the gateway said.
            Ending(u"TCP_ERR_NOTFILED", {platform::Utf8ToUtf16(GatewayAnswer(exchange.reply, context_.password))});
        else if (filing.filed == 0 && outcome_.empty())
            outcome_ = failure;   // no reply: the exchange said why
    }

    void EarlierFiled(const BatchFiling& filing) override
    {
        for (auto& text : KeptFiledTexts(texts_, filing)) {
            WindowMessage m = MakeWorkerResult(WR_STATUS_TEXT);
            m.text = std::move(text);
            SendTo(window_, m);
        }
    }

    void WaitingForStore(int seconds) override { SendText(window_, texts_, u"TCP_WAIT_STORE", {DecimalText(seconds)}); }

    void StoreFailed(const std::string& error, bool diskFull) override
    {
        Ending(diskFull ? u"TCP_ERR_DISKFULL" : u"TCP_ERR_STORE", {platform::Utf8ToUtf16(error)});
    }

    // What ended the run, for the main window's status bar: the first text
    // that said so.
    const std::u16string& Outcome() const { return outcome_; }

private:
    // Results whose rows stay held, and results that matched no row.
    void TellNotFiled(BatchFiling filing)
    {
        filing.filed = 0;
        EarlierFiled(filing);
    }

    void Ending(std::u16string_view key, std::initializer_list<std::u16string_view> inserts)
    {
        std::u16string text = StatusText(texts_, key, inserts);
        if (outcome_.empty())
            outcome_ = text;
        WindowMessage m = MakeWorkerResult(WR_STATUS_TEXT);
        m.text = std::move(text);
        SendTo(window_, m);
    }

    CTcpIpClient& client_;
    const CLanguageTable& texts_;
    TargetPtr window_;
    RequestContext context_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<const OutboxBatch*, std::u16string> failures_;   // by batch: why its exchange got no reply
    std::u16string outcome_;
};

using FileReply = PollFiled (CPollFiling::*)(const std::string&);

int PullWorker(CTcpIpClient& client, const TargetPtr& window,
               std::optional<CRequestText> (*build)(const RequestContext&), WorkerResult kind,
               CPollFiling* filing, FileReply file)
{
    const auto request = build(client.MakeContext());
    if (!request) {
        client.ReportStatusKey(window, u"TCP_ERR_BADHEADER", {}, u"\n");
        return 0;
    }
    GatewayReply reply;
    if (!client.Exchange(*request, window, reply))
        return 0;
    // The exchange (and the client's lock) has ended: the window's thread
    // may itself be waiting to run a request.
    WindowMessage m = MakeWorkerResult(kind);
    if (filing)
        m.lParam = static_cast<intptr_t>((filing->*file)(reply.text));
    else
        m.bytes = std::move(reply.text);
    SendTo(window, std::move(m));
    return 1;
}

// The send's outcome, when the run ended before the Outbox was sent. The
// progress window closes as soon as the run ends, so the main window's status
// bar keeps the text too, marked so that a pull's "nothing new" does not
// replace it.
void TellOutcome(CTcpIpClient& client, const TargetPtr& window, std::u16string text)
{
    WindowMessage m = MakeWorkerResult(WR_STATUS_TEXT, kSendOutcome);
    m.text = std::move(text);
    SendTo(window, m);
    if (const TargetPtr main = client.MainWindow(); main && main != window)
        SendTo(main, m);
}

// Sends the Outbox while this run holds its send lock.
int SendHeldOutbox(CTcpIpClient& client, const TargetPtr& window, const CMessageDb& store)
{
    COutboxStore outbox(store.Handle());
    CClientSendHooks hooks(client, window);
    const long long n = CountOutbox(outbox, hooks);
    if (n > 0) {
        const int batches = static_cast<int>((n + kBatchSize - 1) / kBatchSize);
        SendTo(window, MakeWorkerResult(WR_SEND_STARTED, batches));
        const SendRunResult run = RunOutboxSend(outbox, batches, hooks);
        if (run.broken && !hooks.Outcome().empty() && !client.CancelRequested())
            TellOutcome(client, client.MainWindow(), hooks.Outcome());
        return run.filed;
    }
    if (n == kKeptNotFiled && !hooks.Outcome().empty())
        TellOutcome(client, window, hooks.Outcome());
    else if (n < 0)
        TellOutcome(client, window, StatusText(client.Texts(), u"TCP_ERR_NOTSENT", {platform::Utf8ToUtf16(outbox.Error())}));
    return 0;
}

} // namespace

int SendOutboxThread(CTcpIpClient& client, const CMessageDb& db)
{
    const TargetPtr window = client.StatusWindow();
    int filed = 0;
    // The outcome of an earlier run no longer stands.
    if (const TargetPtr main = client.MainWindow(); main && main != window)
        SendTo(main, MakeWorkerResult(WR_STATUS_TEXT, kSendOutcome));
    if (!client.IsBusy()) {
        client.ClearCancel();
        if (const auto store = db.OpenForWorker()) {
            const COutboxSendLock lock(store->Handle());
            if (lock.HeldElsewhere())
                TellOutcome(client, window, StatusText(client.Texts(), u"TCP_OUTBOX_BUSY"));
            else if (!lock.Held())
                TellOutcome(client, window,
                            StatusText(client.Texts(), u"TCP_ERR_NOTSENT", {platform::Utf8ToUtf16(lock.Error())}));
            else
                filed = SendHeldOutbox(client, window, *store);
        }
    }
    SendTo(window, MakeWorkerResult(WR_DONE));
    return filed;
}

int FileKeptResultsThread(const CLanguageTable& texts, const CMessageDb& db, const TargetPtr& window)
{
    const auto store = db.OpenForWorker();
    if (!store)
        return 0;
    const KeptFilingOutcome outcome = FileKeptResults(store->Handle());
    // One line of the status bar: what needs the user's eye (an error, a
    // row held, a result dropped) first, the rows filed last.
    const auto told = KeptOutcomeTexts(texts, outcome);
    std::u16string said;
    for (auto text = told.rbegin(); text != told.rend(); ++text)
        said += (said.empty() ? u"" : u" ") + *text;
    if (!said.empty()) {
        WindowMessage m = MakeWorkerResult(WR_STATUS_TEXT, kSendOutcome);
        m.text = std::move(said);
        SendTo(window, m);
    }
    SendTo(window, MakeWorkerResult(WR_KEPT_FILED, outcome.filing.filed));
    return outcome.filing.filed;
}

int PullInboxThread(CTcpIpClient& client, TargetPtr window, CPollFiling* filing)
{
    return PullWorker(client, window, &BuildInboxRequest, WR_INBOX_REPLY, filing, &CPollFiling::FileInbox);
}

int PullDeliveryReportsThread(CTcpIpClient& client, TargetPtr window, CPollFiling* filing)
{
    return PullWorker(client, window, &BuildDeliveryReportRequest, WR_DLR_REPLY, filing, &CPollFiling::FileReports);
}

int PullPendingDeliveryReportsThread(CTcpIpClient& client, const CMessageDb& db, TargetPtr window,
                                     CPollFiling* filing)
{
    {
        const auto store = db.OpenForWorker();
        if (!store || !store->HasPendingItems())
            return 0;
    }   // the look-up's connection is closed before the exchange begins
    return PullDeliveryReportsThread(client, std::move(window), filing);
}

int FileKeptPullsThread(TargetPtr window, CPollFiling& filing)
{
    const PollFiled outcome = filing.FileKept();
    if (outcome == PollFiled::NothingNew)
        return 0;
    SendTo(window, MakeWorkerResult(WR_INBOX_REPLY, static_cast<intptr_t>(outcome)));
    return 1;
}

} // namespace msg

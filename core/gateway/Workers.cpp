#include "core/gateway/Workers.h"

#include "core/db/MessageDb.h"
#include "core/gateway/PollFiling.h"
#include "core/gateway/StatusText.h"
#include "core/gateway/WorkerResult.h"
#include "core/lang/LanguageTable.h"
#include "core/send/OutboxSend.h"
#include "core/send/OutboxSendLock.h"
#include "core/send/SendResults.h"
#include "platform/text/Utf.h"

#include <atomic>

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
        options.report = [this, &reports](std::u16string text) {
            reports.Report([this, text = std::move(text)] { client_.ReportStatus(window_, text); });
        };
        GatewayReply reply;
        const bool received = client_.Exchange(*request, window_, reply, options);
        return BatchExchange{std::move(reply.text), reply.written, received};
    }

    void Replied(const OutboxBatch&, const BatchExchange&) override { SendText(window_, texts_, u"TCP_PROCESSING"); }

    bool Filed(const OutboxBatch&, const BatchExchange& exchange, const BatchFiling& filing) override
    {
        if (!filing.failed.empty())
            SendText(window_, texts_, u"TCP_ERR_FILING",
                     {DecimalText(static_cast<long long>(filing.failed.size())), DecimalText(filing.failed.front())});
        else if (filing.filed == 0 && exchange.received)
            // A reply without a result of ours (a refused login, an error
            // page) ends the run; the user is told what the gateway said.
            SendText(window_, texts_, u"TCP_ERR_NOTFILED",
                     {platform::Utf8ToUtf16(GatewayAnswer(exchange.reply, context_.password))});
        return filing.filed > 0;
    }

    void StoreFailed(const std::string& error, bool diskFull) override
    {
        SendText(window_, texts_, diskFull ? u"TCP_ERR_DISKFULL" : u"TCP_ERR_STORE", {platform::Utf8ToUtf16(error)});
    }

private:
    CTcpIpClient& client_;
    const CLanguageTable& texts_;
    TargetPtr window_;
    RequestContext context_;
    std::atomic<bool> stop_{false};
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

// Another program is sending the Outbox. The progress window closes as soon
// as the run ends, so the main window's status bar keeps the text too.
void TellOutboxBusy(CTcpIpClient& client, const TargetPtr& window)
{
    SendText(window, client.Texts(), u"TCP_OUTBOX_BUSY");
    if (const TargetPtr main = client.MainWindow(); main && main != window)
        SendText(main, client.Texts(), u"TCP_OUTBOX_BUSY");
}

// Sends the Outbox while this run holds its send lock.
int SendHeldOutbox(CTcpIpClient& client, const TargetPtr& window, const CMessageDb& store)
{
    COutboxStore outbox(store.Handle());
    const long long n = outbox.CountWaiting();
    if (n > 0) {
        const int batches = static_cast<int>((n + kBatchSize - 1) / kBatchSize);
        SendTo(window, MakeWorkerResult(WR_SEND_STARTED, batches));
        CClientSendHooks hooks(client, window);
        return RunOutboxSend(outbox, batches, hooks).filed;
    }
    if (n < 0)
        SendText(window, client.Texts(), u"TCP_ERR_STORE", {platform::Utf8ToUtf16(outbox.Error())});
    return 0;
}

} // namespace

int SendOutboxThread(CTcpIpClient& client, const CMessageDb& db)
{
    const TargetPtr window = client.StatusWindow();
    int filed = 0;
    if (!client.IsBusy()) {
        client.ClearCancel();
        if (const auto store = db.OpenForWorker()) {
            const COutboxSendLock lock(store->Handle());
            if (lock.HeldElsewhere())
                TellOutboxBusy(client, window);
            else if (!lock.Held())
                SendText(window, client.Texts(), u"TCP_ERR_STORE", {platform::Utf8ToUtf16(lock.Error())});
            else
                filed = SendHeldOutbox(client, window, *store);
        }
    }
    SendTo(window, MakeWorkerResult(WR_DONE));
    return filed;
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

} // namespace msg

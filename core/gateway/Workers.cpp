#include "core/gateway/Workers.h"

#include "core/db/MessageDb.h"
#include "core/gateway/SendResults.h"
#include "core/gateway/StatusText.h"
#include "core/gateway/WorkerResult.h"
#include "core/lang/LanguageTable.h"

#include <sqlite3.h>

#include <unordered_set>

namespace msg {
namespace {

// One batch: the first rows of the Outbox by text and id, grouped per sender,
// text, batch label and coding, leaving out rows this run has sent already.
constexpr const char* kSelectBatch =
    "SELECT `FROM`, group_concat('<gsm messageid=\"' || ?1 || ':' || pkId || '\">' || `TO` || '</gsm>', '') AS `TO`, "
    "`MESSAGE`, `BATCH`, `CODING`, group_concat(pkId) AS `IDS` "
    "FROM (SELECT * FROM tblOutbox WHERE pkId NOT IN (SELECT value FROM json_each(?2)) "
    "order by message, pkId LIMIT 0, ?3) "
    "GROUP BY `FROM`, `MESSAGE`, `BATCH`, `CODING`;";

struct Batch {
    std::vector<MessageGroup> groups;
    std::unordered_set<std::int64_t> ids;
};

bool SelectBatch(CMessageDb& db, const std::string& appId, const std::string& excluded, Batch& batch)
{
    CStatement select;
    if (!db.Prepare(kSelectBatch, select))
        return false;
    select.BindText(1, appId);
    select.BindText(2, excluded);
    select.BindInt64(3, kBatchSize);
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        MessageGroup g;
        g.sender = select.ColumnText(0);
        g.recipients = select.ColumnText(1);
        g.text = select.ColumnText(2);
        g.coding = select.ColumnText(4);
        const std::string ids = select.ColumnText(5);
        for (std::size_t pos = 0; pos < ids.size();) {
            auto comma = ids.find(',', pos);
            if (comma == std::string::npos)
                comma = ids.size();
            batch.ids.insert(std::stoll(ids.substr(pos, comma - pos)));
            pos = comma + 1;
        }
        batch.groups.push_back(std::move(g));
    }
    return rc == SQLITE_DONE;
}

// Rows that went out but are still in the Outbox (no result, or a result
// that could not be filed) stay out of the later batches of the run.
void ExcludeUnfiled(std::string& json, const std::unordered_set<std::int64_t>& sent,
                    const std::unordered_set<std::int64_t>& filed)
{
    std::string more;
    for (const auto id : sent)
        if (!filed.count(id))
            more += (json.size() > 2 || !more.empty() ? "," : "") + std::to_string(id);
    json.insert(json.size() - 1, more);
}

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

int SendBatches(CTcpIpClient& client, CMessageDb& db, const TargetPtr& window, int batches)
{
    const CLanguageTable& texts = client.Texts();
    std::string excluded = "[]";
    int filed = 0;
    for (int i = 0; i < batches; ++i) {
        if (client.CancelRequested() || SendTo(window, MakeWorkerResult(WR_BATCH_NEXT, i)) == 1
            || client.CancelRequested())
            break;
        const RequestContext context = client.MakeContext();
        Batch batch;
        if (!SelectBatch(db, context.clientAppId, excluded, batch) || batch.ids.empty())
            break;
        const auto request = BuildSendRequest(context, batch.groups);
        if (!request) {
            SendText(window, texts, u"TCP_ERR_BADHEADER");
            break;
        }
        SendText(window, texts, u"TCP_SENDING");
        GatewayReply reply;
        ExchangeOptions options;
        options.cancellable = true;
        options.afterSend = StatusText(texts, u"TCP_WAITING");
        const bool received = client.Exchange(*request, window, reply, options);
        FilingOutcome outcome;
        if (received) {
            SendText(window, texts, u"TCP_PROCESSING");
            outcome = FileSendResults(db, ReadSendResults(reply.text, context.clientAppId), batch.ids);
        }
        if (reply.sent > 0)   // never sent twice in one run, even when the reply is lost
            ExcludeUnfiled(excluded, batch.ids, outcome.filedIds);
        filed += outcome.filed;
        if (!outcome.failed.empty())
            SendText(window, texts, u"TCP_ERR_FILING",
                     {DecimalText(static_cast<long long>(outcome.failed.size())), DecimalText(outcome.failed.front())});
    }
    return filed;
}

int PullWorker(CTcpIpClient& client, const TargetPtr& window,
               std::optional<CRequestText> (*build)(const RequestContext&), WorkerResult kind)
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
    m.bytes = std::move(reply.text);
    SendTo(window, std::move(m));
    return 1;
}

} // namespace

int SendOutboxThread(CTcpIpClient& client, const CMessageDb& db)
{
    const TargetPtr window = client.StatusWindow();
    int filed = 0;
    if (!client.IsBusy()) {
        client.ClearCancel();
        if (const auto store = db.OpenForWorker()) {
            const int n = store->CountTableRows("tblOutbox");
            if (n > 0) {
                const int batches = (n + kBatchSize - 1) / kBatchSize;
                SendTo(window, MakeWorkerResult(WR_SEND_STARTED, batches));
                filed = SendBatches(client, *store, window, batches);
            }
        }
    }
    SendTo(window, MakeWorkerResult(WR_DONE));
    return filed;
}

int PullInboxThread(CTcpIpClient& client, TargetPtr window)
{
    return PullWorker(client, window, &BuildInboxRequest, WR_INBOX_REPLY);
}

int PullDeliveryReportsThread(CTcpIpClient& client, TargetPtr window)
{
    return PullWorker(client, window, &BuildDeliveryReportRequest, WR_DLR_REPLY);
}

} // namespace msg

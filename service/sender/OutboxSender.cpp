#include "service/sender/OutboxSender.h"

#include "core/settings/Config.h"
#include "service/sender/ResultFiling.h"
#include "service/sender/SendResults.h"

#include <sstream>

namespace svc {

namespace {

// A recipient the gateway can take: digits, with an optional leading "+".
const char* const kValidRecipient =
    "((`TO` <> '' AND `TO` NOT GLOB '*[^0-9]*') "
    "OR (`TO` GLOB '+[0-9]*' AND substr(`TO`, 2) NOT GLOB '*[^0-9]*'))";

std::string BatchSelection()
{
    // The first rows still waiting: those of a batch that got its results have
    // left the Outbox when the next batch is read.
    // Rows already sent in this round but still in the Outbox (?2, a JSON
    // list) are left for the next round.
    return std::string(
               "SELECT `FROM`, group_concat('<gsm messageid=\"' || ?1 || ':' || pkId || '\">' "
               "|| `TO` || '</gsm>', '') AS `TO`, `MESSAGE`, `BATCH`, `CODING`, "
               "group_concat(pkId, ',') "
               "FROM (SELECT * FROM tblOutbox WHERE pkId NOT IN (SELECT value FROM json_each(?2)) "
               "AND ")
         + kValidRecipient + " ORDER BY message, pkId LIMIT 0, "
         + std::to_string(COutboxSender::kBatchSize)
         + ") GROUP BY `FROM`, `MESSAGE`, `BATCH`, `CODING`;";
}

// Adds the pkIds to a JSON list of numbers ("[]" when empty).
void AppendToJsonList(std::string& json, const std::set<long long>& pkIds)
{
    std::string more;
    for (const long long id : pkIds)
        more += (json.size() > 2 || !more.empty() ? "," : "") + std::to_string(id);
    json.insert(json.size() - 1, more);
}

void CollectPkIds(const std::string& list, std::set<long long>& pkIds)
{
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            pkIds.insert(std::stoll(item));
}

} // namespace

GatewaySettings LoadGatewaySettings(std::vector<std::string>* errors)
{
    const msg::MessengerConfig config = msg::LoadConfig(errors);
    GatewaySettings settings;
    settings.endpoint.connectHost = config.connectHost;
    settings.endpoint.port = config.port;
    settings.endpoint.connectTimeoutMs = config.connectTimeoutMs;
    settings.endpoint.idleTimeoutMs = config.idleTimeoutMs;
    settings.endpoint.maxReplyBytes = static_cast<std::size_t>(config.maxReplyBytes);
    settings.gatewayHost = config.gatewayHost;
    settings.appHash = config.appHash;
    return settings;
}

COutboxSender::COutboxSender(CSqliteDb& db, GatewaySettings gateway,
                             std::function<GatewayAccount()> account, LogSink log,
                             const platform::PipeEvent* stop)
    : db_(db), gateway_(std::move(gateway)), account_(std::move(account)), log_(std::move(log)),
      stop_(stop)
{
}

void COutboxSender::Log(const std::string& line) const
{
    if (log_)
        log_(line);
}

void COutboxSender::LogSkippedRecipients()
{
    const Rows skipped = db_.QueryRows(
        std::string("SELECT pkId, `TO` FROM tblOutbox WHERE NOT ") + kValidRecipient
        + " OR `TO` IS NULL ORDER BY pkId;");
    for (const Row& row : skipped)
        Log("Skipping message " + row[0] + ": the recipient \"" + row[1]
            + "\" is not a phone number.\r\n");
}

int COutboxSender::SendOutbox()
{
    LogSkippedRecipients();
    const long long n = db_.CountRows(std::string("tblOutbox WHERE ") + kValidRecipient);
    if (n < 0)
        Log("Cannot read the outbox: " + db_.GetErrorText() + "\r\n");
    if (n <= 0)
        return 0;
    const long long batches = (n + kBatchSize - 1) / kBatchSize;
    int filed = 0;
    std::string sentButWaiting = "[]";
    for (long long i = 0; i < batches; ++i) {
        if (stop_ && stop_->IsSet())
            break;
        const GatewayAccount account = account_ ? account_() : GatewayAccount{};
        bool ok = false;
        const Rows groups = db_.QueryRows(BatchSelection(), {account.appId, sentButWaiting}, &ok);
        if (!ok) {
            Log("Cannot read the outbox: " + db_.GetErrorText() + "\r\n");
            break;
        }
        if (groups.empty())
            break;
        std::string request = SmsXmlPrefix(account, gateway_.appHash);
        std::set<long long> pkIds;
        for (const Row& group : groups) {
            request += SmsXmlMessage(group);
            CollectPkIds(group[5], pkIds);
        }
        request += SmsXmlSuffix();
        const int batchFiled = PostSmsXml(request, pkIds, account);
        filed += batchFiled;
        if (batchFiled == 0) {
            // Sending the same rows again at once would meet the same answer.
            Log("No results were filed for this batch; its messages stay in the outbox.\r\n");
            break;
        }
        // Rows that went out without a filed result stay in the Outbox; sending
        // them again in a later batch of this round would send them twice.
        if (static_cast<std::size_t>(batchFiled) < pkIds.size())
            AppendToJsonList(sentButWaiting, pkIds);
    }
    return filed;
}

int COutboxSender::PostSmsXml(const std::string& request, const std::set<long long>& batchPkIds,
                              const GatewayAccount& account)
{
    const std::string text = BuildPostText(gateway_.gatewayHost, request);
    std::string reply;
    ExchangeWithGateway(gateway_.endpoint, text, MaskPassword(text, account), reply, log_, stop_);
    const int filed = FileSendResults(db_, ParseSendResults(reply), batchPkIds, log_);
    Log("\r\n");
    return filed;
}

} // namespace svc

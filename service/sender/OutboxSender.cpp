/*
 * Connects the service's outbox send to the msg send path. CServiceSendHooks implements
 * msg::IOutboxSendHooks: it checks the stop event, asks for the account, builds and runs the
 * gateway exchange for each batch, and turns every filing result into log lines. COutboxSender
 * owns the gateway settings and holds the database by reference. SendOutbox takes the outbox send
 * lock, counts, logs skipped recipients and runs the batches. FileKeptResults files results kept
 * from an earlier run. kValidRecipient filters the count, the send and the skipped-row query
 * alike.
 */
#include "service/sender/OutboxSender.h"

#include "core/send/KeptFiling.h"
#include "core/send/OutboxSend.h"
#include "core/send/OutboxSendLock.h"
#include "core/settings/Config.h"
#include "core/text/TextRules.h"

namespace svc {

namespace {

// A recipient the gateway can take: digits, with an optional leading "+".
const char* const kValidRecipient =
    "((`TO` <> '' AND `TO` NOT GLOB '*[^0-9]*') "
    "OR (`TO` GLOB '+[0-9]*' AND substr(`TO`, 2) NOT GLOB '*[^0-9]*'))";

// Holds references to the sender's settings, account function and sink, so each instance is a
// local that must not outlive the COutboxSender that made it.
class CServiceSendHooks : public msg::IOutboxSendHooks {
public:
    CServiceSendHooks(const GatewaySettings& gateway, const std::function<GatewayAccount()>& account,
                      const LogSink& log, const platform::PipeEvent* stop)
        : gateway_(gateway), account_(account), log_(log), stop_(stop)
    {
    }

    // The batch index is ignored; another batch runs only while no stop is set.
    bool NextBatch(int) override { return !Stopping(); }

    bool Stopping() override { return stop_ && stop_->IsSet(); }

    msg::SendAccount Account() override
    {
        // Without an account function a default, empty account is sent.
        const GatewayAccount a = account_ ? account_() : GatewayAccount{};
        // Kept so that Filed can pass it to msg::GatewayAnswer together with the reply.
        password_ = a.password;
        return msg::SendAccount{a.userName, a.password, a.appId, gateway_.appHash};
    }

    msg::BatchExchange Exchange(const msg::OutboxBatch& batch, const msg::SendAccount& account,
                                msg::CReportGate& reports) override
    {
        const msg::CRequestText request = msg::BuildSendPost(
            "/api/v3/sendsms/xml", gateway_.gatewayHost, "User-Agent: Solvane\r\n", msg::BuildSendBody(account, batch.groups));
        // Exchange lines are not logged directly. Each is handed to the report gate as a closure
        // holding its own copy of the line, and the gate decides when Log runs.
        const LogSink inOrder = [this, &reports](const std::string& line) {
            reports.Report([this, line] { Log(line); });
        };
        return ExchangeWithGateway(gateway_.endpoint, request, inOrder, stop_);
    }

    void Replied(const msg::OutboxBatch&, const msg::BatchExchange&) override {}

    void Filed(const msg::OutboxBatch&, const msg::BatchExchange& exchange, const msg::BatchFiling& filing) override
    {
        for (const auto id : filing.ignored)
            Log("Ignoring a result for message " + std::to_string(id) + ", which was not in this batch.\r\n");
        LogFailed(filing);
        // A reply that broke off is reported ahead of the zero-filed case, even when nothing was
        // filed.
        if (exchange.received && !exchange.complete)
            Log("The reply broke off: " + std::to_string(filing.filed)
                + " results were filed; the round has stopped and the other messages of the batch stay in the outbox.\r\n");
        else if (filing.filed == 0)
            // Sending the same rows again at once would meet the same answer.
            Log("No results were filed for this batch (" + msg::GatewayAnswer(exchange.reply, password_)
                + "); its messages stay in the outbox.\r\n");
        Log("\r\n");
    }

    void EarlierFiled(const msg::BatchFiling& filing) override
    {
        if (filing.filed > 0)
            Log(std::to_string(filing.filed) + " messages the gateway accepted in an earlier round were filed.\r\n");
        LogFailed(filing);
    }

    // The first wait is logged, then one line a minute.
    void WaitingForStore(int seconds) override
    {
        // The minute is seconds / 60, starting from -1. For example, 0 s logs minute 0, 30 s is
        // skipped, and 61 s logs minute 1. The value lives in the hooks object, which is created
        // anew for each send.
        if (seconds / 60 == lastWaitLogged_ && lastWaitLogged_ >= 0)
            return;
        lastWaitLogged_ = seconds / 60;
        Log("Waiting for the message database, which another program holds (" + std::to_string(seconds)
            + " s so far).\r\n");
    }

    void StoreFailed(const std::string& error, bool diskFull) override
    {
        if (diskFull)
            Log("The disk of the message database is full; the send has stopped (" + error + ").\r\n");
        else
            Log(error + "\r\n");
    }

private:
    void LogFailed(const msg::BatchFiling& filing) const
    {
        for (const auto id : filing.failed)
            Log("Cannot file message " + std::to_string(id)
                + " in Sent Items, where a message with the same id already stands; the gateway accepted it, so it "
                  "stays in the outbox kept as accepted and is not sent again.\r\n");
        for (const auto id : filing.unmatched)
            Log("A kept result for message " + std::to_string(id)
                + " matches no message in the outbox as it was sent (another message has its id now, or it is "
                  "gone); it was dropped and filed nothing.\r\n");
    }

    void Log(const std::string& line) const
    {
        if (log_)
            log_(line);
    }

    const GatewaySettings& gateway_;
    const std::function<GatewayAccount()>& account_;
    const LogSink& log_;
    const platform::PipeEvent* stop_;
    std::string password_;
    int lastWaitLogged_ = -1;   // the minute of the wait logged last
};

} // namespace

GatewaySettings LoadGatewaySettings(std::vector<std::string>* errors)
{
    const msg::MessengerConfig config = msg::LoadConfig(errors);
    GatewaySettings settings;
    settings.endpoint.connectHost = config.connectHost;
    settings.endpoint.port = config.port;
    settings.endpoint.connectTimeoutMs = config.connectTimeoutMs;
    settings.endpoint.idleTimeoutMs = config.idleTimeoutMs;
    // The configured size is narrowed to size_t here.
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
    // NULL needs its own test: the comparisons in the filter yield NULL for a NULL recipient, NOT
    // keeps it NULL, and the row would not be selected.
    const Rows skipped = db_.QueryRows(
        std::string("SELECT pkId, `TO` FROM tblOutbox WHERE NOT ") + kValidRecipient
        + " OR `TO` IS NULL ORDER BY pkId;");
    for (const Row& row : skipped)
        Log("Skipping message " + row[0] + ": the recipient \"" + row[1]
            + "\" is not a phone number.\r\n");
}

int COutboxSender::FileKeptResults()
{
    // A closed database files nothing and logs nothing.
    if (!db_.IsOpen())
        return 0;
    const msg::KeptFilingOutcome outcome =
        msg::FileKeptResults(db_.Handle(), [this] { return stop_ && stop_->IsSet(); });
    // Used here only for its logging of filings and store errors.
    CServiceSendHooks hooks(gateway_, account_, log_, stop_);
    const msg::BatchFiling& filing = outcome.filing;
    if (filing.filed > 0 || !filing.failed.empty() || !filing.unmatched.empty())
        hooks.EarlierFiled(filing);
    if (!outcome.error.empty())
        hooks.StoreFailed(outcome.error, outcome.diskFull);
    // Written through the same sink as the log lines, and only when at least one row was filed.
    if (filing.filed > 0)
        Log("CMD_SEND_REFRESH\r\n");
    return filing.filed;
}

int COutboxSender::SendOutbox()
{
    // A closed database gives the lock a null handle. The lock object lives until return, covering
    // the count and every batch.
    const msg::COutboxSendLock lock(db_.IsOpen() ? db_.Handle() : nullptr);
    if (lock.HeldElsewhere()) {
        Log("The outbox is being sent by another program; it is sent at the next round.\r\n");
        return 0;
    }
    if (!lock.Held()) {
        Log(lock.Error() + "\r\n");
        return 0;
    }
    msg::COutboxStore outbox(db_.Handle(), kValidRecipient);
    CServiceSendHooks hooks(gateway_, account_, log_, stop_);
    // Counted first: the count waits while another program holds the store.
    const long long n = db_.IsOpen() ? msg::CountOutbox(outbox, hooks) : -1;
    LogSkippedRecipients();
    // Every negative count except kKeptNotFiled is logged. No count of zero or below sends
    // anything.
    if (n < 0 && n != msg::kKeptNotFiled)
        Log((db_.IsOpen() ? outbox.Error() : "Cannot read the outbox: " + db_.GetErrorText()) + "\r\n");
    if (n <= 0)
        return 0;
    // Rounds up. With a batch size of 100, for example, 250 rows give (250 + 99) / 100 = 3
    // batches.
    const long long batches = (n + kBatchSize - 1) / kBatchSize;
    return msg::RunOutboxSend(outbox, static_cast<int>(batches), hooks).filed;
}

} // namespace svc

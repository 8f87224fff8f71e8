/*
 * Runs the gateway client's HTTP exchanges and keeps the account state they need. The account,
 * client application id, credit text, sender names, windows and target host sit behind stateMutex_
 * and are copied out under it, so any thread may read them. Exchange() runs one request at a time
 * under exchangeMutex_: it resolves the direct or proxy target, runs the request, and turns each
 * step into a language status text for a window or for a caller's callback. Cancel() reaches the
 * running exchange through a stop event kept under stopMutex_. RequestCredits() and
 * RequestSenders() build a request from MakeContext(), exchange it and parse the reply, returning
 * 1 on success and 0 otherwise.
 */
#include "core/gateway/TcpIpClient.h"

#include "core/gateway/AccountReplies.h"
#include "core/http/AddressList.h"
#include "core/http/ErrorWords.h"
#include "core/http/HttpExchange.h"
#include "core/gateway/StatusText.h"
#include "core/gateway/TrafficLog.h"
#include "core/gateway/WorkerResult.h"
#include "core/db/MessageDb.h"
#include "core/lang/LanguageTable.h"
#include "core/send/SendResults.h"
#include "core/settings/AppSettings.h"
#include "core/text/TextRules.h"
#include "platform/pipe/PipeEvent.h"
#include "platform/text/Utf.h"

#include <arpa/inet.h>

namespace msg {
namespace {

std::u16string Num(long long v) { return DecimalText(v); }

} // namespace

// Takes the proxy from the stored settings record; the second constructor takes both config and
// proxy from its caller instead.
CTcpIpClient::CTcpIpClient(const CLanguageTable& texts, CTrafficLog* log)
    : texts_(texts), log_(log), config_(LoadConfig())
{
    Configure();
}

CTcpIpClient::CTcpIpClient(const CLanguageTable& texts, CTrafficLog* log, MessengerConfig config,
                           const ProxySettings& proxy)
    : texts_(texts), log_(log), config_(std::move(config))
{
    Configure(proxy);
}

CTcpIpClient::~CTcpIpClient()
{
    // Cancel comes first so that a running exchange stops at once; taking exchangeMutex_ then
    // waits until that exchange has returned, so the closing text follows its last status line.
    Cancel();
    std::lock_guard lock(exchangeMutex_);   // a running exchange ends first
    ReportStatus(StatusWindow(), u"\n" + texts_.LookupText(u"TCP_DESTRUCTORCALLED") + u"\n");
}

void CTcpIpClient::Configure()
{
    AppSettings record;
    ReadAppSettings(record);
    Configure(ProxySettings{record.proxyAddress, record.proxyPort});
}

void CTcpIpClient::Configure(const ProxySettings& proxy)
{
    std::lock_guard lock(stateMutex_);
    // A proxy address of zero means a direct connection. The address is held in host byte order,
    // hence htonl before inet_ntop turns it into dotted text.
    viaProxy_ = proxy.address != 0;
    if (viaProxy_) {
        in_addr a{htonl(proxy.address)};
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a, text, sizeof text);
        proxyHost_ = text;
        proxyPort_ = proxy.port;
        // Only the place the socket connects to changes here: MakeContext still puts
        // config_.gatewayHost into the request and passes viaProxy_ along.
        targetHost_ = proxyHost_;
        targetPort_ = proxy.port;
    } else {
        proxyHost_.clear();
        targetHost_ = config_.connectHost;
        targetPort_ = config_.port;
    }
}

// ---- Account and windows ----

void CTcpIpClient::SetAccount(const std::string& userName, const std::string& password)
{
    std::lock_guard lock(stateMutex_);
    userName_ = userName;
    password_ = password;
}

std::string CTcpIpClient::UserName() const
{
    std::lock_guard lock(stateMutex_);
    return userName_;
}

std::string CTcpIpClient::Password() const
{
    std::lock_guard lock(stateMutex_);
    return password_;
}

void CTcpIpClient::SetClientAppId(const std::string& appId)
{
    std::lock_guard lock(stateMutex_);
    clientAppId_ = appId;
}

std::string CTcpIpClient::ClientAppId() const
{
    std::lock_guard lock(stateMutex_);
    return clientAppId_;
}

std::u16string CTcpIpClient::CreditsText() const
{
    std::lock_guard lock(stateMutex_);
    return creditsText_;
}

void CTcpIpClient::SetCreditsText(const std::u16string& text)
{
    std::lock_guard lock(stateMutex_);
    creditsText_ = text;
}

std::vector<std::string> CTcpIpClient::SenderNames() const
{
    std::lock_guard lock(stateMutex_);
    return senderNames_;
}

void CTcpIpClient::SetSenderNames(std::vector<std::string> names)
{
    std::lock_guard lock(stateMutex_);
    senderNames_ = std::move(names);
}

void CTcpIpClient::AppendSenderName(const std::string& name)
{
    std::lock_guard lock(stateMutex_);
    senderNames_.push_back(name);
}

void CTcpIpClient::SetStatusWindow(TargetPtr window)
{
    std::lock_guard lock(stateMutex_);
    statusWindow_ = std::move(window);
}

TargetPtr CTcpIpClient::StatusWindow() const
{
    std::lock_guard lock(stateMutex_);
    return statusWindow_;
}

void CTcpIpClient::SetMainWindow(TargetPtr window)
{
    std::lock_guard lock(stateMutex_);
    mainWindow_ = std::move(window);
}

TargetPtr CTcpIpClient::MainWindow() const
{
    std::lock_guard lock(stateMutex_);
    return mainWindow_;
}

bool CTcpIpClient::ViaProxy() const
{
    std::lock_guard lock(stateMutex_);
    return viaProxy_;
}

std::string CTcpIpClient::ProxyHost() const
{
    std::lock_guard lock(stateMutex_);
    return proxyHost_;
}

uint16_t CTcpIpClient::ProxyPort() const
{
    std::lock_guard lock(stateMutex_);
    return proxyPort_;
}

void CTcpIpClient::WriteNote(const std::string& line) const
{
    if (log_)
        log_->WriteNote(line);
}

// The language lookup runs outside stateMutex_; account, password and application id are then
// copied under a single lock, so one request never mixes the fields of two accounts.
RequestContext CTcpIpClient::MakeContext() const
{
    RequestContext c;
    c.gatewayHost = config_.gatewayHost;
    c.port = config_.port;
    c.appHash = config_.appHash;
    c.manufacturer = texts_.LookupUtf8("STR_MANUFACTURER");
    std::lock_guard lock(stateMutex_);
    c.viaProxy = viaProxy_;
    c.userName = userName_;
    c.password = password_;
    c.clientAppId = clientAppId_;
    return c;
}

void CTcpIpClient::ReportStatus(const TargetPtr& window, std::u16string text) const
{
    // A null window drops the text silently.
    if (!window)
        return;
    WindowMessage m = MakeWorkerResult(WR_STATUS_TEXT);
    m.text = std::move(text);
    window->Post(std::move(m));
}

void CTcpIpClient::ReportStatusKey(const TargetPtr& window, std::u16string_view key,
                                   std::initializer_list<std::u16string_view> inserts, std::u16string_view tail) const
{
    ReportStatus(window, StatusText(texts_, key, inserts, tail));
}

// ---- Exchange ----

void CTcpIpClient::Cancel()
{
    // The flag is set before stopMutex_ is taken, so a cancellable exchange that starts after this
    // call finds it in StartExchange; one already running has its stop event set here.
    cancelled_ = true;
    std::lock_guard lock(stopMutex_);
    if (running_)
        running_->Set();
}

std::shared_ptr<platform::PipeEvent> CTcpIpClient::StartExchange(bool cancellable)
{
    // Each exchange gets a fresh event, so a stop set for an earlier one never ends this one; a
    // non-cancellable exchange ignores an earlier Cancel() but still stops for one that comes
    // while it runs.
    auto stop = std::make_shared<platform::PipeEvent>();
    std::lock_guard lock(stopMutex_);
    running_ = stop;
    if (cancellable && cancelled_)
        stop->Set();
    return stop;
}

void CTcpIpClient::EndExchange()
{
    // Clears the slot, so a Cancel() between exchanges only sets the flag.
    std::lock_guard lock(stopMutex_);
    running_.reset();
}

bool CTcpIpClient::Exchange(const CRequestText& request, const TargetPtr& status, GatewayReply& reply,
                            const ExchangeOptions& options)
{
    // exchangeMutex_ serializes exchanges, so the single running_ slot and the traffic log see one
    // exchange at a time.
    std::lock_guard lock(exchangeMutex_);
    busy_ = true;
    reply = GatewayReply{};
    std::string host;
    uint16_t port = 0;
    {
        std::lock_guard state(stateMutex_);
        // The target is copied, so a Configure() on another thread affects only later exchanges.
        host = targetHost_;
        port = targetPort_;
    }
    // Routes every status line to options.report when the caller gave one, and otherwise to the
    // status window.
    const auto report = [&](std::u16string_view key, std::initializer_list<std::u16string_view> inserts,
                            std::u16string_view tail) {
        std::u16string text = StatusText(texts_, key, inserts, tail);
        if (options.report)
            options.report(std::move(text));
        else
            ReportStatus(status, std::move(text));
    };
    const auto observer = [&](const ExchangeEvent& e) {
        const std::u16string count = Num(e.count);
        const std::u16string error = e.error != 0 ? platform::Utf8ToUtf16(SystemErrorWords(e.error)) : u"";
        switch (e.step) {
        case ExchangeStep::SocketOpened: report(u"TCP_SOCKETOK", {}, u"\n"); break;
        case ExchangeStep::SocketFailed: report(u"TCP_ERR_SOCKETFAILED", {error}, u"\n"); break;
        case ExchangeStep::Connecting: report(u"TCP_CONNECTING", {}, u"\n"); break;
        case ExchangeStep::ConnectFailed: report(u"TCP_ERR_CONNECTING", {error}, u"\n"); break;
        case ExchangeStep::Connected: report(u"TCP_CONECTED", {}, u"\n"); break;
        case ExchangeStep::Sending: break;
        case ExchangeStep::Sent:
            report(u"TCP_BYTESSENT", {count}, u"\n");
            if (log_)
                log_->WriteSent(request.Logged());
            // The after-send text appears only when the Sent count equals the whole wire request,
            // for example 512 bytes sent of a 512-byte request; a partial or empty send shows only
            // the byte count.
            if (static_cast<std::size_t>(e.count) == request.Wire().size() && e.count > 0 && !options.afterSend.empty()) {
                if (options.report)
                    options.report(options.afterSend);
                else
                    ReportStatus(status, options.afterSend);
            }
            break;
        case ExchangeStep::SendFailed: report(u"TCP_ERR_WSA", {error}, u"\n"); break;
        case ExchangeStep::Received: report(u"TCP_BYTESRECEIVED", {count}, u"\n"); break;
        case ExchangeStep::Downloaded: report(u"TCP_BYTESDOWNLOADED", {count}, u"\n"); break;
        case ExchangeStep::NoReply: report(u"TCP_ERR_NOREPLY", {}, u"\n"); break;
        case ExchangeStep::ConnectionReset: report(u"TCP_CONDROPEDBYSERVER", {}, u"\n"); break;
        case ExchangeStep::ReceiveFailed: report(u"TCP_ERR_WSA", {error}, u""); break;
        case ExchangeStep::Malformed: report(u"TCP_ERR_BADREPLY", {}, u"\n"); break;
        case ExchangeStep::TooLarge: report(u"TCP_ERR_TOOLARGE", {count}, u"\n"); break;
        case ExchangeStep::Cut:
            if (e.error != 0)
                report(u"TCP_ERR_REPLYCUT_ERR", {count, error}, u"\n");
            else
                report(u"TCP_ERR_REPLYCUT", {count}, u"\n");
            break;
        case ExchangeStep::TimedOut:
            // A reply that had begun did answer: it was cut off by the time-out.
            if (e.bytes > 0)
                report(u"TCP_ERR_REPLYLATE", {count, Num(e.bytes)}, u"\n");
            else
                report(u"TCP_ERR_TIMEOUT", {count, error}, u"\n");
            break;
        case ExchangeStep::Stopped: report(u"TCP_CANCELLED", {}, u"\n"); break;
        }
    };
    const auto stop = StartExchange(options.cancellable);
    HttpReply http;
    // Looked up here, on the thread that runs the request, so a slow resolver
    // never holds a window and a failure reaches the window that asked. A
    // cancel that came meanwhile is told by the exchange itself.
    CAddressList addresses;
    if (!stop->IsSet() && addresses.Resolve(host, port, AF_INET) != 0 && !stop->IsSet())
        report(u"TCP_ERR_GETHOSTBYNAME", {platform::Utf8ToUtf16(addresses.ErrorWords()), platform::Utf8ToUtf16(host)},
               u"");
    else
        RunHttpExchange(addresses, request.Wire(), ExchangeLimits{config_.connectTimeoutMs, config_.idleTimeoutMs,
                                       static_cast<std::size_t>(config_.maxReplyBytes)},
                        ExchangeStop{stop.get(), options.awaitReplyOnceWritten}, observer, http);
    // Ended before logging, so a Cancel() from now on only sets the flag.
    EndExchange();
    // The reply is logged only when the request was written, and then with the password masked.
    if (http.written && log_)
        log_->WriteReceived(MaskSecrets(http.reader.Raw()));
    reply.text = http.reader.Text();
    reply.sent = http.sent;
    reply.written = http.written;
    reply.received = http.received;
    reply.status = http.reader.Status();
    reply.complete = http.complete;
    busy_ = false;
    // True for any received byte, even of a cut or failed reply, so callers check reply.complete
    // before parsing. A failed lookup leaves received at zero and so returns false.
    return reply.received > 0;
}

std::string CTcpIpClient::MaskSecrets(std::string text) const
{
    // The password is masked in its plain, URL-encoded and XML-URL-encoded forms; with no password
    // set, the text comes back unchanged.
    const std::string password = Password();
    if (password.empty())
        return text;
    ReplaceAll(text, password, kMaskedSecret);
    ReplaceAll(text, UrlEncode(password), kMaskedSecret);
    ReplaceAll(text, XmlUrlEncode(password), kMaskedSecret);
    return text;
}

// ---- Account requests ----

int CTcpIpClient::RequestCredits(const TargetPtr& window)
{
    // Stored so that later reports with no window of their own, such as the destructor's, go to
    // the window of the last request.
    SetStatusWindow(window);
    const auto request = BuildCreditRequest(MakeContext());
    // No request could be built from the context: nothing goes out, and 0 makes CLogin::Run count
    // the login as refused.
    if (!request) {
        ReportStatusKey(window, u"TCP_ERR_BADHEADER", {}, u"\n");
        return 0;
    }
    GatewayReply reply;
    // Nothing was received, and the exchange's own status lines already said why.
    if (!Exchange(*request, window, reply))
        return 0;
    // Parsing starts from the current text, and the result is stored even when parsing fails.
    std::u16string credits = CreditsText();
    const bool read = reply.complete && ParseCredits(reply, credits);
    SetCreditsText(credits);   // a marker without an amount still shows "0.00 "
    if (read) {
        const TargetPtr main = MainWindow();
        // WR_DONE goes to the main window when one is set, and otherwise to the asking window;
        // with neither, nothing is sent but 1 is still returned.
        if (const TargetPtr& to = main ? main : window)
            to->Send(MakeWorkerResult(WR_DONE));
        return 1;
    }
    if (window) {
        WindowMessage m = MakeWorkerResult(WR_STATUS_TEXT);
        // A refused account asks for the user name and the password; any
        // other answer is named as it came, so that a proxy's error is not
        // taken for a wrong password.
        m.text = IsAccountRefusal(reply.status)
                     ? texts_.LookupText(u"TCP_LOGINFAILED")
                     : StatusText(texts_, u"TCP_LOGINFAILED_ANSWER",
                                  {platform::Utf8ToUtf16(GatewayAnswer(reply.text, Password()))});
        window->Send(m);
    }
    return 0;
}

int CTcpIpClient::RequestSenders(const TargetPtr& window, CMessageDb& db)
{
    SetStatusWindow(window);
    const auto request = BuildSendersRequest(MakeContext());
    if (!request) {
        ReportStatusKey(window, u"TCP_ERR_BADHEADER", {}, u"\n");
        return 0;
    }
    GatewayReply reply;
    if (!Exchange(*request, window, reply))
        return 0;
    // ParseSenders works on a copy of the current list; the client and the store take the result
    // only when the reply was complete and parsed.
    std::vector<std::string> names = SenderNames();
    if (reply.complete && ParseSenders(names, reply)) {
        SetSenderNames(names);
        db.StoreRegisteredSenders(names);
        return 1;
    }
    if (window) {
        WindowMessage m = MakeWorkerResult(WR_STATUS_TEXT);
        // The 0 returned below becomes SendersFailed in CLogin::Run, which leaves the account set.
        m.text = texts_.LookupText(u"TCP_LOGINFAILED_SENDERS");
        window->Send(m);
    }
    return 0;
}

} // namespace msg

#include "core/gateway/TcpIpClient.h"

#include "core/gateway/AccountReplies.h"
#include "core/http/ReplyReader.h"
#include "core/gateway/StatusText.h"
#include "core/gateway/TrafficLog.h"
#include "core/gateway/WorkerResult.h"
#include "core/db/MessageDb.h"
#include "core/lang/LanguageTable.h"
#include "core/settings/AppSettings.h"
#include "core/text/TextRules.h"
#include "platform/text/Utf.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace msg {
namespace {

constexpr std::size_t kReceiveBlock = 10240;

std::u16string Num(long long v) { return DecimalText(v); }

} // namespace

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
    Target target;
    target.address.sin_family = AF_INET;
    std::string name;
    {
        std::lock_guard lock(stateMutex_);
        viaProxy_ = proxy.address != 0;
        if (viaProxy_) {
            in_addr a{htonl(proxy.address)};
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &a, text, sizeof text);
            proxyHost_ = text;
            proxyPort_ = proxy.port;
            name = proxyHost_;
            target.address.sin_port = htons(proxy.port);
        } else {
            proxyHost_.clear();
            name = config_.connectHost;
            target.address.sin_port = htons(config_.port);
        }
    }
    if (::inet_pton(AF_INET, name.c_str(), &target.address.sin_addr) == 1) {
        target.resolved = true;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
        if (rc == 0 && found) {
            target.address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
            target.resolved = true;
        } else {
            ReportStatusKey(StatusWindow(), u"TCP_ERR_GETHOSTBYNAME",
                            {Num(rc), platform::Utf8ToUtf16(name)});
        }
        if (found)
            ::freeaddrinfo(found);
    }
    std::lock_guard lock(stateMutex_);
    target_ = target;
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

RequestContext CTcpIpClient::MakeContext() const
{
    RequestContext c;
    c.gatewayHost = config_.gatewayHost;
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
    cancelled_ = true;
    std::lock_guard lock(socketMutex_);
    if (socket_ >= 0) {
        cancelHit_ = true;
        ::shutdown(socket_, SHUT_RDWR);
    }
}

bool CTcpIpClient::Exchange(const CRequestText& request, const TargetPtr& status, GatewayReply& reply,
                            const ExchangeOptions& options)
{
    std::lock_guard lock(exchangeMutex_);
    busy_ = true;
    reply = GatewayReply{};
    Target target;
    {
        std::lock_guard state(stateMutex_);
        target = target_;
    }
    bool ok = false;
    if (Connect(target, status, options.cancellable)) {
        reply.sent = SendRequest(request, status);
        if (reply.sent == request.Wire().size() && reply.sent > 0) {
            if (!options.afterSend.empty())
                ReportStatus(status, options.afterSend);
            ok = ReceiveReply(reply, status) > 0;
        }
    }
    CloseSocket();
    busy_ = false;
    return ok;
}

bool CTcpIpClient::OpenSocket(const TargetPtr& status, bool cancellable)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        ReportStatusKey(status, u"TCP_ERR_SOCKETFAILED", {Num(errno)}, u"\n");
        return false;
    }
    {
        std::lock_guard lock(socketMutex_);
        socket_ = fd;
        cancelHit_ = cancellable && cancelled_;
    }
    if (cancelHit_) {
        ReportStatusKey(status, u"TCP_CANCELLED", {}, u"\n");
        return false;
    }
    ReportStatusKey(status, u"TCP_SOCKETOK", {}, u"\n");
    return true;
}

void CTcpIpClient::CloseSocket()
{
    std::lock_guard lock(socketMutex_);
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

// Waits until the socket is ready; false (reported) on time-out or cancel.
bool CTcpIpClient::WaitFor(short events, int timeoutMs, const TargetPtr& status)
{
    pollfd p{socket_, events, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (CancelledHere()) {
        ReportStatusKey(status, u"TCP_CANCELLED", {}, u"\n");
        return false;
    }
    if (rc == 0) {
        ReportStatusKey(status, u"TCP_ERR_TIMEOUT", {Num(timeoutMs)}, u"\n");
        return false;
    }
    return true;
}

bool CTcpIpClient::Connect(const Target& target, const TargetPtr& status, bool cancellable)
{
    if (!OpenSocket(status, cancellable))
        return false;
    ReportStatusKey(status, u"TCP_CONNECTING", {}, u"\n");
    int error = 0;
    if (!target.resolved) {
        error = EADDRNOTAVAIL;
    } else if (::connect(socket_, reinterpret_cast<const sockaddr*>(&target.address), sizeof target.address) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            if (!WaitFor(POLLOUT, config_.connectTimeoutMs, status))
                return false;
            socklen_t len = sizeof error;
            if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                error = errno;
        }
    }
    if (CancelledHere()) {
        ReportStatusKey(status, u"TCP_CANCELLED", {}, u"\n");
        return false;
    }
    if (error != 0) {
        ReportStatusKey(status, u"TCP_ERR_CONNECTING", {Num(error)}, u"\n");
        return false;
    }
    ReportStatusKey(status, u"TCP_CONECTED", {}, u"\n");
    return true;
}

std::size_t CTcpIpClient::SendRequest(const CRequestText& request, const TargetPtr& status)
{
    const std::string& wire = request.Wire();
    std::size_t sent = 0;
    int error = 0;
    while (sent < wire.size()) {
        const ssize_t n = ::send(socket_, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(POLLOUT, config_.idleTimeoutMs, status))
                break;
            continue;
        }
        error = n < 0 ? errno : EPIPE;
        break;
    }
    ReportStatusKey(status, u"TCP_BYTESSENT", {Num(static_cast<long long>(sent))}, u"\n");
    if (log_)
        log_->WriteSent(request.Logged());
    if (sent < wire.size() && error != 0 && !CancelledHere())
        ReportStatusKey(status, u"TCP_ERR_WSA", {Num(error)}, u"\n");
    return sent;
}

std::size_t CTcpIpClient::ReceiveReply(GatewayReply& reply, const TargetPtr& status)
{
    CReplyReader reader(static_cast<std::size_t>(config_.maxReplyBytes));
    std::size_t total = 0;
    bool complete = false;
    char buffer[kReceiveBlock];
    for (;;) {
        if (!WaitFor(POLLIN, config_.idleTimeoutMs, status))
            break;
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
        if (n > 0) {
            reader.Append(buffer, static_cast<std::size_t>(n));
            total += static_cast<std::size_t>(n);
            ReportStatusKey(status, u"TCP_BYTESRECEIVED", {Num(static_cast<long long>(total))}, u"\n");
            if (reader.Malformed()) {
                ReportStatusKey(status, u"TCP_ERR_BADREPLY", {}, u"\n");
                break;
            }
            if (reader.TooLarge()) {
                ReportStatusKey(status, u"TCP_ERR_TOOLARGE", {Num(config_.maxReplyBytes)}, u"\n");
                break;
            }
            if (reader.Complete()) {
                complete = true;
                ReportStatusKey(status, u"TCP_BYTESDOWNLOADED", {Num(static_cast<long long>(total))}, u"\n");
                break;
            }
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (CancelledHere()) {
            ReportStatusKey(status, u"TCP_CANCELLED", {}, u"\n");
        } else if (n == 0) {
            // The end of the connection ends a reply without a length of its own.
            complete = reader.CompleteAtClose();
            ReportStatusKey(status, u"TCP_BYTESDOWNLOADED", {Num(static_cast<long long>(total))}, u"\n");
        } else if (errno == ECONNRESET) {
            ReportStatusKey(status, u"TCP_CONDROPEDBYSERVER", {}, u"\n");
        } else {
            ReportStatusKey(status, u"TCP_ERR_WSA", {Num(errno)});
        }
        break;
    }
    if (log_)
        log_->WriteReceived(MaskSecrets(reader.Raw()));
    reply.text = reader.Text();
    reply.received = total;
    reply.status = reader.Status();
    reply.complete = complete;
    return total;
}

std::string CTcpIpClient::MaskSecrets(std::string text) const
{
    const std::string password = Password();
    if (password.empty())
        return text;
    ReplaceAll(text, password, kMaskedSecret);
    ReplaceAll(text, UrlEncode(password), kMaskedSecret);
    return text;
}

// ---- Account requests ----

int CTcpIpClient::RequestCredits(const TargetPtr& window)
{
    SetStatusWindow(window);
    const auto request = BuildCreditRequest(MakeContext());
    if (!request) {
        ReportStatusKey(window, u"TCP_ERR_BADHEADER", {}, u"\n");
        return 0;
    }
    GatewayReply reply;
    if (!Exchange(*request, window, reply))
        return 0;
    std::u16string credits = CreditsText();
    const bool read = reply.complete && ParseCredits(reply, credits);
    SetCreditsText(credits);   // a marker without an amount still shows "0.00 "
    if (read) {
        const TargetPtr main = MainWindow();
        if (const TargetPtr& to = main ? main : window)
            to->Send(MakeWorkerResult(WR_DONE));
        return 1;
    }
    if (window) {
        WindowMessage m = MakeWorkerResult(WR_STATUS_TEXT);
        m.text = texts_.LookupText(u"TCP_LOGINFAILED");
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
    std::vector<std::string> names = SenderNames();
    if (reply.complete && ParseSenders(names, reply)) {
        SetSenderNames(names);
        db.StoreRegisteredSenders(names);
        return 1;
    }
    if (window) {
        WindowMessage m = MakeWorkerResult(WR_STATUS_TEXT);
        m.text = u"Login failed";
        window->Send(m);
    }
    return 0;
}

} // namespace msg

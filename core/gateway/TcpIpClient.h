#pragma once
// The client's link to the SMS gateway: a small HTTP/1.1 client on POSIX
// sockets. It keeps the account (user name, password, client application id),
// the target (the gateway, or an HTTP proxy from the settings record), the
// credits text and the registered sender names, and runs one exchange at a
// time: connect, send the whole request, read the reply until it is complete,
// close. Each step is announced as a status text (WM_WORKERRESULT,
// WR_STATUS_TEXT) to the window the caller names, and every request and reply
// goes to the traffic log with the password masked.
//
// Threads: exchanges are serialised by the client's own lock, which is held
// for the exchange only. Status texts of an exchange are posted, never sent,
// so an exchange never waits for a window's thread while it holds the lock
// (a request on the window's thread may be waiting for that lock). Cancel()
// may be called from any thread: it sets the running exchange's stop event.
//
// Windows are given as shared message targets, so a report that arrives after
// its window has gone finds a detached target instead of a destroyed window.

#include "core/gateway/GatewayRequests.h"
#include "core/settings/Config.h"
#include "core/target/MessageTarget.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class PipeEvent;
}

namespace msg {

class CLanguageTable;
class CMessageDb;
class CTrafficLog;

using TargetPtr = std::shared_ptr<IMessageTarget>;

// The proxy of the settings record: IPv4 address in host byte order (0 = no
// proxy) and port.
struct ProxySettings {
    uint32_t address = 0;
    uint16_t port = 0;
};

// What one exchange gave.
struct GatewayReply {
    std::string text;           // status line and headers as received, body with chunk framing removed
    std::size_t sent = 0;       // request bytes the kernel took
    std::size_t received = 0;   // bytes received in all
    bool written = false;       // the whole request went out
    int status = 0;             // HTTP status code; 0 when the reply had no status line
    bool complete = false;      // the reply ended as its framing said (not cut, not timed out)
};

struct ExchangeOptions {
    // Not started once Cancel() was called (the send worker's batches).
    bool cancellable = false;
    // Posted as a status text once the whole request has gone out.
    std::u16string afterSend;
    // Once the whole request has gone out, a cancel no longer ends the
    // exchange: the reply is awaited (within the idle time-out), so that what
    // the gateway accepted can be filed.
    bool awaitReplyOnceWritten = false;
    // Takes the status texts instead of posting them to the window (the send
    // worker keeps them in batch order this way).
    std::function<void(std::u16string)> report;
};

class CTcpIpClient {
public:
    // Reads messenger.conf (LoadConfig) and the proxy of the settings record.
    CTcpIpClient(const CLanguageTable& texts, CTrafficLog* log);
    CTcpIpClient(const CLanguageTable& texts, CTrafficLog* log, MessengerConfig config, const ProxySettings& proxy);
    virtual ~CTcpIpClient();
    CTcpIpClient(const CTcpIpClient&) = delete;
    CTcpIpClient& operator=(const CTcpIpClient&) = delete;

    // Works out the target: the proxy when its address is not 0, else the
    // gateway's connection host and port. Only the name and port are kept:
    // no network here, as a window's thread calls this. Each exchange looks
    // the name up on the thread that runs it, and a failed lookup is reported
    // then (TCP_ERR_GETHOSTBYNAME) to the window that asked.
    void Configure();
    void Configure(const ProxySettings& proxy);

    // ---- Account ----
    void SetAccount(const std::string& userName, const std::string& password);
    void ClearAccount() { SetAccount({}, {}); }
    std::string UserName() const;
    std::string Password() const;
    bool IsLoggedIn() const { return !UserName().empty(); }
    void SetClientAppId(const std::string& appId);
    std::string ClientAppId() const;

    std::u16string CreditsText() const;
    void SetCreditsText(const std::u16string& text);

    std::vector<std::string> SenderNames() const;
    void SetSenderNames(std::vector<std::string> names);
    void ClearSenderNames() { SetSenderNames({}); }
    void AppendSenderName(const std::string& name);

    // ---- Windows ----
    // The window that receives the status texts of the account requests and
    // whose reports the send worker sends.
    void SetStatusWindow(TargetPtr window);
    TargetPtr StatusWindow() const;
    // The application's main window: told WR_DONE when the credit was read.
    void SetMainWindow(TargetPtr window);
    TargetPtr MainWindow() const;

    // ---- Target ----
    bool ViaProxy() const;
    std::string ProxyHost() const;   // dotted text; empty without a proxy
    uint16_t ProxyPort() const;
    const MessengerConfig& Config() const { return config_; }
    const CLanguageTable& Texts() const { return texts_; }
    // A line of the program's own in the traffic log (when there is one).
    void WriteNote(const std::string& line) const;

    // Everything a request needs, taken at once.
    RequestContext MakeContext() const;

    // ---- Exchanges ----
    // True while an exchange is running.
    bool IsBusy() const { return busy_; }
    // Ends the running exchange (what arrived so far is kept) and marks the
    // send as cancelled; the send worker stops before its next batch.
    void Cancel();
    bool CancelRequested() const { return cancelled_; }
    void ClearCancel() { cancelled_ = false; }

    // One exchange: the target's name is looked up, then connect, send and
    // receive. Status texts are posted to `status` (may be null); a failure
    // names its cause in the system's words with the number. True when any
    // reply bytes arrived.
    bool Exchange(const CRequestText& request, const TargetPtr& status, GatewayReply& reply,
                  const ExchangeOptions& options = {});

    // Posts WR_STATUS_TEXT with the text to the window (nothing when null).
    void ReportStatus(const TargetPtr& window, std::u16string text) const;
    // The language value of key with inserts and tail, posted as above.
    void ReportStatusKey(const TargetPtr& window, std::u16string_view key,
                         std::initializer_list<std::u16string_view> inserts = {},
                         std::u16string_view tail = u"") const;

    // ---- Account requests (run on the window's thread) ----
    // The credit; doubles as the login check. The window becomes the status
    // window. 1 when the credit was read (WR_DONE then goes to the main window,
    // or to `window` while there is none), else 0 with TCP_LOGINFAILED as status
    // (TCP_LOGINFAILED_ANSWER, naming the answer, when it was no account check's).
    int RequestCredits(const TargetPtr& window);
    // The registered sender names, appended to the sender list and stored in
    // tblRegSenders. 1 when read and stored, else 0 with "Login failed" as status.
    int RequestSenders(const TargetPtr& window, CMessageDb& db);

private:
    std::shared_ptr<platform::PipeEvent> StartExchange(bool cancellable);
    void EndExchange();
    std::string MaskSecrets(std::string text) const;

    const CLanguageTable& texts_;
    CTrafficLog* log_;
    const MessengerConfig config_;

    mutable std::mutex stateMutex_;   // account, texts, windows, target
    std::string userName_;
    std::string password_;
    std::string clientAppId_;
    std::u16string creditsText_;
    std::vector<std::string> senderNames_;
    TargetPtr statusWindow_;
    TargetPtr mainWindow_;
    bool viaProxy_ = false;
    std::string proxyHost_;
    uint16_t proxyPort_ = 0;
    std::string targetHost_;          // looked up by each exchange
    uint16_t targetPort_ = 0;

    std::mutex exchangeMutex_;        // one exchange at a time
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancelled_{false};

    std::mutex stopMutex_;            // the running exchange's stop, for Cancel from another thread
    std::shared_ptr<platform::PipeEvent> running_;
};

} // namespace msg

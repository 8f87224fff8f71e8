#pragma once
// A fake SMS gateway on 127.0.0.1 (port chosen by the OS) for tests. It speaks
// the five requests of the gateway interface: the XML send, the inbox and
// delivery-report pulls, the sender-name CSV and the credit JSON.
//
// A small front end accepts each connection, records the request exactly as
// its bytes arrived, and hands it to a cpp-httplib server that builds the
// answer; the front end then shapes the answer on its way back (delay, cut,
// stall, keep-alive hold, no Content-Length), which cpp-httplib alone cannot
// do. Absolute request targets (the form a proxy receives) are accepted too,
// so the same fake serves as proxy and as gateway.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One request as the gateway received it.
struct GatewayRequest {
    std::string raw;          // the bytes exactly as they arrived
    bool complete = false;    // head and announced body arrived in full
    std::string method;
    std::string target;       // as sent (origin or absolute form)
    std::string path;         // path only, origin form
    bool absoluteTarget = false;
    std::vector<std::pair<std::string, std::string>> headers;   // in order
    std::map<std::string, std::string> query;                   // percent-decoded
    std::string body;
    int indexOnPath = 0;      // 0 for the first request to this path
};

// Paths of the interface.
inline constexpr const char* kSendPath = "/api/v3/sendsms/xml";
inline constexpr const char* kInboxPath = "/api/inbox";
inline constexpr const char* kDlrPath = "/api/dlrpull";
inline constexpr const char* kSendersPath = "/api/v2/command/senders/";
inline constexpr const char* kCommandPath = "/api/command";

// The send request's document, decoded.
struct SentRecipient {
    std::string messageId;    // application id, colon, Outbox id
    std::string number;
};
struct SentMessage {
    std::string sender;       // percent-decoded
    std::string text;         // percent-decoded, then XML entities resolved
    std::string rawText;      // as it stood in the document
    int dataCoding = -1;
    std::vector<SentRecipient> recipients;
};
struct SendBatch {
    bool wellFormed = false;
    std::string username, password, clientAppId, applicationHash;
    std::vector<SentMessage> messages;
    std::size_t RecipientCount() const;
};
// Decodes the body of a send request; wellFormed is false when it is not one.
SendBatch ParseSendBody(const std::string& body);

struct InboxEntry {
    std::string from, to;
    std::string dataCoding = "0";     // "8" for UCS-2 in binaryContent
    std::string messageText;
    std::string binaryContent;
};

struct DeliveryReportEntry {
    std::string messageId;            // application id, colon, Outbox id
    std::string sentDate = "2024/03/01 10:00:00";
    std::string doneDate = "2024/03/01 10:01:40";
    std::string status = "DELIVERED";
    std::string trailing = " err=\"000\"";   // text between the status and "/>"
};

// How one answer is shaped.
struct ReplyShape {
    int httpStatus = 200;
    std::optional<std::string> body;  // replaces the generated body
    std::size_t chunkSize = 0;        // > 0: chunked transfer coding, pieces of this size
    bool noContentLength = false;     // the end of the connection ends the body
    bool holdOpen = false;            // keep the connection open after the answer
    std::chrono::milliseconds delay{0};   // silence before the answer starts
    std::optional<std::size_t> cutAfter;  // close after this many bytes of the answer
    bool resetOnCut = false;              // ... with a reset instead of a clean close
    std::optional<std::size_t> stallAfter; // send this many bytes, then fall silent
};

class FakeGateway {
public:
    FakeGateway();
    ~FakeGateway();
    FakeGateway(const FakeGateway&) = delete;
    FakeGateway& operator=(const FakeGateway&) = delete;

    uint16_t Port() const;

    // Writes messenger.conf under <configHome>/Messenger so that the programs
    // connect here; the gateway host named in requests is `gatewayHost`.
    // `extraLines` are appended as they are (e.g. "idle_timeout_ms = 500").
    void WriteConfig(const std::filesystem::path& configHome,
                     const std::string& gatewayHost = "gateway.test",
                     const std::string& extraLines = "") const;

    // Account check: when set, a request with another user or password is
    // answered with 401 and an error text.
    void SetAccount(const std::string& user, const std::string& password);

    // Status of each send result; nullopt leaves the recipient without a
    // result line. Default: 0 for every recipient.
    using SendStatusFn = std::function<std::optional<int>(const SentMessage&, const SentRecipient&)>;
    void SetSendStatus(SendStatusFn fn);

    void SetInbox(std::vector<InboxEntry> messages);
    // As the real gateway does: the messages go out with the next pull only.
    void SetInboxOnce(std::vector<InboxEntry> messages);
    void SetDeliveryReports(std::vector<DeliveryReportEntry> reports);
    void SetSenderLines(std::vector<std::string> lines);   // CSV lines of the body
    void SetCredit(const std::string& value, const std::string& currency);

    // Shape of every answer on a path ("" = every path without a shape of its own).
    void SetShape(const std::string& path, const ReplyShape& shape);
    // Shape chosen per request; returning nullopt falls back to SetShape's.
    using ShapeFn = std::function<std::optional<ReplyShape>(const GatewayRequest&)>;
    void SetShapeFn(ShapeFn fn);
    // Called as each request has been read, before it is answered (on the
    // connection's thread); lets a test act in the middle of an exchange.
    void SetOnRequest(std::function<void(const GatewayRequest&)> fn);

    std::vector<GatewayRequest> Requests() const;
    std::vector<GatewayRequest> RequestsTo(const std::string& path) const;
    std::vector<SendBatch> Batches() const;   // every send request, decoded
    // The message id of every recipient of every send request, in order.
    std::vector<std::string> SentMessageIds() const;
    // Number of connections whose answer has been written and closed.
    std::size_t FinishedConnections() const;
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    void ClearRecords();

    // The body that a send request with this batch is answered with.
    std::string SendReplyBody(const SendBatch& batch) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 that nobody listens on (bound, then released).
uint16_t UnusedLocalPort();

// Hosts where a connection fails at once and nothing leaves the machine: a
// name under the reserved ".invalid" domain whose empty label the resolver
// refuses without asking a name server, and the broadcast address, to which
// the kernel refuses a TCP connection before sending anything.
inline constexpr const char* kUnresolvableHost = "unresolvable..invalid";
inline constexpr const char* kUnreachableHost = "255.255.255.255";

} // namespace testsupport

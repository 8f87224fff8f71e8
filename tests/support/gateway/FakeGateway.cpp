/*
 * Runs a fake SMS gateway on loopback in two layers. A raw-socket front end gives each connection
 * its own thread, records the request, picks a ReplyShape and then misbehaves on the wire as that
 * shape asks. An inner cpp-httplib server builds the real HTTP answer. Each complete request is
 * forwarded to the inner server with an X-Fake-Id header, and the inner handler uses that id to
 * find the recorded request and shape in maps shared under Impl's mutex. All setter configuration
 * and the request records live behind that mutex, and its condition variable lets tests wait for
 * traffic.
 */
#include "tests/support/gateway/FakeGateway.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace testsupport {
namespace {

// kReadLimit also bounds the wait for the inner server's answer in AskInner.
constexpr auto kReadLimit = 10s;     // longest wait for a request to arrive
constexpr auto kHoldLimit = 30s;     // longest hold of an idle connection

std::string Lower(std::string s)
{
    // The cast to unsigned char keeps tolower defined for bytes above 0x7F.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' not followed by two hex digits stays literal, and '+' is not turned into a space; for
// example, "a%2Bb" gives "a+b" and "100%" stays "100%".
std::string PercentDecode(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

std::string JsonString(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Text between `open` and `close` from `pos` on; advances `pos` past `close`.
std::optional<std::string> Between(const std::string& s, const std::string& open,
                                   const std::string& close, std::size_t& pos)
{
    // pos moves only on success; for example, Between("<a>x</a>", "<a>", "</a>", pos=0) gives "x"
    // and sets pos to 8.
    const auto b = s.find(open, pos);
    if (b == std::string::npos)
        return std::nullopt;
    const auto e = s.find(close, b + open.size());
    if (e == std::string::npos)
        return std::nullopt;
    pos = e + close.size();
    return s.substr(b + open.size(), e - b - open.size());
}

// Only the first occurrence counts, and nesting is ignored.
std::optional<std::string> Element(const std::string& s, const std::string& name)
{
    std::size_t pos = 0;
    return Between(s, "<" + name + ">", "</" + name + ">", pos);
}

bool WaitReadable(int fd, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    // A timeout and a poll error both give false.
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

// Loops over partial sends and retries on EINTR. MSG_NOSIGNAL turns a send to a closed peer into
// an error instead of SIGPIPE ending the test program.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

struct ParsedHead {
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers;
    // Header keys keep their case and order as received.
    std::size_t headEnd = 0;   // offset of the body
};

// Gives nullopt until the blank line after the headers has arrived; ReadRequest relies on this to
// keep reading. The request line is split at its first and last space, so "GET /a b HTTP/1.1" has
// the target "/a b". Header lines without a colon are skipped, and only leading spaces are trimmed
// from values.
std::optional<ParsedHead> ParseHead(const std::string& raw)
{
    const auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos)
        return std::nullopt;
    ParsedHead h;
    h.headEnd = end + 4;
    std::size_t lineEnd = raw.find("\r\n");
    const std::string requestLine = raw.substr(0, lineEnd);
    const auto s1 = requestLine.find(' ');
    const auto s2 = requestLine.rfind(' ');
    if (s1 == std::string::npos || s2 == s1)
        return std::nullopt;
    h.method = requestLine.substr(0, s1);
    h.target = requestLine.substr(s1 + 1, s2 - s1 - 1);
    h.version = requestLine.substr(s2 + 1);
    std::size_t pos = lineEnd + 2;
    while (pos < end) {
        const auto e = raw.find("\r\n", pos);
        const std::string line = raw.substr(pos, e - pos);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            h.headers.emplace_back(line.substr(0, colon), value);
        }
        pos = e + 2;
    }
    return h;
}

// Names are compared case-insensitively, and the first match wins.
std::optional<std::string> HeaderValue(const std::vector<std::pair<std::string, std::string>>& headers,
                                       const std::string& name)
{
    for (const auto& [k, v] : headers)
        if (Lower(k) == Lower(name))
            return v;
    return std::nullopt;
}

// For example, "a=1&b&c=%41" gives {a:"1", b:"", c:"A"}; empty parts such as in "&&" are skipped,
// and a repeated key keeps its last value.
std::map<std::string, std::string> ParseQuery(const std::string& query)
{
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos <= query.size() && !query.empty()) {
        auto amp = query.find('&', pos);
        if (amp == std::string::npos)
            amp = query.size();
        const std::string pair = query.substr(pos, amp - pos);
        const auto eq = pair.find('=');
        if (!pair.empty())
            out[PercentDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
        pos = amp + 1;
    }
    return out;
}

} // namespace

// The total number of recipients over all messages of the batch.
std::size_t SendBatch::RecipientCount() const
{
    std::size_t n = 0;
    for (const auto& m : messages)
        n += m.recipients.size();
    return n;
}

// The body must be exactly XML="<SMS>...</SMS>"; 11 is the length of "<SMS></SMS>". Anything else
// returns the batch with wellFormed false and no fields, which BodyFor answers with 400.
SendBatch ParseSendBody(const std::string& body)
{
    SendBatch batch;
    const std::string prefix = "XML=\"";
    if (body.compare(0, prefix.size(), prefix) != 0 || body.size() < prefix.size() + 1 || body.back() != '"')
        return batch;
    const std::string doc = body.substr(prefix.size(), body.size() - prefix.size() - 1);
    if (doc.rfind("<SMS>", 0) != 0 || doc.size() < 11 || doc.compare(doc.size() - 6, 6, "</SMS>") != 0)
        return batch;
    // Every element's content is read as a gateway reads it: percent-decoded,
    // then its XML entities resolved.
    auto content = [](const std::string& raw) { return ReplaceAll(ReplaceAll(PercentDecode(raw), "&lt;", "<"), "&amp;", "&"); };
    // Because &lt; is resolved before &amp;, "&amp;lt;" becomes "&lt;" rather than "<".
    auto field = [&](const char* name) { return content(Element(doc, name).value_or("")); };
    batch.username = field("username");
    batch.password = field("password");
    batch.clientAppId = field("clientappid");
    // Unlike the other fields, the application hash is kept exactly as sent.
    batch.applicationHash = Element(doc, "applicationhash").value_or("");
    std::size_t pos = 0;
    while (auto block = Between(doc, "<message>", "</message>", pos)) {
        SentMessage m;
        m.sender = content(Element(*block, "sender").value_or(""));
        // rawText keeps the text as sent, so tests can check its encoding as well as its decoded
        // value.
        m.rawText = Element(*block, "text").value_or("");
        m.text = content(m.rawText);
        // A missing datacoding element gives -1, and a non-numeric one gives 0 through atoi.
        m.dataCoding = std::atoi(Element(*block, "datacoding").value_or("-1").c_str());
        const std::string recipients = Element(*block, "recipients").value_or("");
        std::size_t rpos = 0;
        // Each recipient is read as <gsm messageid="ID">NUMBER</gsm>; one without a closing tag
        // ends the list and is dropped.
        while (auto id = Between(recipients, "<gsm messageid=\"", "\">", rpos)) {
            SentRecipient r;
            r.messageId = *id;
            const auto e = recipients.find("</gsm>", rpos);
            if (e == std::string::npos)
                break;
            r.number = recipients.substr(rpos, e - rpos);
            rpos = e + 6;
            m.recipients.push_back(r);
        }
        batch.messages.push_back(std::move(m));
    }
    // Set even when the document holds no message blocks.
    batch.wellFormed = true;
    return batch;
}

struct FakeGateway::Impl {
    // Content and behaviour (guarded by mutex).
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // While unset, every user name and password is accepted.
    std::optional<std::pair<std::string, std::string>> account;
    // A nullopt from this function leaves that recipient out of the results.
    SendStatusFn sendStatus;
    std::vector<InboxEntry> inbox;
    bool inboxOnce = false;
    std::vector<DeliveryReportEntry> reports;
    std::vector<std::string> senderLines{"ACME;1;2024-01-01", "Shop42;1;2024-01-02"};
    std::string creditValue = "12.5", creditCurrency = "EUR";
    std::map<std::string, ReplyShape> shapes;
    ShapeFn shapeFn;
    std::function<void(const GatewayRequest&)> onRequest;
    std::vector<GatewayRequest> requests;
    std::map<std::string, int> countPerPath;
    // Entries are keyed by the X-Fake-Id number and exist only while Serve is handling that
    // connection.
    std::map<int, ReplyShape> pendingShapes;   // by request number, for the inner server
    std::map<int, GatewayRequest> pendingRequests;
    // Counts connections closed by Serve, including those whose request was incomplete or could
    // not be parsed.
    std::size_t finished = 0;
    int nextId = 0;

    // Inner server.
    httplib::Server server;
    int innerPort = 0;
    std::thread serverThread;
    std::atomic<bool> serverEnded{false};

    // Front end.
    int listenFd = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    std::mutex connMutex;
    std::list<std::thread> connThreads;
    // Lets Stop shut down sockets whose threads are blocked in poll or recv.
    std::set<int> openFds;

    void Start();
    void Stop();
    void AcceptLoop();
    void Serve(int fd);
    std::string ReadRequest(int fd);
    std::string AskInner(const std::string& raw, const ParsedHead& head, int id);
    void Answer(int fd, std::string reply, const ReplyShape& shape, bool hold);
    void Hold(int fd, std::chrono::steady_clock::duration limit);
    void SleepFor(std::chrono::milliseconds d);
    void InstallHandlers();
    void Handle(const httplib::Request& req, httplib::Response& res);
    std::string BodyFor(const GatewayRequest& request, int& status);
    bool AccountOk(const std::string& user, const std::string& password) const;
    std::string ResultLines(const SendBatch& batch) const;
};

// Without a sendStatus function, each recipient gets status 0; one result line is written per
// recipient, in batch order.
std::string FakeGateway::Impl::ResultLines(const SendBatch& batch) const
{
    std::string out = "<results>\r\n";
    for (const auto& m : batch.messages)
        for (const auto& r : m.recipients) {
            const std::optional<int> s = sendStatus ? sendStatus(m, r) : std::optional<int>(0);
            if (s)
                out += "<result><status>" + std::to_string(*s) + "</status><messageid>" + r.messageId
                       + "</messageid><destination>" + r.number + "</destination></result>\r\n";
        }
    return out + "</results>\r\n";
}

void FakeGateway::Impl::Start()
{
    InstallHandlers();
    // The inner server answers one request per connection, which matches AskInner reading its
    // answer until the connection closes.
    server.set_keep_alive_max_count(1);
    // Gives the chosen port, or a non-positive value on failure.
    innerPort = server.bind_to_any_port("127.0.0.1");
    if (innerPort <= 0)
        throw std::runtime_error("fake gateway: inner bind failed");
    serverThread = std::thread([this] {
        server.listen_after_bind();
        serverEnded = true;
    });
    // The server's stop() does nothing until its thread is listening: a
    // gateway destroyed at once (a test that never connects, its thread not
    // yet scheduled under load) would leave that thread in accept() for good
    // and the destructor waiting on it.
    while (!server.is_running() && !serverEnded)
        std::this_thread::sleep_for(1ms);

    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; the choice is read back with getsockname.
    addr.sin_port = 0;
    int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd, 64) != 0)
        throw std::runtime_error("fake gateway: bind failed");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    acceptThread = std::thread([this] { AcceptLoop(); });
}

// The order matters. Accepting stops first so that no new threads appear. Open sockets are then
// shut down to wake blocked reads. Threads are joined one at a time, each taken off the list under
// the lock but joined outside it, because Serve needs connMutex to finish. The inner server stops
// last, since connection threads may still be talking to it in AskInner.
void FakeGateway::Impl::Stop()
{
    stopping = true;
    if (acceptThread.joinable())
        acceptThread.join();
    ::close(listenFd);
    {
        std::lock_guard lock(connMutex);
        for (int fd : openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (;;) {
        std::thread t;
        {
            std::lock_guard lock(connMutex);
            if (connThreads.empty())
                break;
            t = std::move(connThreads.front());
            connThreads.pop_front();
        }
        if (t.joinable())
            t.join();
    }
    server.stop();
    if (serverThread.joinable())
        serverThread.join();
}

void FakeGateway::Impl::AcceptLoop()
{
    while (!stopping) {
        // The 50 ms poll lets the loop notice stopping without a connection arriving.
        if (!WaitReadable(listenFd, 50ms))
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(connMutex);
        openFds.insert(fd);
        // Threads stay in the list after they finish and are joined only in Stop.
        connThreads.emplace_back([this, fd] { Serve(fd); });
    }
}

// Sleeping in 5 ms slices keeps a long shape delay from holding up Stop.
void FakeGateway::Impl::SleepFor(std::chrono::milliseconds d)
{
    const auto until = std::chrono::steady_clock::now() + d;
    while (!stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            5ms, until - std::chrono::steady_clock::now()));
}

// Returns as soon as the head and Content-Length bytes of body are present; without Content-Length
// the body counts as empty. On a timeout, a close or Stop, it returns whatever has arrived,
// possibly an incomplete request.
std::string FakeGateway::Impl::ReadRequest(int fd)
{
    std::string raw;
    const auto deadline = std::chrono::steady_clock::now() + kReadLimit;
    while (!stopping && std::chrono::steady_clock::now() < deadline) {
        if (auto head = ParseHead(raw)) {
            std::size_t length = 0;
            if (auto cl = HeaderValue(head->headers, "Content-Length"))
                length = std::strtoul(cl->c_str(), nullptr, 10);
            if (raw.size() >= head->headEnd + length)
                return raw;
        }
        if (!WaitReadable(fd, 50ms))
            continue;
        char buf[16384];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        raw.append(buf, static_cast<std::size_t>(n));
    }
    return raw;
}

// Every connection is recorded, even one without a parsable request (its path is then empty), but
// only a complete request is forwarded and answered. The socket is always closed at the end.
void FakeGateway::Impl::Serve(int fd)
{
    GatewayRequest request;
    request.raw = ReadRequest(fd);
    auto head = ParseHead(request.raw);
    int id = 0;
    ReplyShape shape;
    if (head) {
        std::size_t length = 0;
        if (auto cl = HeaderValue(head->headers, "Content-Length"))
            length = std::strtoul(cl->c_str(), nullptr, 10);
        request.complete = request.raw.size() >= head->headEnd + length;
        request.method = head->method;
        request.target = head->target;
        request.headers = head->headers;
        // The min guards against a head that ends exactly at the end of raw.
        request.body = request.raw.substr(std::min(head->headEnd, request.raw.size()));
        std::string origin = head->target;
        if (origin.rfind("http://", 0) == 0) {
            request.absoluteTarget = true;
            const auto slash = origin.find('/', 7);
            origin = slash == std::string::npos ? "/" : origin.substr(slash);
        }
        head->target = origin;
        const auto q = origin.find('?');
        request.path = origin.substr(0, q);
        if (q != std::string::npos)
            request.query = ParseQuery(origin.substr(q + 1));
    }
    std::function<void(const GatewayRequest&)> onRequest;
    {
        std::lock_guard lock(mutex);
        // Gives 0 for the first request to a path since the last ClearRecords.
        request.indexOnPath = countPerPath[request.path]++;
        id = ++nextId;
        // Precedence: shapeFn first, then the shape for this path, then the "" catch-all, then a
        // default ReplyShape.
        std::optional<ReplyShape> chosen = shapeFn ? shapeFn(request) : std::nullopt;
        if (!chosen) {
            auto it = shapes.find(request.path);
            if (it == shapes.end())
                it = shapes.find("");
            if (it != shapes.end())
                chosen = it->second;
        }
        shape = chosen.value_or(ReplyShape{});
        pendingShapes[id] = shape;
        pendingRequests[id] = request;
        requests.push_back(request);
        // The callback is copied under the lock but called outside it, so it may call gateway
        // methods that take the mutex.
        onRequest = this->onRequest;
    }
    changed.notify_all();
    if (onRequest)
        onRequest(request);

    if (head && request.complete) {
        std::string reply = AskInner(request.raw, *head, id);
        const auto connection = Lower(HeaderValue(head->headers, "Connection").value_or(""));
        // A missing Connection header counts as keep-alive. No second request is read on the
        // connection; it is only held until the client closes or kHoldLimit passes.
        const bool clientKeepsAlive = connection != "close";
        Answer(fd, std::move(reply), shape, shape.holdOpen || clientKeepsAlive);
    }
    {
        std::lock_guard lock(mutex);
        pendingShapes.erase(id);
        pendingRequests.erase(id);
    }
    {
        std::lock_guard lock(connMutex);
        openFds.erase(fd);
    }
    ::close(fd);
    {
        std::lock_guard lock(mutex);
        ++finished;
    }
    changed.notify_all();
}

std::string FakeGateway::Impl::AskInner(const std::string& raw, const ParsedHead& head, int id)
{
    // The inner server always closes after its answer, so the front end reads
    // the answer to its end and shapes it as a whole.
    std::string forward = head.method + " " + head.target + " " + head.version + "\r\n";
    for (const auto& [k, v] : head.headers)
        if (Lower(k) != "connection")
            forward += k + ": " + v + "\r\n";
    // Any Connection header from the client is replaced here, and X-Fake-Id carries the number
    // Handle uses to find this request.
    forward += "Connection: close\r\nX-Fake-Id: " + std::to_string(id) + "\r\n\r\n";
    forward += raw.substr(head.headEnd);

    const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(innerPort));
    std::string reply;
    // If the connect or the write fails, the reply stays empty and the client receives no bytes.
    if (::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && WriteAll(up, forward.data(), forward.size())) {
        // Reads until the inner server closes, the deadline passes or Stop begins.
        const auto deadline = std::chrono::steady_clock::now() + kReadLimit;
        while (!stopping && std::chrono::steady_clock::now() < deadline) {
            if (!WaitReadable(up, 50ms))
                continue;
            char buf[16384];
            const ssize_t n = ::recv(up, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            reply.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(up);
    return reply;
}

// Drains and discards anything the client sends; it ends when the client closes, the limit passes
// or Stop begins.
void FakeGateway::Impl::Hold(int fd, std::chrono::steady_clock::duration limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!stopping && std::chrono::steady_clock::now() < until) {
        if (!WaitReadable(fd, 20ms))
            continue;
        char buf[4096];
        if (::recv(fd, buf, sizeof buf, 0) <= 0)
            return;   // the client closed (or reset) its side
    }
}

void FakeGateway::Impl::Answer(int fd, std::string reply, const ReplyShape& shape, bool hold)
{
    // Removing Content-Length forces the client to read until the connection closes, so holding is
    // switched off to let the close mark the end.
    if (shape.noContentLength) {
        const auto headEnd = reply.find("\r\n\r\n");
        // For example, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX" becomes "HTTP/1.1 200 OK\r\nX":
        // the erase starts at the CRLF before the header and stops at the CRLF after it.
        std::size_t p = Lower(reply.substr(0, headEnd)).find("\r\ncontent-length:");
        if (p != std::string::npos)
            reply.erase(p, reply.find("\r\n", p + 2) - p);
        hold = false;
    }
    // The delay comes before any byte is written.
    SleepFor(shape.delay);
    // Sends only the first cutAfter bytes and then lets Serve close the socket.
    if (shape.cutAfter) {
        WriteAll(fd, reply.data(), std::min(*shape.cutAfter, reply.size()));
        if (shape.resetOnCut) {
            // A linger of zero seconds makes the coming close send a reset instead of a normal
            // end.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        return;
    }
    // Sends the first stallAfter bytes, then goes silent and holds the connection.
    if (shape.stallAfter) {
        WriteAll(fd, reply.data(), std::min(*shape.stallAfter, reply.size()));
        Hold(fd, kHoldLimit);
        return;
    }
    WriteAll(fd, reply.data(), reply.size());
    if (hold)
        Hold(fd, kHoldLimit);
}

bool FakeGateway::Impl::AccountOk(const std::string& user, const std::string& password) const
{
    return !account || (account->first == user && account->second == password);
}

// Holds the mutex because the inbox may be cleared while it is read. status stays as given (200
// from Handle) unless a case sets it. The inbox and report paths read "user", while the sender and
// command paths read "username".
std::string FakeGateway::Impl::BodyFor(const GatewayRequest& request, int& status)
{
    std::lock_guard lock(mutex);
    auto q = [&](const char* k) {
        auto it = request.query.find(k);
        return it == request.query.end() ? std::string() : it->second;
    };
    if (request.path == kSendPath) {
        const SendBatch batch = ParseSendBody(request.body);
        if (!batch.wellFormed) {
            status = 400;
            return "<results><result><status>-22</status></result></results>\r\n";
        }
        if (!AccountOk(batch.username, batch.password)) {
            status = 401;
            return "<results><result><status>-5</status></result></results>\r\n";
        }
        return ResultLines(batch);
    }
    if (request.path == kInboxPath || request.path == kDlrPath) {
        if (!AccountOk(q("user"), q("password"))) {
            status = 401;
            return "{\"error\":\"Invalid credentials\"}";
        }
        if (request.path == kDlrPath) {
            std::string out;
            for (const auto& r : reports)
                out += "<dlr messageid=\"" + r.messageId + "\" sentdate=\"" + r.sentDate + "\" donedate=\""
                       + r.doneDate + "\" status=\"" + r.status + "\"" + r.trailing + "/>\r\n";
            return out;
        }
        std::string out = "{\"inboxMessages\":[";
        for (std::size_t i = 0; i < inbox.size(); ++i) {
            const auto& m = inbox[i];
            out += std::string(i ? "," : "") + "{\"from\":" + JsonString(m.from) + ",\"to\":" + JsonString(m.to)
                   + ",\"dataCoding\":" + JsonString(m.dataCoding) + ",\"messageText\":"
                   + JsonString(m.messageText) + ",\"binaryContent\":" + JsonString(m.binaryContent) + "}";
        }
        // Handed out: the next pull finds nothing.
        if (inboxOnce)
            inbox.clear();   // handed out: the next pull finds nothing
        return out + "]}";
    }
    if (request.path == kSendersPath || request.path == kCommandPath) {
        if (!AccountOk(q("username"), q("password"))) {
            status = 401;
            return "{\"error\":\"Invalid credentials\"}";
        }
        if (request.path == kSendersPath) {
            std::string out;
            for (const auto& line : senderLines)
                out += line + "\r\n";
            return out;
        }
        if (q("cmd") != "CREDITS") {
            status = 400;
            return "{\"error\":\"Unknown command\"}";
        }
        return "{\"credits\":{\"value\":" + JsonString(creditValue) + ",\"currency\":"
               + JsonString(creditCurrency) + "}}";
    }
    status = 404;
    return "Not found\r\n";
}

// Reached only through forwarding. An X-Fake-Id missing from the maps gives id 0, and operator[]
// then yields a default request and shape.
void FakeGateway::Impl::Handle(const httplib::Request& req, httplib::Response& res)
{
    const int id = std::atoi(req.get_header_value("X-Fake-Id").c_str());
    GatewayRequest request;
    ReplyShape shape;
    {
        std::lock_guard lock(mutex);
        request = pendingRequests[id];
        shape = pendingShapes[id];
    }
    int status = 200;
    std::string body = BodyFor(request, status);
    // A shape status other than 200 replaces the computed one, and a shape body replaces the
    // computed text; each applies on its own.
    if (shape.httpStatus != 200)
        status = shape.httpStatus;
    if (shape.body)
        body = *shape.body;
    res.status = status;
    // text/csv for the sender list, text/xml for sends and delivery reports, JSON for everything
    // else, including 404 answers.
    const std::string type = request.path == kSendersPath ? "text/csv"
                             : request.path == kSendPath || request.path == kDlrPath ? "text/xml"
                                                                                     : "application/json";
    if (shape.chunkSize > 0) {
        // The body is held in a shared_ptr because the provider is kept and called after Handle
        // returns.
        auto shared = std::make_shared<std::string>(std::move(body));
        const std::size_t piece = shape.chunkSize;
        res.set_chunked_content_provider(type, [shared, piece](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= shared->size()) {
                sink.done();
                return true;
            }
            // For example, a 10-byte body with chunkSize 4 is sent as pieces of 4, 4 and 2, then
            // done.
            const std::size_t n = std::min(piece, shared->size() - offset);
            return sink.write(shared->data() + offset, n);
        });
    } else {
        res.set_content(body, type);
    }
}

void FakeGateway::Impl::InstallHandlers()
{
    auto h = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    // "/.*" is a regular expression matching every other path, so each request reaches Handle;
    // unknown paths get 404 from BodyFor.
    for (const char* path : {kSendPath, kInboxPath, kDlrPath, kSendersPath, kCommandPath, "/.*"}) {
        server.Get(path, h);
        server.Post(path, h);
    }
}

// Both servers are running when the constructor returns, so Port() is valid at once.
FakeGateway::FakeGateway() : impl_(std::make_unique<Impl>())
{
    impl_->Start();
}

FakeGateway::~FakeGateway()
{
    impl_->Stop();
}

uint16_t FakeGateway::Port() const { return impl_->port; }

void FakeGateway::WriteConfig(const fs::path& configHome, const std::string& gatewayHost,
                              const std::string& extraLines) const
{
    fs::create_directories(configHome / "Messenger");
    std::ofstream out(configHome / "Messenger" / "messenger.conf", std::ios::binary | std::ios::trunc);
    out << "gateway_host = " << gatewayHost << "\n"
        << "connect_host = 127.0.0.1\n"
        << "port = " << Port() << "\n"
        << "connect_timeout_ms = 5000\n"
        << "idle_timeout_ms = 10000\n"
        << extraLines << "\n";
}

void FakeGateway::SetAccount(const std::string& user, const std::string& password)
{
    std::lock_guard lock(impl_->mutex);
    impl_->account = std::make_pair(user, password);
}

void FakeGateway::SetSendStatus(SendStatusFn fn)
{
    std::lock_guard lock(impl_->mutex);
    impl_->sendStatus = std::move(fn);
}

void FakeGateway::SetInbox(std::vector<InboxEntry> messages)
{
    std::lock_guard lock(impl_->mutex);
    impl_->inbox = std::move(messages);
    // The list is handed out on every pull until it is replaced.
    impl_->inboxOnce = false;
}

void FakeGateway::SetInboxOnce(std::vector<InboxEntry> messages)
{
    std::lock_guard lock(impl_->mutex);
    impl_->inbox = std::move(messages);
    impl_->inboxOnce = true;
}

void FakeGateway::SetDeliveryReports(std::vector<DeliveryReportEntry> reports)
{
    std::lock_guard lock(impl_->mutex);
    impl_->reports = std::move(reports);
}

void FakeGateway::SetSenderLines(std::vector<std::string> lines)
{
    std::lock_guard lock(impl_->mutex);
    impl_->senderLines = std::move(lines);
}

void FakeGateway::SetCredit(const std::string& value, const std::string& currency)
{
    std::lock_guard lock(impl_->mutex);
    impl_->creditValue = value;
    impl_->creditCurrency = currency;
}

void FakeGateway::SetShape(const std::string& path, const ReplyShape& shape)
{
    std::lock_guard lock(impl_->mutex);
    impl_->shapes[path] = shape;
}

void FakeGateway::SetShapeFn(ShapeFn fn)
{
    std::lock_guard lock(impl_->mutex);
    impl_->shapeFn = std::move(fn);
}

void FakeGateway::SetOnRequest(std::function<void(const GatewayRequest&)> fn)
{
    std::lock_guard lock(impl_->mutex);
    impl_->onRequest = std::move(fn);
}

std::vector<GatewayRequest> FakeGateway::Requests() const
{
    std::lock_guard lock(impl_->mutex);
    // Returns a copy, so the caller can read it while connections keep arriving.
    return impl_->requests;
}

std::vector<GatewayRequest> FakeGateway::RequestsTo(const std::string& path) const
{
    std::lock_guard lock(impl_->mutex);
    std::vector<GatewayRequest> out;
    for (const auto& r : impl_->requests)
        if (r.path == path)
            out.push_back(r);
    return out;
}

std::vector<SendBatch> FakeGateway::Batches() const
{
    std::vector<SendBatch> out;
    for (const auto& r : RequestsTo(kSendPath))
        out.push_back(ParseSendBody(r.body));
    return out;
}

std::vector<std::string> FakeGateway::SentMessageIds() const
{
    std::vector<std::string> ids;
    for (const auto& batch : Batches())
        for (const auto& message : batch.messages)
            for (const auto& recipient : message.recipients)
                ids.push_back(recipient.messageId);
    return ids;
}

std::size_t FakeGateway::FinishedConnections() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->finished;
}

bool FakeGateway::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    // Woken on each recorded request and each finished connection; it counts only requests
    // recorded since the last ClearRecords.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

void FakeGateway::ClearRecords()
{
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
    // The per-path counters are reset too, so indexOnPath starts again at 0; finished and pending
    // entries are kept.
    impl_->countPerPath.clear();
}

std::string FakeGateway::SendReplyBody(const SendBatch& batch) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->ResultLines(batch);
}

// Binds to port 0 to get a port chosen by the kernel, then closes the socket, so nothing holds
// that port afterwards.
uint16_t UnusedLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace testsupport

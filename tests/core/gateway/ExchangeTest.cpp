// The exchange machinery against the fake gateway: exact request bytes,
// reply framing, time-outs, cancel, and the traffic log.

#include "GatewayFixture.h"

#include "core/gateway/AccountReplies.h"
#include "core/gateway/GatewayRequests.h"
#include "core/gateway/StatusText.h"
#include "core/settings/AppSettings.h"

#include <chrono>
#include <sys/stat.h>

#include <thread>

using namespace gwtest;
using testsupport::FakeGateway;
using testsupport::ReplyShape;

namespace {

using Builder = std::optional<msg::CRequestText> (*)(const msg::RequestContext&);

// One request kind: its builder, the path the fake gateway files it under, and its expected bytes;
// %s in the request line marks where a proxy's absolute prefix goes.
struct RequestCase {
    const char* name;
    Builder build;
    std::string path;
    std::string requestLine;   // after the method and the prefix
    std::string head;          // header lines after Host, up to the empty line
};

// The two pulls send Content-Type text/plain and the account requests send none; both heads end
// with a zero Content-Length and the blank line.
const std::string kPullHead = "Connection: Close\r\nContent-Type: text/plain\r\n" + kUserAgent
                              + "Content-Length: 0\r\n\r\n";
const std::string kAccountHead = "Connection: Close\r\n" + kUserAgent + "Content-Length: 0\r\n\r\n";

std::vector<RequestCase> RequestCases()
{
    // The user name's space goes out as %20; the pulls name the parameter user, the account
    // requests username.
    return {
        {"inbox", &msg::BuildInboxRequest, testsupport::kInboxPath,
         "GET %s/api/inbox?user=user%201&password=" + kPasswordOnWire + "&limit=0&output=json HTTP/1.1\r\n",
         kPullHead},
        {"delivery reports", &msg::BuildDeliveryReportRequest, testsupport::kDlrPath,
         "GET %s/api/dlrpull?user=user%201&password=" + kPasswordOnWire + "&appid=" + kAppId + " HTTP/1.1\r\n",
         kPullHead},
        {"credit", &msg::BuildCreditRequest, testsupport::kCommandPath,
         "POST %s/api/command?username=user%201&password=" + kPasswordOnWire
             + "&cmd=CREDITS&output=json HTTP/1.1\r\n",
         kAccountHead},
        {"sender names", &msg::BuildSendersRequest, testsupport::kSendersPath,
         "GET %s/api/v2/command/senders/?username=user%201&password=" + kPasswordOnWire
             + "&output=csv HTTP/1.1\r\n",
         kAccountHead},
    };
}

// `host` as the request names the gateway: with its port through a proxy
// where the port is not 80.
std::string Expected(const RequestCase& c, const std::string& prefix, const std::string& host = kGatewayHost)
{
    std::string line = c.requestLine;
    // Only the first %s is replaced. Direct, with an empty prefix, the inbox case gives its GET
    // line unchanged, then Host with the default host, then the pull head.
    line.replace(line.find("%s"), 2, prefix);
    return line + "Host: " + host + "\r\n" + c.head;
}

} // namespace

TEST_F(GatewayTest, RequestsGoOutByteForByteDirectAndThroughAProxy)
{
    // The proxy comes from the settings record, as the proxy options store it.
    msg::AppSettings record;
    record.proxyAddress = 0x7F000001;
    record.proxyPort = gateway.Port();
    ASSERT_TRUE(msg::WriteAppSettings(record));
    // Built without an explicit configuration, the client takes its proxy from the record just
    // written.
    auto proxied = std::make_unique<msg::CTcpIpClient>(texts, log.get());
    proxied->SetAccount(kUser, kPassword);
    proxied->SetClientAppId(kAppId);
    EXPECT_TRUE(proxied->ViaProxy());
    EXPECT_EQ(proxied->ProxyHost(), "127.0.0.1");

    for (const auto& c : RequestCases()) {
        SCOPED_TRACE(c.name);
        for (msg::CTcpIpClient* cl : {client.get(), proxied.get()}) {
            // Cleared for each client, so RequestsTo sees only this exchange.
            gateway.ClearRecords();
            const auto request = c.build(cl->MakeContext());
            ASSERT_TRUE(request);
            msg::GatewayReply reply;
            ASSERT_TRUE(cl->Exchange(*request, window, reply));
            EXPECT_TRUE(reply.complete);
            EXPECT_EQ(reply.status, 200);
            const auto got = gateway.RequestsTo(c.path);
            ASSERT_EQ(got.size(), 1u);
            const bool viaProxy = cl == proxied.get();
            // The fake gateway listens on a port of its own, not 80: the
            // proxy is told it.
            const std::string named = kGatewayHost + ":" + std::to_string(gateway.Port());
            if (viaProxy)
                EXPECT_EQ(got[0].raw, Expected(c, "http://" + named, named));
            else
                EXPECT_EQ(got[0].raw, Expected(c, ""));
            // Only a proxied request uses an absolute target.
            EXPECT_EQ(got[0].absoluteTarget, viaProxy);
        }
    }
}

// Builds wire text alone, with no socket: port 19240 appears in the prefix and Host only through a
// proxy, and port 80 never does.
TEST(GatewayRequests, TheGatewaysPortIsNamedToAProxyUnlessItIs80)
{
    const struct {
        bool viaProxy;
        std::uint16_t port;
        std::string prefix, host;
    } cases[] = {
        {false, 80, "", kGatewayHost},
        {false, 19240, "", kGatewayHost},
        {true, 80, "http://" + kGatewayHost, kGatewayHost},
        {true, 19240, "http://" + kGatewayHost + ":19240", kGatewayHost + ":19240"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.viaProxy ? "proxy, port " : "direct, port ") + std::to_string(k.port));
        msg::RequestContext context;
        context.viaProxy = k.viaProxy;
        context.port = k.port;
        context.gatewayHost = kGatewayHost;
        context.manufacturer = "Quelvix";
        context.userName = kUser;
        context.password = kPassword;
        context.clientAppId = kAppId;
        for (const auto& c : RequestCases()) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.build(context)->Wire(), Expected(c, k.prefix, k.host));
        }
        const std::vector<msg::MessageGroup> groups;
        const std::string send = msg::BuildSendRequest(context, groups)->Wire();
        const std::string head = "POST " + k.prefix + "/api/v3/sendsms/xml HTTP/1.1\r\nHost: " + k.host + "\r\n";
        // rfind at position 0 is a starts-with test; the send request is checked only up to its
        // Host line, here with no message groups.
        EXPECT_EQ(send.rfind(head, 0), 0u) << send;
    }
}

TEST_F(GatewayTest, ExchangeReportsItsStepsAndEndsAtTheServersClose)
{
    const auto request = msg::BuildInboxRequest(client->MakeContext());
    msg::GatewayReply reply;
    ASSERT_TRUE(client->Exchange(*request, window, reply));
    EXPECT_FALSE(client->IsBusy());
    const auto texts = StatusTexts(*window);
    // The first four texts come in the exchange's order: socket, connecting, connected, then bytes
    // sent with the request's full size; the last is the downloaded total.
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], Text(u"TCP_SOCKETOK") + u"\n");
    EXPECT_EQ(texts[1], Text(u"TCP_CONNECTING") + u"\n");
    EXPECT_EQ(texts[2], Text(u"TCP_CONECTED") + u"\n");
    EXPECT_EQ(texts[3], msg::FormatInserts(Text(u"TCP_BYTESSENT"), {msg::DecimalText(static_cast<long long>(request->Wire().size()))}) + u"\n");
    EXPECT_EQ(texts.back(),
              msg::FormatInserts(Text(u"TCP_BYTESDOWNLOADED"), {msg::DecimalText(static_cast<long long>(reply.received))}) + u"\n");
}

TEST_F(GatewayTest, ReplyLongerThanOneBlockIsJoinedInOrder)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i)
        lines.push_back("Sender" + std::to_string(i) + ";1;2024-01-01");
    gateway.SetSenderLines(lines);
    const auto request = msg::BuildSendersRequest(client->MakeContext());
    msg::GatewayReply reply;
    ASSERT_TRUE(client->Exchange(*request, window, reply));
    // 2000 lines of over twenty bytes each exceed three 10240-byte blocks, so the reply arrives in
    // at least four.
    ASSERT_GT(reply.received, 3u * 10240u);
    std::vector<std::string> names;
    ASSERT_TRUE(msg::ParseSenders(names, reply));
    ASSERT_EQ(names.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(names[static_cast<std::size_t>(i)], "Sender" + std::to_string(i));

    // One text per received block, each with the running total.
    const std::u16string pattern = Text(u"TCP_BYTESRECEIVED");
    // The template is split around %1: for a template A %1 B the prefix is A with its space, the
    // suffix is a space, B and a newline, and the shown text A 10240 B gives 10240.
    const std::u16string prefix = pattern.substr(0, pattern.find(u"%1"));
    const std::u16string suffix = pattern.substr(pattern.find(u"%1") + 2) + u"\n";
    long last = 0;
    int blocks = 0;
    for (const auto& t : StatusTexts(*window)) {
        // Texts too short to hold a number, or lacking the prefix or the suffix, are other status
        // lines.
        if (t.size() <= prefix.size() + suffix.size() || t.rfind(prefix, 0) != 0
            || t.compare(t.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::u16string middle = t.substr(prefix.size(), t.size() - prefix.size() - suffix.size());
        // The digits are narrowed to char; a middle that is not a number would make stol throw and
        // fail the test.
        const long total = std::stol(std::string(middle.begin(), middle.end()));
        EXPECT_GT(total, last);
        // Totals rise strictly, by at most one 10240-byte block each.
        EXPECT_LE(total - last, 10240);
        last = total;
        ++blocks;
    }
    // The last running total is the whole reply, and more than 30720 bytes need at least four
    // blocks.
    EXPECT_EQ(static_cast<std::size_t>(last), reply.received);
    EXPECT_GE(blocks, 4);
}

TEST_F(GatewayTest, RefusedConnectionFailsTheExchange)
{
    msg::MessengerConfig config = msg::LoadConfig();
    config.port = testsupport::UnusedLocalPort();
    msg::CTcpIpClient refused(texts, log.get(), config, {});
    refused.SetAccount(kUser, kPassword);
    msg::GatewayReply reply;
    EXPECT_FALSE(refused.Exchange(*msg::BuildInboxRequest(refused.MakeContext()), window, reply));
    // Nothing is sent when the connect fails, and the gateway records no request.
    EXPECT_EQ(reply.sent, 0u);
    const auto texts = StatusTexts(*window);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), msg::FormatInserts(Text(u"TCP_ERR_CONNECTING"), {u"Connection refused (error 111)"}) + u"\n");
    EXPECT_TRUE(gateway.Requests().empty());
}

TEST_F(GatewayTest, KeepAliveReplyEndsAtItsContentLength)
{
    // The send asks for Keep-Alive; the gateway keeps the connection open after
    // the reply, which must not hold the exchange until a time-out.
    msg::CRequestText request;
    // The body XML="" is six bytes, matching Content-length; the exchange must end there because
    // the gateway keeps the connection open afterwards.
    request.Append("POST /api/v3/sendsms/xml HTTP/1.1\r\nHost: gateway.test\r\nConnection: Keep-Alive\r\n"
                   "Content-length: 6\r\n\r\nXML=\"\"");
    msg::GatewayReply reply;
    ASSERT_TRUE(client->Exchange(request, window, reply));
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, 400);   // not a document; the point is the framing
    // The leading ten characters of the time-out text stand for it; no shown status may contain
    // them.
    for (const auto& t : StatusTexts(*window))
        EXPECT_EQ(t.find(Text(u"TCP_ERR_TIMEOUT").substr(0, 10)), std::u16string::npos);
}

TEST_F(GatewayTest, ChunkedBodyIsJoinedBeforeParsing)
{
    ReplyShape shape;
    shape.chunkSize = 5;
    shape.holdOpen = true;   // only the last chunk can end this reply
    gateway.SetShape(testsupport::kSendersPath, shape);
    // Five-byte chunks cut names in the middle; ParseSenders sees the joined body and still drops
    // -7.
    gateway.SetSenderLines({"ACME;1;x", "-7", "Shop 42;1;y"});
    msg::GatewayReply reply;
    ASSERT_TRUE(client->Exchange(*msg::BuildSendersRequest(client->MakeContext()), window, reply));
    EXPECT_TRUE(reply.complete);
    std::vector<std::string> names;
    ASSERT_TRUE(msg::ParseSenders(names, reply));
    EXPECT_EQ(names, (std::vector<std::string>{"ACME", "Shop 42"}));
}

TEST_F(GatewayTest, ReplyWithoutLengthEndsWithTheConnection)
{
    ReplyShape shape;
    // Without Content-Length only the close marks the end, and the reply still counts as complete
    // with its last line.
    shape.noContentLength = true;
    gateway.SetShape(testsupport::kSendersPath, shape);
    msg::GatewayReply reply;
    ASSERT_TRUE(client->Exchange(*msg::BuildSendersRequest(client->MakeContext()), window, reply));
    EXPECT_TRUE(reply.complete);
    EXPECT_NE(reply.text.find("Shop42;1;2024-01-02\r\n"), std::string::npos);
}

TEST_F(GatewayTest, SilentGatewayEndsAtTheIdleTimeOut)
{
    // The gateway's configuration is rewritten and the client remade, so the 300 ms idle time-out
    // is read when the client is constructed.
    extraConfig = "idle_timeout_ms = 300";
    gateway.WriteConfig(dirs.config(), kGatewayHost, extraConfig);
    client = MakeClient();
    ReplyShape shape;
    // The gateway sends 20 bytes, then goes quiet; the exchange returns true with an incomplete
    // 20-byte reply, and the status names 300 and 20.
    shape.stallAfter = 20;
    gateway.SetShape(testsupport::kInboxPath, shape);
    msg::GatewayReply reply;
    EXPECT_TRUE(client->Exchange(*msg::BuildInboxRequest(client->MakeContext()), window, reply));
    EXPECT_EQ(reply.received, 20u);
    EXPECT_FALSE(reply.complete);
    // The gateway did answer: its reply was cut off by the time-out.
    EXPECT_EQ(StatusTexts(*window).back(), msg::FormatInserts(Text(u"TCP_ERR_REPLYLATE"), {u"300", u"20"}) + u"\n");
}

TEST_F(GatewayTest, CutReplyIsNotComplete)
{
    ReplyShape shape;
    // The gateway closes after 60 bytes: the exchange succeeds with a partial reply, and
    // RequestCredits turns the same cut reply into 0.
    shape.cutAfter = 60;
    gateway.SetShape(testsupport::kCommandPath, shape);
    msg::GatewayReply reply;
    EXPECT_TRUE(client->Exchange(*msg::BuildCreditRequest(client->MakeContext()), window, reply));
    EXPECT_EQ(reply.received, 60u);
    EXPECT_FALSE(reply.complete);
    EXPECT_EQ(client->RequestCredits(window), 0);
}

TEST_F(GatewayTest, ReplyLongerThanTheConfiguredLimitIsRefusedAsTooLarge)
{
    extraConfig = "max_reply_bytes = 4096";
    gateway.WriteConfig(dirs.config(), kGatewayHost, extraConfig);
    client = MakeClient();
    ReplyShape shape;
    shape.body = std::string(64 * 1024, 'x');
    shape.holdOpen = true;   // a peer that would keep sending is stopped at the limit, not at its close
    gateway.SetShape(testsupport::kSendersPath, shape);
    msg::GatewayReply reply;
    // Exchange still returns true; the kept text never passes 4096 bytes, and the status names the
    // limit.
    EXPECT_TRUE(client->Exchange(*msg::BuildSendersRequest(client->MakeContext()), window, reply));
    EXPECT_FALSE(reply.complete);
    EXPECT_LE(reply.text.size(), 4096u);
    EXPECT_EQ(StatusTexts(*window).back(), msg::FormatInserts(Text(u"TCP_ERR_TOOLARGE"), {u"4096"}) + u"\n");
}

TEST_F(GatewayTest, CancelFromAnotherThreadEndsTheRunningExchange)
{
    ReplyShape shape;
    // The 20-second delay keeps the exchange waiting, so only the cancel can end it in time.
    shape.delay = std::chrono::seconds(20);
    gateway.SetShape(testsupport::kInboxPath, shape);
    bool busyDuring = false;
    gateway.SetOnRequest([&](const testsupport::GatewayRequest&) {
        // Read when the request reaches the gateway, proving the client is busy mid-exchange.
        busyDuring = client->IsBusy();
        client->Cancel();   // runs on the gateway's thread
    });
    msg::GatewayReply reply;
    EXPECT_FALSE(client->Exchange(*msg::BuildInboxRequest(client->MakeContext()), window, reply));
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(client->IsBusy());
    EXPECT_EQ(StatusTexts(*window).back(), Text(u"TCP_CANCELLED") + u"\n");

    // A cancel does not stop later pulls, only cancellable (send) exchanges.
    gateway.SetOnRequest({});
    gateway.SetShape(testsupport::kInboxPath, {});
    // A plain pull after the cancel still goes through, while a cancellable exchange fails and
    // sends nothing, so the cancel stays in force for cancellable exchanges.
    EXPECT_TRUE(client->Exchange(*msg::BuildInboxRequest(client->MakeContext()), window, reply));
    msg::ExchangeOptions cancellable;
    cancellable.cancellable = true;
    gateway.ClearRecords();
    EXPECT_FALSE(client->Exchange(*msg::BuildInboxRequest(client->MakeContext()), window, reply, cancellable));
    EXPECT_TRUE(gateway.Requests().empty());
}

TEST_F(GatewayTest, TrafficLogHasBannersAndNeverThePassword)
{
    ReplyShape echo;
    // The reply echoes the password as sent, so the received side of the log must be masked too.
    echo.body = "{\"echo\":\"" + kPasswordOnWire + "\"}";
    gateway.SetShape(testsupport::kInboxPath, echo);
    msg::GatewayReply reply;
    ASSERT_TRUE(client->Exchange(*msg::BuildInboxRequest(client->MakeContext()), window, reply));
    const std::string logged = testsupport::ReadFileBytes(dirs.data() / "log.log");
    // Neither the plain password nor its form on the wire appears anywhere in the log.
    EXPECT_EQ(logged.find(kPassword), std::string::npos);
    EXPECT_EQ(logged.find(kPasswordOnWire), std::string::npos);
    EXPECT_EQ(logged.find("p%26ss"), std::string::npos);
    const std::string out(84, '>'), in(84, '<'), hashes(84, '#');
    // An entry opens with three 84-character lines: 84 >, then SENT padded with 80 > to 84, then
    // 84 > again; the password in the request line is the masked text.
    const std::string sent = out + "\nSENT" + std::string(80, '>') + "\n" + out + "\nGET /api/inbox?user=user%201&password="
                             + msg::kMaskedSecret + "&limit=0&output=json HTTP/1.1\r\n";
    EXPECT_EQ(logged.rfind(sent, 0), 0u) << logged;
    // Received entries use RECEIVED padded with 76 < to the same 84 characters.
    EXPECT_NE(logged.find(in + "\nRECEIVED" + std::string(76, '<') + "\n" + in + "\nHTTP/1.1 200 OK\r\n"),
              std::string::npos);
    // Each entry closes with three lines of 84 #, after the masked echo.
    EXPECT_NE(logged.find("{\"echo\":\"" + std::string(msg::kMaskedSecret) + "\"}\n\r\n" + hashes + "\n" + hashes
                          + "\n" + hashes + "\r\n"),
              std::string::npos);
    // No status text carries the password either.
    for (const auto& t : StatusTexts(*window))
        EXPECT_EQ(t.find(u"ss w"), std::u16string::npos);

    struct stat st {};
    ASSERT_EQ(::stat((dirs.data() / "log.log").c_str(), &st), 0);
    // The log file is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(GatewayTest, ALongReplyIsLoggedUpToTheBoundWithTheBytesLeftOut)
{
    ReplyShape big;
    big.body = std::string(20 * 1024 * 1024, 'r');
    gateway.SetShape(testsupport::kInboxPath, big);
    msg::GatewayReply reply;
    ASSERT_TRUE(client->Exchange(*msg::BuildInboxRequest(client->MakeContext()), window, reply));
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.text.size(), reply.received);   // the client itself reads it whole
    const std::string logged = testsupport::ReadFileBytes(dirs.data() / "log.log");
    // The log holds at most kLoggedReplyMax reply bytes, plus less than 4096 bytes of banners,
    // headers and the note.
    EXPECT_LT(logged.size(), msg::CTrafficLog::kLoggedReplyMax + 4096);
    // Every byte past the bound is counted in the note: received minus kLoggedReplyMax.
    const std::size_t leftOut = reply.received - msg::CTrafficLog::kLoggedReplyMax;
    EXPECT_NE(logged.find(std::string(1000, 'r') + "\n[" + std::to_string(leftOut)
                          + " more bytes of this reply are not logged]\n\r\n" + std::string(84, '#')),
              std::string::npos);
    // A reply under the bound is logged unchanged.
    EXPECT_EQ(msg::CTrafficLog::LoggedReply("short"), "short");
}

TEST(TrafficLog, RollsOverAtItsSizeAndKeepsWriting)
{
    testsupport::TempDir dir;
    const auto path = dir / "log.log";
    msg::CTrafficLog log(path, 8192);
    // Twenty entries of over 1000 bytes pass 8192 bytes more than once, forcing roll-overs to
    // log.log.1.
    for (int i = 0; i < 20; ++i)
        log.WriteReceived("reply " + std::to_string(i) + std::string(1000, '.'));
    EXPECT_LE(std::filesystem::file_size(path), 8192u);
    // The older entries move to log.log.1, which also stays within the size.
    EXPECT_LE(std::filesystem::file_size(dir / "log.log.1"), 8192u);
    const std::string current = testsupport::ReadFileBytes(path);
    EXPECT_NE(current.find("reply 19"), std::string::npos);
    EXPECT_EQ(current.rfind(std::string(84, '<'), 0), 0u) << "an entry is never split over two files";
}

TEST(TrafficLog, AFifoInItsPlaceIsRefusedAtOnce)
{
    testsupport::TempDir dir;
    // Opening a FIFO for writing would wait for a reader; the log must refuse it within a second
    // and say why.
    ASSERT_EQ(::mkfifo((dir / "log.log").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    msg::CTrafficLog log(dir / "log.log");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.OpenError(), "not a regular file: a FIFO");
}

TEST(TrafficLog, RefusesALinkAndMakesAnExistingFilePrivate)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "target", "x");
    std::filesystem::create_symlink(dir / "target", dir / "log.log");
    // A symbolic link in the log's place is not followed: the log stays closed.
    msg::CTrafficLog linked(dir / "log.log");
    EXPECT_FALSE(linked.IsOpen());

    // An existing log with mode 0644 is opened, narrowed to 0600 and appended to.
    testsupport::WriteFileBytes(dir / "open.log", "old\n");
    ::chmod((dir / "open.log").c_str(), 0644);
    {
        msg::CTrafficLog log(dir / "open.log");
        ASSERT_TRUE(log.IsOpen());
        log.WriteSent("GET /");
    }
    struct stat st {};
    ::stat((dir / "open.log").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The old text stays first, with the new sent entry right after it.
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "open.log").rfind("old\n" + std::string(84, '>'), 0), 0u);
}

TEST(GatewayRequests, HeaderValuesWithControlCharactersAreRefused)
{
    msg::RequestContext c;
    c.gatewayHost = "gateway.test";
    c.manufacturer = "Quelvix";
    c.clientAppId = kAppId;
    c.appHash = "AB";
    // The clean context builds, so each failure below comes from the added CR LF alone.
    EXPECT_TRUE(msg::BuildInboxRequest(c));
    for (auto field : {&msg::RequestContext::gatewayHost, &msg::RequestContext::manufacturer,
                       &msg::RequestContext::clientAppId}) {
        msg::RequestContext bad = c;
        // A CR LF followed by another header line is added to one field at a time, through a
        // member pointer; every builder must return nothing.
        bad.*field += "\r\nX-Injected: 1";
        EXPECT_FALSE(msg::BuildInboxRequest(bad));
        EXPECT_FALSE(msg::BuildDeliveryReportRequest(bad));
        EXPECT_FALSE(msg::BuildCreditRequest(bad));
        EXPECT_FALSE(msg::BuildSendersRequest(bad));
        EXPECT_FALSE(msg::BuildSendRequest(bad, {}));
    }
}

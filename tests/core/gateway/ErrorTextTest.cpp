// A failed exchange says what failed in the system's words with the number,
// against real sockets on 127.0.0.1 and the resolver; and the gateway's host
// is looked up when a request is made, its failure told to the window that
// asked.

#include "GatewayFixture.h"

#include "core/gateway/GatewayRequests.h"
#include "core/gateway/StatusText.h"
#include "platform/text/Utf.h"
#include "tests/support/gateway/SilentListener.h"

#include <ostream>
#include <thread>

using namespace gwtest;

namespace {

const std::string kUnresolvable = testsupport::kUnresolvableHost;

enum class Peer {
    ClosedPort,     // nobody listens: refused
    Broadcast,      // TCP to the broadcast address: refused by the kernel, nothing is sent
    InvalidName,    // the host does not resolve
    Silent,         // listens, never answers: the idle time-out
};

struct ErrorCase {
    const char* name;
    Peer peer;
    const char16_t* key;
    std::u16string words;   // the system's words with the number
};

// Named by its case: the default print of its bytes holds addresses, which
// would give the test a new name at every discovery.
void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

const ErrorCase kErrorCases[] = {
    {"refused", Peer::ClosedPort, u"TCP_ERR_CONNECTING", u"Connection refused (error 111)"},
    {"unreachable", Peer::Broadcast, u"TCP_ERR_CONNECTING", u"Network is unreachable (error 101)"},
    {"unresolvable", Peer::InvalidName, u"TCP_ERR_GETHOSTBYNAME", u"Name or service not known (error -2)"},
    {"timeout", Peer::Silent, u"TCP_ERR_TIMEOUT", u"Connection timed out (error 110)"},
};

class ErrorTextTest : public GatewayTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
    msg::MessengerConfig ConfigFor(Peer peer)
    {
        msg::MessengerConfig config = msg::LoadConfig();
        config.idleTimeoutMs = 300;
        switch (peer) {
        case Peer::ClosedPort: config.port = testsupport::UnusedLocalPort(); break;
        case Peer::Broadcast: config.connectHost = testsupport::kUnreachableHost; break;
        case Peer::InvalidName: config.connectHost = kUnresolvable; break;
        case Peer::Silent: config.port = silent.Port(); break;
        }
        return config;
    }

    testsupport::SilentListener silent;
};

} // namespace

TEST_P(ErrorTextTest, StatusTextCarriesTheWordsAndTheNumber)
{
    const ErrorCase& c = GetParam();
    msg::CTcpIpClient failing(texts, log.get(), ConfigFor(c.peer), {});
    failing.SetAccount(kUser, kPassword);
    msg::GatewayReply reply;
    EXPECT_FALSE(failing.Exchange(*msg::BuildInboxRequest(failing.MakeContext()), window, reply));
    EXPECT_EQ(reply.received, 0u);

    std::u16string expected;
    if (c.peer == Peer::InvalidName)
        expected = msg::FormatInserts(Text(c.key), {c.words, platform::Utf8ToUtf16(kUnresolvable)});
    else if (c.peer == Peer::Silent)
        expected = msg::FormatInserts(Text(c.key), {u"300", c.words}) + u"\n";
    else
        expected = msg::FormatInserts(Text(c.key), {c.words}) + u"\n";
    const auto shown = StatusTexts(*window);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), expected);
    EXPECT_NE(shown.back().find(c.words), std::u16string::npos);
    EXPECT_TRUE(gateway.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrorTextTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GatewayTest, HostIsLookedUpWhenARequestIsMadeNotWhenTheClientIsSetUp)
{
    msg::MessengerConfig config = msg::LoadConfig();
    config.connectHost = kUnresolvable;
    msg::CTcpIpClient late(texts, log.get(), config, {});
    auto statusWindow = std::make_shared<testsupport::RecordingTarget>();
    late.SetStatusWindow(statusWindow);
    late.Configure();
    late.Configure(msg::ProxySettings{});
    EXPECT_TRUE(statusWindow->Messages().empty());   // set-up looks nothing up, reports nothing

    // The window that asked hears of it, from the worker that ran the request.
    late.SetAccount(kUser, kPassword);
    int result = -1;
    std::thread worker([&] { result = late.RequestCredits(window); });
    worker.join();
    EXPECT_EQ(result, 0);
    const auto shown = StatusTexts(*window);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], msg::FormatInserts(Text(u"TCP_ERR_GETHOSTBYNAME"),
                                           {u"Name or service not known (error -2)", platform::Utf8ToUtf16(kUnresolvable)}));
    EXPECT_FALSE(late.IsBusy());

    // Each request looks again: a proxy named later is reached.
    late.Configure(msg::ProxySettings{0x7F000001, gateway.Port()});
    msg::GatewayReply reply;
    EXPECT_TRUE(late.Exchange(*msg::BuildInboxRequest(late.MakeContext()), window, reply));
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

TEST_F(GatewayTest, CancelledRequestIsNotLookedUp)
{
    msg::MessengerConfig config = msg::LoadConfig();
    config.connectHost = kUnresolvable;
    msg::CTcpIpClient late(texts, log.get(), config, {});
    late.Cancel();
    msg::ExchangeOptions cancellable;
    cancellable.cancellable = true;
    msg::GatewayReply reply;
    EXPECT_FALSE(late.Exchange(*msg::BuildInboxRequest(late.MakeContext()), window, reply, cancellable));
    EXPECT_EQ(StatusTexts(*window), std::vector<std::u16string>{Text(u"TCP_CANCELLED") + u"\n"});
}

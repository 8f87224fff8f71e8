// The service's log names why an exchange failed, in the system's words with
// the number, against real sockets on 127.0.0.1 and the resolver.

#include "service/sender/GatewayExchange.h"
#include "tests/service/LogLines.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/gateway/SilentListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Each kind of peer is turned into an endpoint by EndpointFor.
enum class Peer { ClosedPort, Broadcast, InvalidName, Silent };

struct LogCase {
    const char* name;
    Peer peer;
    // Each expected line must appear, and in this order, but other log lines may come between
    // them.
    std::vector<std::string> lines;   // in this order among the log's lines
};

const LogCase kLogCases[] = {
    {"refused", Peer::ClosedPort,
     {"Connecting...\r\n", "Could not connect.\r\n", "Connect failed with error: Connection refused (error 111)\r\n"}},
    {"unreachable", Peer::Broadcast,
     {"Connecting...\r\n", "Could not connect.\r\n",
      "Connect failed with error: Network is unreachable (error 101)\r\n"}},
    {"unresolvable", Peer::InvalidName,
     {"DNS resolution failed.\r\n", "Check Internet Connection.\r\n",
      "GetHostByName failed with error: Name or service not known (error -2)\r\n"}},
    {"timeout", Peer::Silent,
     {"Connected.\r\n", "No reply from the gateway within 300 ms: Connection timed out (error 110).\r\n"}},
};

class ExchangeErrorTest : public ::testing::TestWithParam<LogCase> {
protected:
    svc::GatewayEndpoint EndpointFor(Peer peer)
    {
        svc::GatewayEndpoint endpoint;
        endpoint.connectHost = "127.0.0.1";
        endpoint.connectTimeoutMs = 5000;
        endpoint.idleTimeoutMs = 300;
        switch (peer) {
        case Peer::ClosedPort: endpoint.port = testsupport::UnusedLocalPort(); break;
        case Peer::Broadcast: endpoint.connectHost = testsupport::kUnreachableHost; break;
        case Peer::InvalidName: endpoint.connectHost = testsupport::kUnresolvableHost; break;
        case Peer::Silent: endpoint.port = silent.Port(); break;
        }
        return endpoint;
    }

    // Accepts the connection, so the log says "Connected.", but never replies. This is the source
    // of the idle time-out in the Silent case.
    testsupport::SilentListener silent;
    svctest::LogLines log;
};

} // namespace

TEST_P(ExchangeErrorTest, LogLineCarriesTheWordsAndTheNumber)
{
    const LogCase& c = GetParam();
    msg::CRequestText request;
    // The Content-length of 6 matches the six bytes of the body XML="".
    request.Append("POST /api/v3/sendsms/xml HTTP/1.1\r\nHost: gateway.test\r\nContent-length: 6\r\n\r\nXML=\"\"");
    const auto exchange = svc::ExchangeWithGateway(EndpointFor(c.peer), request, log.Sink(), nullptr);
    EXPECT_FALSE(exchange.received);

    const auto lines = log.Lines();
    auto at = lines.begin();
    // Each search starts where the previous line was found, so a line found earlier in the log
    // than its predecessor counts as missing.
    for (const auto& expected : c.lines) {
        at = std::find(at, lines.end(), expected);
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << expected;
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, ExchangeErrorTest, ::testing::ValuesIn(kLogCases),
                         [](const auto& info) { return std::string(info.param.name); });

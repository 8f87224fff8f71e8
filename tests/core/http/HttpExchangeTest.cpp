// The whole reply has a deadline: a gateway that trickles its reply one byte a
// second never lets a wait reach the idle time-out, yet the exchange ends,
// also when it was told to await the reply whatever a stop says.

#include "core/http/HttpExchange.h"
#include "platform/pipe/PipeEvent.h"
#include "tests/support/gateway/TricklingGateway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct DeadlineCase {
    const char* name;
    bool stopSet;   // a stop asked for while the reply is awaited
};

class ReplyDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(ReplyDeadlineTest, ATricklingReplyEndsAtTheDeadline)
{
    testsupport::TricklingGateway gateway(std::chrono::seconds(1));
    msg::CAddressList addresses;
    ASSERT_EQ(addresses.Resolve("127.0.0.1", gateway.Port(), AF_INET), 0);
    msg::ExchangeLimits limits;
    limits.connectTimeoutMs = 5000;
    limits.idleTimeoutMs = 1500;   // longer than the pauses between the bytes
    ASSERT_EQ(msg::ReplyDeadlineMs(limits), 3000);

    platform::PipeEvent stop;
    std::vector<msg::ExchangeEvent> events;
    const auto observer = [&](const msg::ExchangeEvent& e) {
        events.push_back(e);
        // The stop comes once the request is out, as a stop of the service would.
        if (e.step == msg::ExchangeStep::Sent && GetParam().stopSet)
            stop.Set();
    };
    msg::HttpReply reply;
    const auto start = Clock::now();
    const auto outcome = msg::RunHttpExchange(addresses, "POST /api HTTP/1.1\r\nContent-Length: 0\r\n\r\n", limits,
                                              msg::ExchangeStop{&stop, true}, observer, reply);
    const auto took = Clock::now() - start;

    EXPECT_EQ(outcome, msg::ExchangeOutcome::TimedOut);
    EXPECT_TRUE(reply.written);
    EXPECT_FALSE(reply.complete);
    EXPECT_GT(reply.received, 0u) << "bytes arrived, just too slowly";
    EXPECT_GE(took, std::chrono::milliseconds(2900));
    EXPECT_LT(took, std::chrono::milliseconds(6000));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().step, msg::ExchangeStep::TimedOut);
    EXPECT_EQ(events.back().count, 3000) << "told as the deadline, not as the idle time-out";
}

INSTANTIATE_TEST_SUITE_P(Trickle, ReplyDeadlineTest,
                         ::testing::Values(DeadlineCase{"awaited", false}, DeadlineCase{"stopAsked", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

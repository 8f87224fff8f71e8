// Times the delivery-report, inbox and send-result readers on replies of
// about 1 MB and 8 MB (the median of seven rounds each, after one round to warm up), checks that every row
// was read, and prints the 8 MB time over the 1 MB time. A linear reader gives
// about 8; more than 10 is reported as a failure. The delivery-report reader
// is timed on well-formed reports and on a run of elements without the id's
// colon, the input that once made it quadratic.

#include "core/gateway/DeliveryReports.h"
#include "core/gateway/InboxReply.h"
#include "core/send/SendResults.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSmall = 1u << 20;
constexpr std::size_t kLarge = 8u << 20;
constexpr double kMaxRatio = 10.0;
constexpr int kRounds = 7;

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// Rows repeated until the reply holds at least `bytes`; `rows` is how many.
std::string Build(std::size_t bytes, const std::string& open, const std::function<std::string(std::size_t)>& row,
                  const std::string& separator, const std::string& close, std::size_t& rows)
{
    std::string text = kHead + open;
    rows = 0;
    while (text.size() < bytes) {
        if (rows > 0)
            text += separator;
        text += row(rows++);
    }
    return text + close;
}

std::string Report(std::size_t i)
{
    return "<dlr messageid=\"APP:" + std::to_string(i + 1)
           + "\" sentdate=\"2024/03/01 10:00:00\" donedate=\"2024/03/01 10:01:40\" status=\"DELIVERED\" err=\"000\"/>";
}

std::string InboxMessage(std::size_t i)
{
    return "{\"from\":\"49151" + std::to_string(1000000 + i) + "\",\"to\":\"4917000000\",\"dataCoding\":\"0\","
           "\"messageText\":\"Reply number " + std::to_string(i) + " to the campaign\"}";
}

std::string Result(std::size_t i)
{
    return "<result><status>0</status><messageid>APP:" + std::to_string(i + 1)
           + "</messageid><destination>49151" + std::to_string(1000000 + i) + "</destination></result>";
}

// Median seconds of the reader over the reply; false when a round read another count.
bool Time(const std::function<std::size_t()>& read, std::size_t expected, double& median)
{
    std::vector<double> rounds;
    read();   // warms the allocator and the caches; not counted
    for (int r = 0; r < kRounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::size_t got = read();
        rounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (got != expected) {
            std::printf("  read %zu rows, expected %zu\n", got, expected);
            return false;
        }
    }
    std::sort(rounds.begin(), rounds.end());
    median = rounds[kRounds / 2];
    return true;
}

struct Case {
    const char* name;
    std::function<std::string(std::size_t bytes, std::size_t& rows)> build;
    std::function<std::size_t(const std::string&)> read;
};

} // namespace

int main()
{
    const std::vector<Case> cases = {
        {"delivery reports",
         [](std::size_t bytes, std::size_t& rows) { return Build(bytes, "<dlrs>\r\n", Report, "\r\n", "\r\n</dlrs>", rows); },
         [](const std::string& reply) { return msg::ReadDeliveryReports(reply).size(); }},
        {"delivery reports, no colons",
         [](std::size_t bytes, std::size_t& rows) {
             std::size_t skipped = 0;
             const std::string text = Build(bytes, "", [](std::size_t) { return std::string("<dlr messageid=\"x\"/>"); },
                                            "", Report(0), skipped);
             rows = 1;   // only the report at the end
             return text;
         },
         [](const std::string& reply) { return msg::ReadDeliveryReports(reply).size(); }},
        {"inbox",
         [](std::size_t bytes, std::size_t& rows) {
             return Build(bytes, "{\"inboxMessages\":[", InboxMessage, ",", "]}", rows);
         },
         [](const std::string& reply) {
             std::vector<msg::InboxMessage> messages;
             return msg::ReadInboxMessages(reply, messages) ? messages.size() : 0;
         }},
        {"send results",
         [](std::size_t bytes, std::size_t& rows) { return Build(bytes, "<results>\r\n", Result, "\r\n", "\r\n</results>", rows); },
         [](const std::string& reply) { return msg::ReadSendResults(reply, "APP").size(); }},
    };

    bool ok = true;
    std::printf("%-28s %12s %12s %8s\n", "reader", "1 MB (s)", "8 MB (s)", "ratio");
    for (const auto& c : cases) {
        std::size_t smallRows = 0, largeRows = 0;
        const std::string small = c.build(kSmall, smallRows);
        const std::string large = c.build(kLarge, largeRows);
        double smallTime = 0, largeTime = 0;
        if (!Time([&] { return c.read(small); }, smallRows, smallTime)
            || !Time([&] { return c.read(large); }, largeRows, largeTime)) {
            std::printf("%-28s rows were lost or made up\n", c.name);
            ok = false;
            continue;
        }
        const double ratio = largeTime / smallTime;
        std::printf("%-28s %12.4f %12.4f %8.2f%s\n", c.name, smallTime, largeTime, ratio,
                    ratio <= kMaxRatio ? "" : "  (over 10: not linear)");
        ok = ok && ratio <= kMaxRatio;
    }
    return ok ? 0 : 1;
}

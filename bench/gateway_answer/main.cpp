// GatewayAnswer on a reply of n distinct status codes, n = 80k, 160k, 320k.
// Its cost must grow with the reply, not with the square of its codes: the
// time per code stays flat, and the ratio to a bare scan of the same reply
// (every "<status>" found, nothing kept) stays the same at every size.

#include "../Measure.h"

#include "core/send/SendResults.h"

#include <cstdio>
#include <string>

namespace {

std::string ReplyWithCodes(int n)
{
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n";
    for (int i = 0; i < n; ++i)
        reply += "<result><status>" + std::to_string(-1000 - i) + "</status></result>\r\n";
    return reply;
}

std::size_t BareScan(const std::string& reply)
{
    std::size_t found = 0;
    for (auto at = reply.find("<status>"); at != std::string::npos; at = reply.find("<status>", at + 1))
        ++found;
    return found;
}

} // namespace

int main()
{
    constexpr int kRounds = 5;
    std::printf("%10s %10s %12s %12s %14s %8s\n", "codes", "MB", "answer ms", "scan ms", "ns per code", "ratio");
    double first = 0;
    double last = 0;
    for (const int n : {80000, 160000, 320000}) {
        const std::string reply = ReplyWithCodes(n);
        std::string answer;
        std::size_t found = 0;
        const double answerMs = bench::MedianMs(kRounds, {}, [&] { answer = msg::GatewayAnswer(reply, "secret"); });
        const double scanMs = bench::MedianMs(kRounds, {}, [&] { found = BareScan(reply); });
        bench::Require(found == static_cast<std::size_t>(n), "the scan found every code");
        const std::string tail = " ... and " + std::to_string(n - static_cast<int>(msg::kAnswerCodesMax)) + " more";
        const bool cut = answer.size() > tail.size()
                         && answer.compare(answer.size() - tail.size(), tail.size(), tail) == 0;
        bench::Require(cut, "every code was counted and the answer was cut");
        const double perCode = answerMs * 1e6 / n;
        std::printf("%10d %10.1f %12.2f %12.2f %14.1f %8.2f\n", n, reply.size() / 1e6, answerMs, scanMs, perCode,
                    bench::Ratio(answerMs, scanMs));
        if (first == 0)
            first = perCode;
        last = perCode;
    }
    // Linear time: a reply four times as long costs about four times as much.
    std::printf("time per code at 320k / at 80k: %.2f (1.0 is linear; searching the codes so far for each code "
                "gives about 3)\n",
                bench::Ratio(last, first));
    return 0;
}

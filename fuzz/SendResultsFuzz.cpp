// The send reply's result lines: results are neither lost nor made up, and a
// result written as the gateway writes it reads back equal.

#include "core/send/SendResults.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace {

std::string ResultLine(const std::string& appId, const msg::SendResult& r)
{
    return "<result><status>" + std::to_string(r.status) + "</status><messageid>" + appId + ":"
           + std::to_string(r.pkId) + "</messageid><destination>38761000001</destination></result>";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::CInput in(data, size);
    const std::string appId = in.Until('\n').substr(0, 40);
    // Results of our own, written between lines of the input.
    std::vector<msg::SendResult> written;
    for (int n = in.Byte() % 8; n > 0; --n) {
        msg::SendResult r;
        r.status = static_cast<int16_t>(in.Word());
        r.pkId = (static_cast<std::int64_t>(in.Word()) << 16) | in.Word();
        written.push_back(r);
    }
    const std::string body = in.Rest();
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n";

    // Every line the line reader takes, and nothing else, is a result.
    const auto read = msg::ReadSendResults(head + body, appId);
    std::size_t expected = 0;
    std::size_t pos = 0;
    while (pos < body.size()) {
        auto end = body.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = body.size();
        std::string id;
        msg::SendResult r;
        if (end > pos && msg::ReadResultLine(std::string_view(body).substr(pos, end - pos), id, r) && id == appId) {
            FUZZ_CHECK(expected < read.size());
            FUZZ_CHECK(read[expected].pkId == r.pkId && read[expected].status == r.status);
            ++expected;
        }
        pos = end + 1;
    }
    FUZZ_CHECK(read.size() == expected);

    // Written results read back equal, whatever other lines stand around them.
    const bool usableId = !appId.empty() && appId.find_first_of(":\r\n") == std::string::npos;
    if (!usableId)
        return 0;
    std::string reply = head;
    std::string other = body;
    for (char& c : other)
        if (c == '\r' || c == '\n' || c == '<')
            c = ' ';
    for (const auto& r : written)
        reply += other + "\r\n" + ResultLine(appId, r) + "\r\n";
    const auto back = msg::ReadSendResults(reply, appId);
    FUZZ_CHECK(back.size() == written.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        FUZZ_CHECK(back[i].pkId == written[i].pkId && back[i].status == written[i].status);
    return 0;
}

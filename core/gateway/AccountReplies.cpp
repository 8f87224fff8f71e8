/*
 * Reads the gateway's account replies: a status check, a credit text pulled out of the JSON reply
 * by string searches rather than a parser, and the sender names from the CSV body. Both readers
 * return false on a non-2xx status before touching their output.
 */
#include "core/gateway/AccountReplies.h"

#include "core/http/ReplyReader.h"
#include "core/gateway/TcpIpClient.h"
#include "platform/text/Utf.h"

#include <charconv>
#include <cstring>

namespace msg {
namespace {

constexpr std::size_t kCurrencyBytes = 15;

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string CutUtf8(const std::string& s, std::size_t limit)
{
    if (s.size() <= limit)
        return s;
    std::size_t n = limit;
    // s[n] exists because s is longer than limit. Stepping back over 10xxxxxx bytes stops on a
    // lead byte, which is then excluded. For example, with a 2-byte character in bytes 14 and 15
    // and a limit of 15, n stops at 14 and 14 bytes remain.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

std::string FixedTwo(double value)
{
    char buf[400];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    // A conversion error gives "0.00" rather than an empty amount.
    return ec == std::errc() ? std::string(buf, p) : std::string("0.00");
}

} // namespace

bool IsSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

bool IsAccountRefusal(int status)
{
    return IsSuccessStatus(status) || status == 401 || status == 403;
}

bool ParseCredits(const GatewayReply& reply, std::u16string& credits)
{
    if (!IsSuccessStatus(reply.status))
        return false;
    const std::string marker = "\"value\":\"";
    const auto at = reply.text.find(marker);
    if (at == std::string::npos)
        return false;
    // rest starts at the marker itself. The trim drops its opening quote and any quotes or commas
    // at the far end, so the number is searched from the member name on.
    std::string rest = reply.text.substr(at);
    const auto b = rest.find_first_not_of("\",");
    const auto e = rest.find_last_not_of("\",");
    rest = b == std::string::npos ? std::string() : rest.substr(b, e - b + 1);

    double amount = 0;
    std::string currency;
    // For rest value":"12.5:"EUR"}, 12.5 is read, the colon after it is followed by a quote, and
    // EUR up to the next quote becomes the currency: 12.50 EUR.
    const auto start = rest.find_first_of("-0123456789");
    if (start != std::string::npos) {
        const char* first = rest.data() + start;
        const char* last = rest.data() + rest.size();
        double value = 0;
        auto [p, ec] = std::from_chars(first, last, value);
        if (ec == std::errc()) {
            amount = value;
            const std::size_t after = static_cast<std::size_t>(p - rest.data());
            const auto colon = rest.find(':', after);
            if (colon != std::string::npos && colon + 1 < rest.size() && rest[colon + 1] == '"') {
                const auto close = rest.find('"', colon + 2);
                currency = CutUtf8(rest.substr(colon + 2, close == std::string::npos ? std::string::npos
                                                                                      : close - colon - 2),
                                   kCurrencyBytes);
            }
        }
    }
    // Once the marker is found, credits is written even without a currency (the amount and an
    // empty unit), and the result is then false.
    const std::u16string unit = currency == "?" ? u"Credit(s)" : platform::Utf8ToUtf16(currency);
    credits = platform::Utf8ToUtf16(FixedTwo(amount)) + u" " + unit;
    return !currency.empty();
}

bool ParseSenders(std::vector<std::string>& names, const GatewayReply& reply)
{
    if (!IsSuccessStatus(reply.status))
        return false;
    const auto body = BodyOffset(reply.text);
    if (body == std::string::npos)
        return false;
    std::vector<std::string> found;
    std::size_t pos = body;
    while (pos < reply.text.size()) {
        // Splitting on either \r or \n makes each \r\n pair yield an empty line, which is skipped
        // below.
        const auto end = reply.text.find_first_of("\r\n", pos);
        const std::string line = reply.text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? reply.text.size() : end + 1;
        if (line.empty())
            continue;
        const std::string name = line.substr(0, line.find(';'));
        if (name != "-7")
            found.push_back(name);
    }
    // Names are appended only after the whole body has been scanned.
    names.insert(names.end(), found.begin(), found.end());
    return true;
}

} // namespace msg

/*
 * Reads the gateway's HTTP reply: result lines become SendResults for one application id, status
 * codes are gathered once each in the order first seen, and a short answer line is built for
 * display with the password masked and its length bounded. A small scanner walks a string_view by
 * position; each step consumes what it matched or returns false, and the caller then drops the
 * whole line.
 */
#include "core/send/SendResults.h"

#include "core/http/ReplyReader.h"
#include "core/send/SendDocument.h"
#include "core/text/TextRules.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace msg {
namespace {

class CLineScanner {
public:
    explicit CLineScanner(std::string_view text) : text_(text) {}

    bool Literal(std::string_view s)
    {
        // substr clips at the end, so a tail shorter than the literal simply fails to compare.
        if (text_.substr(pos_, s.size()) != s)
            return false;
        pos_ += s.size();
        return true;
    }

    // A decimal number as a %d conversion reads it: blanks, a sign, digits.
    bool Number(std::int64_t& out)
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        bool negative = false;
        if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+'))
            negative = text_[pos_++] == '-';
        const std::size_t start = pos_;
        std::int64_t value = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            // Stops before value * 10 + 9 could pass INT64_MAX; a few values close to the limit
            // are refused too.
            if (value > (INT64_MAX - 9) / 10)
                return false;
            value = value * 10 + (text_[pos_++] - '0');
        }
        if (pos_ == start)
            return false;
        // value is at most INT64_MAX here, so negating it cannot overflow.
        out = negative ? -value : value;
        return true;
    }

    // One or more characters up to (not including) `stop`.
    bool Until(char stop, std::string& out)
    {
        const auto end = text_.find(stop, pos_);
        // An empty field fails, so an empty application id never matches; the position stays on
        // the stop character for the next Literal.
        if (end == std::string_view::npos || end == pos_)
            return false;
        out = std::string(text_.substr(pos_, end - pos_));
        pos_ = end;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

bool ReadResultLine(std::string_view line, std::string& appId, SendResult& result)
{
    CLineScanner s(line);
    std::int64_t status = 0, pkId = 0, destination = 0;
    if (!s.Literal("<result><status>") || !s.Number(status) || !s.Literal("</status><messageid>")
        || !s.Until(':', appId) || !s.Literal(":") || !s.Number(pkId)
        || !s.Literal("</messageid><destination>") || !s.Number(destination) || !s.Literal("</destination></result>"))
        return false;
    // A status must fit an int before it is stored.
    if (status < INT32_MIN || status > INT32_MAX)
        return false;
    result.status = static_cast<int>(status);
    result.pkId = pkId;
    return true;
}

std::vector<SendResult> ReadSendResults(const std::string& reply, const std::string& appId)
{
    std::vector<SendResult> results;
    const auto body = BodyOffset(reply);
    if (body == std::string::npos)
        return results;
    std::size_t pos = body;
    while (pos < reply.size()) {
        // For CRLF the "\n" after "\r" yields an empty line, skipped below; a last line without a
        // break ends at the reply's end.
        auto end = reply.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = reply.size();
        const std::string_view line(reply.data() + pos, end - pos);
        // At the reply's end this makes pos one past size, which ends the loop.
        pos = end + 1;
        std::string id;
        SendResult r;
        // Lines that do not parse and results for other application ids are dropped.
        if (!line.empty() && ReadResultLine(line, id, r) && id == appId)
            results.push_back(r);
    }
    return results;
}

std::vector<int> GatewayStatusCodes(const std::string& reply)
{
    std::vector<int> codes;
    const auto body = BodyOffset(reply);
    if (body == std::string::npos)
        return codes;
    const std::string open = "<status>", close = "</status>";
    std::unordered_set<int> seen;   // a reply of the largest size holds hundreds of thousands
    // Searching again from at + 1 finds every "<status>"; the scanner skips leading blanks, so
    // "<status> 12</status>" counts.
    for (auto at = reply.find(open, body); at != std::string::npos; at = reply.find(open, at + 1)) {
        CLineScanner s(std::string_view(reply).substr(at + open.size()));
        std::int64_t code = 0;
        if (!s.Number(code) || !s.Literal(close) || code < INT32_MIN || code > INT32_MAX)
            continue;
        // The set only removes repeats; the vector keeps the order codes were first seen.
        if (seen.insert(static_cast<int>(code)).second)
            codes.push_back(static_cast<int>(code));
    }
    return codes;
}

std::string GatewayAnswer(const std::string& reply, const std::string& password)
{
    std::string answer;
    const std::vector<int> codes = GatewayStatusCodes(reply);
    // Were the cap three, five codes would read "gateway status a, b, c ... and 2 more".
    const std::size_t named = std::min(codes.size(), kAnswerCodesMax);
    for (std::size_t i = 0; i < named; ++i)
        answer += (answer.empty() ? "gateway status " : ", ") + std::to_string(codes[i]);
    if (named < codes.size())
        answer += " ... and " + std::to_string(codes.size() - named) + " more";
    // With no status codes the answer is the reply's first line.
    if (answer.empty())
        answer = reply.substr(0, reply.find_first_of("\r\n"));
    if (answer.empty())
        return "no reply";
    // Masks the password raw, as the body encodes it, and URL-encoded.
    if (!password.empty())
        for (const std::string& secret : {password, XmlUrlEncode(password), UrlEncode(password)})
            ReplaceAll(answer, secret, kMaskedSecret);
    // A status line has no bound of its own; masked first, so that the cut
    // leaves no part of a secret.
    if (answer.size() > kAnswerLineMax) {
        std::size_t cut = kAnswerLineMax;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so that answer[cut], the first byte
        // dropped, starts a character.
        while (cut > 0 && (static_cast<unsigned char>(answer[cut]) & 0xC0) == 0x80)
            --cut;   // not inside a character
        // The count states how many bytes were cut from the masked answer.
        answer = answer.substr(0, cut) + " ... and " + std::to_string(answer.size() - cut) + " more bytes";
    }
    return answer;
}

} // namespace msg

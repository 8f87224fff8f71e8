/*
 * Extracts result lines from the body of the gateway's reply. BodyLines splits everything after
 * the header's empty line into non-empty lines. ParseSendResults reads each line with ReadResult.
 * After a chunk-size line, it lets the next line complete the line left pending before it.
 */
#include "service/sender/SendResults.h"

#include <cstdio>

namespace svc {

namespace {

std::vector<std::string> BodyLines(const std::string& reply)
{
    std::vector<std::string> lines;
    const auto headerEnd = reply.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return lines;
    std::string line;
    for (auto i = headerEnd + 4; i < reply.size(); ++i) {
        const char c = reply[i];
        if (c == '\r' || c == '\n') {
            if (!line.empty())
                lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

bool ReadResult(const std::string& line, SendResult& result)
{
    int status = 0;
    int pkId = 0;
    char last = 0;
    // The message id is skipped up to its colon and the number after it becomes pkId. For example,
    // "<result><status>1</status><messageid>a:42</messageid><destination>7</destination></result>"
    // gives status 1 and pkId 42. The trailing %c confirms that the closing '>' arrived.
    const int read = std::sscanf(line.c_str(),
                                 "<result><status>%d</status><messageid>%*[^:]:%d</messageid>"
                                 "<destination>%*d</destination></result%c",
                                 &status, &pkId, &last);
    if (read != 3 || last != '>')
        return false;
    result.status = status;
    result.pkId = pkId;
    return true;
}

// A chunk-size line: a hexadecimal number with nothing after it.
bool IsChunkSize(const std::string& line)
{
    unsigned int size = 0;
    char after = 0;
    // Only 1 item is read when nothing follows the hex digits: "1a" passes, while "1a x" reads 2
    // items and is not a chunk size.
    return std::sscanf(line.c_str(), "%x%c", &size, &after) == 1;
}

} // namespace

std::vector<SendResult> ParseSendResults(const std::string& reply)
{
    std::vector<SendResult> results;
    std::string pending;
    bool join = false;
    for (std::string line : BodyLines(reply)) {
        SendResult result;
        if (join) {
            join = false;
            // A chunk boundary between two whole lines joins nothing: a line
            // that reads as a result on its own is taken as it is.
            const std::string joined = pending + line;
            // The joined text is used unless the line alone is a result and the joined text is
            // not.
            if (!ReadResult(line, result) || ReadResult(joined, result))
                line = joined;
        }
        if (ReadResult(line, result)) {
            results.push_back(result);
            pending.clear();
        } else if (IsChunkSize(line)) {
            join = true;
        } else {
            // Any line that is neither a result nor a chunk size replaces the pending half.
            pending = std::move(line);
        }
    }
    return results;
}

} // namespace svc

#include "service/sender/HttpReply.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace svc {

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value of a header (the first of that name), trimmed; false when absent.
bool HeaderValue(const std::string& head, const std::string& name, std::string& value)
{
    size_t lineStart = head.find("\r\n");   // skip the status line
    while (lineStart != std::string::npos && lineStart + 2 < head.size()) {
        lineStart += 2;
        const size_t lineEnd = head.find("\r\n", lineStart);
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == name) {
            const size_t first = line.find_first_not_of(" \t", colon + 1);
            const size_t last = line.find_last_not_of(" \t");
            value = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
            return true;
        }
        lineStart = lineEnd;
    }
    return false;
}

// A chunked body is complete at its zero-size chunk and the empty line that
// ends the trailer.
bool ChunkedBodyComplete(const std::string& reply, size_t at)
{
    for (;;) {
        const size_t lineEnd = reply.find("\r\n", at);
        if (lineEnd == std::string::npos)
            return false;
        char* end = nullptr;
        const std::string sizeText = reply.substr(at, lineEnd - at);
        const unsigned long long size = std::strtoull(sizeText.c_str(), &end, 16);
        if (end == sizeText.c_str())
            return false;   // not a chunk size: only the end of the connection ends it
        if (size == 0) {
            // Trailer lines, then an empty line.
            size_t line = lineEnd + 2;
            for (;;) {
                const size_t next = reply.find("\r\n", line);
                if (next == std::string::npos)
                    return false;
                if (next == line)
                    return true;
                line = next + 2;
            }
        }
        const size_t next = lineEnd + 2 + size + 2;
        if (size > reply.size() || next > reply.size())
            return false;
        at = next;
    }
}

} // namespace

bool HttpReplyComplete(const std::string& reply)
{
    const size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return false;
    const std::string head = reply.substr(0, headEnd + 2);
    const size_t bodyStart = headEnd + 4;

    // Interim answers (100 Continue) are followed by the real one.
    if (head.compare(0, 10, "HTTP/1.1 1") == 0 || head.compare(0, 10, "HTTP/1.0 1") == 0)
        return HttpReplyComplete(reply.substr(bodyStart));

    std::string value;
    if (HeaderValue(head, "transfer-encoding", value)
        && Lower(value).find("chunked") != std::string::npos)
        return ChunkedBodyComplete(reply, bodyStart);
    if (HeaderValue(head, "content-length", value)) {
        char* end = nullptr;
        const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
        if (end != value.c_str())
            return reply.size() - bodyStart >= length;
    }
    return false;
}

} // namespace svc

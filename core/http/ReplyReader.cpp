/*
 * Parses a reply incrementally. Append keeps the bytes that fit the limit in raw_ and calls Read,
 * which parses the head once its blank line has arrived and then follows the chunk framing or
 * compares the body with Content-Length. Positions into raw_ and the scan marks persist between
 * calls, so each call resumes where the last one stopped. Text rebuilds the reply from raw_ and
 * the joined chunk data; ReplyStatus and BodyOffset work on a whole reply text on their own.
 */
#include "core/http/ReplyReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace msg {
namespace {

std::string Lower(std::string s)
{
    // Names and values are compared after lowering; the cast to unsigned char keeps bytes above
    // 127 valid for tolower.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Trim(const std::string& s)
{
    // Only spaces and tabs are trimmed; an all-blank text gives the empty text.
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

int ReplyStatus(const std::string& reply)
{
    // Exactly three digits after the first space of the status line: "HTTP/1.1 200 OK" gives 200,
    // while "HTTP/1.1 20", or a first space only on a later line, gives 0.
    if (reply.compare(0, 5, "HTTP/") != 0)
        return 0;
    const auto space = reply.find(' ');
    const auto lineEnd = reply.find('\n');
    if (space == std::string::npos || space > lineEnd)
        return 0;
    int code = 0;
    const char* b = reply.data() + space + 1;
    const char* e = reply.data() + std::min(reply.size(), space + 4);
    auto [p, ec] = std::from_chars(b, e, code);
    return ec == std::errc() && p == e && code >= 100 && code <= 999 ? code : 0;
}

std::size_t BodyOffset(const std::string& reply)
{
    // Offset just past the first blank line: "HTTP/1.1 200 OK\r\n\r\nbody" gives 19.
    const auto p = reply.find("\r\n\r\n");
    return p == std::string::npos ? p : p + 4;
}

void CReplyReader::Append(const char* data, std::size_t size)
{
    if (tooLarge_)
        return;
    // What fits is read, so a reply whose framing ends within the limit is
    // whole however its bytes were split; bytes past the limit of one that
    // has not ended make it too large.
    const std::size_t room = maxBytes_ - raw_.size();
    const bool over = size > room;
    raw_.append(data, over ? room : size);
    Read();
    if (over && !complete_)
        tooLarge_ = true;
}

void CReplyReader::Read()
{
    // Until the head's blank line has arrived, nothing of the body is read.
    if (!headParsed_)
        ParseHead();
    if (!headParsed_ || complete_ || malformed_)
        return;
    // With neither chunks nor a length, Complete stays false and the end of the connection
    // decides.
    if (chunked_)
        ReadChunks();
    else if (hasLength_ && raw_.size() - bodyStart_ >= length_)
        complete_ = true;
}

void CReplyReader::ParseHead()
{
    // Interim answers (100 Continue and the like) come before the real one and
    // are passed over; only 101 switches protocols and ends what we can read.
    for (;;) {
        // A head arriving in many pieces is searched once, not from its start
        // again with every piece.
        const auto end = raw_.find("\r\n\r\n", std::max(headStart_, headScanned_));
        // headScanned_ backs up three bytes, so a CR LF CR LF split across two appends is still
        // found.
        if (end == std::string::npos) {
            headScanned_ = raw_.size() < 3 ? 0 : raw_.size() - 3;
            return;
        }
        // The status is read from this head alone, from headStart_ through its last CR LF.
        const int status = ReplyStatus(raw_.substr(headStart_, end - headStart_ + 2));
        // An interim answer is skipped by moving headStart_ past it and searching again, e.g. 100
        // Continue then 200 OK in one piece.
        if (status >= 100 && status < 200 && status != 101) {
            headStart_ = end + 4;
            continue;
        }
        ReadHead(end, status);
        return;
    }
}

void CReplyReader::ReadHead(std::size_t end, int status)
{
    headParsed_ = true;
    bodyStart_ = end + 4;
    status_ = status;
    if (status_ == 0)
        return;   // not HTTP: read to the end of the connection
    // Header lines start after the status line; the loop ends at end, the head's last CR LF, so
    // the blank line is never taken as a header.
    std::size_t pos = raw_.find("\r\n", headStart_) + 2;
    while (pos < end) {
        const auto e = raw_.find("\r\n", pos);
        const std::string line = raw_.substr(pos, e - pos);
        pos = e + 2;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string value = Lower(Trim(line.substr(colon + 1)));
        // Transfer-Encoding naming chunked in any case turns on chunk framing; a Content-Length is
        // taken only when its whole trimmed value parses, and a later one replaces an earlier one.
        if (name == "transfer-encoding" && value.find("chunked") != std::string::npos) {
            chunked_ = true;
        } else if (name == "content-length") {
            std::size_t n = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec == std::errc() && p == value.data() + value.size()) {
                hasLength_ = true;
                length_ = n;
            }
        }
    }
    if (chunked_)
        hasLength_ = false;   // chunk framing wins over a length
    // These statuses carry no body to read, so the reply is complete at its head.
    if (status_ == 204 || status_ == 304 || status_ == 101)
        complete_ = true;
    chunkPos_ = bodyStart_;
}

void CReplyReader::ReadChunks()
{
    while (!complete_ && !malformed_) {
        if (inChunkData_) {
            // Takes what has arrived of the chunk's data, e.g. a 10-byte chunk with 4 bytes in
            // raw_ appends 4 and leaves chunkLeft_ at 6.
            const std::size_t available = std::min(chunkLeft_, raw_.size() - chunkPos_);
            body_.append(raw_, chunkPos_, available);
            chunkPos_ += available;
            chunkLeft_ -= available;
            if (chunkLeft_ > 0)
                return;
            // The CR LF after the data must be there whole before it is checked; anything else in
            // its place makes the framing malformed.
            if (raw_.size() - chunkPos_ < 2)
                return;
            if (raw_.compare(chunkPos_, 2, "\r\n") != 0) {
                malformed_ = true;
                return;
            }
            chunkPos_ += 2;
            inChunkData_ = false;
            continue;
        }
        // lineScanned_ sits one byte short of the end, so a CR LF split across appends is still
        // found.
        const auto lineEnd = raw_.find("\r\n", std::max(chunkPos_, lineScanned_));
        if (lineEnd == std::string::npos) {
            lineScanned_ = raw_.size() - 1;
            return;
        }
        const std::string line = raw_.substr(chunkPos_, lineEnd - chunkPos_);
        chunkPos_ = lineEnd + 2;
        // After the last chunk, trailer lines are passed over until an empty line ends the reply.
        if (inTrailer_) {
            if (line.empty())
                complete_ = true;
            continue;
        }
        // Extensions after ';' are dropped and the rest read as hex: "1a;x=y" gives 26.
        const std::string size = Trim(line.substr(0, line.find(';')));
        std::size_t n = 0;
        auto [p, ec] = std::from_chars(size.data(), size.data() + size.size(), n, 16);
        if (size.empty() || ec != std::errc() || p != size.data() + size.size()) {
            malformed_ = true;
            return;
        }
        // A zero size is the last chunk; the reply is complete only once the trailer's empty line
        // has arrived.
        if (n == 0) {
            inTrailer_ = true;
            continue;
        }
        chunkLeft_ = n;
        inChunkData_ = true;
    }
}

bool CReplyReader::CompleteAtClose() const
{
    if (tooLarge_)
        return false;
    if (complete_ || EndsWithConnection())
        return true;
    // Before any head, bytes that cannot begin "HTTP/" count as whole at the close; "HTT", or no
    // bytes at all, count as cut.
    return !headParsed_ && raw_.compare(0, 5, std::string("HTTP/").substr(0, std::min<std::size_t>(5, raw_.size()))) != 0;
}

std::string CReplyReader::Text() const
{
    // Before the head is parsed, the raw bytes come back as they are; afterwards interim answers
    // are left out and a length-framed body is cut at its length.
    if (!headParsed_)
        return raw_;
    std::string text = raw_.substr(headStart_, bodyStart_ - headStart_);
    if (chunked_)
        text += body_;
    else if (hasLength_)
        text.append(raw_, bodyStart_, std::min(length_, raw_.size() - bodyStart_));
    else
        text.append(raw_, bodyStart_);
    return text;
}

} // namespace msg

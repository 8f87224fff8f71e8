#pragma once
// Reads one HTTP reply as its bytes arrive and tells when it is complete: at
// its Content-Length, at its last chunk, or (without either) at the end of the
// connection. The text handed to the parsers is the head as received followed
// by the body with any chunk framing removed; NUL bytes are kept. Interim
// answers (100 Continue) before the real reply are passed over. A reply
// longer than the reader's limit is not kept beyond it: the reader stops and
// reports it too large, so no peer can make us hold an endless reply.

#include <cstddef>
#include <string>

namespace msg {

// The largest reply kept when the configuration names no other limit.
inline constexpr std::size_t kDefaultMaxReplyBytes = std::size_t{64} << 20;

class CReplyReader {
public:
    explicit CReplyReader(std::size_t maxBytes = kDefaultMaxReplyBytes) : maxBytes_(maxBytes) {}

    // Bytes past the limit are dropped; a reply not complete by then is
    // TooLarge() and never becomes Complete().
    void Append(const char* data, std::size_t size);

    // The reply's own framing says it has all arrived.
    bool Complete() const { return complete_; }
    // The head is there and the body is read until the connection ends.
    bool EndsWithConnection() const { return headParsed_ && !chunked_ && !hasLength_ && !complete_; }
    // Whether the end of the connection, now, ends the reply whole: true for a
    // reply read to the end of the connection and for one that is not HTTP.
    bool CompleteAtClose() const;
    // The chunk framing could not be read.
    bool Malformed() const { return malformed_; }
    // More bytes arrived than the limit allows before the reply was complete.
    bool TooLarge() const { return tooLarge_; }
    std::size_t MaxBytes() const { return maxBytes_; }

    const std::string& Raw() const { return raw_; }
    bool HeadComplete() const { return headParsed_; }
    // HTTP status code; 0 when no status line was read.
    int Status() const { return status_; }
    // Head and joined body (whatever of the body has arrived).
    std::string Text() const;

private:
    void Read();
    void ParseHead();
    void ReadHead(std::size_t end, int status);
    void ReadChunks();

    std::size_t maxBytes_;
    bool tooLarge_ = false;
    std::string raw_;
    std::size_t headStart_ = 0;     // past any interim answers
    std::size_t headScanned_ = 0;   // no head ends before this
    std::size_t lineScanned_ = 0;   // no chunk line ends before this
    bool headParsed_ = false;
    std::size_t bodyStart_ = 0;
    int status_ = 0;
    bool chunked_ = false;
    bool hasLength_ = false;
    std::size_t length_ = 0;
    bool complete_ = false;
    bool malformed_ = false;
    std::size_t chunkPos_ = 0;      // where the next unread chunk line starts
    std::size_t chunkLeft_ = 0;     // data bytes of the current chunk still to come
    bool inChunkData_ = false;
    bool inTrailer_ = false;
    std::string body_;              // joined chunk data
};

// Status code of a reply text's status line ("HTTP/1.1 200 OK"); 0 when there is none.
int ReplyStatus(const std::string& reply);
// The part after the first empty line (CR LF CR LF); npos when there is none.
std::size_t BodyOffset(const std::string& reply);

} // namespace msg

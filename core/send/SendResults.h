#pragma once
// The send reply's result lines, read from the reply as the transport hands
// it over: the head as received and the body with any chunk framing removed,
// so a chunk boundary never cuts a line here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

struct SendResult {
    int status = 0;           // the gateway's status, a key of tblSentStatus
    std::int64_t pkId = 0;    // the Outbox row
    // What the row held when it went out (RowCheck.h); 0 until the result is
    // matched to its batch.
    std::int64_t rowCheck = 0;
};

// Reads one line of the form
// <result><status>S</status><messageid>APPID:PKID</messageid><destination>N</destination></result>
// (anything may follow the closing '>'); the pkid is read as a 64-bit number.
// False when the line is not one.
bool ReadResultLine(std::string_view line, std::string& appId, SendResult& result);

// The results of a reply text (head, empty line, joined body): only the part
// after the first empty line is read, line by line. Results whose message id
// carries another application id are left out.
std::vector<SendResult> ReadSendResults(const std::string& reply, const std::string& appId);

// The distinct numbers of <status> elements in the body, in order of first
// appearance: what the gateway said when it filed nothing (-5: login refused).
std::vector<int> GatewayStatusCodes(const std::string& reply);

// What the gateway said to a batch that filed nothing, for the client's status
// text and the service's log: its status codes (the first kAnswerCodesMax,
// then "... and N more"), else the HTTP status line (its first kAnswerLineMax
// bytes, then "... and N more bytes"), else "no reply". Never the password,
// even when a gateway echoes it.
inline constexpr std::size_t kAnswerCodesMax = 20;
inline constexpr std::size_t kAnswerLineMax = 200;
std::string GatewayAnswer(const std::string& reply, const std::string& password);

} // namespace msg

#pragma once
// The gateway's answer to a send request: one result line per accepted
// message, read from the body of the reply. A chunked reply may cut a result
// line in two with a chunk-size line; the two halves are joined back.

#include <string>
#include <vector>

namespace svc {

struct SendResult {
    int status = 0;        // the gateway's status number (a key of tblSentStatus)
    long long pkId = 0;    // the Outbox row, from the message id after its colon
};

// Every result line after the first empty line of the reply, in order; no
// results when the reply has no empty line.
std::vector<SendResult> ParseSendResults(const std::string& reply);

} // namespace svc

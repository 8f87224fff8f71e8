#pragma once
// The send reply's result lines and their filing: every result moves its
// Outbox row to Sent Items with the gateway's status.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace msg {

class CMessageDb;

struct SendResult {
    int status = 0;           // the gateway's status, a key of tblSentStatus
    std::int64_t pkId = 0;    // the Outbox row
};

// Reads one line of the form
// <result><status>S</status><messageid>APPID:PKID</messageid><destination>N</destination></result>
// (anything may follow the closing '>'). False when the line is not one.
bool ReadResultLine(std::string_view line, std::string& appId, SendResult& result);

// The results of a reply text (head, empty line, joined body): only the part
// after the first empty line is read, line by line. Results whose message id
// carries another application id are left out.
std::vector<SendResult> ReadSendResults(const std::string& reply, const std::string& appId);

struct FilingOutcome {
    int filed = 0;                      // rows moved to Sent Items
    std::unordered_set<std::int64_t> filedIds;
    std::vector<std::int64_t> failed;   // rows whose copy could not be written; they stay in the Outbox
};

// Files the results whose row belongs to `batch`, in one transaction: a row
// leaves the Outbox only when its Sent Items copy was written. A result for a
// row no longer in the Outbox changes nothing.
FilingOutcome FileSendResults(CMessageDb& db, const std::vector<SendResult>& results,
                              const std::unordered_set<std::int64_t>& batch);

} // namespace msg

#pragma once
// The inbox reply: a JSON document whose array "inboxMessages" holds the
// incoming messages, stored in tblInbox in one transaction.

#include <string>
#include <vector>

namespace msg {

class CMessageDb;

struct InboxMessage {
    std::string from;
    std::string to;
    std::string message;   // UTF-8
    int size = 0;          // bytes of a GSM text; 2 x UTF-16 units of a UCS-2 one
    int coding = 1;        // 1 GSM 7-bit, 2 UCS-2
};

// Reads the messages of a reply (the JSON starts at the first '{'). False, with
// the reason in `error`, when there is no JSON, it cannot be read, or a
// member that a message needs is missing: then nothing is to be stored.
bool ReadInboxMessages(const std::string& reply, std::vector<InboxMessage>& messages, std::string* error = nullptr);

// Stores the messages, each with the name of the contact behind its number,
// in one transaction: true once it committed; false when nothing was stored
// (the store's LastError says why).
bool StoreInboxMessages(const std::vector<InboxMessage>& messages, CMessageDb& db);

// Reads the reply and stores its messages (StoreInboxMessages). True when at
// least one message was stored.
bool ParseInboxJson(const std::string& reply, CMessageDb& db, std::string* error = nullptr);

} // namespace msg

// The inbox reader on a real store: every message read is stored, in order,
// and nothing else; a reply that cannot be read stores nothing.

#include "core/gateway/InboxReply.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/StoreSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::vector<msg::InboxMessage> messages;
    std::string error;
    const bool read = msg::ReadInboxMessages(reply, messages, &error);
    FUZZ_CHECK(read || (messages.empty() && !error.empty()));

    // The head in front changes nothing: the JSON starts at the first '{'.
    std::vector<msg::InboxMessage> withHead;
    FUZZ_CHECK(msg::ReadInboxMessages("HTTP/1.1 200 OK\r\n\r\n" + reply, withHead) == read);
    FUZZ_CHECK(withHead.size() == messages.size());

    // White space after the document changes nothing either.
    std::vector<msg::InboxMessage> withSpace;
    FUZZ_CHECK(msg::ReadInboxMessages(reply + " \r\n\t", withSpace) == read);
    FUZZ_CHECK(withSpace.size() == messages.size());
    for (std::size_t i = 0; i < withSpace.size(); ++i)
        FUZZ_CHECK(withSpace[i].message == messages[i].message && withSpace[i].from == messages[i].from);

    auto& db = fuzz::Store();
    db.Exec("DELETE FROM tblInbox;");
    const bool stored = msg::ParseInboxJson(reply, db);
    FUZZ_CHECK(stored == (read && !messages.empty()));
    const auto rows = db.QueryRows("SELECT `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING` FROM tblInbox ORDER BY PKID;");
    FUZZ_CHECK(rows.size() == (stored ? messages.size() : 0));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        FUZZ_CHECK(rows[i][0] == messages[i].from);
        FUZZ_CHECK(rows[i][1] == messages[i].to);
        FUZZ_CHECK(rows[i][2] == messages[i].message);
        FUZZ_CHECK(rows[i][3] == std::to_string(messages[i].size));
        FUZZ_CHECK(rows[i][4] == std::to_string(messages[i].coding));
    }
    return 0;
}

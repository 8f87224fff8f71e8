#include "core/gateway/InboxReply.h"

#include "core/db/MessageDb.h"
#include "core/gateway/JsonReader.h"
#include "core/text/TextRules.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace msg {
namespace {

constexpr const char* kInsertInbox =
    "INSERT INTO tblInbox(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `RECEIVEDTIME`, `ISNEW`) "
    "VALUES(?, ?, ?, ?, ?, ?, strftime('%s','now'), 1);";

// UCS-2 written as hexadecimal, four digits per character, up to the first NUL.
std::u16string DecodeUcs2Hex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    HexToUtf16Bytes(bytes, hex);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

// The reply's messages sit two levels down; the JSON reader goes one call
// deeper for every level, so a reply nested deeper than this is refused
// before it can exhaust the stack.
constexpr int kMaxNesting = 32;

// The deepest nesting of arrays and objects, outside strings; stops counting
// once past `limit`.
int NestingDepth(std::string_view json, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                break;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// The members a message is made of, each as its text; the first of a
// repeated member counts.
struct MessageMembers {
    std::optional<std::string> from, to, coding, binary, text;
};

bool ReadMember(CJsonReader& json, std::optional<std::string>& member)
{
    if (member)
        return json.Skip();
    return json.ReadText(member.emplace());
}

// Reads one message (an object; anything else has none of the members).
// False with `missing` set when a member the message needs is not there.
bool ReadMessage(CJsonReader& json, std::vector<InboxMessage>& messages, std::string& missing)
{
    MessageMembers members;
    const bool read = json.Next() != CJsonReader::Kind::Object ? json.Skip() : json.ReadObject([&](const std::string& key) {
        if (key == "from")
            return ReadMember(json, members.from);
        if (key == "to")
            return ReadMember(json, members.to);
        if (key == "dataCoding")
            return ReadMember(json, members.coding);
        if (key == "binaryContent")
            return ReadMember(json, members.binary);
        if (key == "messageText")
            return ReadMember(json, members.text);
        return json.Skip();
    });
    if (!read)
        return false;
    const bool ucs2 = members.coding == "8";
    const char* absent = !members.from ? "from" : !members.to ? "to" : !members.coding ? "dataCoding"
                         : ucs2 && !members.binary ? "binaryContent" : !ucs2 && !members.text ? "messageText" : nullptr;
    if (absent) {
        missing = std::string("a message has no \"") + absent + "\"";
        return false;
    }
    InboxMessage m;
    m.from = std::move(*members.from);
    m.to = std::move(*members.to);
    if (ucs2) {
        const std::u16string text = DecodeUcs2Hex(*members.binary);
        m.message = platform::Utf16ToUtf8(text);
        m.coding = 2;
        m.size = static_cast<int>(2 * text.size());
    } else {
        m.message = std::move(*members.text);
        m.coding = 1;
        m.size = static_cast<int>(m.message.size());
    }
    messages.push_back(std::move(m));
    return true;
}

// The messages sit in an array, or as the members of an object; any other
// value holds none.
bool ReadMessages(CJsonReader& json, std::vector<InboxMessage>& messages, std::string& missing)
{
    switch (json.Next()) {
    case CJsonReader::Kind::Array: return json.ReadArray([&] { return ReadMessage(json, messages, missing); });
    case CJsonReader::Kind::Object:
        return json.ReadObject([&](const std::string&) { return ReadMessage(json, messages, missing); });
    case CJsonReader::Kind::Scalar: break;
    }
    return json.Skip();
}

} // namespace

bool ReadInboxMessages(const std::string& reply, std::vector<InboxMessage>& messages, std::string* error)
{
    messages.clear();
    const auto fail = [&](std::string why) {
        messages.clear();
        if (error)
            *error = std::move(why);
        return false;
    };
    const auto start = reply.find('{');
    if (start == std::string::npos)
        return fail("no JSON in the reply");
    const std::string_view json = std::string_view(reply).substr(start);
    if (NestingDepth(json, kMaxNesting) > kMaxNesting)
        return fail("the JSON of the reply is nested too deeply");

    // Read in one pass straight into the messages: a tree of a reply of
    // several megabytes would cost more than the reading itself.
    CJsonReader reader(json, kMaxNesting);
    bool found = false;
    std::string missing;
    const bool read = reader.ReadObject([&](const std::string& key) {
        if (key != "inboxMessages" || found)
            return reader.Skip();
        found = true;
        return ReadMessages(reader, messages, missing);
    });
    if (!missing.empty())
        return fail(missing);
    if (!read || !reader.AtEnd())
        return fail("the JSON of the reply cannot be read: " + reader.Error());
    if (!found)
        return fail("the reply has no \"inboxMessages\"");
    return true;
}

bool ParseInboxJson(const std::string& reply, CMessageDb& db, std::string* error)
{
    std::vector<InboxMessage> messages;
    if (!ReadInboxMessages(reply, messages, error))
        return false;
    int stored = 0;
    const bool ok = db.RunInTransaction([&] {
        CStatement insert;
        if (!db.Prepare(kInsertInbox, insert))
            return false;
        for (const auto& m : messages) {
            insert.Reset();
            insert.BindText(1, m.from);
            insert.BindText(2, m.to);
            insert.BindText(3, db.GetContactNameByGsm(m.from));
            insert.BindText(4, m.message);
            insert.BindInt64(5, m.size);
            insert.BindInt64(6, m.coding);
            if (insert.Step() != SQLITE_DONE)
                return false;
            ++stored;
        }
        return true;
    });
    if (!ok) {
        if (error)
            *error = "the messages could not be stored";
        return false;
    }
    return stored > 0;
}

} // namespace msg

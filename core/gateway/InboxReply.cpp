#include "core/gateway/InboxReply.h"

#include "core/db/MessageDb.h"
#include "core/text/TextRules.h"
#include "platform/text/Utf.h"

// Keeps Boost.Bind (pulled in by the JSON reader) from announcing its placeholders at every build.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <istream>
#include <streambuf>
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

// Reads the reply where it lies: a copy (or two, through a string stream)
// of a reply of several megabytes would only cost time and memory.
class CViewBuffer : public std::streambuf {
public:
    explicit CViewBuffer(std::string_view text)
    {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

} // namespace

bool ReadInboxMessages(const std::string& reply, std::vector<InboxMessage>& messages, std::string* error)
{
    namespace pt = boost::property_tree;
    messages.clear();
    const auto start = reply.find('{');
    if (start == std::string::npos) {
        if (error)
            *error = "no JSON in the reply";
        return false;
    }
    if (NestingDepth(std::string_view(reply).substr(start), kMaxNesting) > kMaxNesting) {
        if (error)
            *error = "the JSON of the reply is nested too deeply";
        return false;
    }
    try {
        pt::ptree root;
        CViewBuffer buffer(std::string_view(reply).substr(start));
        std::istream in(&buffer);
        pt::read_json(in, root);
        for (const auto& [key, item] : root.get_child("inboxMessages")) {
            (void)key;
            InboxMessage m;
            m.from = item.get<std::string>("from");
            m.to = item.get<std::string>("to");
            if (item.get<std::string>("dataCoding") == "8") {
                const std::u16string text = DecodeUcs2Hex(item.get<std::string>("binaryContent"));
                m.message = platform::Utf16ToUtf8(text);
                m.coding = 2;
                m.size = static_cast<int>(2 * text.size());
            } else {
                m.message = item.get<std::string>("messageText");
                m.coding = 1;
                m.size = static_cast<int>(m.message.size());
            }
            messages.push_back(std::move(m));
        }
    } catch (const std::exception& e) {
        messages.clear();
        if (error)
            *error = e.what();
        return false;
    }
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

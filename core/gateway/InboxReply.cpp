#include "core/gateway/InboxReply.h"

#include "core/db/MessageDb.h"
#include "core/text/TextRules.h"
#include "platform/text/Utf.h"

#include <nlohmann/json.hpp>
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

// A gateway's reply holds its messages two levels down; a reply nested deeper
// than this is no gateway's, and is refused before it is parsed at all.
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

// The message the members make, or the name of the member it lacks.
const char* MakeMessage(MessageMembers& members, InboxMessage& m)
{
    const bool ucs2 = members.coding == "8";
    const char* absent = !members.from ? "from" : !members.to ? "to" : !members.coding ? "dataCoding"
                         : ucs2 && !members.binary ? "binaryContent" : !ucs2 && !members.text ? "messageText" : nullptr;
    if (absent)
        return absent;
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
    return nullptr;
}

// The parser's words on where and why the JSON broke, without the tag of its
// error number in front and without the bytes it last read: those are the
// reply's own (a message's text, or megabytes of an unterminated string).
std::string FaultText(std::string_view what)
{
    constexpr std::string_view kLastRead = "; last read: '", kExpected = "'; expected ";
    const auto tag = what.find("] ");
    if (tag != std::string_view::npos)
        what.remove_prefix(tag + 2);
    const auto lastRead = what.find(kLastRead);
    if (lastRead == std::string_view::npos)
        return std::string(what);
    std::string text(what.substr(0, lastRead));
    const auto expected = what.rfind(kExpected);
    if (expected != std::string_view::npos && expected > lastRead)
        text += what.substr(expected + 1);
    return text;
}

// Takes the parser's events and reads the messages straight out of them,
// keeping nothing else of the document: no tree of a reply of several
// megabytes is built, and the parser itself keeps no call per level.
//
// Levels, counted in open arrays and objects: 1 is the reply's object, 2 the
// array (or object) of "inboxMessages", 3 one message. Every value is read as
// text: numbers as they were written, true/false/null as those words, an
// array or object as the empty text.
class CInboxEvents final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit CInboxEvents(std::vector<InboxMessage>& messages) : messages_(messages) {}

    bool null() override { return Value("null"); }
    bool boolean(bool value) override { return Value(value ? "true" : "false"); }
    // Only a number written with a minus comes as a signed one, so a zero
    // here was written "-0"; any other integer prints back as it was written.
    bool number_integer(number_integer_t value) override { return Value(value == 0 ? "-0" : std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Value(std::to_string(value)); }
    bool number_float(number_float_t, const string_t& written) override { return Value(written); }
    bool string(string_t& value) override { return Value(std::move(value)); }
    bool binary(binary_t&) override { return Value({}); }   // no JSON text holds one
    bool start_object(std::size_t) override { return Open(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override;
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& fault) override;

    bool FoundMessages() const { return found_; }
    // Why the reading stopped: a message's missing member, or where the JSON broke.
    const std::string& Missing() const { return missing_; }
    const std::string& Fault() const { return fault_; }

private:
    enum Level { kReply = 1, kMessages = 2, kMessage = 3 };

    bool Value(std::string text);
    bool Open();
    bool Close();
    bool EndMessage();
    std::optional<std::string>* Member(const std::string& name);

    std::vector<InboxMessage>& messages_;
    int depth_ = 0;
    bool found_ = false;
    bool listNext_ = false;    // the next value at kReply is "inboxMessages"
    bool inList_ = false;      // the container open at kMessages is that value
    bool inMessage_ = false;   // the value open at kMessage is one of its messages
    MessageMembers members_;
    std::optional<std::string>* member_ = nullptr;   // where the next value at kMessage goes
    std::string missing_, fault_;
};

bool CInboxEvents::key(string_t& name)
{
    if (depth_ == kReply) {
        listNext_ = !found_ && name == "inboxMessages";
        found_ = found_ || listNext_;
    } else if (depth_ == kMessage && inMessage_) {
        member_ = Member(name);
    }
    return true;
}

std::optional<std::string>* CInboxEvents::Member(const std::string& name)
{
    std::optional<std::string>* member = name == "from"            ? &members_.from
                                         : name == "to"            ? &members_.to
                                         : name == "dataCoding"    ? &members_.coding
                                         : name == "binaryContent" ? &members_.binary
                                         : name == "messageText"   ? &members_.text
                                                                   : nullptr;
    return member && !member->has_value() ? member : nullptr;
}

bool CInboxEvents::Value(std::string text)
{
    if (depth_ == kMessages && inList_) {
        // A message that is no object has none of the members it needs.
        members_ = {};
        return EndMessage();
    }
    if (depth_ == kMessage && member_) {
        member_->emplace(std::move(text));
        member_ = nullptr;
    }
    if (depth_ == kReply)
        listNext_ = false;
    return true;
}

bool CInboxEvents::Open()
{
    if (depth_ == kReply && listNext_) {
        listNext_ = false;
        inList_ = true;
    } else if (depth_ == kMessages && inList_) {
        // An array is read through like a message, and refused when it ends:
        // it holds no members.
        inMessage_ = true;
        members_ = {};
    } else if (!Value({})) {
        return false;
    }
    ++depth_;
    return true;
}

bool CInboxEvents::Close()
{
    --depth_;
    if (depth_ == kMessages && inMessage_) {
        inMessage_ = false;
        return EndMessage();
    }
    if (depth_ == kReply)
        inList_ = false;
    return true;
}

bool CInboxEvents::EndMessage()
{
    InboxMessage m;
    if (const char* absent = MakeMessage(members_, m)) {
        missing_ = std::string("a message has no \"") + absent + "\"";
        return false;
    }
    messages_.push_back(std::move(m));
    return true;
}

bool CInboxEvents::parse_error(std::size_t, const std::string&, const nlohmann::json::exception& fault)
{
    fault_ = FaultText(fault.what());
    return false;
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

    // Strict: anything but white space after the document refuses the reply.
    CInboxEvents events(messages);
    if (!nlohmann::json::sax_parse(json.begin(), json.end(), &events)) {
        if (!events.Missing().empty())
            return fail(events.Missing());
        return fail("the JSON of the reply cannot be read: " + events.Fault());
    }
    if (!events.FoundMessages())
        return fail("the reply has no \"inboxMessages\"");
    return true;
}

bool ParseInboxJson(const std::string& reply, CMessageDb& db, std::string* error)
{
    std::vector<InboxMessage> messages;
    if (!ReadInboxMessages(reply, messages, error))
        return false;
    if (!StoreInboxMessages(messages, db)) {
        if (error)
            *error = "the messages could not be stored";
        return false;
    }
    return !messages.empty();
}

bool StoreInboxMessages(const std::vector<InboxMessage>& messages, CMessageDb& db)
{
    return db.RunInTransaction([&] {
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
        }
        return true;
    });
}

} // namespace msg

// The inbox reader on the JSON a gateway (or anyone on the way) may send:
// what each message reads as, and the replies refused whole.

#include "core/gateway/InboxReply.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Each field holds what the reader is expected to report for one message. For coding 1 rows, size
// is the byte length of the text: "1.50E-2" gives 7, and the 30-digit integer gives 30. In the
// UCS-2 case it is 4, the byte count of the eight hex digits "00480069".
struct Read {
    std::string from, to, message;
    int coding;
    int size;
};

// The test puts an HTTP head in front of json before the reader sees it. The messages field is
// compared only when read is true; a refused case must leave the output empty.
struct InboxCase {
    const char* name;
    std::string json;           // after an HTTP head
    bool read;
    std::vector<Read> messages;   // when read
};

// Named by its case, not by its bytes (which hold addresses).
void PrintTo(const InboxCase& c, std::ostream* out)
{
    *out << c.name;
}

// Wraps the given members in a single-element inboxMessages array, so a case spells out only the
// members of that one message.
std::string One(const std::string& members)
{
    return "{\"inboxMessages\":[{" + members + "}]}";
}

// Gives from, to and dataCoding as strings and ends in a comma, so a case appends only its
// messageText. A string coding of "0" is expected to read as coding 1.
const std::string kPlain = "\"from\":\"1\",\"to\":\"2\",\"dataCoding\":\"0\",";

// The accepted cases show that scalars keep their source text rather than being converted. That
// holds even for integers beyond 64 bits, like 18446744073709551615, and for true/false/null. The
// first of a repeated key wins, and an object or array value reads as an empty text of size 0. The
// refused cases cover malformed JSON, invalid UTF-8 or surrogates, trailing data, and structural
// faults such as a message that is no object or is empty.
const InboxCase kInboxCases[] = {
    // What a message reads as.
    {"numbers keep their text", One("\"from\":4915100001,\"to\":-0.5e+3,\"dataCoding\":0,\"messageText\":1.50E-2"),
     true, {{"4915100001", "-0.5e+3", "1.50E-2", 1, 7}}},
    {"integers keep their text", One("\"from\":-0,\"to\":18446744073709551615,\"dataCoding\":-9223372036854775808,"
                                     "\"messageText\":123456789012345678901234567890"),
     true, {{"-0", "18446744073709551615", "123456789012345678901234567890", 1, 30}}},
    {"a numeric coding 8 is UCS-2", One("\"from\":\"1\",\"to\":\"2\",\"dataCoding\":8,\"binaryContent\":\"00480069\""),
     true, {{"1", "2", "Hi", 2, 4}}},
    {"words read as themselves", One("\"from\":true,\"to\":false,\"dataCoding\":\"0\",\"messageText\":null"), true,
     {{"true", "false", "null", 1, 4}}},
    {"escapes are decoded", One(kPlain + "\"messageText\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u20AC\\ud83d\\ude00\""),
     true, {{"1", "2", "\"\\/\b\f\n\r\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 1, 17}}},
    {"UTF-8 passes as it is", One(kPlain + "\"messageText\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""), true,
     {{"1", "2", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 1, 9}}},
    {"the last code points pass", One(kPlain + "\"messageText\":\"\xEF\xBF\xBF\xF4\x8F\xBF\xBF\""), true,
     {{"1", "2", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", 1, 7}}},
    {"an escaped key is the same key", One("\"\\u0066rom\":\"1\",\"to\":\"2\",\"dataCoding\":\"0\",\"messageText\":\"x\""),
     true, {{"1", "2", "x", 1, 1}}},
    {"the first of a repeated member counts", One(kPlain + "\"messageText\":\"a\",\"messageText\":\"b\",\"from\":\"9\""),
     true, {{"1", "2", "a", 1, 1}}},
    {"an object or array member reads as empty", One(kPlain + "\"messageText\":{\"a\":[1,{\"b\":\"}\"}]}"), true,
     {{"1", "2", "", 1, 0}}},
    {"other members are read through", One("\"x\":[null,{\"y\":\"]\"}]," + kPlain + "\"messageText\":\"ok\"") , true,
     {{"1", "2", "ok", 1, 2}}},
    {"white space anywhere", " {\r\n\t\"inboxMessages\" : [ { \"from\" : \"1\" , \"to\":\"2\",\"dataCoding\":\"0\","
                             "\"messageText\":\"ok\" } ] } \r\n",
     true, {{"1", "2", "ok", 1, 2}}},
    {"the first inboxMessages counts", "{\"inboxMessages\":[{" + kPlain + "\"messageText\":\"a\"}],"
                                       "\"inboxMessages\":[{\"from\":\"x\"}]}",
     true, {{"1", "2", "a", 1, 1}}},
    {"messages as members of an object", "{\"inboxMessages\":{\"m1\":{" + kPlain + "\"messageText\":\"a\"},\"m2\":{"
                                         + kPlain + "\"messageText\":\"b\"}}}",
     true, {{"1", "2", "a", 1, 1}, {"1", "2", "b", 1, 1}}},
    {"a scalar holds no messages", "{\"inboxMessages\":\"none\"}", true, {}},
    {"an empty object holds no messages", "{\"inboxMessages\":{}}", true, {}},

    // Refused whole.
    {"no inboxMessages", "{\"messages\":[]}", false, {}},
    {"a message that is no object", "{\"inboxMessages\":[5]}", false, {}},
    {"an empty message", "{\"inboxMessages\":[{" + kPlain + "\"messageText\":\"a\"},{}]}", false, {}},
    {"UCS-2 without its content", One("\"from\":\"1\",\"to\":\"2\",\"dataCoding\":\"8\",\"messageText\":\"a\""), false, {}},
    {"garbage after the data", One(kPlain + "\"messageText\":\"a\"") + " x", false, {}},
    {"a second document", One(kPlain + "\"messageText\":\"a\"") + "{}", false, {}},
    {"a raw control character", One(kPlain + "\"messageText\":\"a\tb\""), false, {}},
    {"a lone trailing byte", One(kPlain + "\"messageText\":\"\x80\""), false, {}},
    {"a lead byte without its trail", One(kPlain + "\"messageText\":\"\xE2\x82\""), false, {}},
    {"a five-byte lead", One(kPlain + "\"messageText\":\"\xF8\x80\x80\x80\x80\""), false, {}},
    {"an overlong encoding", One(kPlain + "\"messageText\":\"\xC0\x80\""), false, {}},
    {"an overlong three-byte form", One(kPlain + "\"messageText\":\"\xE0\x80\x80\""), false, {}},
    {"a surrogate written as UTF-8", One(kPlain + "\"messageText\":\"\xED\xA0\x80\""), false, {}},
    {"a code point past U+10FFFF", One(kPlain + "\"messageText\":\"\xF4\x90\x80\x80\""), false, {}},
    {"a stray low surrogate", One(kPlain + "\"messageText\":\"\\udc00\""), false, {}},
    {"a high surrogate alone", One(kPlain + "\"messageText\":\"\\ud83d\""), false, {}},
    {"a high surrogate before no low one", One(kPlain + "\"messageText\":\"\\ud83d\\u0041\""), false, {}},
    {"an unknown escape", One(kPlain + "\"messageText\":\"\\x41\""), false, {}},
    {"a short unicode escape", One(kPlain + "\"messageText\":\"\\u12\""), false, {}},
    {"a minus alone", One(kPlain + "\"messageText\":-"), false, {}},
    {"a leading zero", One(kPlain + "\"messageText\":01"), false, {}},
    {"a point without digits", One(kPlain + "\"messageText\":1."), false, {}},
    {"an exponent without digits", One(kPlain + "\"messageText\":1e+"), false, {}},
    {"a plus sign", One(kPlain + "\"messageText\":+1"), false, {}},
    {"a cut word", One(kPlain + "\"messageText\":tru"), false, {}},
    {"a key that is no string", "{\"inboxMessages\":[],1:2}", false, {}},
    {"a missing colon", "{\"inboxMessages\" []}", false, {}},
    {"a trailing comma", "{\"inboxMessages\":[],}", false, {}},
    {"an unterminated string", One(kPlain + "\"messageText\":\"a"), false, {}},
    {"a cut document", "{\"inboxMessages\":[", false, {}},
};

class InboxReaderTest : public ::testing::TestWithParam<InboxCase> {};

} // namespace

// For each case, a reply either yields exactly the listed messages in order or fails with no
// messages and a non-empty error.
TEST_P(InboxReaderTest, ReadsEveryMessageOrRefusesTheReplyWhole)
{
    const InboxCase& c = GetParam();
    std::vector<msg::InboxMessage> messages;
    std::string error;
    // The error is streamed so that an unexpected refusal shows the reader's reason in the test
    // output.
    ASSERT_EQ(msg::ReadInboxMessages("HTTP/1.1 200 OK\r\n\r\n" + c.json, messages, &error), c.read) << error;
    // A refused reply must not leave the messages it read before the fault; for example, "an empty
    // message" reads one good message first, and that one must not survive.
    if (!c.read) {
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(error.empty());
        return;
    }
    // The counts are asserted first, so the loop can index c.messages with the same i safely.
    ASSERT_EQ(messages.size(), c.messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].from, c.messages[i].from) << i;
        EXPECT_EQ(messages[i].to, c.messages[i].to) << i;
        EXPECT_EQ(messages[i].message, c.messages[i].message) << i;
        EXPECT_EQ(messages[i].coding, c.messages[i].coding) << i;
        EXPECT_EQ(messages[i].size, c.messages[i].size) << i;
    }
}

// Every character that is not a letter or digit becomes '_', so each case name is a valid test
// name. For example, "a numeric coding 8 is UCS-2" becomes "a_numeric_coding_8_is_UCS_2".
INSTANTIATE_TEST_SUITE_P(Replies, InboxReaderTest, ::testing::ValuesIn(kInboxCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(InboxReader, AMessageWithoutAMemberIsNamedInTheError)
{
    std::vector<msg::InboxMessage> messages;
    std::string error;
    // The message lacks only "to"; the expected error names that key and nothing else.
    EXPECT_FALSE(msg::ReadInboxMessages(One("\"from\":\"1\",\"dataCoding\":\"0\",\"messageText\":\"a\""), messages, &error));
    EXPECT_EQ(error, "a message has no \"to\"");
}

TEST(InboxReader, AnUnreadableReplyIsNamedWithoutItsBytes)
{
    std::vector<msg::InboxMessage> messages;
    std::string error;
    // The unterminated string runs into 4096 more bytes. The error must give a position
    // ("column"), must not quote the message's words, and must stay under 200 characters however
    // long the input is.
    EXPECT_FALSE(msg::ReadInboxMessages(One(kPlain + "\"messageText\":\"private words") + std::string(4096, 'x'), messages,
                                        &error));
    EXPECT_NE(error.find("the JSON of the reply cannot be read: "), std::string::npos) << error;
    EXPECT_NE(error.find("column"), std::string::npos) << error;
    EXPECT_EQ(error.find("private"), std::string::npos) << error;
    EXPECT_LT(error.size(), 200u) << error;
}

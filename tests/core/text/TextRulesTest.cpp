/*
 * Checks the text helpers against tables of cases: phone-number normalising and refusal, the
 * message-box fallback, URL and client-app-id encoding, hex to UTF-16 bytes, integer printing,
 * digit tests, replace-all and XML escaping. Each table case streams its input into the failure
 * message, so a failing row names itself. BoxCounter swaps in a recording message-box handler for
 * one scope and puts the earlier one back, so box texts can be counted without showing anything.
 */
#include "core/text/TextRules.h"

#include "core/text/MessageBox.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

using namespace msg;

namespace {

// Counts the boxes shown while it lives.
class BoxCounter {
public:
    // The handler answers kIdOk to every box and keeps only the text; the earlier handler is kept
    // so the destructor can restore it.
    BoxCounter()
    {
        previous_ = SetMessageBoxHandler([this](const std::u16string& text, const std::u16string&, unsigned) {
            texts_.push_back(text);
            return kIdOk;
        });
    }
    // Restoring in the destructor puts the earlier handler back even when an ASSERT leaves the
    // test early.
    ~BoxCounter() { SetMessageBoxHandler(previous_); }
    const std::vector<std::u16string>& texts() const { return texts_; }

private:
    MessageBoxHandler previous_;
    std::vector<std::u16string> texts_;
};

} // namespace

TEST(CheckPhoneNumber, NormalisesOrRefuses)
{
    struct Case { std::string in; int result; std::string out; };
    // A refusal returns -1 and empties the output. The lengths mark the bounds: 5 to 25 digits
    // pass, while "1234" and 26 digits fail. "00123" fails although it has five digits, so the
    // count is taken after "00" is removed, leaving three.
    const Case cases[] = {
        {"+44 (0) 20-7946 0958", 0, "442079460958"},
        {"0044 20 7946 0958", 0, "442079460958"},
        {"000012345", 0, "0012345"},                    // "00" goes once only
        {"(0123) 456 789", 0, "123456789"},
        {"(0123)(0456)7", 0, "12304567"},               // only the first area code loses its zero
        {"(01234)", 0, "01234"},                        // four digits: not an area code
        {"(0049) 171-7654321", 0, "491717654321"},     // "(00" is the international prefix
        {"(0044)20 7946 0958", 0, "442079460958"},
        {"(0711) 123 456", 0, "711123456"},             // a trunk prefix loses its zero
        {"+49 (0711) 123 456", 0, "49711123456"},
        {"(0049)(0711) 12345", 0, "4971112345"},        // the first area code after the prefix
        {"12345", 0, "12345"},
        {std::string(25, '7'), 0, std::string(25, '7')},
        {"1234", -1, ""},
        {"00123", -1, ""},
        {std::string(26, '7'), -1, ""},
        {"", -1, ""},
        {"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5", -1, ""},   // Arabic-Indic digits are not digits
        {"12\xB3\xB9" "45", -1, ""},                             // nor superscripts in any byte form
        {"4.91711E+11", -1, ""},                        // a spreadsheet's scientific notation
        {" 4,91711e11 ", -1, ""},
        {"+49 E 171 1234567", 0, "491711234567"},       // a letter alone is no notation
    };
    for (const auto& c : cases) {
        // The output starts non-empty so each case proves it is overwritten, including with "" on
        // refusal.
        std::string out = "previous";
        EXPECT_EQ(CheckPhoneNumber(&out, c.in, false), c.result) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
        // With no output pointer only the verdict is computed, and it must match the one given
        // with an output.
        EXPECT_EQ(CheckPhoneNumber(nullptr, c.in, false), c.result) << c.in;
    }
}

TEST(CheckPhoneNumber, OnePhoneWrittenAnyWayGivesOneNumber)
{
    // One number spelt seven ways: plus, double zero, both together, a "(0)" trunk digit, leading
    // blanks or a tab, dashes and already bare.
    const char* const ways[] = {
        "+49 171 1234567", "0049 171 1234567", " 0049 171 1234567", "+0049 171 1234567",
        "+49 (0)171 1234567", "\t00 49-171-123 45 67", "491711234567",
    };
    for (const char* way : ways) {
        std::string number;
        ASSERT_EQ(CheckPhoneNumber(&number, way, false), 0) << way;
        EXPECT_EQ(number, "491711234567") << way;
        // A number already normalised comes out as it went in.
        std::string again;
        ASSERT_EQ(CheckPhoneNumber(&again, number, false), 0) << way;
        EXPECT_EQ(again, number) << way;
    }
}

TEST(CheckPhoneNumber, ShowsTheMessageOncePerRefusalWhenAsked)
{
    BoxCounter boxes;
    CheckPhoneNumber(nullptr, "1234", true);
    CheckPhoneNumber(nullptr, std::string(26, '1'), true);
    CheckPhoneNumber(nullptr, "123456", true);     // accepted: no box
    CheckPhoneNumber(nullptr, "1", false);         // not asked: no box
    // Two boxes: one for "1234", too short, and one for the 26 digits, too long. The six digits
    // pass and "1" was not asked to show one.
    ASSERT_EQ(boxes.texts().size(), 2u);
    EXPECT_EQ(boxes.texts()[0], u"Please, enter a valid phone number.");
}

TEST(TextRules, MessageBoxWithoutHandlerAnswersZero)
{
    // With no handler installed the call answers 0 rather than any button id; the earlier handler
    // is put back afterwards for later tests.
    const MessageBoxHandler previous = SetMessageBoxHandler(nullptr);
    EXPECT_EQ(ShowMessageBox(u"text", kMbYesNo), 0);
    SetMessageBoxHandler(previous);
}

TEST(TextRules, UrlEncode)
{
    struct Case { std::string in; std::string out; };
    // Only ASCII letters and digits pass unencoded, so even "-._~" is escaped. The last input is
    // built with its length so the NUL byte stays inside the string.
    const Case cases[] = {
        {"a b&c", "a%20b%26c"},
        {"-._~", "%2D%2E%5F%7E"},
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"\xC3\xA9", "%C3%A9"},            // each byte of a UTF-8 sequence
        {"\xFF\x80+/=%", "%FF%80%2B%2F%3D%25"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

namespace {

// Maps a base64url character to its 6-bit value, 0 to 63, or -1 if it is not in the alphabet; the
// UUID test reads bits through it.
int Base64UrlValue(char c)
{
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const auto at = alphabet.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

} // namespace

TEST(TextRules, ClientAppIdEncoding)
{
    std::array<uint8_t, 16> bytes{};
    // 16 bytes are 128 bits, which need 22 six-bit characters (132 bits); the last carries 2 data
    // bits and 4 zero bits, and no '=' follows.
    EXPECT_EQ(EncodeClientAppId(bytes), "AAAAAAAAAAAAAAAAAAAAAA");
    bytes.fill(0xFF);
    // For all-0xFF bytes the last character 'w' is 48, binary 110000: the two final data bits set
    // and the four filler bits clear.
    EXPECT_EQ(EncodeClientAppId(bytes), "_____________________w");   // '/' -> '_', no padding
    // The remaining ten bytes are zero. FB EF BE is 111110 repeated four times, value 62 each, so
    // six bytes give eight '-' characters.
    bytes = {0xFB, 0xEF, 0xBE, 0xFB, 0xEF, 0xBE};
    EXPECT_EQ(EncodeClientAppId(bytes).substr(0, 8), "--------");    // '+' -> '-'
}

TEST(TextRules, ClientAppIdsAreRandomVersionFourUuids)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = MakeClientAppId();
        ASSERT_EQ(id.size(), 22u) << id;
        for (char c : id)
            ASSERT_GE(Base64UrlValue(c), 0) << id;
        // Bits 48..51 (version) lie in the top of character 8, bits 64..65
        // (variant) in the bottom of character 10.
        EXPECT_EQ(Base64UrlValue(id[8]) >> 2, 0b0100) << id;
        EXPECT_EQ(Base64UrlValue(id[10]) & 0b11, 0b10) << id;
        seen.insert(id);
    }
    // Two hundred distinct ids show that the values are not repeated.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(TextRules, HexToUtf16Bytes)
{
    struct Case { std::string hex; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {"00480069", {0x48, 0x00, 0x69, 0x00}},
        {"004800", {0x48, 0x00, 0x00, 0x00}},            // the missing pair reads as 0
        {"0048006", {0x48, 0x00, 0x06, 0x00}},
        {"20AC041F", {0xAC, 0x20, 0x1F, 0x04}},
        {"20ac", {0xAC, 0x20}},
        {"zz48", {0x48, 0x00}},                          // an unreadable pair reads as 0
        {"", {}},
        {"0", {}},
    };
    for (const auto& c : cases) {
        // The output starts with junk so each case proves it is replaced, not appended to; "" and
        // "0" leave it empty.
        std::vector<uint8_t> out = {1, 2, 3};
        HexToUtf16Bytes(out, c.hex);
        EXPECT_EQ(out, c.bytes) << c.hex;
    }
}

TEST(TextRules, IntToWString)
{
    EXPECT_EQ(IntToWString(0), u"0");
    EXPECT_EQ(IntToWString(42), u"42");
    EXPECT_EQ(IntToWString(-7), u"-7");
    // INT_MIN is checked because its magnitude does not fit in int.
    EXPECT_EQ(IntToWString(INT_MAX), u"2147483647");
    EXPECT_EQ(IntToWString(INT_MIN), u"-2147483648");
}

TEST(TextRules, DigitTests)
{
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_FALSE(IsNotDigit(c));
    // The bytes 0xB2 and 0xFF are negative where char is signed; they must still count as
    // non-digits.
    for (char c : {'/', ':', ' ', 'a', '\0', static_cast<char>(0xB2), static_cast<char>(0xFF)})
        EXPECT_TRUE(IsNotDigit(c)) << static_cast<int>(c);
    EXPECT_TRUE(IsNotDigit(u'\x0661'));
    EXPECT_FALSE(IsNotDigit(u'5'));

    struct Case { std::string text; int result; };
    // The result is 1 at the first non-digit and 0 for an all-digit text, including the empty one.
    const Case cases[] = {{"", 0}, {"0123456789", 0}, {"12a", 1}, {"+1", 1}, {" 1", 1},
                          {"\xD9\xA1", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(HasNonDigit(c.text), c.result) << c.text;
}

TEST(TextRules, ReplaceAll)
{
    struct Case { std::string text, from, to, result; };
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    const Case cases[] = {
        {"a&b&&c", "&", "&amp;", "a&amp;b&amp;&amp;c"},   // the replacement holds `from`
        {"TXTFROM x TXTFROM", "TXTFROM", "FROM", "FROM x FROM"},
        {"pw=secret&k=secret", "secret", "", "pw=&k="},
        {"aaa", "aa", "b", "ba"},                           // left to right, no overlap
        {"unchanged", "", "x", "unchanged"},                // empty `from`
        {"", "a", "b", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.result) << c.text << " / " << c.from;
    }
}

TEST(TextRules, XmlEscapeOfTheMessageText)
{
    EXPECT_EQ(XmlEscape("a&b<c>\"d'"), "a&amp;b&lt;c>\"d'");  // only & and <, & first
    // An existing entity is escaped again: its '&' becomes "&amp;".
    EXPECT_EQ(XmlEscape("&lt;"), "&amp;lt;");
    EXPECT_EQ(XmlEscape(""), "");
}

/*
 * Walks a JSON text in one pass from a single position. Next peeks at the first byte after white
 * space. ReadObject and ReadArray, in the header, wrap the caller's callbacks in Enter, Consume
 * and Expect, and ReadScalar hands a scalar to the string, word or number reader. Skip reuses
 * ReadObject and ReadArray with callbacks that skip again, so a skipped value goes through the
 * same checks as a read one. Every failure goes through Fail, which keeps the message and the byte
 * offset where the reading stopped.
 */
#include "core/gateway/JsonReader.h"

#include "platform/text/Utf.h"

namespace msg {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Gives the value of one hex digit in either case, or -1, which ReadHexQuad treats as a bad
// escape.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Bytes that follow a UTF-8 lead byte, or -1 for a byte no sequence starts with.
int TrailingBytes(unsigned char lead)
{
    // Bytes 0xC0–0xDF start two-byte sequences, 0xE0–0xEF three-byte ones and 0xF0–0xF7 four-byte
    // ones; continuation bytes 0x80–0xBF, control bytes below 0x20 and bytes from 0xF8 up all give
    // -1.
    if (lead >= 0xC0 && lead < 0xE0)
        return 1;
    if (lead >= 0xE0 && lead < 0xF0)
        return 2;
    if (lead >= 0xF0 && lead < 0xF8)
        return 3;
    return -1;
}

} // namespace

CJsonReader::CJsonReader(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

CJsonReader::Kind CJsonReader::Next()
{
    SkipSpace();
    // Only the first byte is looked at, so the end of the text or a malformed value also reports
    // Scalar, and ReadScalar then fails on it.
    if (pos_ < text_.size() && text_[pos_] == '{')
        return Kind::Object;
    if (pos_ < text_.size() && text_[pos_] == '[')
        return Kind::Array;
    return Kind::Scalar;
}

bool CJsonReader::ReadText(std::string& text)
{
    text.clear();
    // The text is cleared first, so an object or array leaves it empty; a string that fails
    // partway may leave its decoded start in it.
    return Next() == Kind::Scalar ? ReadScalar(&text) : Skip();
}

bool CJsonReader::Skip()
{
    switch (Next()) {
    // The recursion goes through ReadObject and ReadArray, whose Enter refuses to go past
    // maxDepth_, so the call depth of a skip stays bounded.
    case Kind::Object: return ReadObject([this](const std::string&) { return Skip(); });
    case Kind::Array: return ReadArray([this] { return Skip(); });
    case Kind::Scalar: break;
    }
    return ReadScalar(nullptr);
}

bool CJsonReader::AtEnd()
{
    SkipSpace();
    // Fail returns false, so this is true only when the text is used up.
    return pos_ == text_.size() || Fail("garbage after the data");
}

bool CJsonReader::Enter(char open)
{
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != open)
        return Fail(open == '{' ? "expected an object" : "expected an array");
    // The check comes before the increment: with a bound of 32 the 33rd nested object or array is
    // refused, with pos_ still at its opening bracket.
    if (depth_ >= maxDepth_)
        return Fail("nested too deeply");
    ++depth_;
    ++pos_;
    return true;
}

bool CJsonReader::Consume(char c)
{
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
        ++pos_;
        return true;
    }
    // No error is recorded here: a missing ',' just ends the member or element loop, and the
    // Expect after it reports what was wanted.
    return false;
}

bool CJsonReader::Expect(char c, const char* what)
{
    return Consume(c) || Fail(what);
}

void CJsonReader::SkipSpace()
{
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        // Only the four JSON white-space bytes count; a form feed here is left for the value
        // reader to refuse.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        ++pos_;
    }
}

bool CJsonReader::ReadScalar(std::string* out)
{
    SkipSpace();
    if (pos_ >= text_.size())
        return Fail("expected a value");
    switch (text_[pos_]) {
    case '"': return ReadString(out);
    case 't': return ReadWord("true", out);
    case 'f': return ReadWord("false", out);
    case 'n': return ReadWord("null", out);
    // Anything else, even a stray '}' or a letter, goes to ReadNumber, which fails with "expected
    // a value" when no minus sign came first.
    default: return ReadNumber(out);
    }
}

bool CJsonReader::ReadWord(std::string_view word, std::string* out)
{
    // Only the word itself is matched: in "trueX" it reads "true" and leaves the X for the
    // caller's next Consume, Expect or AtEnd to refuse.
    if (text_.substr(pos_, word.size()) != word)
        return Fail("expected a value");
    pos_ += word.size();
    if (out)
        *out = word;
    return true;
}

// -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?, kept as written.
bool CJsonReader::ReadNumber(std::string* out)
{
    const std::size_t start = pos_;
    const auto digits = [this] {
        const std::size_t from = pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_]))
            ++pos_;
        return pos_ > from;
    };
    const auto at = [this](char c) { return pos_ < text_.size() && text_[pos_] == c; };
    if (at('-'))
        ++pos_;
    // A leading zero ends the integer part: in "[012]" the element reads "0", and the array then
    // fails with "expected ']' or ','" at the 1.
    if (at('0'))
        ++pos_;
    else if (!digits())
        return Fail(pos_ > start ? "expected digits after '-'" : "expected a value");
    if (at('.')) {
        ++pos_;
        if (!digits())
            return Fail("expected digits after '.'");
    }
    if (at('e') || at('E')) {
        ++pos_;
        if (at('+') || at('-'))
            ++pos_;
        if (!digits())
            return Fail("expected digits in the exponent");
    }
    if (out)
        out->assign(text_.substr(start, pos_ - start));
    return true;
}

// At the opening quote. Runs of plain characters are copied whole; the
// decoded text is appended to `out` when there is one.
bool CJsonReader::ReadString(std::string* out)
{
    ++pos_;
    for (;;) {
        const std::size_t run = pos_;
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            // A quote, a backslash, a control byte or any byte from 0x80 up ends the run; the last
            // two go to ReadCodeSequence, which refuses control bytes and checks multi-byte
            // sequences.
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++pos_;
        }
        if (out)
            out->append(text_.substr(run, pos_ - run));
        if (pos_ >= text_.size())
            return Fail("unterminated string");
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (!(c == '\\' ? ReadEscape(out) : ReadCodeSequence(out)))
            return false;
    }
}

// A control character or a byte of a multi-byte sequence: control characters
// must be escaped, and a sequence needs its lead byte and its trailing bytes.
bool CJsonReader::ReadCodeSequence(std::string* out)
{
    const int trailing = TrailingBytes(static_cast<unsigned char>(text_[pos_]));
    // The sequence needs trailing+1 bytes from pos_, so a three-byte lead with only two bytes left
    // fails here.
    if (trailing < 0 || text_.size() - pos_ <= static_cast<std::size_t>(trailing))
        return Fail("invalid code sequence");
    // Each trailing byte must have the form 10xxxxxx, that is 0x80 to 0xBF.
    for (int i = 1; i <= trailing; ++i)
        if ((static_cast<unsigned char>(text_[pos_ + i]) & 0xC0) != 0x80)
            return Fail("invalid code sequence");
    if (out)
        out->append(text_.substr(pos_, trailing + 1));
    pos_ += trailing + 1;
    return true;
}

// At the backslash.
bool CJsonReader::ReadEscape(std::string* out)
{
    ++pos_;
    if (pos_ >= text_.size())
        return Fail("unterminated string");
    // The byte after the backslash is taken before the switch, so the error for an unknown escape
    // names the offset just past it.
    const char c = text_[pos_++];
    char plain = 0;
    switch (c) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': break;
    default: return Fail("invalid escape sequence");
    }
    if (c != 'u') {
        if (out)
            *out += plain;
        return true;
    }
    // A \u escape is one UTF-16 unit; a character past the first plane is
    // written as a surrogate pair of two escapes.
    unsigned unit = 0;
    if (!ReadHexQuad(unit))
        return false;
    // A low surrogate (0xDC00–0xDFFF) may only come right after a high one, which is handled
    // below.
    if ((unit & 0xFC00) == 0xDC00)
        return Fail("a low surrogate without a high one");
    std::u16string units(1, static_cast<char16_t>(unit));
    if ((unit & 0xFC00) == 0xD800) {
        unsigned low = 0;
        if (text_.substr(pos_, 2) != "\\u")
            return Fail("a high surrogate without a low one");
        pos_ += 2;
        if (!ReadHexQuad(low))
            return false;
        if ((low & 0xFC00) != 0xDC00)
            return Fail("a high surrogate without a low one");
        units += static_cast<char16_t>(low);
    }
    if (out)
        out->append(platform::Utf16ToUtf8(units));
    return true;
}

bool CJsonReader::ReadHexQuad(unsigned& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
        const int digit = pos_ < text_.size() ? HexDigit(text_[pos_]) : -1;
        if (digit < 0)
            return Fail("invalid escape sequence");
        // For example "00e9" builds 0, 0, 14, then 14 × 16 + 9 = 233.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

bool CJsonReader::Fail(const char* what)
{
    // Only the first failure is recorded, so Error names the innermost cause and its offset.
    if (error_.empty())
        error_ = std::string(what) + " at byte " + std::to_string(pos_);
    return false;
}

} // namespace msg

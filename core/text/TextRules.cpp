#include "core/text/TextRules.h"

#include "core/text/MessageBox.h"

#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <boost/regex.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <charconv>

namespace msg {
namespace {

constexpr std::size_t kMinPhoneDigits = 5;
constexpr std::size_t kMaxPhoneDigits = 25;

void EraseAll(std::string& text, std::string_view what)
{
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos))
        text.erase(pos, what.size());
}

// A parenthesised trunk zero before a three-digit area code: "(0711)". An
// area code never starts with a zero, so "(0049)" is the international "00"
// and a country code, which the "00" rule below reads.
const boost::regex& AreaCodePattern()
{
    static const boost::regex pattern(R"((\(0[1-9]\d{2}\)))");
    return pattern;
}

// A number a spreadsheet wrote in scientific notation ("4.91711E+11", also
// with a decimal comma): its digits are no longer the phone's, and read as
// digits they would be another, wrong number (49171111).
bool IsScientificNotation(std::string_view number)
{
    if (number.find_first_of("eE") == std::string_view::npos)
        return false;   // the common case, without the pattern
    static const boost::regex pattern(R"([ \t]*[+-]?[0-9]+(?:[.,][0-9]*)?[eE][+-]?[0-9]+[ \t]*)");
    return boost::regex_match(number.begin(), number.end(), pattern);
}

std::string NormalisePhoneNumber(std::string_view number)
{
    std::string text(number);
    EraseAll(text, "(0)");
    boost::smatch match;
    if (boost::regex_search(text, match, AreaCodePattern())) {
        const auto at = static_cast<std::size_t>(match.position(std::size_t{0}));
        text.replace(at, 6, text.substr(at + 2, 3));
    }
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return IsNotDigit(c); }),
               text.end());
    // The international "00" is dropped from the digits, not from the text as
    // typed: " 0049 171" and "+0049 171" are the same phone as "0049 171", and
    // a number already normalised comes out as it went in.
    if (text.rfind("00", 0) == 0)
        text.erase(0, 2);
    return text;
}

// Reads up to two hexadecimal digits at `at`; 0 when there are none to read.
uint8_t HexPair(std::string_view hex, std::size_t at)
{
    if (at >= hex.size())
        return 0;
    const std::string_view pair = hex.substr(at, 2);
    unsigned value = 0;
    const auto result = std::from_chars(pair.data(), pair.data() + pair.size(), value, 16);
    return result.ec == std::errc() ? static_cast<uint8_t>(value) : 0;
}

} // namespace

int CheckPhoneNumber(std::string* out, std::string_view number, bool showMessage)
{
    const std::string digits = IsScientificNotation(number) ? std::string() : NormalisePhoneNumber(number);
    if (digits.size() >= kMinPhoneDigits && digits.size() <= kMaxPhoneDigits) {
        if (out != nullptr)
            *out = digits;
        return 0;
    }
    if (showMessage)
        ShowMessageBox(kInvalidPhoneNumberText, kMbOk);
    if (out != nullptr)
        out->clear();
    return -1;
}

std::string PercentEncode(std::string_view text, std::string_view alsoPlain)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z') || alsoPlain.find(ch) != std::string_view::npos;
        if (plain) {
            encoded.push_back(ch);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string UrlEncode(std::string_view text)
{
    return PercentEncode(text, {});
}

std::string EncodeClientAppId(const std::array<uint8_t, 16>& uuid)
{
    using namespace boost::archive::iterators;
    using Base64 = base64_from_binary<transform_width<const uint8_t*, 6, 8>>;
    std::string id(Base64(uuid.data()), Base64(uuid.data() + uuid.size()));
    std::replace(id.begin(), id.end(), '+', '-');
    std::replace(id.begin(), id.end(), '/', '_');
    return id;
}

std::string MakeClientAppId()
{
    // The generator draws from the system's entropy source and sets the
    // version 4 and variant bits.
    boost::uuids::random_generator generate;
    const boost::uuids::uuid uuid = generate();
    std::array<uint8_t, 16> bytes{};
    std::copy(uuid.begin(), uuid.end(), bytes.begin());
    return EncodeClientAppId(bytes);
}

void HexToUtf16Bytes(std::vector<uint8_t>& out, std::string_view hex)
{
    out.clear();
    const std::size_t half = hex.size() / 2;
    for (std::size_t i = 0; i < half; i += 2) {
        const uint8_t high = HexPair(hex, 2 * i);
        const uint8_t low = HexPair(hex, 2 * i + 2);
        out.push_back(low);
        out.push_back(high);
    }
}

std::u16string IntToWString(int value)
{
    const std::string digits = std::to_string(static_cast<long long>(value));
    return std::u16string(digits.begin(), digits.end());
}

int HasNonDigit(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return IsNotDigit(c); }) ? 1 : 0;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string XmlEscape(std::string_view text)
{
    std::string s(text);
    ReplaceAll(s, "&", "&amp;");
    ReplaceAll(s, "<", "&lt;");
    return s;
}

} // namespace msg

// SMS coding and the text rules: what is encoded decodes back equal, a phone
// number once checked checks to itself, and the size and coding of a text
// agree with its characters.

#include "core/text/SmsCoding.h"
#include "core/text/TextRules.h"
#include "fuzz/FuzzSupport.h"
#include "platform/text/Utf.h"

#include <cctype>

namespace {

std::string PercentDecode(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool ValidUtf16(const std::u16string& s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

    // Coding and size follow the characters.
    bool gsm = true;
    int septets = 0;
    for (const char16_t c : units) {
        // An extension character takes an escape septet before its own.
        if (msg::IsGsmExtChar(c))
            septets += 2;
        else if (msg::IsGsmChar(c))
            septets += 1;
        else
            gsm = false;
    }
    const int coding = msg::GetMessageCoding(units);
    FUZZ_CHECK(coding == (gsm ? msg::kCodingGsm7 : msg::kCodingUtf16));
    if (gsm)
        FUZZ_CHECK(msg::Gsm7Length(units) == septets);
    FUZZ_CHECK(msg::MessageSize(units, msg::kCodingUtf16) == static_cast<int>(2 * units.size()));

    // UTF-16 to UTF-8 and back.
    if (ValidUtf16(units))
        FUZZ_CHECK(platform::Utf8ToUtf16(platform::Utf16ToUtf8(units)) == units);

    // UCS-2 as hexadecimal reads back to its units.
    std::string hex;
    static const char kDigits[] = "0123456789ABCDEF";
    for (const char16_t c : units)
        for (int shift = 12; shift >= 0; shift -= 4)
            hex += kDigits[(c >> shift) & 0xF];
    std::vector<uint8_t> le;
    msg::HexToUtf16Bytes(le, hex);
    FUZZ_CHECK(le.size() == 2 * units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
        FUZZ_CHECK((le[2 * i] | (le[2 * i + 1] << 8)) == units[i]);

    // URL and XML escaping.
    const std::string url = msg::UrlEncode(bytes);
    for (const char c : url)
        FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)) || c == '%');
    FUZZ_CHECK(PercentDecode(url) == bytes);
    const std::string xml = msg::XmlEscape(bytes);
    FUZZ_CHECK(xml.find('<') == std::string::npos);
    std::string unescaped = xml;
    msg::ReplaceAll(unescaped, "&lt;", "<");
    msg::ReplaceAll(unescaped, "&amp;", "&");
    FUZZ_CHECK(unescaped == bytes);

    // A number that passes the rule passes it again unchanged.
    std::string number;
    if (msg::CheckPhoneNumber(&number, bytes, false) == 0) {
        FUZZ_CHECK(number.size() >= 5 && number.size() <= 25 && !msg::HasNonDigit(number));
        // Digits only: a leading "00" would be dropped once more, so only a
        // number without one is its own result.
        std::string again;
        if (number.compare(0, 2, "00") != 0) {
            FUZZ_CHECK(msg::CheckPhoneNumber(&again, number, false) == 0);
            FUZZ_CHECK(again == number);
        }
    } else {
        FUZZ_CHECK(number.empty());
    }
    return 0;
}

/*
 * Converts between UTF-8 and UTF-16 without throwing, mapping every malformed sequence to U+FFFD.
 * Utf8ToUtf16 copies ASCII bytes directly, hands other bytes to DecodeOne, and splits code points
 * above U+FFFF into surrogate pairs. Utf16ToUtf8 joins valid pairs, replaces lone surrogates and
 * encodes each code point with AppendUtf8. Each returning form calls the form that writes into a
 * caller's buffer.
 */
#include "platform/text/Utf.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one code point starting at i and advances i past it. A malformed or
// truncated sequence yields U+FFFD and advances by one byte, so decoding resumes
// at the next byte that could start a character.
char32_t DecodeOne(std::string_view s, size_t& i)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte fixes the length and the smallest allowed value. C3 A9 gives 0x03, then (0x03
    // << 6) | 0x29 = 0xE9. The overlong C0 80 decodes to 0, below min 0x80, and becomes U+FFFD.
    if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; min = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; min = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; min = 0x10000; }
    else { ++i; return kReplacement; }

    // All extra bytes must follow the lead: a lead C3 as the last byte gives U+FFFD.
    if (i + extra >= s.size()) { ++i; return kReplacement; }
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (!IsContinuation(c)) { ++i; return kReplacement; }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and the surrogate range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kReplacement; }
    i += extra + 1;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    Utf8ToUtf16(utf8, out);
    return out;
}

void Utf8ToUtf16(std::string_view utf8, std::u16string& out)
{
    // Never more UTF-16 units than UTF-8 bytes: written in place, then cut.
    out.resize(utf8.size());
    size_t n = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out[n++] = static_cast<char16_t>(byte);
            ++i;
            continue;
        }
        const char32_t cp = DecodeOne(utf8, i);
        // U+1F600 gives v = 0xF600, so 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00. Four
        // bytes make two units, staying within the sized buffer.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (v >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(cp);
        }
    }
    out.resize(n);
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    Utf16ToUtf8(utf16, out);
    return out;
}

void Utf16ToUtf8(std::u16string_view utf16, std::string& out)
{
    out.clear();
    // At most three bytes per unit, since a surrogate pair takes two units for four bytes.
    out.reserve(utf16.size() * 3);
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        char32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate counts only with a low one right after it. Otherwise it becomes
            // U+FFFD by itself, and the next unit is read on its own.
            if (i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
}

} // namespace platform

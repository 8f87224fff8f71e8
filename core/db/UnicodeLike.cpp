#include "core/db/UnicodeLike.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// One step of a pattern: folded text to match, one character, or any text.
struct PatternStep {
    enum class Kind { Text, One, Any };
    Kind kind;
    std::string text;
};

// A pattern ready to match, kept with the statement for as long as SQLite
// keeps the pattern's value: one search folds its pattern once, not per row.
struct CompiledPattern {
    std::string escape; // as given; empty without ESCAPE
    std::vector<PatternStep> steps;
    bool matchesNothing = false; // ends in a lone escape character
    // "%" + the longest text of the pattern that is ASCII alone + "%", when
    // it has one: text beyond ASCII is folded only when it holds that.
    std::vector<PatternStep> asciiNeed;
};

// The bytes of the UTF-8 character at `pos`. An ill-formed sequence counts
// each byte that does not continue it as a character of its own.
std::size_t CharLength(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t expected = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::size_t length = 1;
    while (length < expected && pos + length < text.size() &&
           (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

bool IsAscii(std::string_view text)
{
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & 0x8080808080808080ULL) != 0)
            return false;
    }
    for (; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0x80) != 0)
            return false;
    return true;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// One code point's case folding in UTF-8 (at most three code points).
struct FoldedChar {
    std::uint8_t length = 0;
    char bytes[11] = {};
};

FoldedChar FoldCodePoint(UChar32 c)
{
    UChar source[2];
    std::int32_t sourceLength = 0;
    UBool error = false;
    U16_APPEND(source, sourceLength, 2, c, error);
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t foldedLength = u_strFoldCase(folded, 8, source, sourceLength, U_FOLD_CASE_DEFAULT, &status);
    FoldedChar result;
    std::int32_t length = 0;
    if (U_SUCCESS(status))
        u_strToUTF8(result.bytes, sizeof result.bytes, &length, folded, foldedLength, &status);
    if (U_FAILURE(status) || error) {
        length = 0;
        U8_APPEND_UNSAFE(result.bytes, length, c);
    }
    result.length = static_cast<std::uint8_t>(length);
    return result;
}

// The folded forms of the Basic Multilingual Plane, a page of 256 code points
// at a time, each made with ICU the first time any thread needs it: folding a
// row is then a look-up per character instead of a call into ICU.
class CFoldPages {
public:
    using Page = std::array<FoldedChar, 256>;

    ~CFoldPages()
    {
        for (std::atomic<const Page*>& page : pages_)
            delete page.load();
    }

    const FoldedChar& Of(UChar32 c)
    {
        std::atomic<const Page*>& slot = pages_[static_cast<std::size_t>(c >> 8)];
        const Page* page = slot.load(std::memory_order_acquire);
        if (page == nullptr) {
            auto made = std::make_unique<Page>();
            for (UChar32 low = 0; low < 256; ++low)
                (*made)[static_cast<std::size_t>(low)] = FoldCodePoint((c & ~0xFF) | low);
            const Page* expected = nullptr;
            if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
                page = made.release();
            else
                page = expected; // another thread made it first
        }
        return (*page)[static_cast<std::size_t>(c & 0xFF)];
    }

private:
    std::array<std::atomic<const Page*>, 256> pages_{};
};

// The folded forms of the two-byte characters (U+0080 to U+07FF), which hold
// the Latin, Greek and Cyrillic letters: one flat table, made once. Each
// folds to at most six bytes ("ΐ" to three code points of two).
struct ShortFold {
    std::uint8_t length = 0;
    char bytes[7] = {};
};

const std::array<ShortFold, 0x800>& TwoByteFolds()
{
    static const std::array<ShortFold, 0x800> table = [] {
        std::array<ShortFold, 0x800> made{};
        for (UChar32 c = 0x80; c < 0x800; ++c) {
            const FoldedChar folded = FoldCodePoint(c);
            ShortFold& entry = made[static_cast<std::size_t>(c)];
            entry.length = std::min<std::uint8_t>(folded.length, sizeof entry.bytes);
            std::memcpy(entry.bytes, folded.bytes, entry.length);
        }
        return made;
    }();
    return table;
}

// The Unicode case folding (full: "ß" becomes "ss") of UTF-8 text, written
// to the start of `buffer`, which only ever grows. Ill-formed bytes pass as
// they are.
std::string_view FoldCase(std::string_view text, std::string& buffer)
{
    static CFoldPages pages;
    static const std::array<ShortFold, 0x800>& twoByte = TwoByteFolds();
    // Folding makes a character at most three times as long; the slack lets
    // every character's form be copied whole.
    constexpr std::size_t kSlack = sizeof(FoldedChar::bytes);
    if (buffer.size() < text.size() * 3 + kSlack)
        buffer.resize(text.size() * 3 + kSlack);
    char* out = buffer.data();
    const char* in = text.data();
    const auto n = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < n;) {
        const auto byte = static_cast<unsigned char>(in[i]);
        if (byte < 0x80) {
            *out++ = AsciiLower(static_cast<char>(byte));
            ++i;
            continue;
        }
        if (byte >= 0xC2 && byte < 0xE0 && i + 1 < n && (static_cast<unsigned char>(in[i + 1]) & 0xC0) == 0x80) {
            // Two bytes (Latin, Greek, Cyrillic...): the common case, read directly.
            const auto c = ((byte & 0x1F) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3F);
            i += 2;
            const ShortFold& mapped = twoByte[static_cast<std::size_t>(c)];
            std::memcpy(out, mapped.bytes, sizeof mapped.bytes);
            out += mapped.length;
            continue;
        }
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(in, i, n, c);
        if (c < 0) {
            out = std::copy(in + start, in + i, out);
            continue;
        }
        if (c < 0x10000) {
            const FoldedChar& mapped = pages.Of(c);
            std::memcpy(out, mapped.bytes, sizeof mapped.bytes);
            out += mapped.length;
        } else {
            const FoldedChar mapped = FoldCodePoint(c);
            out = std::copy(mapped.bytes, mapped.bytes + mapped.length, out);
        }
    }
    return std::string_view(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
}

std::unique_ptr<CompiledPattern> Compile(std::string_view pattern, std::string_view escape)
{
    auto compiled = std::make_unique<CompiledPattern>();
    compiled->escape = escape;
    std::vector<PatternStep>& steps = compiled->steps;
    std::string literal;
    const auto flush = [&] {
        if (literal.empty())
            return;
        std::string buffer;
        steps.push_back({PatternStep::Kind::Text, std::string(FoldCase(literal, buffer))});
        literal.clear();
    };
    for (std::size_t pos = 0; pos < pattern.size();) {
        const std::string_view c = pattern.substr(pos, CharLength(pattern, pos));
        pos += c.size();
        // The escape character comes first: ESCAPE '%' makes "%" a plain character.
        if (!escape.empty() && c == escape) {
            if (pos >= pattern.size()) {
                compiled->matchesNothing = true;
                break;
            }
            const std::size_t length = CharLength(pattern, pos);
            literal.append(pattern.substr(pos, length));
            pos += length;
        } else if (c == "%") {
            flush();
            if (steps.empty() || steps.back().kind != PatternStep::Kind::Any)
                steps.push_back({PatternStep::Kind::Any, {}});
        } else if (c == "_") {
            flush();
            steps.push_back({PatternStep::Kind::One, {}});
        } else {
            literal.append(c);
        }
    }
    flush();
    const PatternStep* longest = nullptr;
    for (const PatternStep& step : steps)
        if (step.kind == PatternStep::Kind::Text && IsAscii(step.text) &&
            (longest == nullptr || step.text.size() > longest->text.size()))
            longest = &step;
    if (longest != nullptr)
        compiled->asciiNeed = {{PatternStep::Kind::Any, {}}, *longest, {PatternStep::Kind::Any, {}}};
    return compiled;
}

// Matches folded text, or ASCII text whose letters are lowered on the way (no
// copy of the row).
template <bool kAscii>
class CMatcher {
public:
    CMatcher(const std::vector<PatternStep>& steps, std::string_view text) : steps_(steps), text_(text) {}

    // Tries the steps from the left; on a miss, the last "%" takes one more
    // character and the steps after it are tried again. Only the last "%"
    // needs to move: whatever an earlier one could take, the later one can too.
    bool Run()
    {
        const std::size_t n = text_.size();
        std::size_t step = 0;
        std::size_t pos = 0;
        std::size_t anyStep = kNone;
        std::size_t anyEnd = 0;
        for (;;) {
            if (step == steps_.size()) {
                if (pos == n)
                    return true;
            } else if (const PatternStep& s = steps_[step]; s.kind == PatternStep::Kind::Any) {
                if (step + 1 == steps_.size())
                    return true; // a "%" at the end takes the rest
                anyStep = step++;
                anyEnd = pos;
                continue;
            } else if (s.kind == PatternStep::Kind::One ? pos < n : TextAt(pos, s.text)) {
                pos += s.kind == PatternStep::Kind::One ? Length(pos) : s.text.size();
                ++step;
                continue;
            }
            if (anyStep == kNone || anyEnd >= n)
                return false;
            anyEnd = NextStart(anyEnd + Length(anyEnd), steps_[anyStep + 1]);
            pos = anyEnd;
            step = anyStep + 1;
        }
    }

private:
    char At(std::size_t pos) const { return kAscii ? AsciiLower(text_[pos]) : text_[pos]; }
    std::size_t Length(std::size_t pos) const { return kAscii ? 1 : CharLength(text_, pos); }

    bool TextAt(std::size_t pos, const std::string& literal) const
    {
        if (literal.size() > text_.size() - pos)
            return false;
        if (!kAscii)
            return std::memcmp(text_.data() + pos, literal.data(), literal.size()) == 0;
        for (std::size_t i = 0; i < literal.size(); ++i)
            if (AsciiLower(text_[pos + i]) != literal[i])
                return false;
        return true;
    }

    // The first character from `pos` on where the step after "%" may match:
    // for text, where its first byte stands.
    std::size_t NextStart(std::size_t pos, const PatternStep& next) const
    {
        if (next.kind != PatternStep::Kind::Text)
            return pos;
        const char first = next.text.front();
        const auto lead = static_cast<unsigned char>(first);
        if (!kAscii && (lead < 0x80 || lead >= 0xC0)) {
            // A byte that starts a character never continues one: it stands
            // where a character starts.
            const void* found = std::memchr(text_.data() + pos, first, text_.size() - pos);
            return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                                    : text_.size();
        }
        if (kAscii && first >= 'a' && first <= 'z')
            return FindLetter(pos, first);
        while (pos < text_.size() && At(pos) != first)
            pos += Length(pos);
        return pos;
    }

    // The first byte from `pos` on that is the lower-case letter or its
    // capital: with bit 0x20 set, only these two bytes of ASCII give the
    // letter. Eight bytes at a time while none of them does.
    std::size_t FindLetter(std::size_t pos, char letter) const
    {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        const std::uint64_t wanted = kOnes * static_cast<unsigned char>(letter);
        for (; pos + 8 <= text_.size(); pos += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text_.data() + pos, 8);
            const std::uint64_t x = (word | 0x2020202020202020ULL) ^ wanted;
            if (((x - kOnes) & ~x & 0x8080808080808080ULL) != 0)
                break;
        }
        while (pos < text_.size() && (text_[pos] | 0x20) != letter)
            ++pos;
        return pos;
    }

    const std::vector<PatternStep>& steps_;
    std::string_view text_;
};

// Whether the text may hold a character whose folding holds ASCII: all of
// them start with one of these bytes (U+00DF, U+0130, U+0149, U+017F, U+01F0,
// U+1E96 to U+1E9E, U+212A, U+FB00 to U+FB06).
bool MayFoldIntoAscii(std::string_view text)
{
    for (const char c : text) {
        switch (static_cast<unsigned char>(c)) {
        case 0xC3: case 0xC4: case 0xC5: case 0xC7: case 0xE1: case 0xE2: case 0xEF: return true;
        default: break;
        }
    }
    return false;
}

bool Matches(const CompiledPattern& pattern, std::string_view text)
{
    if (pattern.matchesNothing)
        return false;
    if (IsAscii(text))
        return CMatcher<true>(pattern.steps, text).Run();
    // Folding costs most of a search over text beyond ASCII: a row that
    // cannot hold the pattern's ASCII text is left unfolded. Outside ASCII
    // only a few characters fold into ASCII ("ß", "ﬁ", the Kelvin sign...);
    // without them, the folded text holds ASCII text exactly where the text
    // holds it, case aside.
    if (!pattern.asciiNeed.empty() && !MayFoldIntoAscii(text) && !CMatcher<true>(pattern.asciiNeed, text).Run())
        return false;
    thread_local std::string buffer;
    return CMatcher<false>(pattern.steps, FoldCase(text, buffer)).Run();
}

std::string_view TextOf(sqlite3_value* value, bool& isNull)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    isNull = text == nullptr;
    return isNull ? std::string_view() : std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// like(pattern, text [, escape]): NULL when any argument is NULL, as SQLite's.
void Like(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    bool isNull = false;
    const std::string_view pattern = TextOf(argv[0], isNull);
    if (isNull)
        return;
    const std::string_view text = TextOf(argv[1], isNull);
    if (isNull)
        return;
    std::string_view escape;
    if (argc == 3) {
        escape = TextOf(argv[2], isNull);
        if (isNull)
            return;
        if (escape.empty() || CharLength(escape, 0) != escape.size()) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    const auto* kept = static_cast<const CompiledPattern*>(sqlite3_get_auxdata(context, 0));
    if (kept != nullptr && kept->escape == escape) {
        sqlite3_result_int(context, Matches(*kept, text) ? 1 : 0);
        return;
    }
    const int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (pattern.size() > static_cast<std::size_t>(limit)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    std::unique_ptr<CompiledPattern> compiled = Compile(pattern, escape);
    sqlite3_result_int(context, Matches(*compiled, text) ? 1 : 0);
    // SQLite may free it at once: it is not used after this.
    sqlite3_set_auxdata(context, 0, compiled.release(), [](void* p) { delete static_cast<CompiledPattern*>(p); });
}

} // namespace

int RegisterUnicodeLike(sqlite3* db)
{
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "like", 2, kFlags, nullptr, Like, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, kFlags, nullptr, Like, nullptr, nullptr, nullptr);
    return rc;
}

} // namespace msg

#include "core/db/UnicodeLike.h"

#include <sqlite3.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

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

// The Unicode case folding of UTF-8 text (ill-formed bytes pass as they are).
// ASCII text needs none beyond its letters, which the matcher lowers itself.
void FoldCase(std::string_view text, std::string& folded)
{
    const auto fold = [&](UErrorCode& error) {
        return icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, text.data(), static_cast<std::int32_t>(text.size()),
                                      folded.data(), static_cast<std::int32_t>(folded.size()), nullptr, error);
    };
    // Folding makes a character at most three times as long.
    if (folded.size() < text.size() * 3 + 4)
        folded.resize(text.size() * 3 + 4);
    UErrorCode error = U_ZERO_ERROR;
    std::int32_t length = fold(error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        folded.resize(static_cast<std::size_t>(length));
        error = U_ZERO_ERROR;
        length = fold(error);
    }
    if (U_FAILURE(error)) {
        folded.assign(text); // compared as it stands rather than not at all
        return;
    }
    folded.resize(static_cast<std::size_t>(length));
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
        PatternStep step{PatternStep::Kind::Text, {}};
        FoldCase(literal, step.text);
        steps.push_back(std::move(step));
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
        while (pos < text_.size() && At(pos) != first)
            pos += Length(pos);
        return pos;
    }

    const std::vector<PatternStep>& steps_;
    std::string_view text_;
};

bool Matches(const CompiledPattern& pattern, std::string_view text)
{
    if (pattern.matchesNothing)
        return false;
    if (IsAscii(text))
        return CMatcher<true>(pattern.steps, text).Run();
    thread_local std::string folded;
    FoldCase(text, folded);
    return CMatcher<false>(pattern.steps, folded).Run();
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

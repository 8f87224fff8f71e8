#include "core/db/MessageDb.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::TestDatabase;

// One statement's first value on a connection, "NULL" for NULL; the error
// text when it fails.
std::string Value(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return std::string("error: ") + sqlite3_errmsg(db);
    std::string value;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        value = text != nullptr ? text : "NULL";
    } else if (rc != SQLITE_DONE) {
        value = std::string("error: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    return value;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

TEST(UnicodeLike, CasesInEveryScript)
{
    TestDatabase t;
    struct Case {
        std::string text;
        std::string pattern;
        const char* result;
    };
    const Case cases[] = {
        {"Иванова", "иванова", "1"},
        {"иванова", "%ИВАН%", "1"},
        {"Müller", "MÜLLER", "1"},
        {"Müller", "m_ller", "1"},
        {"Mueller", "müller", "0"},
        {"Straße", "STRASSE", "1"},
        {"STRASSE", "straße", "1"},
        {"Straße", "STRAẞE", "1"},
        {"Παπαδόπουλος", "ΠΑΠΑΔΌΠΟΥΛΟΣ", "1"},
        {"ΣΟΦΊΑ", "σοφία", "1"},
        {"Élodie", "élodie", "1"},
        {"Kelvin", "\xE2\x84\xAA" "elvin", "1"},     // the Kelvin sign folds to k
        // Characters that fold into ASCII, among text beyond ASCII.
        {"Привет, \xE2\x84\xAA" "elvin", "%KELVIN%", "1"},
        {"Привет, ﬁle", "%FILE%", "1"},
        {"Привет, Straße", "%strasse%", "1"},
        {"Привет, file", "%ﬁle%", "1"},
        {"Привет, Kelvin", "%KELVIN%", "1"},
        {"Привет, Kelvin", "%KELVINS%", "0"},
        {"ᾈ", "ᾀ", "1"},                              // three bytes, folding to two characters
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "1"}, // Deseret: beyond the first plane
        {"日本語", "日_語", "1"},                         // "_" is one character, not one byte
        {"日本語", "日__語", "0"},
        {"a\xFF" "b", "A_B", "1"},                   // an ill-formed byte is one character
        {"a\xFF" "b", "a\xFF%", "1"},
        {"x%y", "x\\%y", "0"},                        // no ESCAPE: a backslash is a character
        {"", "", "1"},
        {"", "%", "1"},
        {"", "_", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.Value("SELECT " + Quoted(c.text) + " LIKE " + Quoted(c.pattern)), c.result)
            << c.text << " LIKE " << c.pattern;
}

// ICU's folding of one code point, as code points.
std::u32string Folded(UChar32 c)
{
    UChar source[2];
    std::int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, c);
    UChar folded[8];
    UErrorCode error = U_ZERO_ERROR;
    const std::int32_t foldedLength = u_strFoldCase(folded, 8, source, length, U_FOLD_CASE_DEFAULT, &error);
    std::u32string out;
    for (std::int32_t i = 0; i < foldedLength;) {
        UChar32 f = 0;
        U16_NEXT(folded, i, foldedLength, f);
        out += static_cast<char32_t>(f);
    }
    return out;
}

// Text beyond ASCII is folded only when it may hold the pattern's ASCII
// text; that holds only while every character folding into ASCII starts with
// one of the bytes the search looks for. Checked against ICU's own folding.
TEST(UnicodeLike, EveryCharacterFoldingIntoAsciiIsKnown)
{
    const std::string knownLeads = "\xC3\xC4\xC5\xC7\xE1\xE2\xEF";
    int found = 0;
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        if (U_IS_SURROGATE(c))
            continue;
        const std::u32string folded = Folded(c);
        if (std::none_of(folded.begin(), folded.end(), [](char32_t u) { return u < 0x80; }))
            continue;
        ++found;
        char utf8[4];
        std::int32_t bytes = 0;
        U8_APPEND_UNSAFE(utf8, bytes, c);
        EXPECT_NE(knownLeads.find(utf8[0]), std::string::npos) << "U+" << std::hex << c;
    }
    EXPECT_GE(found, 19);
}

TEST(UnicodeLike, EscapeNullsAndErrorsAsSqliteHasThem)
{
    TestDatabase t;
    sqlite3* db = t.handle();
    EXPECT_EQ(Value(db, "SELECT 'Ü%' LIKE 'ü\\%' ESCAPE '\\'"), "1");
    EXPECT_EQ(Value(db, "SELECT 'Üx' LIKE 'ü\\%' ESCAPE '\\'"), "0");
    EXPECT_EQ(Value(db, "SELECT 'a_b' LIKE 'A#_B' ESCAPE '#'"), "1");
    EXPECT_EQ(Value(db, "SELECT 'axb' LIKE 'A#_B' ESCAPE '#'"), "0");
    EXPECT_EQ(Value(db, "SELECT 'ab%' LIKE 'AB%%' ESCAPE '%'"), "1"); // ESCAPE '%': no more a wildcard
    EXPECT_EQ(Value(db, "SELECT 'abc' LIKE 'AB%' ESCAPE '%'"), "0");
    EXPECT_EQ(Value(db, "SELECT 'ab' LIKE 'ab§' ESCAPE '§'"), "0");    // a lone escape at the end
    EXPECT_EQ(Value(db, "SELECT 'Ж%' LIKE 'Жж%' ESCAPE 'ж'"), "1");   // a non-ASCII escape character
    EXPECT_EQ(Value(db, "SELECT 'Жx' LIKE 'Жж%' ESCAPE 'ж'"), "0");
    EXPECT_EQ(Value(db, "SELECT NULL LIKE 'a'"), "NULL");
    EXPECT_EQ(Value(db, "SELECT 'a' LIKE NULL"), "NULL");
    EXPECT_EQ(Value(db, "SELECT 'a' LIKE 'a' ESCAPE NULL"), "NULL");
    EXPECT_EQ(Value(db, "SELECT 'a' LIKE 'a' ESCAPE 'ab'"), "error: ESCAPE expression must be a single character");
    EXPECT_EQ(Value(db, "SELECT 12345 LIKE '%34%'"), "1");
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 3);
    EXPECT_EQ(Value(db, "SELECT 'abcd' LIKE 'abcd'"), "error: LIKE or GLOB pattern too complex");
}

// For ASCII text the answers are SQLite's own, row by row, whatever the
// pattern: compared with a connection that keeps the built-in LIKE.
TEST(UnicodeLike, AsciiAnswersAreSqlitesOwn)
{
    TestDatabase t;
    sqlite3* builtIn = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &builtIn), SQLITE_OK);
    std::mt19937 random(29);
    const std::string alphabet = "aAbB%_x\\ ";
    const auto make = [&](std::size_t most) {
        std::string s(random() % (most + 1), ' ');
        for (char& c : s)
            c = alphabet[random() % alphabet.size()];
        return s;
    };
    std::string rows;
    for (int i = 0; i < 4000; ++i)
        rows += std::string(rows.empty() ? "" : ",") + "(" + Quoted(make(6)) + "," + Quoted(make(10)) + ")";
    const std::string fill = "CREATE TEMP TABLE pairs(p, t); INSERT INTO pairs VALUES " + rows + ";";
    for (sqlite3* db : {t.handle(), builtIn})
        ASSERT_EQ(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    for (const char* sql : {"SELECT group_concat(t LIKE p, '') FROM pairs",
                            "SELECT group_concat(t LIKE p ESCAPE '\\', '') FROM pairs",
                            "SELECT group_concat(t LIKE 'a%B_', '') FROM pairs",
                            "SELECT group_concat(t NOT LIKE '%_x%', '') FROM pairs"}) {
        const std::string ours = Value(t.handle(), sql);
        ASSERT_EQ(ours.size(), 4000u) << ours;
        EXPECT_EQ(ours, Value(builtIn, sql)) << sql;
    }
    sqlite3_close(builtIn);
}

// The plain reading of LIKE over folded code points: what the fast one must answer.
bool ReferenceLike(const std::u32string& pattern, const std::u32string& text)
{
    if (pattern.empty())
        return text.empty();
    if (pattern[0] == U'%')
        return ReferenceLike(pattern.substr(1), text) || (!text.empty() && ReferenceLike(pattern, text.substr(1)));
    if (text.empty())
        return false;
    return (pattern[0] == U'_' || pattern[0] == text[0]) && ReferenceLike(pattern.substr(1), text.substr(1));
}

std::u32string FoldedCodePoints(const std::vector<UChar32>& chars, bool keepWildcards)
{
    std::u32string out;
    for (const UChar32 c : chars)
        out += keepWildcards && (c == '%' || c == '_') ? std::u32string(1, static_cast<char32_t>(c)) : Folded(c);
    return out;
}

std::string Utf8(const std::vector<UChar32>& chars)
{
    std::string out;
    for (const UChar32 c : chars) {
        char bytes[4];
        std::int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, c);
        out.append(bytes, static_cast<std::size_t>(length));
    }
    return out;
}

// Text beyond ASCII, random patterns: the answers of the plain reading over
// ICU's folding, including the characters that fold into ASCII.
TEST(UnicodeLike, AnswersOfThePlainReadingBeyondAscii)
{
    TestDatabase t;
    const std::vector<UChar32> alphabet = {'a', 'A', 's', 'S', 'f', 'i', 'k', 0xDF, 0x1E9E, 0xFB01,
                                           0x212A, 0x416, 0x436, 0xE9, 0xC9, 0x3A3, 0x3C2};
    std::mt19937 random(2929);
    // Patterns are half wildcards, so that many of them match.
    const auto make = [&](std::size_t most, bool wildcards) {
        std::vector<UChar32> chars(random() % (most + 1));
        for (UChar32& c : chars) {
            const unsigned roll = random() % 10;
            c = wildcards && roll < 4 ? '%' : wildcards && roll < 5 ? '_' : alphabet[random() % alphabet.size()];
        }
        return chars;
    };
    int matched = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::vector<UChar32> pattern = make(5, true);
        const std::vector<UChar32> text = make(4, false);
        const bool expected = ReferenceLike(FoldedCodePoints(pattern, true), FoldedCodePoints(text, false));
        matched += expected ? 1 : 0;
        ASSERT_EQ(t.Value("SELECT " + Quoted(Utf8(text)) + " LIKE " + Quoted(Utf8(pattern))), expected ? "1" : "0")
            << Utf8(text) << " LIKE " << Utf8(pattern);
    }
    EXPECT_GT(matched, 300); // both answers are well represented
    EXPECT_LT(matched, 2700);
}

TEST(UnicodeLike, EveryConnectionOfTheStoreHasIt)
{
    TestDatabase t;
    const std::unique_ptr<msg::CMessageDb> worker = t.db().OpenForWorker();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(Value(worker->Handle(), "SELECT 'Иванова' LIKE '%иван%'"), "1");
}

} // namespace

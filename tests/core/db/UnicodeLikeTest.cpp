#include "core/db/MessageDb.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>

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

TEST(UnicodeLike, EveryConnectionOfTheStoreHasIt)
{
    TestDatabase t;
    const std::unique_ptr<msg::CMessageDb> worker = t.db().OpenForWorker();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(Value(worker->Handle(), "SELECT 'Иванова' LIKE '%иван%'"), "1");
}

} // namespace

/*
 * Builds test databases through the real message store. The language table is filled either from
 * the project's file or from UTF-8 lines re-encoded into the format the table parses. The store
 * then opens db.db in a temporary folder and collects any message boxes it shows. The SQL helpers
 * work directly on the store's SQLite connection and report each error as a test failure rather
 * than throwing.
 */
#include "tests/support/db/TestDatabase.h"

#include "platform/paths/Xdg.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>
#include <sqlite3.h>


namespace testsupport {

namespace {

std::string AsLanguageFile(const std::string& utf8Lines)
{
    const std::u16string text = platform::Utf8ToUtf16(utf8Lines);
    // The result is two marker bytes followed by each UTF-16 unit, low byte first; for example,
    // 'A' (0x0041) becomes 0x41 0x00.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

} // namespace

void LoadLanguageLines(msg::CLanguageTable& table, const std::string& lines)
{
    table.ParseLanguageText(AsLanguageFile(lines));
}

void LoadProjectLanguage(msg::CLanguageTable& table)
{
    const auto file = platform::ProgramDir() / "lng.txt";
    if (!table.LoadLanguageFile(file))
        ADD_FAILURE() << "the language file " << file << " cannot be read";
}

std::filesystem::path MakeDatabaseFile(const std::filesystem::path& folder)
{
    msg::CLanguageTable language;
    LoadProjectLanguage(language);
    std::vector<std::u16string> boxes;
    msg::CMessageDb db(language, [&boxes](const std::u16string& text) { boxes.push_back(text); });
    const auto file = folder / "db.db";
    EXPECT_TRUE(db.Open(file.string()));
    for (const auto& box : boxes)
        ADD_FAILURE() << "opening the test database showed: " << platform::Utf16ToUtf8(box);
    return file;
}

// db_ is declared after language_ and boxes_, so both exist when its constructor takes them; the
// language is loaded before Open runs the schema.
TestDatabase::TestDatabase() : db_(language_, [this](const std::u16string& text) { boxes_.push_back(text); })
{
    LoadProjectLanguage(language_);
    EXPECT_TRUE(db_.Open(path().string()));
    for (const auto& box : boxes_)
        ADD_FAILURE() << "opening the test database showed: " << platform::Utf16ToUtf8(box);
}

// Unlike the default constructor, this one does not turn boxes shown while opening into failures;
// a test reads them through boxes().
TestDatabase::TestDatabase(const std::string& languageLines)
    : db_(language_, [this](const std::u16string& text) { boxes_.push_back(text); })
{
    LoadLanguageLines(language_, languageLines);
    EXPECT_TRUE(db_.Open(path().string()));
}

void TestDatabase::Exec(const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(handle(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << "SQL failed: " << (error != nullptr ? error : "?") << "\n" << sql;
    sqlite3_free(error);
}

std::vector<std::vector<std::string>> TestDatabase::Rows(const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg(handle()) << "\n" << sql;
        return rows;
    }
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // A SQL NULL and the text 'NULL' give the same string.
            row.emplace_back(text != nullptr ? text : "NULL");
        }
        rows.push_back(std::move(row));
    }
    // The loop stops on anything other than a row, and only SQLITE_DONE means every row was read;
    // after an error mid-way, the rows gathered so far are still returned.
    if (rc != SQLITE_DONE)
        ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg(handle()) << "\n" << sql;
    sqlite3_finalize(statement);
    return rows;
}

void TestDatabase::CopyFileTo(const std::filesystem::path& file)
{
    Exec("PRAGMA wal_checkpoint(TRUNCATE);");
    // With default options, copy_file throws if the target already exists.
    std::filesystem::copy_file(path(), file);
}

std::string TestDatabase::Value(const std::string& sql)
{
    const auto rows = Rows(sql);
    // No rows and a row without columns both give an empty string.
    return rows.empty() || rows.front().empty() ? std::string() : rows.front().front();
}

} // namespace testsupport

/*
 * Runs single statements on an SQLite connection and keeps their results as texts. PrepareOne
 * refuses a text whose tail holds more than blanks, comments and semicolons. Both SqlTable::Load
 * and LoadIdColumn prepare through it and then step to the end. FirstStatementBody separately cuts
 * a text's first statement out for nesting. SqlTable keeps one flat row-major vector of cells,
 * column names first, with a parallel vector of NULL flags.
 */
#include "core/query/SqlTable.h"

#include <algorithm>
#include <memory>

namespace msg {

namespace {

const std::string kEmpty;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The index past the blank or the comment that starts at i; i when none does.
std::size_t SkipSpace(std::string_view text, std::size_t i)
{
    // Each call skips one blank or one whole comment; an unterminated comment runs to the end of
    // the text.
    if (IsBlank(text[i]))
        return i + 1;
    if (text.substr(i, 2) == "--") {
        const std::size_t end = text.find('\n', i);
        return end == std::string_view::npos ? text.size() : end + 1;
    }
    if (text.substr(i, 2) == "/*") {
        const std::size_t end = text.find("*/", i + 2);
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    return i;
}

} // namespace

SqlStatementPtr PrepareOne(sqlite3* db, std::string_view sql, std::string& error)
{
    if (!db) {
        error = "no database connection";
        return {};
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        // On failure SQLite leaves raw null, and finalizing null does nothing.
        sqlite3_finalize(raw);
        return {};
    }
    SqlStatementPtr statement(raw);
    const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    // A text of only blanks or comments prepares to no statement; a tail such as "; SELECT 2"
    // holds another.
    if (!statement || !IsEmptyStatementTail(rest)) {
        error = statement ? "more than one statement" : "no statement";
        return {};
    }
    return statement;
}

bool LoadIdColumn(sqlite3* db, std::string_view sql, std::vector<std::int64_t>& ids)
{
    ids.clear();
    std::string error;
    const SqlStatementPtr statement = PrepareOne(db, sql, error);
    if (!statement)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(statement.get(), 0));
    // A step error drops the ids already read, so a caller never gets a partial column.
    if (rc != SQLITE_DONE) {
        ids.clear();
        return false;
    }
    return true;
}

bool IsEmptyStatementTail(std::string_view tail)
{
    std::size_t i = 0;
    while (i < tail.size()) {
        // Any character that is neither a semicolon nor the start of a blank or comment counts as
        // a further statement.
        const std::size_t next = tail[i] == ';' ? i + 1 : SkipSpace(tail, i);
        if (next == i)
            return false;
        i = next;
    }
    return true;
}

std::string_view FirstStatementBody(std::string_view sql, std::string_view& rest)
{
    // lastTokenEnd stays just past the last character outside blanks and comments: "SELECT 1 --
    // x\n; SELECT 2" gives "SELECT 1", with rest "; SELECT 2".
    std::size_t lastTokenEnd = 0;
    std::size_t i = 0;
    while (i < sql.size() && sql[i] != ';') {
        const std::size_t next = SkipSpace(sql, i);
        if (next != i) {
            i = next;
            continue;
        }
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // Brackets have no doubled form, so the first ']' closes them; an unclosed quote runs
            // to the end of the text.
            const char close = c == '[' ? ']' : c;
            std::size_t end = i + 1;
            // A doubled quote inside a quoted text is the quote itself.
            while (end < sql.size() && !(sql[end] == close && (end + 1 >= sql.size() || sql[end + 1] != close
                                                                || close == ']'))) {
                end += sql[end] == close ? 2 : 1;
            }
            i = std::min(end + 1, sql.size());
        } else {
            ++i;
        }
        lastTokenEnd = i;
    }
    rest = sql.substr(i);
    return sql.substr(0, lastTokenEnd);
}

void SqlTable::Clear()
{
    cells_.clear();
    nulls_.clear();
    rows_ = 0;
    columns_ = 0;
    error_.clear();
}

bool SqlTable::Load(sqlite3* db, std::string_view sql)
{
    return Load(db, sql, {});
}

bool SqlTable::Load(sqlite3* db, std::string_view sql, const std::vector<std::int64_t>& values)
{
    // Cleared first, so every failure below leaves an empty table with only the error.
    Clear();
    SqlStatementPtr statement = PrepareOne(db, sql, error_);
    if (!statement)
        return false;
    sqlite3_stmt* raw = statement.get();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (sqlite3_bind_int64(raw, static_cast<int>(i + 1), values[i]) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db);
            return false;
        }
    }
    columns_ = sqlite3_column_count(raw);
    for (int c = 0; c < columns_; ++c) {
        const char* name = sqlite3_column_name(raw, c);
        cells_.emplace_back(name ? name : "");
        nulls_.push_back(false);
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        for (int c = 0; c < columns_; ++c) {
            // The text is read before its byte count, so the count is that of the text form and
            // keeps any NUL inside it.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
            const int bytes = sqlite3_column_bytes(raw, c);
            cells_.emplace_back(text ? std::string(text, static_cast<std::size_t>(bytes)) : std::string());
            nulls_.push_back(text == nullptr);
        }
        ++rows_;
    }
    if (rc != SQLITE_DONE) {
        const std::string reason = sqlite3_errmsg(db);
        // Clear empties error_ too, so the message is saved first.
        Clear();
        error_ = reason;
        return false;
    }
    return true;
}

const std::string& SqlTable::At(int row, int column) const
{
    // Row may equal rows_, since row 0 holds the names and the cells hold rows_ + 1 rows; out of
    // range gives a shared empty text.
    if (row < 0 || row > rows_ || column < 0 || column >= columns_)
        return kEmpty;
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
}

bool SqlTable::IsNull(int row, int column) const
{
    if (row < 0 || row > rows_ || column < 0 || column >= columns_)
        return true;
    return nulls_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
}

} // namespace msg

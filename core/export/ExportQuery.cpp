/*
 * Runs one SQL statement for an export and hands out the text of a slice of its columns row by
 * row: the columns from first on, less skip at the end. Prepare checks that the text holds exactly
 * one statement. When columns are dropped, it wraps the statement in an outer SELECT of the kept
 * names; if that cannot be built, it reads the kept columns at offset_ of the original. Next then
 * fills row_, SkipRest counts the rows left, and both finalize the statement when it ends.
 */
#include "core/export/ExportQuery.h"

#include "core/query/SqlTable.h"

#include <algorithm>
#include <set>

namespace msg {

namespace {

// Doubles each inner double quote, so a"b becomes "a""b".
std::string QuotedName(std::string_view name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

// Strips trailing semicolons and whitespace so the statement can sit inside the outer SELECT's
// parentheses.
std::string_view WithoutTrailingSemicolons(std::string_view sql)
{
    while (!sql.empty() && (sql.back() == ';' || sql.back() == ' ' || sql.back() == '\t' || sql.back() == '\r'
                            || sql.back() == '\n'))
        sql.remove_suffix(1);
    return sql;
}

// The outer statement that reads only the exported columns of `sql`; empty
// when the names could not all be told apart.
std::string NarrowedStatement(std::string_view sql, const std::vector<std::string>& all,
                              const std::vector<std::string>& kept)
{
    const std::set<std::string> distinct(all.begin(), all.end());
    // Duplicate names would make the outer SELECT's column references ambiguous.
    if (distinct.size() != all.size() || kept.empty())
        return {};
    std::string narrowed = "SELECT ";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            narrowed += ", ";
        narrowed += QuotedName(kept[i]);
    }
    // The line ends keep a trailing line comment of `sql` from eating the ")".
    narrowed += " FROM (\n";
    narrowed += WithoutTrailingSemicolons(sql);
    narrowed += "\n)";
    return narrowed;
}

} // namespace

ExportQuery::~ExportQuery()
{
    Finalize();
}

void ExportQuery::Finalize()
{
    sqlite3_finalize(statement_);
    statement_ = nullptr;
}

// Fails with error_ set when the text holds no statement, in which case SQLite gives a null
// statement, or when anything after the first statement is not accepted by IsEmptyStatementTail.
// On success, text receives the statement without its tail.
bool ExportQuery::PrepareOne(std::string_view sql, sqlite3_stmt** statement, std::string_view* text)
{
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), statement, &tail) != SQLITE_OK) {
        error_ = sqlite3_errmsg(db_);
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return false;
    }
    const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    if (!*statement || !IsEmptyStatementTail(rest)) {
        error_ = *statement ? "more than one statement" : "no statement";
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return false;
    }
    if (text)
        *text = sql.substr(0, static_cast<std::size_t>(tail - sql.data()));
    return true;
}

bool ExportQuery::Prepare(sqlite3* db, std::string_view sql, int first, int skip)
{
    Finalize();
    names_.clear();
    rows_ = 0;
    failed_ = false;
    error_.clear();
    db_ = db;
    if (!db_) {
        error_ = "no database connection";
        return false;
    }
    sqlite3_stmt* whole = nullptr;
    std::string_view text;
    if (!PrepareOne(sql, &whole, &text))
        return false;
    const int columns = sqlite3_column_count(whole);
    std::vector<std::string> all;
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(whole, c);
        all.emplace_back(name ? name : "");
    }
    // With 5 columns, first 1 and skip 1, end is 4 and names_ holds columns 1 to 3; when end is
    // not past first, nothing is kept.
    first = std::max(first, 0);
    const int end = columns - std::max(skip, 0);
    if (end > first)
        names_.assign(all.begin() + first, all.begin() + end);
    idColumn_ = first == 0 && !names_.empty();
    statement_ = whole;
    offset_ = first;

    if (static_cast<int>(names_.size()) < columns) {
        // Falls back to reading the kept columns of the whole statement when
        // the outer one cannot be made.
        const std::string narrowed = NarrowedStatement(text, all, names_);
        sqlite3_stmt* outer = nullptr;
        if (!narrowed.empty() && PrepareOne(narrowed, &outer)
            && sqlite3_column_count(outer) == static_cast<int>(names_.size())) {
            sqlite3_finalize(whole);
            statement_ = outer;
            offset_ = 0;
        } else {
            sqlite3_finalize(outer);
            // Prepare still succeeds here, reading from offset_ in the whole statement, so the
            // outer attempt's error must not stay behind.
            error_.clear();
        }
    }
    row_.assign(names_.size(), {});
    return true;
}

bool ExportQuery::Next()
{
    if (!statement_ || failed_)
        return false;
    const int rc = sqlite3_step(statement_);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            failed_ = true;
            error_ = sqlite3_errmsg(db_);
        }
        // Finalizing at the end makes every later call return false.
        Finalize();
        return false;
    }
    ++rows_;
    // The views point into SQLite's memory and stay valid only until the next step or finalize; a
    // NULL value gives an empty view.
    for (std::size_t c = 0; c < row_.size(); ++c) {
        const int column = offset_ + static_cast<int>(c);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        row_[c] = text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                       : std::string_view();
    }
    return true;
}

void ExportQuery::SkipRest()
{
    if (!statement_ || failed_)
        return;
    int rc;
    // Counts the remaining rows so that rows_ ends as the statement's total row count.
    while ((rc = sqlite3_step(statement_)) == SQLITE_ROW)
        ++rows_;
    if (rc != SQLITE_DONE) {
        failed_ = true;
        error_ = sqlite3_errmsg(db_);
    }
    Finalize();
}

} // namespace msg

#pragma once
// One statement's whole result as texts, read through a prepared statement.
// Row 0 holds the column names, so a result without rows still names its
// columns; a NULL cell is the empty text.
//
// Only one statement runs: a text with anything after its first statement
// (other than blanks, comments and semicolons) is refused before anything
// runs, so a text pasted into a statement can never add another one.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

class SqlTable {
public:
    // Runs `sql` on `db`. False (and an empty table) when the text does not
    // prepare, holds more than one statement, or fails while stepping; the
    // reason is then in Error().
    bool Load(sqlite3* db, std::string_view sql);
    // The same with the values bound to the parameters 1, 2, ... in order.
    bool Load(sqlite3* db, std::string_view sql, const std::vector<std::int64_t>& values);
    void Clear();

    int Rows() const { return rows_; }        // data rows, row 0 not counted
    int Columns() const { return columns_; }
    // Cell of row r (0 = the column names, 1 = the first data row).
    const std::string& At(int row, int column) const;
    bool IsNull(int row, int column) const;
    const std::string& Error() const { return error_; }

private:
    std::vector<std::string> cells_;
    std::vector<bool> nulls_;
    int rows_ = 0;
    int columns_ = 0;
    std::string error_;
};

struct SqlStatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqlStatementPtr = std::unique_ptr<sqlite3_stmt, SqlStatementDeleter>;

// Prepares a text that holds exactly one statement; null (and the reason in
// `error`) when it does not prepare or holds more than one.
SqlStatementPtr PrepareOne(sqlite3* db, std::string_view sql, std::string& error);

// Column 0 of every row of a one-statement text, as integers; false (and no
// ids) when the statement failed.
bool LoadIdColumn(sqlite3* db, std::string_view sql, std::vector<std::int64_t>& ids);

// True when `tail` (what follows a prepared statement) holds no further
// statement: only blanks, semicolons and SQL comments.
bool IsEmptyStatementTail(std::string_view tail);

// The first statement of a text without its trailing blanks, comments and
// semicolon, so that it can be nested in another statement; `rest` receives
// what follows it. Quotes and comments are skipped as SQLite reads them.
std::string_view FirstStatementBody(std::string_view sql, std::string_view& rest);

} // namespace msg

#pragma once
// One prepared SQLite statement, finalized when it goes out of scope. Values
// always travel as bound parameters, never inside the statement text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace msg {

class CStatement {
public:
    CStatement() = default;
    ~CStatement();
    CStatement(CStatement&& other) noexcept;
    CStatement& operator=(CStatement&& other) noexcept;
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    // Prepares the first statement of the text; the SQLite result code.
    // A text holding only blanks or comments leaves no statement and gives SQLITE_OK.
    int Prepare(sqlite3* db, std::string_view sql);
    void Finalize();

    // Parameters count from 1. Texts are UTF-8 and copied by SQLite.
    int BindText(int index, std::string_view text);
    // The same without the copy, for rows bound by the thousand: the caller
    // keeps the text alive and unchanged until the statement is reset.
    int BindTextUncopied(int index, std::string_view text);
    int BindInt64(int index, std::int64_t value);
    int BindDouble(int index, double value);
    int BindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    int Reset();
    // Steps to the end, adding every row with each column as text (NULL as
    // the empty text); SQLITE_DONE, or the error code after the rows read so far.
    int ReadRows(std::vector<std::vector<std::string>>& rows);

    int ColumnCount() const;
    bool ColumnIsNull(int column) const;
    std::int64_t ColumnInt64(int column) const;
    // The column as UTF-8 text; NULL gives the empty text.
    std::string ColumnText(int column) const;

    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace msg

/*
 * Owns one sqlite3_stmt handle and cannot be copied. The destructor, a move assignment and every
 * new Prepare finalize the handle held before, and a move leaves the source empty. Callers
 * prepare, bind parameters counting from 1, Step until SQLITE_DONE, and read columns while a row
 * is current. Reset runs the same statement again with new bindings.
 */
#include "core/db/Statement.h"

#include <sqlite3.h>

#include <utility>

namespace msg {

CStatement::~CStatement()
{
    Finalize();
}

CStatement::CStatement(CStatement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr))
{
}

CStatement& CStatement::operator=(CStatement&& other) noexcept
{
    // Without the self-move check, Finalize would destroy the very handle about to be taken back.
    if (this != &other) {
        Finalize();
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

int CStatement::Prepare(sqlite3* db, std::string_view sql)
{
    // Finalizing first means a failed prepare or a null db leaves the object empty instead of
    // still holding the old statement.
    Finalize();
    if (db == nullptr)
        return SQLITE_MISUSE;
    return sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
}

void CStatement::Finalize()
{
    if (stmt_ != nullptr)
        sqlite3_finalize(std::exchange(stmt_, nullptr));
}

int CStatement::BindText(int index, std::string_view text)
{
    // A non-null pointer even for the empty text, so it binds '' and not NULL.
    return sqlite3_bind_text64(stmt_, index, text.empty() ? "" : text.data(), text.size(),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
}

int CStatement::BindTextUncopied(int index, std::string_view text)
{
    // SQLITE_STATIC makes SQLite keep only the pointer, so the bound bytes must stay valid until
    // the next Reset or bind.
    return sqlite3_bind_text64(stmt_, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int CStatement::BindInt64(int index, std::int64_t value)
{
    return sqlite3_bind_int64(stmt_, index, value);
}

int CStatement::BindDouble(int index, double value)
{
    return sqlite3_bind_double(stmt_, index, value);
}

int CStatement::BindNull(int index)
{
    return sqlite3_bind_null(stmt_, index);
}

int CStatement::Step()
{
    // An empty object, such as one left by a failed prepare or by text holding only comments,
    // gives SQLITE_MISUSE instead of passing a null handle to SQLite.
    return stmt_ == nullptr ? SQLITE_MISUSE : sqlite3_step(stmt_);
}

int CStatement::Reset()
{
    return sqlite3_reset(stmt_);
}

int CStatement::ReadRows(std::vector<std::vector<std::string>>& rows)
{
    // The column count is read once and used for every row. For example, 2 columns and 3 rows add
    // three vectors of two strings each.
    const int columns = ColumnCount();
    int rc;
    while ((rc = Step()) == SQLITE_ROW) {
        std::vector<std::string> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column)
            row.push_back(ColumnText(column));
        rows.push_back(std::move(row));
    }
    return rc;
}

int CStatement::ColumnCount() const
{
    return sqlite3_column_count(stmt_);
}

bool CStatement::ColumnIsNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t CStatement::ColumnInt64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::string CStatement::ColumnText(int column) const
{
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr)
        return {};
    // The length comes from sqlite3_column_bytes, so zero bytes inside the value are kept rather
    // than cutting the text short.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

} // namespace msg

#pragma once
// The whole result of one statement, held as texts: row 0 the column names,
// rows 1 to Rows() the data (a NULL cell is the empty text).

#include "core/query/SqlTable.h"

#include <sqlite3.h>

#include <string>

namespace msg {

class CTableResult {
public:
    // The template of that number (see FolderSql.h) without arguments.
    explicit CTableResult(int templateId);
    // A statement that is already complete; it is used exactly as given.
    explicit CTableResult(std::string statement);

    // Runs the statement (one statement only). False when it failed; the
    // table is then empty and Error() tells why.
    bool Load(sqlite3* connection);

    const std::string& Sql() const { return sql_; }
    int Rows() const { return table_.Rows(); }
    int Columns() const { return table_.Columns(); }
    const std::string& Cell(int row, int column) const { return table_.At(row, column); }
    const SqlTable& Table() const { return table_; }
    const std::string& Error() const { return table_.Error(); }

private:
    std::string sql_;
    SqlTable table_;
};

} // namespace msg

/*
 * Holds one statement, formatted from a numbered folder template or given whole, and loads its
 * result into an SqlTable.
 */
#include "core/query/TableResult.h"

#include "core/query/FolderSql.h"

#include <utility>

namespace msg {

CTableResult::CTableResult(int templateId) : sql_(FormatSqlTemplate(FolderSqlTemplate(templateId))) {}

CTableResult::CTableResult(std::string statement) : sql_(std::move(statement)) {}

bool CTableResult::Load(sqlite3* connection)
{
    return table_.Load(connection, sql_);
}

} // namespace msg

// What the folder tree reads from the store: the counter labels of the
// message folders and the group nodes. The statements are the folder
// statements the list view shows, so both panes agree.

#include "core/db/MessageDb.h"
#include "core/query/FolderSql.h"

#include <sqlite3.h>

namespace msg {

bool CMessageDb::ForEachRow(CStatement& statement, const std::function<void(const CStatement&)>& row)
{
    int rc;
    while ((rc = statement.Step()) == SQLITE_ROW)
        row(statement);
    if (rc != SQLITE_DONE) {
        SetError(rc);
        return false;
    }
    return true;
}

bool CMessageDb::ReadTreeCounters(std::vector<TreeCounter>& counters)
{
    counters.clear();
    CStatement statement;
    if (!Prepare(FormatSqlTemplate(FolderSqlTemplate(SQL_TREE_COUNTERS)), statement))
        return false;
    const bool read = ForEachRow(statement, [&](const CStatement& row) {
        counters.push_back({static_cast<int>(row.ColumnInt64(0)), row.ColumnInt64(1) > 0, row.ColumnText(2)});
    });
    if (!read)
        counters.clear();
    return read;
}

bool CMessageDb::ReadGroupNodes(std::vector<GroupNode>& groups)
{
    groups.clear();
    CStatement statement;
    // The groups' own rows: the nodes show no member count, which would
    // walk the contacts on the window's thread.
    if (!Prepare(std::string(FolderSqlTemplate(SQL_GROUP_ICONS)) + " ORDER BY upper(name);", statement))
        return false;
    const bool read = ForEachRow(statement, [&](const CStatement& row) {
        groups.push_back({static_cast<int>(row.ColumnInt64(0)), row.ColumnText(1),
                          static_cast<int>(row.ColumnInt64(3))});
    });
    if (!read)
        groups.clear();
    return read;
}

} // namespace msg

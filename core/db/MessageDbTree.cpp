// What the folder tree reads from the store: the counter labels of the
// message folders and the group nodes. The statements are the folder
// statements the list view shows, so both panes agree.

#include "core/db/MessageDb.h"
#include "core/query/FolderSql.h"

#include <sqlite3.h>

namespace msg {

namespace {

constexpr int kGroupPkidOffset = 10;   // the groups statement gives pkid + 10

} // namespace

bool CMessageDb::ReadTreeCounters(std::vector<TreeCounter>& counters)
{
    counters.clear();
    CStatement statement;
    if (!Prepare(FormatSqlTemplate(FolderSqlTemplate(SQL_TREE_COUNTERS)), statement))
        return false;
    int rc;
    while ((rc = statement.Step()) == SQLITE_ROW) {
        TreeCounter counter;
        counter.folderKind = static_cast<int>(statement.ColumnInt64(0));
        counter.bold = statement.ColumnInt64(1) > 0;
        counter.label = statement.ColumnText(2);
        counters.push_back(std::move(counter));
    }
    if (rc != SQLITE_DONE) {
        SetError(rc);
        counters.clear();
        return false;
    }
    return true;
}

bool CMessageDb::ReadGroupNodes(std::vector<GroupNode>& groups)
{
    groups.clear();
    CStatement statement;
    if (!Prepare(FormatSqlTemplate(FolderSqlTemplate(SQL_GROUPS)) + " ORDER BY upper(NAME)", statement))
        return false;
    int rc;
    while ((rc = statement.Step()) == SQLITE_ROW) {
        GroupNode group;
        group.pkid = static_cast<int>(statement.ColumnInt64(0)) - kGroupPkidOffset;
        group.name = statement.ColumnText(1);
        group.iconId = static_cast<int>(statement.ColumnInt64(5));
        groups.push_back(std::move(group));
    }
    if (rc != SQLITE_DONE) {
        SetError(rc);
        groups.clear();
        return false;
    }
    return true;
}

} // namespace msg

/*
 * Builds what the folder-list commands read besides the list itself: the group menu through one
 * SqlTable read, the message numbers through a prepared statement bound to a JSON array of pkids,
 * the composer's contact statement, and an export statement narrowed by row ids. The last two take
 * the folder's own statement and id expression from CFolderQuery.
 */
#include "core/query/CommandQueries.h"

#include "core/db/GroupBits.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSelection.h"
#include "core/query/FolderSql.h"
#include "core/query/SqlTable.h"
#include "core/query/WholeListIds.h"

#include <cstdlib>

namespace msg {

std::vector<GroupMenuItem> ReadGroupMenuItems(sqlite3* db, const std::vector<std::int64_t>& contacts)
{
    SqlTable table;
    bool read = false;
    // With exactly one contact, each group's checked value is computed from that contact's bits: a
    // group below 64 tests bit pkid of `groups`, any other tests bit pkid%64 of `hgroups`. For
    // example, group 70 tests bit 6 of hgroups.
    if (contacts.size() == 1) {
        read = table.Load(db,
                          "SELECT g.`PKID`, g.`Name`, case when g.pkid < 64 then c.groups&(1<<g.pkid) else "
                          "c.hgroups&(1<<g.pkid%64) end AS `Checked`, g.iconId FROM tblGroup g, tblContact c "
                          "WHERE c.pkid IN (?) ORDER BY upper(g.name);",
                          contacts);
    } else {
        // With no contacts or several, no per-contact bits are tested; the rows come from the
        // shared group-icons template.
        read = table.Load(db, std::string(FolderSqlTemplate(SQL_GROUP_ICONS)) + " ORDER BY upper(name);");
    }
    std::vector<GroupMenuItem> items;
    // A failed read gives an empty menu, not a partial one.
    if (!read)
        return items;
    // Table rows are read from 1 to Rows() and columns from 0. Columns 0 to 3 are pkid, name,
    // checked value and icon id, and any nonzero checked value means checked.
    for (int r = 1; r <= table.Rows(); ++r) {
        items.push_back({std::strtoll(table.At(r, 0).c_str(), nullptr, 10), table.At(r, 1),
                         std::strtoll(table.At(r, 2).c_str(), nullptr, 10) != 0,
                         std::atoi(table.At(r, 3).c_str())});
    }
    return items;
}

std::vector<std::string> ReadMessageNumbers(sqlite3* db, int folderKind, const char* column,
                                            const std::vector<std::int64_t>& pkids)
{
    std::vector<std::string> numbers;
    const std::string table = FolderTableName(folderKind);
    const std::string name(column ? column : "");
    // The column name is spliced into the statement text, so only FROM and TO are accepted. Any
    // other name, a kind with no table, or no pkids gives an empty list without touching the
    // database.
    if (table.empty() || (name != "FROM" && name != "TO") || pkids.empty())
        return numbers;
    // The pkids travel as one bound JSON array; its keys keep their order.
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT m.`" + name + "` FROM json_each(?1) j JOIN " + table +
                            " m ON m.`PKID` = j.value ORDER BY j.key;";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return numbers;
    }
    // The joined ids, wrapped in brackets, form a JSON array. json_each gives each element its
    // index as key, so ORDER BY j.key returns the rows in input order, and a pkid with no row
    // drops out of the join.
    const std::string list = "[" + JoinIds(pkids) + "]";
    sqlite3_bind_text(statement, 1, list.c_str(), static_cast<int>(list.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // A NULL number becomes an empty string, so each row found still gives one entry.
        numbers.emplace_back(text ? text : "");
    }
    sqlite3_finalize(statement);
    return numbers;
}

std::string RecipientsQuery(CFolderQuery& query, const CFolderSelection& selection)
{
    if (selection.Empty())
        return {};
    std::string sql = FormatSqlTemplate(FolderSqlTemplate(SQL_CONTACTS));
    if (selection.Kind() != FOLDER_GROUPS) {
        // A million literals would make a statement of as many terms.
        const std::string whole = selection.IsWholeFolder() ? WholeListIdsSql(query) : std::string();
        return sql + " where c.pkid in(" + (whole.empty() ? selection.PkidList() : whole) + ")";
    }
    // In the Groups folder, each chosen group is set in the masks. A contact matches when either
    // of its bit columns shares a bit with the matching mask.
    GroupMasks masks;
    for (const std::int64_t group : selection.Pkids())
        masks.Set(group);
    return sql + " where (c.`GROUPS` & " + std::to_string(masks.groups) + ") <> 0 OR (c.`HGROUPS` & " +
           std::to_string(masks.hgroups) + ") <> 0";
}

std::string SelectionExportSql(const CFolderQuery& query, bool renames, const std::string& rowIdList)
{
    // The ids are the rows the list showed; the search may have moved on
    // since (rows entering or leaving it, a newer read running), so it
    // narrows them no further.
    return query.AppendIdCondition(query.BuildBaseSql(renames, false), rowIdList);
}

} // namespace msg

/*
 * Builds the contact browser's statement pieces as text: a LIKE search placed after a WHERE test,
 * a positional sort clause, and the contact statement narrowed to chosen pkids. PkidsOfRows turns
 * the selected row ranges into pkids from the ids the query keeps, and the selection statements
 * then list those pkids.
 */
#include "core/query/ContactBrowseSql.h"

#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "core/query/SearchFilter.h"
#include "core/query/SqlQuote.h"

#include <algorithm>

namespace msg {

void AppendContactSearch(std::string& statement, const std::string& typed)
{
    const std::string text = SearchText(typed);
    if (text.empty())
        return;
    const std::string pattern = QuoteSqlText("%" + text + "%");
    const auto where = statement.find(" WHERE ");
    // A " WHERE " at index 0 does not count, so in that case the condition opens its own WHERE.
    statement += where != std::string::npos && where > 0 ? " AND " : " WHERE ";
    statement += "(`name` LIKE " + pattern + " OR `surname` LIKE " + pattern + " OR `GSM` LIKE " + pattern + ")";
}

std::string ContactSortClause(int column, bool ascending)
{
    // For example, column 0 in descending order gives "ORDER BY 2 DESC ".
    return "ORDER BY " + std::to_string(column + 2) + (ascending ? " ASC" : " DESC ");
}

std::vector<std::int64_t> PkidsOfRows(CFolderQuery& query, std::vector<RowRange> ranges)
{
    std::sort(ranges.begin(), ranges.end(),
              [](const RowRange& a, const RowRange& b) { return a.first < b.first; });
    std::vector<std::int64_t> pkids;
    // With the ranges sorted by start, each range begins at max(first, next), which skips rows
    // already taken. For example, ranges 4..7 and 2..5 give rows 2 to 7, each once.
    int next = 0;   // the first row not taken yet
    for (const RowRange& range : ranges) {
        for (int row = std::max(range.first, next); row <= range.last; ++row) {
            const std::int64_t pkid = query.RowId(row);
            // RowId gives -1 past the list's end. The rest of this range is skipped, but later
            // ranges are still tried.
            if (pkid < 0)
                break;   // past the end of the list
            pkids.push_back(pkid);
        }
        next = std::max(next, range.last + 1);
    }
    return pkids;
}

std::string ContactSelectionSql(const std::vector<std::int64_t>& pkids)
{
    if (pkids.empty())
        return {};
    std::string sql = FormatSqlTemplate(FolderSqlTemplate(SQL_CONTACTS));
    // The reserve is only a size estimate for the id list; the statement grows past it if needed.
    sql.reserve(sql.size() + 20 + pkids.size() * 8);
    sql += "where pkid in(";
    for (std::size_t i = 0; i < pkids.size(); ++i) {
        if (i > 0)
            sql += ',';
        sql += std::to_string(pkids[i]);
    }
    sql += ')';
    return sql;
}

std::string ContactSelectionSqlOf(const std::string& pkidsSql)
{
    if (pkidsSql.empty())
        return {};
    return FormatSqlTemplate(FolderSqlTemplate(SQL_CONTACTS)) + "where pkid in(" + pkidsSql + ")";
}

} // namespace msg

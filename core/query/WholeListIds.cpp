/*
 * Limits a folder's id subquery to pkids up to the highest row id present; empty when either is
 * unavailable.
 */
#include "core/query/WholeListIds.h"

#include "core/query/FolderQuery.h"

namespace msg {

std::string WholeListIdsSql(CFolderQuery& query)
{
    const std::string subquery = query.BuildIdsSubquery();
    if (subquery.empty())
        return {};
    const std::int64_t last = query.MaxRowId();
    if (last < 0)
        return {};
    return subquery + " WHERE PKID <= " + std::to_string(last);
}

} // namespace msg

/*
 * Builds a list command's selection from the list's row ranges by asking the folder query for the
 * ids at those positions, so no statement runs per row. NormalizeRanges puts ranges in list order
 * without repeats before OfRows walks them. The Groups folder's row ids are turned back into group
 * pkids (minus 10) only when pkids are asked for, and the clauses join those integers.
 */
#include "core/query/FolderSelection.h"

#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"

#include <algorithm>

namespace msg {

namespace {

// Column 0 of the Groups folder is the group's pkid + 10.
constexpr std::int64_t kGroupRowOffset = 10;

} // namespace

std::vector<RowRange> NormalizeRanges(std::vector<RowRange> ranges)
{
    // Sorting by first row lets one pass merge, since each range can then only overlap or touch
    // the last merged one. Example: {5,7},{1,3},{4,4} sort to {1,3},{4,4},{5,7}; 4 <= 3+1 and 5 <=
    // 4+1, so one range {1,7} remains.
    std::sort(ranges.begin(), ranges.end(), [](const RowRange& a, const RowRange& b) { return a.first < b.first; });
    std::vector<RowRange> merged;
    for (const RowRange& range : ranges) {
        // A range whose last row lies before its first holds no rows and is dropped.
        if (range.last < range.first)
            continue;
        if (!merged.empty() && range.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, range.last);
        else
            merged.push_back(range);
    }
    return merged;
}

int RowsInRanges(const std::vector<RowRange>& ranges)
{
    int rows = 0;
    for (const RowRange& range : ranges)
        rows += range.last - range.first + 1;
    return rows;
}

std::string JoinIds(const std::vector<std::int64_t>& ids)
{
    std::string list;
    // Eight characters per id is only a starting reserve; longer ids make the string grow as
    // usual.
    list.reserve(ids.size() * 8);
    for (const std::int64_t id : ids) {
        if (!list.empty())
            list += ',';
        list += std::to_string(id);
    }
    return list;
}

CFolderSelection CFolderSelection::OfRows(CFolderQuery& query, const std::vector<RowRange>& ranges, bool limit)
{
    CFolderSelection selection;
    selection.kind_ = query.Kind();
    for (const RowRange& range : ranges) {
        int last = range.last;
        // With a limit, the range is cut to the ids still missing. Example: ranges {3,9},{12,15}:
        // last = min(9, 3+2-0-1) = 4, rows 3 and 4 fill the selection and the loop stops before
        // {12,15}. The query clamps to the folder, so fewer ids may come.
        if (limit)
            last = std::min(last, range.first + kLimitedCount - selection.Count() - 1);
        query.AppendRowIds(range.first, last, selection.rowIds_);
        if (limit && selection.Count() >= kLimitedCount)
            break;
    }
    return selection;
}

CFolderSelection CFolderSelection::WholeFolder(CFolderQuery& query)
{
    CFolderSelection selection;
    selection.kind_ = query.Kind();
    // An empty folder gives the range 0 to -1, and whole_ stays false unless some id came, so an
    // empty selection is never reported as the whole folder.
    query.AppendRowIds(0, query.RowCount() - 1, selection.rowIds_);
    selection.whole_ = !selection.Empty();
    return selection;
}

std::vector<std::int64_t> CFolderSelection::Pkids() const
{
    // Other folders' row ids are their pkids and are returned as they are.
    if (kind_ != FOLDER_GROUPS)
        return rowIds_;
    std::vector<std::int64_t> pkids;
    pkids.reserve(rowIds_.size());
    for (const std::int64_t id : rowIds_)
        pkids.push_back(id - kGroupRowOffset);
    return pkids;
}

std::int64_t CFolderSelection::FirstPkid() const
{
    if (Empty())
        return -1;
    return kind_ == FOLDER_GROUPS ? rowIds_.front() - kGroupRowOffset : rowIds_.front();
}

std::string CFolderSelection::PkidList() const
{
    return JoinIds(Pkids());
}

std::string CFolderSelection::WhereClause() const
{
    return Empty() ? std::string() : " where pkid in(" + PkidList() + ")";
}

std::string CFolderSelection::RestoreCondition() const
{
    return Empty() ? std::string() : "pkid in(" + PkidList() + ") AND ";
}

std::string CFolderSelection::RowIdList() const
{
    return JoinIds(rowIds_);
}

} // namespace msg

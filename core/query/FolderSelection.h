#pragma once
// The rows a list command acts on, as the ids of the folder's rows: taken
// from the list's selected ranges through the folder query's ordered ids (one
// pass per range, no statement per row). Every row selected is a list too:
// the ids the list shows, never the folder's statement run again: rows
// that enter or leave its search later are not the command's.
//
// Every clause made here holds only integers held by the query; never a text
// read from a row. A command on many rows hands its ids to the store that
// acts on them instead (core/worker/ChosenIds).

#include <cstdint>
#include <string>
#include <vector>

namespace msg {

class CFolderQuery;

// Rows first to last of the list, both included.
struct RowRange {
    int first = 0;
    int last = 0;
};

class CFolderSelection {
public:
    // A command that needs only to know one row from two stops there.
    static constexpr int kLimitedCount = 2;

    CFolderSelection() = default;

    // The rows of the ranges in the order given; with `limit` at most the
    // first two.
    static CFolderSelection OfRows(CFolderQuery& query, const std::vector<RowRange>& ranges, bool limit = false);
    // Every row the folder shows, by the ids the list holds.
    static CFolderSelection WholeFolder(CFolderQuery& query);

    int Kind() const { return kind_; }
    int Count() const { return static_cast<int>(rowIds_.size()); }
    bool Empty() const { return rowIds_.empty(); }
    bool IsWholeFolder() const { return whole_; }

    // The list's row ids (in the Groups folder the group pkid + 10).
    const std::vector<std::int64_t>& RowIds() const { return rowIds_; }
    // What the store operations take: group pkids in the Groups folder,
    // else the row ids.
    std::vector<std::int64_t> Pkids() const;
    // The first pkid; -1 for an empty selection.
    std::int64_t FirstPkid() const;

    // The pkids as a list for "pkid in( ... )": "1,5,7".
    std::string PkidList() const;
    // " where pkid in(" the list ")"; empty for an empty selection.
    std::string WhereClause() const;
    // The restore's condition: "pkid in(" the list ") AND "; empty for an
    // empty selection.
    std::string RestoreCondition() const;
    // The row ids as a list of literals (what the folder's column 0 holds).
    std::string RowIdList() const;

private:
    int kind_ = -1;
    std::vector<std::int64_t> rowIds_;
    bool whole_ = false;
};

// Ranges sorted by their first row, overlapping or touching ones merged, so
// their rows come once each in list order.
std::vector<RowRange> NormalizeRanges(std::vector<RowRange> ranges);
// The number of rows of normalised ranges.
int RowsInRanges(const std::vector<RowRange>& ranges);

// A list of integers as "1,5,7".
std::string JoinIds(const std::vector<std::int64_t>& ids);

} // namespace msg

#pragma once
// The order of a filtered list, in a form no index serves.
//
// Unfiltered, a sort by an indexed column is best served by walking its
// index: the ids come out in order, with no sort. Under a filter (a search,
// a group's membership) SQLite still prefers that walk, to spare the sort,
// but the filter's columns are not in the index: each of the folder's rows
// is then looked up in the table, one at a time in the index's order, just
// to test it. At a million rows that walk costs ten times a scan of the table
// and a sort of the rows the filter keeps. A key that is an expression
// ("+`SENTTIME`", the same values in the same order) cannot be read from an
// index, so the filtered statement scans and sorts.

#include <string>
#include <string_view>

namespace msg {

// `clause` ("ORDER BY <key> [ASC|DESC], ...") with every key made an
// expression of the same value: "+<key>". A key given by its position in the
// select list ("ORDER BY 2") becomes that item's expression (its alias when it
// has one), since a position stays a position whatever operator precedes it;
// a position `statement`'s select list does not hold is left as it is. Any
// other text (empty, no ORDER BY) comes back unchanged.
std::string OrderClauseOutsideIndexes(std::string_view clause, std::string_view statement);

// The expression of the select-list item at `position` (1 = the first) of
// `statement` ("SELECT <items> FROM ..."), without its alias ("... AS `X`");
// empty when the statement has no such item.
std::string SelectListItem(std::string_view statement, int position);

} // namespace msg

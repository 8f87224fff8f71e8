#pragma once
// The statements of the contact browser: its search condition, its sort
// order, and the statement of the contacts the user picked, which the
// composer reads to add them as recipients.

#include <cstdint>
#include <string>
#include <vector>

namespace msg {

class CFolderQuery;

// Appends the search over name, surname and number: " WHERE (" (or " AND ("
// when the statement has a WHERE after its start), then
// `name` LIKE '%T%' OR `surname` LIKE '%T%' OR `GSM` LIKE '%T%', then ")".
// The text enters only as quoted SQL literals, so a quote in it stays a
// character to match; "%" and "_" keep their LIKE meaning. The text ends at
// a NUL (SearchText); nothing is appended for an empty text.
void AppendContactSearch(std::string& statement, const std::string& text);

// The order of the browser's list column `column` (0 = the number):
// "ORDER BY <column + 2> ASC" or "ORDER BY <column + 2> DESC ". List column
// N shows the contact statement's column N + 1, its position N + 2.
std::string ContactSortClause(int column, bool ascending);

// Rows of a list, first to last inclusive.
struct RowRange {
    int first;
    int last;
};

// The pkids of the query's rows in the ranges, in list order, each row once
// (ranges may overlap and come in any order); rows the query does not hold
// are left out. Read from the ids the query keeps: no statement per row.
std::vector<std::int64_t> PkidsOfRows(CFolderQuery& query, std::vector<RowRange> ranges);

// The contact statement of these contacts, in the order given:
// "<contact statement> where pkid in(12,15)"; empty for no pkid.
std::string ContactSelectionSql(const std::vector<std::int64_t>& pkids);
// The same over a statement of pkids (a whole list's, WholeListIdsSql):
// "<contact statement> where pkid in(<statement>)", in pkid order as the
// list of pkids gives them; empty for an empty statement.
std::string ContactSelectionSqlOf(const std::string& pkidsSql);

} // namespace msg

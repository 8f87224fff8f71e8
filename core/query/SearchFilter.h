#pragma once
// The search clause of a folder list: the words of the search box, each
// matched against one column with LIKE, any word matching. The words enter the
// statement only as quoted SQL literals; "%" and "_" inside a word keep their
// LIKE meaning (any text, any one character).

#include <string>
#include <string_view>

namespace msg {

enum SearchMode : int {
    SEARCH_CONTAINS = 0,
    SEARCH_BEGINS = 1,
    SEARCH_ENDS = 2,
};

// The text a search looks for: what was typed up to its first NUL, before
// any pattern is made of it (a NUL cannot reach SQLite's LIKE, which would
// stop reading the pattern there).
std::string SearchText(std::string_view typed);

// Appends " WHERE (" (or " AND (" when the statement has a WHERE after its
// start), one "<column> LIKE '<pattern>' " per word joined by " OR ", and ")".
// Words are split at blanks; a text of blanks only is one word. Nothing is
// appended for an empty column name or an empty text (after SearchText).
void AppendSearchClause(std::string& statement, const std::string& column, int mode, const std::string& text);

} // namespace msg

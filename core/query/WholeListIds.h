#pragma once
// Every row a folder's list holds, named by the folder's statement with its
// search rather than by its ids, for a reader that reads them at once (the
// composer's recipients of a whole list, the contact browser's). A command
// that acts later (after a question, a file dialog) names its rows by their
// ids instead: the statement run again may name others by then.

#include <string>

namespace msg {

class CFolderQuery;

// The statement of the list's row pkids, as "pkid in( ... )" takes it: the
// folder's statement with its search, rows listed after the list was read
// (a higher pkid) left out. Empty for the roots and the Groups folder (their
// rows are no pkids) and for a list without rows. No id is copied.
std::string WholeListIdsSql(CFolderQuery& query);

} // namespace msg

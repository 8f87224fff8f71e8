#pragma once
// What the folder list commands read besides the list itself: the groups of
// the group-membership menu, the stored numbers of chosen messages, the
// composer's contact query for chosen contacts or groups, and the export
// statement of the chosen rows. Values are bound; statement texts hold only
// integers of a selection or the folder's own statement.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace msg {

class CFolderQuery;
class CFolderSelection;

struct GroupMenuItem {
    std::int64_t pkid = 0;
    std::string name;   // UTF-8
    bool checked = false;
    int iconId = 0;
};

// Every group ordered by its upper-cased name. With exactly one contact a
// group is checked when the contact belongs to it; with more none is.
// None when the read fails.
std::vector<GroupMenuItem> ReadGroupMenuItems(sqlite3* db, const std::vector<std::int64_t>& contacts);

// The stored number column (`FROM` or `TO`) of the messages of a folder
// table, in the order of the pkids given; rows gone meanwhile give nothing.
std::vector<std::string> ReadMessageNumbers(sqlite3* db, int folderKind, const char* column,
                                            const std::vector<std::int64_t>& pkids);

// The composer's contact query (pkid, GSM, title, name, surname, ...) of the
// chosen rows of the query's list: in the Groups folder every member of the
// chosen groups, else the chosen contacts (every row of the list by the
// list's statement, which the composer reads at once). Empty for an empty
// selection.
std::string RecipientsQuery(CFolderQuery& query, const CFolderSelection& selection);

// The folder's export statement narrowed to rows by their ids: `rowIdList`
// is a list of ids or a statement of them (CChosenIds::List). The search that
// listed them is not applied again: the ids are the rows the list showed.
std::string SelectionExportSql(const CFolderQuery& query, bool renames, const std::string& rowIdList);

} // namespace msg

#pragma once
// The statements behind the folders: the base SELECT of each kind (templates
// kept by number, as the callers name them) and the count of each kind.

#include <string>

namespace msg {

// Template numbers of the folder statements.
enum FolderSqlId : int {
    SQL_DRAFTS = 8,
    SQL_INBOX = 11,
    SQL_OUTBOX = 14,
    SQL_SENT_ITEMS = 17,
    SQL_DELETED_ITEMS = 20,
    SQL_TREE_COUNTERS = 22,
    SQL_CONTACTS = 26,
    SQL_GROUP_MEMBERS = 27,
    SQL_GROUP_ICONS = 42,
    SQL_GROUPS = 44,
    SQL_TEMPLATES = 46,
    SQL_MESSAGING_ROOT = 48,
    SQL_PHONEBOOK_ROOT = 49,
    SQL_SCHEDULE = 61,
};

// The template text of a number; null for a number this table does not hold.
// In a template "%%" is one percent sign and "%s" a clause; "%i" appears only
// in the group-members template.
const char* FolderSqlTemplate(int id);

// A template without arguments: "%s" becomes the empty text and "%%" one "%".
std::string FormatSqlTemplate(const char* templ);

// Group-members template 27 filled with the group g (0 to 127).
std::string GroupMembersSql(int group);

// The count statement of a kind (before any search filter).
std::string FolderCountSql(int kind);

// The base statement of a kind for the roots and the group member kinds;
// for kinds 1 to 7, 9 and 10 the base template id of the caller's choice is
// used instead, so this gives the usual one.
int DefaultBaseTemplate(int kind);

} // namespace msg

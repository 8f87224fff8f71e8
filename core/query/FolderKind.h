#pragma once
// The numbering of the folders, shared by the folder tree (its items' data),
// the list view, the counts and the export. A group's folder is its pkid + 11.

#include <string>

namespace msg {

enum FolderKind : int {
    FOLDER_MESSAGING = 0,
    FOLDER_INBOX = 1,
    FOLDER_SENT_ITEMS = 2,
    FOLDER_TEMPLATES = 3,
    FOLDER_DRAFTS = 4,
    FOLDER_OUTBOX = 5,
    FOLDER_DELETED_ITEMS = 6,
    FOLDER_SCHEDULE = 7,
    FOLDER_PHONEBOOK = 8,
    FOLDER_CONTACTS = 9,
    FOLDER_GROUPS = 10,
    FOLDER_GROUP_FIRST = 11,   // members of group 0; group g is 11 + g
};

constexpr int kMaxGroups = 128;
constexpr int kFolderTableCount = 11;

constexpr bool IsGroupMembersKind(int kind) { return kind >= FOLDER_GROUP_FIRST; }
constexpr int GroupOfKind(int kind) { return kind - FOLDER_GROUP_FIRST; }
constexpr int KindOfGroup(int group) { return group + FOLDER_GROUP_FIRST; }

// Table names of kinds 0 to 10, each a fixed 16-byte NUL-padded name (empty
// for the two roots).
extern const char FolderTableNames[kFolderTableCount][16];

// The table of a kind; empty for the roots, the group member kinds and
// anything out of range.
std::string FolderTableName(int kind);

} // namespace msg

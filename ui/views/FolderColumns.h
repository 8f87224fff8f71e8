#pragma once
// What each folder of the list view shows, as data: its columns (header key,
// width, the names its search and its sort use) and its toolbar buttons
// (image of the toolbar strip, command id, text key), and which of the view's
// nine folder queries serves it.

#include <span>

struct FolderColumn {
    const char* key;          // language key of the header
    int width;                // pixels
    const char* searchName;   // null: the column is not searchable
    const char* sortName;
};

struct FolderButton {
    int image;                // index into the toolbar strip
    int command;
    const char* key;          // language key of the text
};

// The Group Membership button of the contacts, which drops a menu down.
constexpr int kGroupMembershipCommand = 35049;

// The folder queries of the view, in the order the view holds them.
enum FolderQueryIndex : int {
    QUERY_INBOX, QUERY_DRAFTS, QUERY_OUTBOX, QUERY_SENT_ITEMS, QUERY_DELETED_ITEMS,
    QUERY_SCHEDULE, QUERY_CONTACTS, QUERY_GROUPS, QUERY_TEMPLATES, QUERY_COUNT
};

// The kind each query is made with and its base statement's template number.
int QueryKind(int query);
int QueryTemplate(int query);
// The query that serves a folder kind (members of a group: the contacts').
int QueryOfKind(int kind);

std::span<const FolderColumn> FolderColumns(int kind);
std::span<const FolderButton> FolderButtons(int kind);

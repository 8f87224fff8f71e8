/*
 * Static tables describe each folder kind of the list view: its columns, its toolbar buttons, and
 * which of the nine folder queries serves it. FolderColumns, FolderButtons and QueryOfKind switch
 * on the kind and return spans over constexpr arrays or query numbers. The arrays live for the
 * whole program, so a caller may keep a returned span. Kinds the switches do not name fall to a
 * default: the contacts' columns, the member buttons and the contacts query. QueryKind and
 * QueryTemplate read kQueries by position, so its order has to match FolderQueryIndex.
 */
#include "ui/views/FolderColumns.h"

#include "core/query/FolderKind.h"
#include "core/query/FolderSql.h"

namespace {

using namespace msg;

// Sizes and dates sort by their stored value, not by the text shown.
constexpr FolderColumn kMessaging[] = {
    {"LV_MESSAGING_NAME", 160, "`Name`", "`Name`"},
    {"LV_MESSAGING_COUNT", 80, nullptr, "`Total`"},
};
// The coding column searches its text form, TXTCODING, but sorts by the stored CODING. Every other
// searchable column in these tables uses one name for both.
constexpr FolderColumn kInbox[] = {
    {"LV_INBOX_FROM", 120, "`TXTFROM`", "`TXTFROM`"},
    {"LV_INBOX_TO", 120, "`TXTTO`", "`TXTTO`"},
    {"LV_INBOX_MESSAGE", 300, "`MESSAGE`", "`MESSAGE`"},
    {"LV_INBOX_CODING", 80, "`TXTCODING`", "`CODING`"},
    {"LV_INBOX_REC_TIME", 120, nullptr, "`RECEIVEDTIME`"},
    {"LV_INBOX_SIZE", 80, nullptr, "`SIZE`"},
};
constexpr FolderColumn kOutbox[] = {
    {"LV_OUTBOX_FROM", 120, "`TXTFROM`", "`TXTFROM`"},
    {"LV_OUTBOX_TO", 120, "`TXTTO`", "`TXTTO`"},
    {"LV_OUTBOX_MESSAGE", 300, "`MESSAGE`", "`MESSAGE`"},
    {"LV_OUTBOX_BATCH", 80, "`BATCH`", "`BATCH`"},
    {"LV_OUTBOX_CODING", 80, "`TXTCODING`", "`CODING`"},
    {"LV_OUTBOX_CREATE_TIME", 120, nullptr, "`CREATEDTIME`"},
    {"LV_OUTBOX_SIZE", 80, nullptr, "`SIZE`"},
};
constexpr FolderColumn kDrafts[] = {
    {"LV_DRAFTS_FROM", 120, "`TXTFROM`", "`TXTFROM`"},
    {"LV_DRAFTS_TO", 120, "`TXTTO`", "`TXTTO`"},
    {"LV_DRAFTS_MESSAGE", 300, "`MESSAGE`", "`MESSAGE`"},
    {"LV_DRAFTS_BATCH", 80, "`BATCH`", "`BATCH`"},
    {"LV_DRAFTS_CODING", 80, "`TXTCODING`", "`CODING`"},
    {"LV_DRAFTS_CREATE_TIME", 120, nullptr, "`CREATEDTIME`"},
    {"LV_DRAFTS_SIZE", 80, nullptr, "`SIZE`"},
};
constexpr FolderColumn kSentItems[] = {
    {"LV_SENT_ITEMS_FROM", 120, "`TXTFROM`", "`TXTFROM`"},
    {"LV_SENT_ITEMS_TO", 120, "`TXTTO`", "`TXTTO`"},
    {"LV_SENT_ITEMS_MESSAGE", 300, "`MESSAGE`", "`MESSAGE`"},
    {"LV_SENT_ITEMS_STATUS", 80, "`STATUS`", "`STATUS`"},
    {"LV_SENT_ITEMS_STAT_TIME", 120, nullptr, "`STATUSTIME`"},
    {"LV_SENT_ITEMS_SENT_TIME", 120, nullptr, "`SENTTIME`"},
    {"LV_SENT_ITEMS_BATCH", 80, "`BATCH`", "`BATCH`"},
    {"LV_SENT_ITEMS_CODING", 80, "`TXTCODING`", "`CODING`"},
    {"LV_SENT_ITEMS_SIZE", 80, nullptr, "`SIZE`"},
};
constexpr FolderColumn kDeletedItems[] = {
    {"LV_DELETED_ITEMS_FROM", 120, "`TXTFROM`", "`TXTFROM`"},
    {"LV_DELETED_ITEMS_TO", 120, "`TXTTO`", "`TXTTO`"},
    {"LV_DELETED_ITEMS_MESSAGE", 300, "`MESSAGE`", "`MESSAGE`"},
    {"LV_DELETED_ITEMS_CODING", 80, "`TXTCODING`", "`CODING`"},
    {"LV_DELETED_ITEMS_SIZE", 80, nullptr, "`SIZE`"},
    {"LV_DELETED_ITEMS_DEL_TIME", 120, nullptr, "`DELETEDTIME`"},
    {"LV_DELETED_ITEMS_ORIGIN", 80, "`ORIGIN`", "`ORIGIN`"},
};
constexpr FolderColumn kSchedule[] = {
    {"LV_SCHEDULE_FROM", 120, "`TXTFROM`", "`TXTFROM`"},
    {"LV_SCHEDULE_TO", 120, "`TXTTO`", "`TXTTO`"},
    {"LV_SCHEDULE_MESSAGE", 300, "`MESSAGE`", "`MESSAGE`"},
    {"LV_SCHEDULE_BATCH", 80, "`BATCH`", "`BATCH`"},
    {"LV_SCHEDULE_CODING", 80, "`TXTCODING`", "`CODING`"},
    {"LV_SCHEDULE_TIME", 120, nullptr, "`SCHEDULEDTIME`"},
    {"LV_OUTBOX_SIZE", 80, nullptr, "`SIZE`"},
};
// Phonebook rows stand for its subfolders, which OpenSelected opens by the row id, so only a name
// and a total are shown.
constexpr FolderColumn kPhonebook[] = {
    {"LV_PHONEBOOK_NAME", 160, "`NAME`", "`NAME`"},
    {"LV_PHONEBOOK_COUNT", 80, nullptr, "`TOTAL`"},
};
// FolderColumns hands out this table for Contacts and also for every kind its switch does not
// name, so a group's members get these columns too.
constexpr FolderColumn kContacts[] = {
    {"LV_CONTACTS_GSM", 120, "`GSM`", "`GSM`"},
    {"LV_CONTACTS_TITLE", 40, "`TITLE`", "`TITLE`"},
    {"LV_CONTACTS_NAME", 80, "`NAME`", "`NAME`"},
    {"LV_CONTACTS_SURNAME", 120, "`SURNAME`", "`SURNAME`"},
    {"LV_CONTACTS_REMARK", 80, "`REMARK`", "`REMARK`"},
    {"LV_CONTACTS_EMAIL", 80, "`EMAIL`", "`EMAIL`"},
    {"LV_CONTACTS_COMPANY", 80, "`COMPANY`", "`COMPANY`"},
    {"LV_CONTACTS_COUNTRY", 80, "`COUNTRY`", "`COUNTRY`"},
    {"LV_CONTACTS_BIRTHDATE", 60, "`BIRTHDATE`", "`BIRTHDATE`"},
    {"LV_CONTACTS_GROUPS", 100, nullptr, "`GROUPS`"},
};
constexpr FolderColumn kTemplates[] = {
    {"LV_TEMPLATES_NAME", 120, "`NAME`", "`NAME`"},
    {"LV_TEMPLATES_DESC", 240, nullptr, "`DESCRIPTION`"},
    {"LV_TEMPLATES_CREATE_TIME", 120, nullptr, "`CREATED`"},
};
constexpr FolderColumn kGroups[] = {
    {"LV_GROUPS_NAME", 160, "`NAME`", "`NAME`"},
    {"LV_GROUPS_MEMBERS", 80, nullptr, "`MEMBERS`"},
    {"LV_GROUPS_COMMENT", 240, nullptr, "`COMMENT`"},
    {"LV_GROUPS_CREATE_TIME", 120, nullptr, "`Created`"},
};

// Each button gives its image in the toolbar strip, the command it sends and the language key of
// its text. The same image and command recur across folders, as Export and Delete do, and only the
// key changes where the wording does, as with Delete Contact.
constexpr FolderButton kInboxButtons[] = {
    {29, 39005, "Reply"}, {5, 39004, "Forward"}, {4, 35044, "Export"}, {1, 35043, "Delete"}};
// Schedule shares these buttons with Outbox; see FolderButtons.
constexpr FolderButton kOutboxButtons[] = {{8, 35052, "Move to Drafts"}, {1, 35043, "Delete"}};
constexpr FolderButton kSentButtons[] = {
    {5, 35000, "Forward"}, {13, 35001, "Resend"}, {15, 35051, "New SMS to Recipient(s)"},
    {4, 35044, "Export"}, {1, 35043, "Delete"}};
constexpr FolderButton kDraftButtons[] = {
    {15, 1005, "Send"}, {3, 35046, "Edit"}, {4, 35044, "Export"}, {1, 35043, "Delete"}};
constexpr FolderButton kDeletedButtons[] = {{14, 32878, "Restore"}, {1, 35043, "Delete"}};
constexpr FolderButton kContactButtons[] = {
    {15, 35051, "New SMS"}, {3, 35046, "Edit"}, {10, kGroupMembershipCommand, "Group Membership"},
    {4, 35044, "Export"}, {1, 35043, "Delete"}};
constexpr FolderButton kMemberButtons[] = {
    {15, 35051, "New SMS"}, {3, 35046, "Edit"}, {4, 35044, "Export"}, {22, 35055, "Remove from Group"},
    {1, 35043, "Delete Contact"}};
constexpr FolderButton kTemplateButtons[] = {
    {15, 35051, "New SMS from Template"}, {3, 35046, "Edit"}, {2, 35045, "Duplicate"}, {4, 35044, "Export"},
    {1, 35043, "Delete"}};
constexpr FolderButton kGroupButtons[] = {
    {15, 35051, "New SMS"}, {9, 35053, "New Contact"}, {6, 35056, "Import Contacts"}, {4, 35044, "Export"},
    {2, 35045, "Duplicate"}, {3, 35046, "Edit"}, {0, 35054, "Empty Group"}, {1, 35043, "Delete"}};

// A query's folder kind and the number of its base statement's template, as QueryKind and
// QueryTemplate hand them out.
struct QueryEntry {
    int kind;
    int templ;
};
// Sized by QUERY_COUNT and listed in FolderQueryIndex order, because the lookups below index by
// the query number. Entry 0 is the inbox, entry 1 the drafts, and so on. Moving one entry would
// give a query another folder's kind and template.
constexpr QueryEntry kQueries[QUERY_COUNT] = {
    {FOLDER_INBOX, SQL_INBOX},           {FOLDER_DRAFTS, SQL_DRAFTS},     {FOLDER_OUTBOX, SQL_OUTBOX},
    {FOLDER_SENT_ITEMS, SQL_SENT_ITEMS}, {FOLDER_DELETED_ITEMS, SQL_DELETED_ITEMS},
    {FOLDER_SCHEDULE, SQL_SCHEDULE},     {FOLDER_CONTACTS, SQL_CONTACTS}, {FOLDER_GROUPS, SQL_GROUPS},
    {FOLDER_TEMPLATES, SQL_TEMPLATES},
};

} // namespace

int QueryKind(int query)
{
    // Expects a query number from 0 to QUERY_COUNT - 1, which it reads straight from kQueries by
    // position.
    return kQueries[query].kind;
}

int QueryTemplate(int query)
{
    return kQueries[query].templ;
}

// Messaging, Phonebook and Groups all map to the groups query. Contacts, and any kind not listed
// here such as a group's members, map to the contacts query.
int QueryOfKind(int kind)
{
    switch (kind) {
    case FOLDER_INBOX: return QUERY_INBOX;
    case FOLDER_DRAFTS: return QUERY_DRAFTS;
    case FOLDER_OUTBOX: return QUERY_OUTBOX;
    case FOLDER_SENT_ITEMS: return QUERY_SENT_ITEMS;
    case FOLDER_DELETED_ITEMS: return QUERY_DELETED_ITEMS;
    case FOLDER_SCHEDULE: return QUERY_SCHEDULE;
    case FOLDER_TEMPLATES: return QUERY_TEMPLATES;
    case FOLDER_MESSAGING:
    case FOLDER_PHONEBOOK:
    case FOLDER_GROUPS: return QUERY_GROUPS;
    default: return QUERY_CONTACTS;
    }
}

// Each named kind gets its own table. Contacts, and every kind the switch does not name, get the
// contacts' columns.
std::span<const FolderColumn> FolderColumns(int kind)
{
    switch (kind) {
    case FOLDER_MESSAGING: return kMessaging;
    case FOLDER_INBOX: return kInbox;
    case FOLDER_SENT_ITEMS: return kSentItems;
    case FOLDER_TEMPLATES: return kTemplates;
    case FOLDER_DRAFTS: return kDrafts;
    case FOLDER_OUTBOX: return kOutbox;
    case FOLDER_DELETED_ITEMS: return kDeletedItems;
    case FOLDER_SCHEDULE: return kSchedule;
    case FOLDER_PHONEBOOK: return kPhonebook;
    case FOLDER_GROUPS: return kGroups;
    default: return kContacts;
    }
}

// Messaging and Phonebook get an empty span, so they show no buttons. Schedule reuses the Outbox
// buttons. Any kind not named here gets the member buttons.
std::span<const FolderButton> FolderButtons(int kind)
{
    switch (kind) {
    case FOLDER_INBOX: return kInboxButtons;
    case FOLDER_SENT_ITEMS: return kSentButtons;
    case FOLDER_TEMPLATES: return kTemplateButtons;
    case FOLDER_DRAFTS: return kDraftButtons;
    case FOLDER_OUTBOX:
    case FOLDER_SCHEDULE: return kOutboxButtons;
    case FOLDER_DELETED_ITEMS: return kDeletedButtons;
    case FOLDER_CONTACTS: return kContactButtons;
    case FOLDER_GROUPS: return kGroupButtons;
    case FOLDER_MESSAGING:
    case FOLDER_PHONEBOOK: return {};
    default: return kMemberButtons;
    }
}

/*
 * Holds the base SELECT text of each folder statement, found by number, and fills the few
 * placeholders they carry. Fill walks a template once: "%%" becomes one percent sign, "%i" and
 * "%d" take the given integers in order, and "%s" vanishes, so templates with a clause slot come
 * out without one. The count statements are written out per folder kind; a kind not named there is
 * taken as a group's members, its group number got from GroupOfKind and tested against the groups
 * or hgroups bit mask. DefaultBaseTemplate maps a kind to a template number in the same way.
 */
#include "core/query/FolderSql.h"

#include "core/query/FolderKind.h"

#include <string_view>

namespace msg {

namespace {

// One entry of the table: a template number from FolderSqlId and its text.
struct Template {
    int id;
    const char* text;
};

// The texts are the contract with the views of the schema; the list view and
// the export rely on the pkid (or ID) being the first column of each.
constexpr Template kTemplates[] = {
    {SQL_DRAFTS, "SELECT `PKID`, `TXTFROM`, `TXTTO`, `MESSAGE`, `BATCH`, `TXTCODING`, locdt(`CREATEDTIME`) AS "
                 "`TXTCREATEDTIME`, `TXTSIZE`, `ISNEW`, `CODING`, `SIZE`, `CREATEDTIME` FROM vwd %s"},
    {SQL_INBOX, "SELECT `PKID`, `TXTFROM`, `TXTTO`, `MESSAGE`, `TXTCODING`, locdt(`RECEIVEDTIME`) AS "
                "`TXTRECEIVEDTIME`, `TXTSIZE`, `ISNEW` FROM vwi %s"},
    {SQL_OUTBOX, "SELECT `PKID`, `TXTFROM`, `TXTTO`, `MESSAGE`, `BATCH`, `TXTCODING`, locdt(`CREATEDTIME`) AS "
                 "`TXTCREATEDTIME` , `TXTSIZE`, `ISNEW` FROM vwo %s"},
    {SQL_SENT_ITEMS, "SELECT PKID, `TXTFROM`, `TXTTO`, `MESSAGE`, `STATUS`, locdt(`STATUSTIME`) AS `TXTSTATUSTIME`, "
                     "locdt(`SENTTIME`) AS `TXTSENTTIME`, `BATCH` AS `BATCH`, `TXTCODING`, `TXTSIZE` FROM VWSI %s"},
    {SQL_DELETED_ITEMS, "SELECT `PKID`, `TXTFROM`, `TXTTO`, `MESSAGE`, `TXTCODING`, `TXTSIZE`, locdt(`DELETEDTIME`) "
                        "AS `TXTDELETEDTIME`, `ORIGINTXT` FROM vwdi %s"},
    {SQL_TREE_COUNTERS, "SELECT ID, BOLD, LABEL FROM VWTREECOUNTER "},
    {SQL_CONTACTS, "SELECT c.`PKID`, `GSM`, `TITLE`, `NAME`, `SURNAME`, `REMARK`, `EMAIL`, `COMPANY`, `COUNTRY`, "
                   "OLEDT(`BIRTHDATE`) AS `TXTBIRTHDATE`, `GROUPS`, `HGROUPS`, `BIRTHDATE` FROM tblContact c %s"},
    {SQL_GROUP_MEMBERS, "SELECT c.`PKID`, c.`GSM`, c.`TITLE`, c.`NAME`, c.`SURNAME`, c.`REMARK`, c.`EMAIL`, "
                        "c.`COMPANY`, c.`COUNTRY`, OLEDT(c.`BIRTHDATE`) AS `TXTBIRTHDATE`, c.`GROUPS`, c.`HGROUPS`, "
                        "c.`BIRTHDATE` FROM tblContact c WHERE (case when %i < 64 then groups else hgroups "
                        "end)&(1<<%i%%64) "},
    {SQL_GROUP_ICONS, "SELECT `pkId`, `Name`, 0, `iconId` FROM tblGroup "},
    {SQL_GROUPS, "SELECT `pkId`+10, `Name`, `Members`, `Comment`, LOCDT(`Created`) AS `TXTCREATED`, IconId FROM "
                 "VWGROUPS "},
    {SQL_TEMPLATES, "SELECT `PKID`, `NAME`, `DESCRIPTION`, locdt(`CREATED`) AS `TXTCREATED` FROM tblTemplates "},
    {SQL_MESSAGING_ROOT, "SELECT ID, NAME, TOTAL FROM VWMESSAGING "},
    {SQL_PHONEBOOK_ROOT, "SELECT ID, NAME, TOTAL FROM VWPHONEBOOK "},
    {SQL_SCHEDULE, "SELECT `PKID`, `TXTFROM`, `TXTTO`, `MESSAGE`, `BATCH`, `TXTCODING`, locdt(`SCHEDULEDTIME`) AS "
                   "`TXTSCHEDULEDTIME` , `TXTSIZE` FROM vws %s"},
};

// Fills the template's "%i" placeholders in order and turns "%%" into "%";
// "%s" takes the empty text.
std::string Fill(std::string_view templ, std::initializer_list<int> numbers)
{
    std::string out;
    out.reserve(templ.size());
    // next advances only when a number is used; placeholders beyond the given numbers produce
    // nothing.
    auto next = numbers.begin();
    for (std::size_t i = 0; i < templ.size(); ++i) {
        // A '%' as the template's last character has no specifier after it and is copied as it is.
        if (templ[i] != '%' || i + 1 == templ.size()) {
            out.push_back(templ[i]);
            continue;
        }
        // i moves onto the specifier, so the loop's ++i resumes after the two-character sequence.
        const char spec = templ[++i];
        if (spec == '%') {
            out.push_back('%');
        } else if (spec == 'i' || spec == 'd') {
            if (next != numbers.end())
                out += std::to_string(*next++);
        } else if (spec != 's') {
            out.push_back('%');
            out.push_back(spec);
        }
    }
    return out;
}

} // namespace

const char* FolderSqlTemplate(int id)
{
    // Linear search over the fourteen entries; the first entry with the id wins.
    for (const Template& t : kTemplates) {
        if (t.id == id)
            return t.text;
    }
    return nullptr;
}

std::string FormatSqlTemplate(const char* templ)
{
    // A null template gives the empty text instead of reaching Fill.
    return templ ? Fill(templ, {}) : std::string();
}

std::string GroupMembersSql(int group)
{
    // The first %i gets the group, the second its bit position within a 64-bit mask. Example:
    // group 70 gives "when 70 < 64 then groups else hgroups end)&(1<<6%64)", which tests bit 6 of
    // hgroups; group 5 tests bit 5 of groups.
    return Fill(FolderSqlTemplate(SQL_GROUP_MEMBERS), {group, group % 64});
}

std::string FolderCountSql(int kind)
{
    switch (kind) {
    case FOLDER_MESSAGING: return "SELECT count(*) from VWMESSAGING ";
    case FOLDER_INBOX: return "SELECT count(*) from VWI ";
    case FOLDER_SENT_ITEMS: return "SELECT count(*) FROM vwsi ";
    // Templates and contacts count the table named by FolderTableName rather than a view.
    case FOLDER_TEMPLATES: return "SELECT count(*) FROM " + FolderTableName(kind) + " ";
    case FOLDER_DRAFTS: return "SELECT count(*) FROM vwd ";
    case FOLDER_OUTBOX: return "SELECT count(*) FROM vwo ";
    case FOLDER_DELETED_ITEMS: return "SELECT count(*) FROM vwdi ";
    case FOLDER_SCHEDULE: return "SELECT count(*) FROM vws ";
    case FOLDER_PHONEBOOK: return "SELECT count(*) from VWPHONEBOOK ";
    case FOLDER_CONTACTS: return "SELECT count(*) FROM " + FolderTableName(kind) + " ";
    case FOLDER_GROUPS: return "SELECT count(*) FROM tblGroup ";
    default: break;
    }
    // Kinds not listed above are taken as group-member kinds. Example: group 70 gives "(case when
    // 70 < 64 then groups else hgroups end) & (1<<6)".
    const int group = GroupOfKind(kind);
    return Fill("SELECT count(*) FROM tblContact WHERE \t\t\t\t\t(case when %i < 64 then groups else hgroups end) "
                "& (1<<%i) ",
                {group, group % 64});
}

int DefaultBaseTemplate(int kind)
{
    switch (kind) {
    case FOLDER_MESSAGING: return SQL_MESSAGING_ROOT;
    case FOLDER_INBOX: return SQL_INBOX;
    case FOLDER_SENT_ITEMS: return SQL_SENT_ITEMS;
    case FOLDER_TEMPLATES: return SQL_TEMPLATES;
    case FOLDER_DRAFTS: return SQL_DRAFTS;
    case FOLDER_OUTBOX: return SQL_OUTBOX;
    case FOLDER_DELETED_ITEMS: return SQL_DELETED_ITEMS;
    case FOLDER_SCHEDULE: return SQL_SCHEDULE;
    case FOLDER_PHONEBOOK: return SQL_PHONEBOOK_ROOT;
    case FOLDER_CONTACTS: return SQL_CONTACTS;
    case FOLDER_GROUPS: return SQL_GROUPS;
    // Every kind not listed is taken as a group's members, as in FolderCountSql's fallback.
    default: return SQL_GROUP_MEMBERS;
    }
}

} // namespace msg

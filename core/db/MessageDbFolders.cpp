// Folder operations of the message store: moving rows between the message
// folders, Deleted Items and Drafts, and the copies the list commands make.

#include "core/db/ChunkedChange.h"
#include "core/db/MessageDb.h"

#include <sqlite3.h>

#include <string_view>

namespace msg {

namespace {

// Kinds 11 to 138 (128 values) are group-member views, and TableOfKind maps them all to
// tblContact. No kind has the value 8.
enum FolderKind {
    kInbox = 1, kSentItems = 2, kTemplates = 3, kDrafts = 4, kOutbox = 5,
    kDeletedItems = 6, kSchedule = 7, kContacts = 9, kGroups = 10,
    kFirstGroupMembers = 11, kLastGroupMembers = 11 + 127
};

// The copy into Deleted Items of each message folder; the chosen rows' clause follows.
std::string CopyToDeletedItems(int folderKind)
{
    // Each copy stores the old PKID in FKID and a fixed ORIGIN: inbox 1, drafts 2, outbox 3, sent
    // items 4, schedule 5. kRestoreInto lists its inserts in that same order. Each text ends in
    // the table name and a space, so the caller appends its WHERE clause.
    switch (folderKind) {
    case kInbox:
        return "INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
               "`CREATEDTIME`, `DELETEDTIME`, `ORIGIN`) SELECT `PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, "
               "`SIZE`, `CODING`, `RECEIVEDTIME`, strftime('%s','now'), 1 FROM TBLINBOX ";
    case kDrafts:
        return "INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
               "`BATCH`, `CREATEDTIME`, `DELETEDTIME`, `ORIGIN`) SELECT `PKID`, `FROM`, `TO`, `CONTACT`, "
               "`MESSAGE`, `SIZE`, `CODING`, `BATCH`, `CREATEDTIME`, strftime('%s','now'), 2 FROM TBLDRAFT ";
    case kOutbox:
        return "INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
               "`BATCH`, `CREATEDTIME`, `DELETEDTIME`, `ORIGIN`) SELECT `PKID`, `FROM`, `TO`, `CONTACT`, "
               "`MESSAGE`, `SIZE`, `CODING`, `BATCH`, `CREATEDTIME`, strftime('%s','now'), 3 FROM TBLOUTBOX ";
    case kSentItems:
        return "INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
               "`BATCH`, `DELETEDTIME`, `ORIGIN`, `TIME`, `STATUSTIME`, `FKSTATUSID`) SELECT `PKID`, `FROM`, "
               "`TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, strftime('%s','now'), 4, `SENTTIME`, "
               "`STATUSTIME`, `FKSTATUSID` FROM TBLSENTITEMS ";
    case kSchedule:
        return "INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
               "`BATCH`, `TIME`, `DELETEDTIME`, `ORIGIN`) SELECT `PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, "
               "`SIZE`, `CODING`, `BATCH`, `SCHEDULEDTIME`, strftime('%s','now'), 5 FROM TBLSCHEDULE ";
    // With no copy, MoveToDeletedItems only deletes the chosen rows of templates, groups and
    // contacts.
    default:
        return {};
    }
}

// The table whose chosen rows a kind deletes; empty for a kind that is no folder.
std::string TableOfKind(int folderKind)
{
    switch (folderKind) {
    case kInbox: return "TBLINBOX";
    case kSentItems: return "TBLSENTITEMS";
    case kTemplates: return "tblTemplates";
    case kDrafts: return "TBLDRAFT";
    case kOutbox: return "TBLOUTBOX";
    case kDeletedItems: return "TBLDELETEDITEMS";
    case kSchedule: return "TBLSCHEDULE";
    case kGroups: return "tblGroup";
    default:
        if (folderKind == kContacts || (folderKind >= kFirstGroupMembers && folderKind <= kLastGroupMembers))
            return "tblContact";
        return {};
    }
}

// Each origin's way back from Deleted Items, under the row's old pkid. The
// caller's condition (empty, or a condition and " AND ") goes between WHERE and ORIGIN.
constexpr std::string_view kRestoreInto[] = {
    "INSERT INTO tblInbox(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `RECEIVEDTIME`, "
    "`ISNEW`) SELECT `FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, 0 "
    "FROM TBLDELETEDITEMS WHERE ",
    "INSERT INTO tblDraft(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
    "`CREATEDTIME`, `ISNEW`) SELECT `FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
    "`CREATEDTIME`, 0 FROM TBLDELETEDITEMS WHERE ",
    "INSERT INTO tblOutbox(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
    "`CREATEDTIME`, `ISNEW`) SELECT `FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
    "`CREATEDTIME`, 0 FROM TBLDELETEDITEMS WHERE ",
    "INSERT INTO tblSentItems(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
    "`SENTTIME`, `fkStatusId`, `STATUSTIME`) SELECT `FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, "
    "`CODING`, `BATCH`, `TIME`, `fkStatusId`, `STATUSTIME` FROM TBLDELETEDITEMS WHERE ",
    "INSERT INTO tblSchedule(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
    "`SCHEDULEDTIME`) SELECT `FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, `TIME` "
    "FROM TBLDELETEDITEMS WHERE ",
};

// Only space, tab, CR and LF count as blanks here.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Matches a case-insensitive "and" at the end that stands alone as a word: it must be the whole
// text or follow a blank or ')'. So "x=1 AND" and "(a)and" match, but "BRAND" does not, because
// its "AND" follows 'R'.
bool EndsWithWordAnd(std::string_view text)
{
    if (text.size() < 3)
        return false;
    const auto tail = text.substr(text.size() - 3);
    const bool isAnd = (tail[0] == 'A' || tail[0] == 'a') && (tail[1] == 'N' || tail[1] == 'n') &&
                       (tail[2] == 'D' || tail[2] == 'd');
    return isAnd && (text.size() == 3 || IsBlank(text[text.size() - 4]) || text[text.size() - 4] == ')');
}

// The restore's condition as a clause of its own: "WHERE" and the condition
// without its trailing "AND" (a word, so a condition ending in a name such as
// ORIGIN keeps its letters); empty for the empty condition.
std::string PurgeClause(const std::string& condition)
{
    // Trailing blanks go first so that "x AND " is seen as ending in AND.
    std::string_view text(condition);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    // After the three letters are dropped, the blank before them is stripped too. For example,
    // "`PKID`>5 AND " becomes "WHERE `PKID`>5", while "" or " and " gives an empty clause that
    // selects every row.
    if (EndsWithWordAnd(text))
        text.remove_suffix(3);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return {};
    return "WHERE " + std::string(text);
}

} // namespace

// Returns the number of rows deleted, because the chunk runner counts only the changes of the last
// statement. Each chunk copies its rows before deleting them, so the copy still finds them. An
// unknown kind sets lastError_ and returns 0.
int CMessageDb::MoveToDeletedItems(const std::string& clause, int folderKind)
{
    const std::string table = TableOfKind(folderKind);
    if (table.empty()) {
        lastError_ = u"not a folder that holds rows to delete";
        return 0;
    }
    const std::string chunk = std::string(" WHERE ") + kChunkRows + ";";
    const std::string remove = "DELETE FROM " + table + chunk;
    const std::string copy = CopyToDeletedItems(folderKind);
    const std::string rows = "SELECT `PKID` FROM " + table + " " + clause + ";";
    // Deleted Items is purged rather than copied into itself. This check comes after the strings
    // are built, which do not depend on it.
    if (folderKind == kDeletedItems)
        return PurgeDeletedItems(clause);
    if (copy.empty())
        return RunInChunks(rows, {remove});
    return RunInChunks(rows, {copy + chunk, remove});
}

// One insert per origin, each limited to the rows with its ORIGIN, puts rows back under their old
// pkid. The final delete then empties the restored rows from Deleted Items, and its count is
// returned. The condition arrives as a fragment that may end in AND, so PurgeClause turns it into
// a WHERE clause for naming the rows.
int CMessageDb::RestoreDeletedItems(const std::string& condition)
{
    std::vector<std::string> statements;
    // Counting from 1 ties each kRestoreInto entry to the ORIGIN values written by
    // CopyToDeletedItems.
    int origin = 1;
    for (const auto& insert : kRestoreInto)
        statements.push_back(std::string(insert) + kChunkRows + " AND `ORIGIN`=" + std::to_string(origin++) + ";");
    statements.push_back(std::string("DELETE FROM TBLDELETEDITEMS WHERE ") + kChunkRows + ";");
    return RunInChunks("SELECT `PKID` FROM TBLDELETEDITEMS " + PurgeClause(condition) + ";", statements);
}

// The whole-table pair lets the chunk runner replace the chunked deletes with one full DELETE.
// This applies when the clause names every row, checked inside the same transaction. Returns the
// rows deleted.
int CMessageDb::PurgeDeletedItems(const std::string& clause)
{
    // Deleted Items has no triggers: emptied whole, SQLite drops its pages
    // instead of taking each row out of nine indexes.
    return RunInChunks("SELECT `PKID` FROM TBLDELETEDITEMS " + clause + ";",
                       {std::string("DELETE FROM TBLDELETEDITEMS WHERE ") + kChunkRows + ";"}, {},
                       {"TBLDELETEDITEMS", "DELETE FROM TBLDELETEDITEMS;"});
}

// kOutbox reads from tblOutbox; every other kind reads from tblSchedule. The inserted draft gets a
// new pkid from the NULL first column, the current time and 1 in its last two columns. Returns the
// count of rows deleted from the source.
int CMessageDb::MoveToDrafts(const std::string& clause, int folderKind)
{
    const std::string source = folderKind == kOutbox ? "tblOutbox" : "tblSchedule";
    const std::string chunk = std::string(" WHERE ") + kChunkRows + ";";
    return RunInChunks("SELECT `PKID` FROM " + source + " " + clause + ";",
                       {"INSERT INTO tblDraft SELECT NULL, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
                        "`BATCH`, strftime('%s','now'), 1 FROM " + source + chunk,
                        "DELETE FROM " + source + chunk});
}

// An empty list moves every draft, since the WHERE is left out. The insert and delete run in one
// transaction, and their counts must match. Returns the number moved, or -1 when any step fails.
int CMessageDb::MoveDraftsToOutbox(const std::vector<std::int64_t>& ids)
{
    // The ids travel as one bound JSON array, however many there are.
    std::string list = "[";
    // The comma is added only once the list holds a number, so {3, 7} becomes "[3,7]".
    for (const std::int64_t id : ids)
        list += (list.size() > 1 ? "," : "") + std::to_string(id);
    list += "]";
    const std::string where = ids.empty() ? "" : " WHERE `PKID` IN (SELECT value FROM json_each(?1))";
    int moved = 0;
    const bool done = RunInTransaction([&] {
        CStatement insert;
        CStatement remove;
        // Ordering by PKID makes the new outbox rows take their ids in the drafts' order.
        if (!Prepare("INSERT INTO tblOutbox(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
                     "`CREATEDTIME`, `ISNEW`) SELECT `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
                     "`BATCH`, strftime('%s','now'), 1 FROM tblDraft" + where + " ORDER BY `PKID`;", insert)
            || !Prepare("DELETE FROM tblDraft" + where + ";", remove))
            return false;
        if (!ids.empty()) {
            insert.BindText(1, list);
            remove.BindText(1, list);
        }
        int inserted = 0;
        if (!TryStep(insert, inserted) || !TryStep(remove, moved))
            return false;
        if (inserted != moved) {
            lastError_ = u"the drafts changed while they were moved";
            return false;
        }
        return true;
    });
    return done ? moved : -1;
}

DbRows CMessageDb::SelectDrafts(const std::string& clause)
{
    return QueryRows("SELECT `PKID`, `TXTFROM`, `TXTTO`, `MESSAGE`, `BATCH`, `TXTCODING`, "
                     "locdt(`CREATEDTIME`) AS `TXTCREATEDTIME`, `TXTSIZE`, `ISNEW`, `CODING`, `SIZE`, "
                     "`CREATEDTIME` FROM vwd " + clause);
}

// Returns StepChange's result for deleting the single draft with this pkid.
int CMessageDb::DeleteDraft(std::int64_t pkid)
{
    CStatement statement;
    if (!Prepare("DELETE FROM TBLDRAFT WHERE PKID = ?;", statement))
        return 0;
    statement.BindInt64(1, pkid);
    return StepChange(statement);
}

// Copies rather than moves: the sent items stay, and each copy gets ISNEW 1 and the current time
// as CREATEDTIME.
int CMessageDb::ResendSentItems(const std::string& clause)
{
    return RunChange("INSERT INTO tblOutbox(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
                     "`CREATEDTIME`, `ISNEW`) SELECT `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
                     "`BATCH`, strftime('%s','now'), 1 FROM tblSentItems " + clause);
}

// Each chosen template gets a new row named 'Copy of ' plus its name, with the same text; CREATED
// is not set here.
int CMessageDb::CopyTemplates(const std::string& clause)
{
    return RunChange("INSERT INTO tblTemplates(`NAME`, `DESCRIPTION`) SELECT 'Copy of ' || `NAME`, "
                     "`DESCRIPTION` FROM tblTemplates " + clause);
}

// pkidList is pasted into the SQL as a comma-separated id list. The binder gives :value to every
// prepared statement, and BindNamed skips any statement that lacks that name. Returns the rows
// updated.
int CMessageDb::SetInboxIsNew(const std::string& pkidList, int value)
{
    return RunInChunks("SELECT `PKID` FROM tblInbox WHERE pkid in( " + pkidList + " );",
                       {std::string("UPDATE tblInbox SET isNew=:value WHERE ") + kChunkRows + ";"},
                       [value](CStatement& statement) { BindNamed(statement, ":value", value); });
}

} // namespace msg


// Contacts and templates as their dialogs read and write them.

#include "core/db/MessageDb.h"

#include "platform/text/Utf.h"

#include <sqlite3.h>

namespace msg {
namespace {

// Column order matters: LoadContact reads the eight text columns by index 0 to 7, BIRTHDATE at 8,
// GROUPS at 9 and HGROUPS at 10.
constexpr const char* kLoadContact =
    "SELECT `GSM`, `TITLE`, `NAME`, `SURNAME`, `REMARK`, `EMAIL`, `COMPANY`, `COUNTRY`, `BIRTHDATE`, `GROUPS`,"
    " `HGROUPS` FROM tblContact WHERE `PKID` = ?";
// The placeholder order differs from kLoadContact: birthdate is the sixth placeholder, before
// email. SaveContact binds by these positions.
constexpr const char* kInsertContact =
    "INSERT INTO tblContact(`gsm`, `title`, `name`, `surname`, `remark`, `birthdate`, `email`, `company`, `country`,"
    " `groups`, `hgroups`) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The first eleven placeholders match kInsertContact, so SaveContact binds both statements the
// same way; PKID is the twelfth.
constexpr const char* kUpdateContact =
    "UPDATE tblContact SET `gsm`=?, `title`=?, `name`=?, `surname`=?, `remark`=?, `birthdate`=?, `email`=?,"
    " `company`=?, `country`=?, `groups`=?, `hgroups`=? WHERE `PKID` = ?";

// These six whitespace characters are stripped from both ends of a template's name and text.
constexpr const char* kBlanks = " \t\r\n\v\f";

// Trims in place, so "  hi \n" becomes "hi", and text made only of blanks becomes empty. The tail
// is erased first so that the offset held in first stays valid for the second erase.
void Trim(std::string& text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(kBlanks) + 1);
    text.erase(0, first);
}

} // namespace

// Returns false when the statement cannot be prepared or no row has this pkid. On true, every
// field of contact is overwritten.
bool CMessageDb::LoadContact(std::int64_t pkid, ContactRecord& contact)
{
    CStatement statement;
    if (!Prepare(kLoadContact, statement))
        return false;
    statement.BindInt64(1, pkid);
    if (statement.Step() != SQLITE_ROW)
        return false;
    // The order follows the SELECT's first eight columns, with email at index 5, not the order of
    // the insert.
    std::string* texts[] = {&contact.gsm,    &contact.title, &contact.name,    &contact.surname,
                            &contact.remark, &contact.email, &contact.company, &contact.country};
    for (int i = 0; i < 8; ++i)
        *texts[i] = statement.ColumnText(i);
    // The date is cleared first, so a reused record loaded for a contact with a NULL birthdate
    // does not keep an older date.
    contact.birthDate.reset();
    if (!statement.ColumnIsNull(8))
        contact.birthDate = sqlite3_column_double(statement.get(), 8);
    contact.groups.groups = statement.ColumnInt64(9);
    contact.groups.hgroups = statement.ColumnInt64(10);
    return true;
}

// A pkid of 0 inserts a new contact; any other pkid updates that row. Returns 1 on success and 0
// otherwise.
int CMessageDb::SaveContact(std::int64_t pkid, const ContactRecord& contact)
{
    CStatement statement;
    if (!Prepare(pkid != 0 ? kUpdateContact : kInsertContact, statement))
        return 0;
    const std::string* texts[] = {&contact.gsm, &contact.title, &contact.name, &contact.surname, &contact.remark};
    for (int i = 0; i < 5; ++i)
        statement.BindText(i + 1, *texts[i]);
    contact.birthDate ? statement.BindDouble(6, *contact.birthDate) : statement.BindNull(6);
    statement.BindText(7, contact.email);
    statement.BindText(8, contact.company);
    statement.BindText(9, contact.country);
    statement.BindInt64(10, contact.groups.groups);
    statement.BindInt64(11, contact.groups.hgroups);
    if (pkid != 0)
        statement.BindInt64(12, pkid);
    int changes = 0;
    if (!TryStep(statement, changes))
        return 0;
    // Only an update can change zero rows, which happens when no row has the pkid.
    if (changes == 0) {
        // The contact was deleted meanwhile: nothing was saved.
        lastError_ = u"The contact no longer exists.";
        return 0;
    }
    return 1;
}

// Stops at the first step that yields no row. Returns an empty list when the statement cannot be
// prepared.
std::vector<std::string> CMessageDb::ContactTitles()
{
    std::vector<std::string> titles;
    CStatement statement;
    if (!Prepare("SELECT DISTINCT `TITLE` FROM tblContact", statement))
        return titles;
    while (statement.Step() == SQLITE_ROW)
        titles.push_back(statement.ColumnText(0));
    return titles;
}

bool CMessageDb::LoadTemplate(std::int64_t pkid, TemplateRecord& record)
{
    CStatement statement;
    if (!Prepare("SELECT `NAME`, `DESCRIPTION` FROM tblTemplates WHERE `PKID` = ?", statement))
        return false;
    statement.BindInt64(1, pkid);
    if (statement.Step() != SQLITE_ROW)
        return false;
    record.name = statement.ColumnText(0);
    record.text = statement.ColumnText(1);
    return true;
}

// Trims name and text in place, so the caller sees the stored values. The checks run in order:
// empty name, empty text, then a name clash. The clash check is skipped when the name equals
// loadedName, so saving a template under its own name succeeds.
TemplateSave CMessageDb::SaveTemplate(std::int64_t pkid, TemplateRecord& record, const std::string& loadedName)
{
    Trim(record.name);
    Trim(record.text);
    if (record.name.empty())
        return TemplateSave::EmptyName;
    if (record.text.empty())
        return TemplateSave::EmptyText;
    if (record.name != loadedName && CountMatching("tblTemplates", "`NAME`", record.name) > 0)
        return TemplateSave::NameExists;
    CStatement statement;
    // Only the insert sets CREATED, to the current Unix time in seconds; an update keeps the old
    // value.
    const char* sql = pkid != 0 ? "UPDATE tblTemplates SET `NAME`=?, `DESCRIPTION`=? WHERE `PKID` = ?"
                                : "INSERT INTO tblTemplates(`NAME`, `DESCRIPTION`, `CREATED`)"
                                  " VALUES(?, ?, (strftime('%s','now')))";
    if (!Prepare(sql, statement))
        return TemplateSave::PrepareFailed;
    statement.BindText(1, record.name);
    statement.BindText(2, record.text);
    if (pkid != 0)
        statement.BindInt64(3, pkid);
    int changes = 0;
    // An update whose pkid no longer exists changes no rows and is reported as WriteFailed.
    if (!TryStep(statement, changes) || changes == 0)
        return TemplateSave::WriteFailed;
    return TemplateSave::Saved;
}

} // namespace msg

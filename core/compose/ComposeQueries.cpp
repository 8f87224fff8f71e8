/*
 * Reads what the composer needs from the message store, one prepared statement per call, binding
 * every value by parameter index. A failed prepare or a missing row gives an empty result, never
 * an error. FindRecipientByGsm and ReadContactRecipients share ContactRow, so both depend on the
 * contacts folder's column order, with the pkid in column 0.
 */
#include "core/compose/ComposeQueries.h"

#include "core/db/MessageDb.h"
#include "core/query/FolderSql.h"
#include "core/query/SearchFilter.h"

#include <sqlite3.h>

namespace msg {
namespace {

// Skips column 0 and reads GSM, title, name and surname from columns 1 to 4, so the statement must
// have at least five columns.
RecipientRow ContactRow(const CStatement& statement)
{
    return RecipientRow{statement.ColumnText(1), statement.ColumnText(2), statement.ColumnText(3),
                        statement.ColumnText(4)};
}

} // namespace

std::vector<ContactSuggestion> QueryContactSuggestions(CMessageDb& db, const std::string& typed)
{
    std::vector<ContactSuggestion> found;
    // When SearchText leaves nothing, the query is never prepared: an empty result rather than a
    // LIKE '%%' that would match every contact.
    const std::string text = SearchText(typed);
    CStatement statement;
    // ?1 is used twice, so one bound value is matched against both the number and the joined name.
    if (text.empty() ||
        !db.Prepare("SELECT `GSM`, `NAME` || ' ' || `SURNAME` FROM tblContact "
                    "WHERE `GSM` LIKE '%' || ?1 || '%' OR `NAME` || ' ' || `SURNAME` LIKE '%' || ?1 || '%' "
                    "LIMIT " + std::to_string(kMaxContactSuggestions) + ";",
                    statement))
        return found;
    statement.BindText(1, text);
    while (statement.Step() == SQLITE_ROW)
        found.push_back({statement.ColumnText(0), statement.ColumnText(1)});
    return found;
}

std::optional<RecipientRow> FindRecipientByGsm(CMessageDb& db, const std::string& gsm)
{
    CStatement statement;
    // The folder's template supplies the column list that ContactRow's positions rely on; LIMIT 1
    // takes a single contact even when several share the number.
    if (!db.Prepare(FormatSqlTemplate(FolderSqlTemplate(SQL_CONTACTS)) + " WHERE `GSM` = ? LIMIT 1;",
                    statement))
        return std::nullopt;
    statement.BindText(1, gsm);
    if (statement.Step() != SQLITE_ROW)
        return std::nullopt;
    return ContactRow(statement);
}

RecipientRows ReadContactRecipients(CMessageDb& db, const std::string& contactQuery)
{
    RecipientRows rows;
    CStatement statement;
    // The column check guards ContactRow, which reads up to column 4.
    if (contactQuery.empty() || !db.Prepare(contactQuery, statement) || statement.ColumnCount() < 5)
        return rows;
    while (statement.Step() == SQLITE_ROW)
        rows.push_back(ContactRow(statement));
    return rows;
}

std::optional<DraftMessage> ReadDraft(CMessageDb& db, std::int64_t pkid)
{
    CStatement statement;
    if (!db.Prepare("SELECT `TO`, `FROM`, `MESSAGE`, `BATCH` FROM tblDraft WHERE `PKID` = ?;", statement))
        return std::nullopt;
    statement.BindInt64(1, pkid);
    if (statement.Step() != SQLITE_ROW)
        return std::nullopt;
    return DraftMessage{statement.ColumnText(0), statement.ColumnText(1), statement.ColumnText(2),
                        statement.ColumnText(3)};
}

std::vector<TemplateItem> ListTemplates(CMessageDb& db)
{
    std::vector<TemplateItem> items;
    CStatement statement;
    if (!db.Prepare("SELECT `PKID`, `NAME` FROM tblTemplates ORDER BY `PKID`;", statement))
        return items;
    while (statement.Step() == SQLITE_ROW)
        items.push_back({statement.ColumnInt64(0), statement.ColumnText(1)});
    return items;
}

std::string ReadTemplateText(CMessageDb& db, std::int64_t pkid)
{
    CStatement statement;
    if (!db.Prepare("SELECT `DESCRIPTION` FROM tblTemplates WHERE `PKID` = ?;", statement))
        return std::string();
    statement.BindInt64(1, pkid);
    // A missing template and an empty template text both give an empty string.
    return statement.Step() == SQLITE_ROW ? statement.ColumnText(0) : std::string();
}

} // namespace msg

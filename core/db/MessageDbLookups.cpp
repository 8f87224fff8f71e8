// Options, registered sender names and the single-value look-ups of the store.

#include "core/db/MessageDb.h"

#include "core/lang/LanguageTable.h"

#include <sqlite3.h>

namespace msg {

// Reads the first row of tblOptions into both outputs. It returns 0 and leaves the outputs
// unchanged when the prepare fails or the table has no row, and 1 otherwise. A NULL column comes
// back as empty text.
int CMessageDb::ReadOptions(std::string& appId, std::string& userName)
{
    CStatement statement;
    if (statement.Prepare(db_, "SELECT `APPID`, `USERNAME` FROM tblOptions;") != SQLITE_OK ||
        statement.Step() != SQLITE_ROW)
        return 0;
    appId = statement.ColumnText(0);
    userName = statement.ColumnText(1);
    return 1;
}

// Adds a new options row and returns 1. A failed insert shows the language table's APP_ERR_REG
// text to the user and returns 0.
int CMessageDb::StoreOptions(const std::string& appId, const std::string& userName)
{
    CStatement statement;
    if (!Prepare("INSERT INTO tblOptions(`APPID`, `USERNAME`) VALUES(?, ?);", statement))
        return 0;
    statement.BindText(1, appId);
    statement.BindText(2, userName);
    if (StepChange(statement) == 0) {
        ShowMessageBox(language_.LookupText(u"APP_ERR_REG"));
        return 0;
    }
    return 1;
}

int CMessageDb::StoreRegisteredSenders(const std::vector<std::string>& names)
{
    int changes = 0;
    // The delete and the inserts run as one lambda passed to RunInTransaction. The first failure
    // returns false, so no later step runs.
    const bool stored = RunInTransaction([&] {
        if (!TryChange("DELETE FROM tblRegSenders;", changes))
            return false;
        CStatement insert;
        if (!Prepare("INSERT INTO tblRegSenders(`NAME`) VALUES(?);", insert))
            return false;
        for (const auto& name : names) {
            // Reset comes before each bind, so the single prepared insert is reused for every name
            // instead of being prepared again.
            insert.Reset();
            insert.BindText(1, name);
            if (!TryStep(insert, changes))
                return false;
        }
        return true;
    });
    // The count gathered by TryChange and TryStep is returned only when the whole run succeeded;
    // otherwise the result is 0.
    return stored ? changes : 0;
}

void CMessageDb::LoadRegisteredSenders(std::vector<std::string>& names)
{
    // The vector is cleared first, so it ends up holding only the table's current names; each text
    // is moved out because the rows are discarded.
    names.clear();
    for (auto& row : QueryRows("SELECT `NAME` FROM tblRegSenders;"))
        names.push_back(std::move(row.at(0)));
}

int CMessageDb::CountMatching(const std::string& table, const std::string& column, const std::string& value)
{
    CStatement statement;
    // Only the value is bound as a parameter; the table and column names become part of the
    // statement text. A failed prepare gives -1.
    if (!Prepare("SELECT COUNT(*) FROM " + table + " WHERE " + column + " = ?;", statement))
        return -1;
    statement.BindText(1, value);
    return static_cast<int>(QueryInt(statement, -1));
}

int CMessageDb::GetContactIdByGsm(const std::string& number)
{
    CStatement statement;
    // Gives the contact's pkId, or -1 when the prepare fails or when QueryInt falls back to its
    // default.
    if (!Prepare("SELECT pkId FROM tblContact WHERE `GSM` = ?;", statement))
        return -1;
    statement.BindText(1, number);
    return static_cast<int>(QueryInt(statement, -1));
}

int CMessageDb::CountTableRows(const std::string& name)
{
    CStatement statement;
    if (!Prepare("SELECT count(*) FROM " + name + " ", statement))
        return -1;
    return static_cast<int>(QueryInt(statement, -1));
}

bool CMessageDb::HasPendingItems()
{
    CStatement statement;
    // EXISTS yields 0 or 1 as soon as one row is found, so the view is not counted in full. A
    // failed prepare reads as nothing pending.
    if (!Prepare("SELECT EXISTS (SELECT 1 FROM VWPENDINGITEMS);", statement))
        return false;
    return QueryInt(statement, 0) > 0;
}

std::string CMessageDb::GetContactNameByGsm(const std::string& number)
{
    CStatement statement;
    if (statement.Prepare(db_, "SELECT `NAME`, `SURNAME` FROM tblContact c WHERE GSM = ?;") != SQLITE_OK)
        return {};
    statement.BindText(1, number);
    if (statement.Step() != SQLITE_ROW)
        return {};
    // The name and surname are joined by one space, so an empty surname leaves a trailing space.
    // The result is empty text when no contact matches or the prepare fails.
    return statement.ColumnText(0) + " " + statement.ColumnText(1);
}

} // namespace msg

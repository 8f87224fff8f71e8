#include "core/csv/ContactImport.h"

#include "core/csv/CsvText.h"
#include "core/db/GroupBits.h"
#include "core/db/Statement.h"
#include "core/db/Transaction.h"
#include "core/text/TextRules.h"
#include "platform/dates/OleDate.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>

namespace msg {
namespace {

constexpr const char* kFieldColumns[kContactFieldCount] = {
    "`GSM`", "`TITLE`", "`NAME`", "`SURNAME`", "`EMAIL`", "`COMPANY`", "`COUNTRY`", "`REMARK`", "`BIRTHDATE`"};

// Column names are the program's own constants: only they enter the text.
std::string BuildInsert(const std::vector<ImportMappedColumn>& columns, int groupId)
{
    std::string names;
    std::string values;
    for (const ImportMappedColumn& mapped : columns) {
        names += ContactFieldColumn(mapped.field);
        names += ',';
        values += "?,";
    }
    return "INSERT INTO tblContact(" + names + (IsHighGroup(groupId) ? "`HGROUPS`" : "`GROUPS`") +
           ") VALUES(" + values + "?)";
}

std::string BuildGroupUpdate(int groupId)
{
    return IsHighGroup(groupId) ? "UPDATE tblContact SET `HGROUPS` = `HGROUPS` | ?1 WHERE `GSM` = ?2"
                                : "UPDATE tblContact SET `GROUPS` = `GROUPS` | ?1 WHERE `GSM` = ?2";
}

class CContactWriter {
public:
    CContactWriter(sqlite3* db, const ContactImportOptions& options)
        : db_(db), options_(options), mask_(GroupMemberMask(options.groupId))
    {
        for (const ImportMappedColumn& mapped : options.columns)
            if (mapped.field == ContactField::Gsm)
                gsmColumn_ = mapped.column;
    }

    bool Prepare(std::string& error)
    {
        if (insert_.Prepare(db_, BuildInsert(options_.columns, options_.groupId)) != SQLITE_OK ||
            update_.Prepare(db_, BuildGroupUpdate(options_.groupId)) != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    // One row: false with the error when the import must end.
    bool WriteRow(std::size_t line, std::string_view text, ContactImportResult& result)
    {
        CCsvFieldWalker walker(text, options_.separators);
        std::string number;
        int parameter = 0;
        for (const ImportMappedColumn& mapped : options_.columns) {
            ++parameter;
            const std::string_view raw = walker.Field(mapped.column);
            if (mapped.field == ContactField::Gsm) {
                if (CheckPhoneNumber(&number, raw, false) != 0) {
                    result.failed.push_back({line, gsmColumn_, ImportFailure::InvalidNumber});
                    return true;
                }
                insert_.BindText(parameter, number);
            } else if (mapped.field == ContactField::BirthDate) {
                const std::optional<double> date = ParseDate(ToUtf8(raw));
                date ? insert_.BindDouble(parameter, *date) : insert_.BindNull(parameter);
            } else {
                insert_.BindText(parameter, ToUtf8(raw));
            }
        }
        insert_.BindInt64(parameter + 1, mask_);
        const int rc = insert_.Step();
        insert_.Reset();
        if (rc == SQLITE_DONE) {
            ++result.inserted;
            return true;
        }
        if (sqlite3_extended_errcode(db_) != SQLITE_CONSTRAINT_UNIQUE) {
            result.error = sqlite3_errmsg(db_);
            return false;
        }
        // The number is someone's already: that contact joins the group.
        if (options_.groupId >= 0) {
            update_.BindInt64(1, mask_);
            update_.BindText(2, number);
            const int updated = update_.Step();
            update_.Reset();
            if (updated != SQLITE_DONE) {
                result.error = sqlite3_errmsg(db_);
                return false;
            }
        }
        result.failed.push_back({line, gsmColumn_, ImportFailure::Duplicate});
        return true;
    }

private:
    std::string ToUtf8(std::string_view raw) const
    {
        return options_.toUtf8 ? options_.toUtf8(raw) : std::string(raw);
    }
    std::optional<double> ParseDate(const std::string& text) const
    {
        return options_.parseDate ? options_.parseDate(text) : ParseImportDate(text);
    }

    sqlite3* db_;
    const ContactImportOptions& options_;
    const std::int64_t mask_;
    int gsmColumn_ = -1;
    CStatement insert_;
    CStatement update_;
};

} // namespace

const char* ContactFieldColumn(ContactField field)
{
    return kFieldColumns[static_cast<int>(field)];
}

std::optional<double> ParseImportDate(const std::string& text)
{
    platform::CivilTime civil;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        const char* s = text.data();
        const bool read = std::from_chars(s, s + 4, civil.year).ec == std::errc() &&
                          std::from_chars(s + 5, s + 7, civil.month).ec == std::errc() &&
                          std::from_chars(s + 8, s + 10, civil.day).ec == std::errc();
        double date = 0;
        if (read && platform::OleDateFromCivil(civil, date))
            return date;
        return std::nullopt;
    }
    double number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(number) &&
        platform::CivilFromOleDate(number, civil))
        return number;
    return std::nullopt;
}

ContactImportResult ImportContacts(sqlite3* db, const std::vector<std::string_view>& lines,
                                   const ContactImportOptions& options, bool commitWithFailures)
{
    ContactImportResult result;
    CContactWriter writer(db, options);
    if (!writer.Prepare(result.error))
        return result;
    CTransaction transaction(db);
    if (!transaction.Begun()) {
        result.error = sqlite3_errmsg(db);
        return result;
    }
    const std::size_t ignored = options.ignoreFirstRow ? 1 : 0;
    const std::size_t total = lines.size() - std::min(lines.size(), ignored);
    int gsmColumn = -1;
    for (const ImportMappedColumn& mapped : options.columns)
        if (mapped.field == ContactField::Gsm)
            gsmColumn = mapped.column;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i % 1000 == 0 && options.progress)
            options.progress(i, total);
        if (i == 0 && options.ignoreFirstRow) {
            result.failed.push_back({0, gsmColumn, ImportFailure::InvalidNumber});
            continue;
        }
        if (!writer.WriteRow(i, lines[i], result))
            return result; // the transaction rolls back
    }
    result.ok = true;
    if (result.failed.size() > ignored && !commitWithFailures)
        return result; // shown to the user first; nothing is kept meanwhile
    if (!transaction.Commit()) {
        result.ok = false;
        result.error = sqlite3_errmsg(db);
        return result;
    }
    result.committed = true;
    return result;
}

} // namespace msg

#include "core/csv/ContactImport.h"

#include "core/csv/CsvText.h"
#include "core/db/GroupBits.h"
#include "core/db/Statement.h"
#include "core/db/Transaction.h"
#include "core/text/TextRules.h"
#include "platform/dates/OleDate.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace msg {
namespace {

constexpr const char* kFieldColumns[kContactFieldCount] = {
    "`GSM`", "`TITLE`", "`NAME`", "`SURNAME`", "`EMAIL`", "`COMPANY`", "`COUNTRY`", "`REMARK`", "`BIRTHDATE`"};

// Column names are the program's own constants: only they enter the text.
// Rows are first staged in a table of this connection's own, then checked and
// moved into the address book with one statement each: a row-by-row INSERT
// into tblContact pays for a statement journal per row (the table has a
// trigger), which made an import many times slower than the move.
constexpr const char* kCreateStage =
    "CREATE TEMP TABLE import_contacts(line INTEGER PRIMARY KEY, f0, f1, f2, f3, f4, f5, f6, f7, f8)";
constexpr const char* kIndexStage = "CREATE INDEX temp.import_contacts_gsm ON import_contacts(f0, line)";
constexpr const char* kDropStage = "DROP TABLE IF EXISTS temp.import_contacts";
constexpr const char* kBeginStage = "SAVEPOINT import_stage";
constexpr const char* kEndStage = "RELEASE import_stage";
constexpr const char* kUndoStage = "ROLLBACK TO import_stage; RELEASE import_stage";
// A staged row is a duplicate when the book has its number or an earlier row of the file does.
constexpr const char* kDuplicateCondition =
    "(EXISTS(SELECT 1 FROM main.tblContact c WHERE c.`GSM` = r.f0)"
    " OR EXISTS(SELECT 1 FROM temp.import_contacts e WHERE e.f0 = r.f0 AND e.line < r.line))";

std::string StageInsert()
{
    return "INSERT INTO temp.import_contacts VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
}

// Column names are the program's own constants: only they enter the text.
std::string MoveInsert(const std::vector<ImportMappedColumn>& columns, int groupId)
{
    std::string names;
    std::string values;
    for (const ImportMappedColumn& mapped : columns) {
        names += ContactFieldColumn(mapped.field);
        names += ',';
        values += "r.f" + std::to_string(static_cast<int>(mapped.field)) + ',';
    }
    return "INSERT INTO main.tblContact(" + names + (IsHighGroup(groupId) ? "`HGROUPS`" : "`GROUPS`") +
           ") SELECT " + values + "?1 FROM temp.import_contacts r WHERE NOT " + kDuplicateCondition +
           " ORDER BY r.line";
}

std::string GroupUpdate(int groupId)
{
    const char* column = IsHighGroup(groupId) ? "`HGROUPS`" : "`GROUPS`";
    return std::string("UPDATE main.tblContact SET ") + column + " = " + column +
           " | ?1 WHERE `GSM` IN (SELECT f0 FROM temp.import_contacts)";
}

class CContactImport {
public:
    CContactImport(sqlite3* db, const ContactImportOptions& options, ContactImportResult& result)
        : db_(db), options_(options), result_(result), mask_(GroupMemberMask(options.groupId))
    {
        for (const ImportMappedColumn& mapped : options.columns)
            if (mapped.field == ContactField::Gsm)
                gsmColumn_ = mapped.column;
    }

    ~CContactImport() { sqlite3_exec(db_, kDropStage, nullptr, nullptr, nullptr); }

    // Parses the lines into the stage, in a transaction of the stage's own:
    // it writes this connection's temporary table alone and holds no lock on
    // the store, however long the file.
    bool StageLines(const std::vector<std::string_view>& lines)
    {
        if (!Exec(kBeginStage))
            return false;
        if (Exec(kDropStage) && Exec(kCreateStage) && Stage(lines) && Exec(kIndexStage) && Exec(kEndStage))
            return true;
        const std::string error = result_.error;
        sqlite3_exec(db_, kUndoStage, nullptr, nullptr, nullptr);
        result_.error = error;
        return false;
    }

    // Checks the staged rows against the book and moves them in (within the
    // caller's write transaction).
    bool Write()
    {
        if (!CollectDuplicates() || !JoinGroup() || !Move())
            return false;
        ReportUnreadDates();
        return true;
    }

private:
    bool Fail()
    {
        result_.error = sqlite3_errmsg(db_);
        return false;
    }
    bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail(); }

    std::string ToUtf8(std::string_view raw) const { return CsvFieldText(raw, options_.toUtf8); }
    std::optional<double> ParseDate(const std::string& text) const
    {
        return options_.parseDate ? options_.parseDate(text) : ParseImportDate(text);
    }

    bool Stage(const std::vector<std::string_view>& lines)
    {
        CStatement stage;
        if (stage.Prepare(db_, StageInsert()) != SQLITE_OK)
            return Fail();
        const std::size_t ignored = options_.ignoreFirstRow ? 1 : 0;
        const std::size_t total = lines.size() - std::min(lines.size(), ignored);
        std::string number;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i % 1000 == 0 && options_.progress)
                options_.progress(i, total);
            if (i == 0 && options_.ignoreFirstRow) {
                result_.failed.push_back({0, gsmColumn_, ImportFailure::InvalidNumber});
                continue;
            }
            if (!StageRow(stage, i, lines[i], number))
                continue;
            if (stage.Step() != SQLITE_DONE)
                return Fail();
            stage.Reset();
        }
        return true;
    }

    // Binds one row; false (and listed as failed) when its number fails the rule.
    bool StageRow(CStatement& stage, std::size_t line, std::string_view text, std::string& number)
    {
        sqlite3_clear_bindings(stage.get());
        stage.BindInt64(1, static_cast<std::int64_t>(line));
        CCsvFieldWalker walker(text, options_.separators);
        for (const ImportMappedColumn& mapped : options_.columns) {
            const int parameter = 2 + static_cast<int>(mapped.field);
            const std::string_view raw = walker.Field(mapped.column);
            if (mapped.field == ContactField::Gsm) {
                if (CheckPhoneNumber(&number, raw, false) != 0) {
                    result_.failed.push_back({line, gsmColumn_, ImportFailure::InvalidNumber});
                    return false;
                }
                stage.BindText(parameter, number);
            } else if (mapped.field == ContactField::BirthDate) {
                std::string text = ToUtf8(raw);
                const std::optional<double> date = ParseDate(text);
                date ? stage.BindDouble(parameter, *date) : stage.BindNull(parameter);
                if (!date && text.find_first_not_of(" \t") != std::string::npos)
                    unreadDates_.push_back({line, std::move(text)});
            } else {
                stage.BindText(parameter, ToUtf8(raw));
            }
        }
        return true;
    }

    bool CollectDuplicates()
    {
        CStatement duplicates;
        if (duplicates.Prepare(db_, std::string("SELECT r.line FROM temp.import_contacts r WHERE ") +
                                        kDuplicateCondition + " ORDER BY r.line") != SQLITE_OK)
            return Fail();
        int rc = SQLITE_ROW;
        while ((rc = duplicates.Step()) == SQLITE_ROW)
            result_.failed.push_back({static_cast<std::size_t>(duplicates.ColumnInt64(0)), gsmColumn_,
                                      ImportFailure::Duplicate});
        if (rc != SQLITE_DONE)
            return Fail();
        std::stable_sort(result_.failed.begin(), result_.failed.end(),
                         [](const ImportFailedRow& a, const ImportFailedRow& b) { return a.line < b.line; });
        return true;
    }

    // Contacts that had a number of the file already join the group.
    bool JoinGroup()
    {
        if (options_.groupId < 0)
            return true;
        CStatement update;
        if (update.Prepare(db_, GroupUpdate(options_.groupId)) != SQLITE_OK)
            return Fail();
        update.BindInt64(1, mask_);
        return update.Step() == SQLITE_DONE || Fail();
    }

    bool Move()
    {
        CStatement move;
        if (move.Prepare(db_, MoveInsert(options_.columns, options_.groupId)) != SQLITE_OK)
            return Fail();
        move.BindInt64(1, mask_);
        if (move.Step() != SQLITE_DONE)
            return Fail();
        result_.inserted = static_cast<std::size_t>(sqlite3_changes(db_));
        return true;
    }

    struct UnreadDate {
        std::size_t line;
        std::string text;
    };

    // Only rows that became contacts count: a failed row's date was not stored.
    void ReportUnreadDates()
    {
        auto failed = result_.failed.begin(); // in line order, as the dates are
        for (UnreadDate& date : unreadDates_) {
            while (failed != result_.failed.end() && failed->line < date.line)
                ++failed;
            if (failed != result_.failed.end() && failed->line == date.line)
                continue;
            ++result_.unreadDates;
            if (result_.unreadDateSamples.size() < kUnreadDateSamples)
                result_.unreadDateSamples.push_back(std::move(date.text));
        }
    }

    sqlite3* db_;
    const ContactImportOptions& options_;
    ContactImportResult& result_;
    const std::int64_t mask_;
    int gsmColumn_ = -1;
    std::vector<UnreadDate> unreadDates_;
};

// The number the digits spell; false unless every character is a digit, so
// "4x" or "-4" is no day.
bool ReadDigits(std::string_view digits, int& value)
{
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc();
}

} // namespace

const char* ContactFieldColumn(ContactField field)
{
    return kFieldColumns[static_cast<int>(field)];
}

std::optional<double> ParseImportDate(const std::string& text)
{
    platform::CivilTime civil;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        const std::string_view s(text);
        double date = 0;
        if (ReadDigits(s.substr(0, 4), civil.year) && ReadDigits(s.substr(5, 2), civil.month) &&
            ReadDigits(s.substr(8, 2), civil.day) && platform::OleDateFromCivil(civil, date))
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
    auto failed = [&result] {
        result.failed.clear();
        result.inserted = 0;
        result.unreadDates = 0;
        result.unreadDateSamples.clear();
        return result;
    };
    // Declared first: the stage is dropped after the transaction has ended.
    CContactImport import(db, options, result);
    // Only the check and the move into the book hold the store's write lock,
    // not the reading of the file.
    if (!import.StageLines(lines))
        return failed();
    CTransaction transaction(db);
    if (!transaction.Begun()) {
        result.error = sqlite3_errmsg(db);
        return failed();
    }
    if (!import.Write())
        return failed(); // the transaction rolls back
    result.ok = true;
    const std::size_t ignored = options.ignoreFirstRow ? 1 : 0;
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

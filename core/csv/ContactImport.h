#pragma once
// Writing the rows of a delimited file into the address book. The file is
// read into a temporary table of the connection's own first, holding no lock
// on the store; the check against the book and the move into it are then one
// transaction: when rows fail and the caller only wants to see them, nothing
// is kept; when the caller accepts the failures, the good rows are committed.
// No transaction stays open while the user looks at the failures.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace msg {

// The importable fields of a contact, in the order of the field menu.
enum class ContactField { Gsm, Title, Name, Surname, Email, Company, Country, Remark, BirthDate };
inline constexpr int kContactFieldCount = 9;
// The column of tblContact a field is written to.
const char* ContactFieldColumn(ContactField field);

enum class ImportFailure {
    InvalidNumber, // the number fails the phone-number rule
    Duplicate,     // the number belongs to a contact already
};

struct ImportFailedRow {
    std::size_t line = 0; // index into the lines
    int column = -1;      // the file column that failed (the number's)
    ImportFailure reason = ImportFailure::InvalidNumber;
};

struct ImportMappedColumn {
    int column = -1; // the file column
    ContactField field = ContactField::Gsm;
};

struct ContactImportOptions {
    // Mapped file columns in increasing order; the number must be among them.
    std::vector<ImportMappedColumn> columns;
    std::string separators = ";";
    bool ignoreFirstRow = false;
    // The group the contacts join; negative for none.
    int groupId = -1;
    // A field's bytes as UTF-8 (the file's code page); identity when empty.
    // A NUL character is never stored (CsvFieldText).
    std::function<std::string(std::string_view)> toUtf8;
    // A birth-date text as an OLE date; none stores NULL. When empty, ISO
    // dates (yyyy-MM-dd) and plain numbers (OLE dates, as our export writes
    // them) are read.
    std::function<std::optional<double>(const std::string&)> parseDate;
    // Called before row 0 and every 1000 rows: the row index and the total.
    std::function<void(std::size_t row, std::size_t total)> progress;
};

// How many of the birth dates not understood the result quotes.
inline constexpr std::size_t kUnreadDateSamples = 3;

struct ContactImportResult {
    bool ok = false;          // false: an error rolled everything back
    bool committed = false;   // the rows are in the book
    std::string error;        // SQLite's text when not ok
    std::size_t inserted = 0; // new contacts
    std::vector<ImportFailedRow> failed; // the ignored header row first, when set
    // Birth dates of new contacts that were not blank and not understood, so
    // stored as NULL; the user is told. The first few as the file has them
    // (in UTF-8), in file order.
    std::size_t unreadDates = 0;
    std::vector<std::string> unreadDateSamples;
};

// Imports the lines. A row whose number fails the rule is not written; a row
// whose number exists already adds that contact to the group and is listed as
// a duplicate. Failures beyond the ignored header: committed only when
// `commitWithFailures` is set, else everything is rolled back. Any other
// error rolls the whole import back.
ContactImportResult ImportContacts(sqlite3* db, const std::vector<std::string_view>& lines,
                                   const ContactImportOptions& options, bool commitWithFailures);

// ISO yyyy-MM-dd or a plain number as an OLE date; none for anything else.
std::optional<double> ParseImportDate(const std::string& text);

} // namespace msg

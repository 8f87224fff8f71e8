#pragma once
// The export command: runs a folder statement, asks for a file, picks the
// writer by the file's extension and drives it over the rows.

#include "core/export/SqliteExport.h"
#include "core/export/ExportQuery.h"

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace msg {

class CLanguageTable;

enum class ExportOutcome {
    Written,
    Cancelled,          // the user closed the dialog
    UnknownExtension,   // neither csv, html nor xls: nothing written
    QueryFailed,
    TooManyRows,
    OpenFailed,
    WriteFailed,
};

// Writes the rows of the running statement as they come: the header row
// (column names), then every data row. With an id column the first column is
// the pkid, written as an id cell (application id, ":", pkid). Written, or:
// TooManyRows when there are more rows than the format holds (the rest of
// the rows is then counted: rows.RowsSeen()), WriteFailed when there are more
// columns than the format holds, a cell did not fit or the file could not be
// written (the writer's Message() tells why), QueryFailed when a step of the
// statement failed (rows.Error()). A failure leaves no file the export made.
ExportOutcome ExportTable(SqliteExport& writer, ExportQuery& rows);

// A header name as the export shows it: the first and the last backtick and
// the first "TXT" removed.
std::string ExportHeaderName(std::string name);

// The writer for a file name by its extension (csv, html, xls; any case);
// null for any other extension.
std::unique_ptr<SqliteExport> MakeExportWriter(const std::string& path, std::string_view idPrefix);

// Columns left out of an export of a folder kind: the first exported column
// and how many columns at the end are skipped.
int ExportFirstColumn(int kind);
int ExportSkippedColumns(int kind);

// What the save-file dialog is asked to show.
struct SaveFileRequest {
    std::string defaultExtension = "csv";
    std::string filter = "Excel File (*.xls)|*.xls|CSV File (*.csv)|*.csv|HTML File (*.html)|*.html||";
    bool hideReadOnly = true;
    bool overwritePrompt = true;
};

// The windows fill these: the save-file dialog (returns the chosen path, or
// the empty text when the user cancelled) and the error box.
struct ExportDialogs {
    std::function<std::string(const SaveFileRequest&)> saveFile;
    std::function<void(const std::u16string& text)> showError;
};
void SetExportDialogs(ExportDialogs dialogs);

// Runs `sql` on the connection, asks for the file and writes it. Every
// failure but a cancel or an unknown extension is shown in the error box
// (texts from `texts`). `appId` is the client application id.
ExportOutcome ExportView(sqlite3* connection, const std::string& sql, int kind, std::string_view appId,
                         const CLanguageTable& texts);

// The same in its three steps, for a window that writes the file on a
// worker: the first and the last on the window's thread, the write on the
// worker's own connection.
//
// Prepares the statement (runs nothing): false, with the error box shown,
// when it cannot run.
bool CheckExportQuery(sqlite3* connection, const std::string& sql, int kind, const CLanguageTable& texts);
// The save-file dialog: the chosen path, or empty when the user cancelled.
std::string AskExportFileName();

// What the write came to: the outcome and what its box names.
struct ExportReport {
    ExportOutcome outcome = ExportOutcome::Written;
    long long rowsSeen = 0;    // TooManyRows: every row of the statement
    std::string error;         // QueryFailed: SQLite's reason
    bool cellRefused = false;  // WriteFailed: an xls cell too long
};
// Writes the rows of `sql` to `path`, the writer chosen by its extension.
// Shows nothing; a failure leaves no file.
ExportReport ExportToFile(sqlite3* connection, const std::string& sql, int kind, std::string_view appId,
                          const std::string& path);
// Shows the error box of a failed write (none when it was written or the
// extension was unknown).
void ShowExportFailure(const ExportReport& report, const std::string& path, const CLanguageTable& texts);

} // namespace msg

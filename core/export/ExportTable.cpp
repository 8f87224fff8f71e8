/*
 * Exports a folder statement to a file. ExportView prepares the statement once as a check, asks
 * for a path through the save-file callback, then ExportToFile prepares it again, picks the writer
 * by extension, opens the file and lets ExportTable step the rows into it. ExportTable drives any
 * writer through the header row, the data rows and the close, and on any failure calls Discard.
 * The dialog callbacks live in one shared ExportDialogs guarded by a mutex: each use copies its
 * callback out under the lock and calls it after the lock is released.
 */
#include "core/export/ExportTable.h"

#include "core/export/SqliteExportCsv.h"
#include "core/export/SqliteExportHtml.h"
#include "core/export/SqliteExportXls.h"
#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace msg {

namespace {

// Function-local statics are built on first use, and that first build is thread-safe; Dialogs() is
// read or replaced only while this mutex is held.
std::mutex& DialogsMutex()
{
    static std::mutex m;
    return m;
}

ExportDialogs& Dialogs()
{
    static ExportDialogs dialogs;
    return dialogs;
}

void EraseFirst(std::string& text, std::string_view what)
{
    const std::size_t at = text.find(what);
    if (at != std::string::npos)
        text.erase(at, what.size());
}

// The extension without its dot, lowercased byte by byte: "out.CSV" gives "csv". A name with no
// extension gives the empty text, which matches no writer.
std::string LowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

struct ErrorText {
    const char16_t* key;
    const char16_t* fallback;   // when the language table lacks the key
};

constexpr ErrorText kOpenError{u"EXPORT_ERR_OPEN", u"Could not open the file \"%1\" for writing."};
constexpr ErrorText kWriteError{u"EXPORT_ERR_WRITE", u"Could not write the file \"%1\"."};
constexpr ErrorText kRowsError{u"EXPORT_ERR_TOO_MANY_ROWS",
                               u"An Excel sheet holds at most 65,535 rows under its header; this export has %1 "
                               u"rows. Export fewer rows, or choose CSV or HTML."};
constexpr ErrorText kCellError{u"EXPORT_ERR_CELL_TOO_LONG",
                               u"A cell holds more text than an Excel cell takes (32,767 characters). Choose CSV "
                               u"or HTML."};
constexpr ErrorText kQueryError{u"EXPORT_ERR_QUERY", u"The rows to export could not be read: %1"};

// Uses the translated text when the table has the key, else the fallback, and puts `argument` in
// place of the first "%1" only. The callback is called after the lock is released, so an open box
// holds no lock.
void ShowError(const CLanguageTable& texts, const ErrorText& error, const std::string& argument)
{
    std::u16string text = texts.LookupText(error.key);
    if (text.empty())
        text = error.fallback;
    const std::size_t at = text.find(u"%1");
    if (at != std::u16string::npos)
        text.replace(at, 2, platform::Utf8ToUtf16(argument));
    std::function<void(const std::u16string&)> show;
    {
        std::lock_guard lock(DialogsMutex());
        show = Dialogs().showError;
    }
    if (show)
        show(text);
}

std::string AskFileName()
{
    std::function<std::string(const SaveFileRequest&)> ask;
    {
        std::lock_guard lock(DialogsMutex());
        ask = Dialogs().saveFile;
    }
    // With no saveFile callback set, the answer is the empty text, which ExportView treats as a
    // cancel.
    return ask ? ask(SaveFileRequest{}) : std::string();
}

} // namespace

// Example: "`dateTXT`" loses its first backtick, then its last (giving "dateTXT"), then "TXT",
// which leaves "date". A name with a single backtick loses only that one, since rfind then finds
// none.
std::string ExportHeaderName(std::string name)
{
    EraseFirst(name, "`");
    const std::size_t last = name.rfind('`');
    if (last != std::string::npos)
        name.erase(last, 1);
    EraseFirst(name, "TXT");
    return name;
}

namespace {

// Every early return of ExportTable goes through here, so the writer can remove a file it made or
// emptied.
ExportOutcome Fail(SqliteExport& writer, ExportOutcome outcome)
{
    writer.Discard();
    return outcome;
}

void WriteRow(SqliteExport& writer, const ExportQuery& rows, int r)
{
    writer.BeginRow();
    for (int c = 0; c < rows.Columns(); ++c) {
        if (c > 0)
            writer.CellSeparator();
        if (c == 0 && rows.IdColumn())
            writer.IdCell(r, 0, rows.Cell(0));
        else
            writer.DataCell(r, c, rows.Cell(c));
    }
    writer.EndRow();
}

} // namespace

ExportOutcome ExportTable(SqliteExport& writer, ExportQuery& rows)
{
    // Columns are checked before anything is written; a MaxColumns of 0 means no limit.
    if (writer.MaxColumns() && rows.Columns() > writer.MaxColumns())
        return Fail(writer, ExportOutcome::WriteFailed);
    writer.BeginDocument();
    writer.BeginRow();
    for (int c = 0; c < rows.Columns(); ++c) {
        if (c > 0)
            writer.CellSeparator();
        writer.HeaderCell(0, c, ExportHeaderName(rows.Names()[static_cast<std::size_t>(c)]));
    }
    writer.EndRow();
    // Data rows the format holds under its header; the one row past them
    // refuses the export.
    const long long maxRows = writer.MaxRows() ? writer.MaxRows() - 1 : -1;
    for (int r = 0; rows.Next(); ++r) {
        // With a MaxRows of 10 the header takes one row and maxRows is 9: rows r = 0..8 are
        // written, and the tenth Next (r == 9) refuses. With no limit maxRows is -1, which r never
        // equals. SkipRest steps the remaining rows so that RowsSeen gives the full count for the
        // message, unless the stepping itself failed.
        if (r == maxRows) {
            rows.SkipRest();
            return Fail(writer, rows.Failed() ? ExportOutcome::QueryFailed : ExportOutcome::TooManyRows);
        }
        WriteRow(writer, rows, r);
        // Checked after every row, so a failed write or a refused xls cell stops the export
        // instead of stepping the remaining rows.
        if (writer.Failed())
            return Fail(writer, ExportOutcome::WriteFailed);
    }
    // Next also returns false on a failed step, so only Failed() tells the end of the rows from an
    // error.
    if (rows.Failed())
        return Fail(writer, ExportOutcome::QueryFailed);
    writer.EndDocument();
    if (!writer.Close())
        return Fail(writer, ExportOutcome::WriteFailed);
    return ExportOutcome::Written;
}

std::unique_ptr<SqliteExport> MakeExportWriter(const std::string& path, std::string_view idPrefix)
{
    const std::string ext = LowerExtension(path);
    if (ext == "csv")
        return std::make_unique<SqliteExportCsv>(idPrefix);
    if (ext == "html")
        return std::make_unique<SqliteExportHtml>(idPrefix);
    if (ext == "xls")
        return std::make_unique<SqliteExportXls>(idPrefix);
    return nullptr;
}

// Sent items export from statement column 0; every other kind leaves out column 0.
int ExportFirstColumn(int kind)
{
    return kind == FOLDER_SENT_ITEMS ? 0 : 1;
}

int ExportSkippedColumns(int kind)
{
    // Kinds are compared by value: every kind at or above FOLDER_CONTACTS drops 3 trailing
    // columns, and a kind that no test matches drops none.
    if (kind == FOLDER_INBOX || kind == FOLDER_SENT_ITEMS || kind == FOLDER_DRAFTS)
        return 4;
    if (kind == FOLDER_OUTBOX || kind >= FOLDER_CONTACTS)
        return 3;
    return 0;
}

void SetExportDialogs(ExportDialogs dialogs)
{
    std::lock_guard lock(DialogsMutex());
    Dialogs() = std::move(dialogs);
}

bool CheckExportQuery(sqlite3* connection, const std::string& sql, int kind, const CLanguageTable& texts)
{
    // The statement is only prepared, never stepped; this ExportQuery ends at return, so
    // ExportToFile prepares the statement again.
    ExportQuery rows;
    if (!rows.Prepare(connection, sql, ExportFirstColumn(kind), ExportSkippedColumns(kind))) {
        ShowError(texts, kQueryError, rows.Error());
        return false;
    }
    return true;
}

std::string AskExportFileName()
{
    return AskFileName();
}

ExportReport ExportToFile(sqlite3* connection, const std::string& sql, int kind, std::string_view appId,
                          const std::string& path)
{
    ExportReport report;
    ExportQuery rows;
    // The statement is prepared before the writer is made or the file is opened, so a query that
    // cannot run leaves the disk untouched. An unknown extension likewise returns before any file
    // exists.
    if (!rows.Prepare(connection, sql, ExportFirstColumn(kind), ExportSkippedColumns(kind))) {
        report.outcome = ExportOutcome::QueryFailed;
        report.error = rows.Error();
        return report;
    }
    std::unique_ptr<SqliteExport> writer = MakeExportWriter(path, appId);
    if (!writer) {
        report.outcome = ExportOutcome::UnknownExtension;
        return report;
    }
    if (!writer->Open(path)) {
        report.outcome = ExportOutcome::OpenFailed;
        return report;
    }
    report.outcome = ExportTable(*writer, rows);
    report.rowsSeen = rows.RowsSeen();
    report.error = rows.Error();
    // Only an xls writer can refuse a cell. With cellRefused set, a WriteFailed shows the
    // cell-length text instead of the generic write error.
    const auto* xls = dynamic_cast<const SqliteExportXls*>(writer.get());
    report.cellRefused = xls && xls->CellRefused();
    return report;
}

void ShowExportFailure(const ExportReport& report, const std::string& path, const CLanguageTable& texts)
{
    switch (report.outcome) {
    case ExportOutcome::OpenFailed:
        ShowError(texts, kOpenError, path);
        break;
    case ExportOutcome::TooManyRows:
        ShowError(texts, kRowsError, std::to_string(report.rowsSeen));
        break;
    case ExportOutcome::QueryFailed:
        ShowError(texts, kQueryError, report.error);
        break;
    case ExportOutcome::WriteFailed:
        ShowError(texts, report.cellRefused ? kCellError : kWriteError, path);
        break;
    default:
        break;
    }
}

ExportOutcome ExportView(sqlite3* connection, const std::string& sql, int kind, std::string_view appId,
                         const CLanguageTable& texts)
{
    // Prepared before the dialog, so a statement that cannot run is told at
    // once; stepped only after it, so no read stays open while it is shown.
    if (!CheckExportQuery(connection, sql, kind, texts))
        return ExportOutcome::QueryFailed;
    const std::string path = AskFileName();
    if (path.empty())
        return ExportOutcome::Cancelled;
    const ExportReport report = ExportToFile(connection, sql, kind, appId, path);
    ShowExportFailure(report, path, texts);
    return report.outcome;
}

} // namespace msg

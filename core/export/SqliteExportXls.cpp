/*
 * Collects every cell in an in-memory workbook and writes it only at Close. Open appends, so an
 * existing file keeps its content until Close truncates it just before writing. A refused cell
 * makes Failed() true, so ExportTable stops, and Discard removes the file only when it did not
 * exist before Open.
 */
#include "core/export/SqliteExportXls.h"

#include "platform/text/Utf.h"

#include <filesystem>
#include <system_error>

namespace msg {

bool SqliteExportXls::Open(const std::string& path)
{
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    refused_ = false;
    return OpenFile(path, "ab", !existed);
}

void SqliteExportXls::BeginDocument()
{
    workbook_ = std::make_unique<XlsWorkbook>(u"Sheet1");
    refused_ = false;
}

void SqliteExportXls::Put(int row, int column, std::string_view text)
{
    // A cell put before BeginDocument starts the workbook itself.
    if (!workbook_)
        BeginDocument();
    platform::Utf8ToUtf16(text, cell_);
    if (!workbook_->SetText(row, column, cell_))
        refused_ = true;
}

void SqliteExportXls::HeaderCell(int, int column, std::string_view text)
{
    Put(0, column, text);
}

void SqliteExportXls::DataCell(int row, int column, std::string_view text)
{
    Put(row + 1, column, text);
}

void SqliteExportXls::IdCell(int row, int column, std::string_view text)
{
    id_ = Prefix();
    id_ += ':';
    id_ += text;
    Put(row + 1, column, id_);
}

bool SqliteExportXls::Close()
{
    if (refused_) {
        SetFailed();
        SqliteExport::Close();
        SetMessage("A cell does not fit an Excel sheet");
        return false;
    }
    // A failed Truncate sets failed_ and skips the write, and the base Close then reports the
    // failure.
    if (workbook_ && IsOpen() && Truncate())
        workbook_->WriteFile([this](std::string_view piece) { WriteBytes(piece); });
    workbook_.reset();
    return SqliteExport::Close();
}

} // namespace msg

#include "core/export/SqliteExportXls.h"

#include "platform/text/Utf.h"

namespace msg {

void SqliteExportXls::BeginDocument()
{
    workbook_ = std::make_unique<XlsWorkbook>(u"Sheet1");
    refused_ = false;
}

void SqliteExportXls::Put(int row, int column, std::string_view text)
{
    if (!workbook_)
        BeginDocument();
    if (!workbook_->SetText(row, column, platform::Utf8ToUtf16(text)))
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
    std::string id = Prefix();
    id += ':';
    id += text;
    Put(row + 1, column, id);
}

bool SqliteExportXls::Close()
{
    if (refused_) {
        SqliteExport::Close();
        SetMessage("A cell does not fit an Excel sheet");
        return false;
    }
    if (workbook_ && IsOpen())
        WriteBytes(workbook_->FileBytes());
    workbook_.reset();
    return SqliteExport::Close();
}

} // namespace msg

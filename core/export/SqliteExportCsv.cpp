#include "core/export/SqliteExportCsv.h"

namespace msg {

std::string SqliteExportCsv::QuoteCell(std::string_view text)
{
    std::string cell = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            cell.push_back(c);
        cell.push_back(c);
    }
    cell.push_back('"');
    return cell;
}

void SqliteExportCsv::BeginDocument()
{
    WriteBytes("\xEF\xBB\xBF");
}

void SqliteExportCsv::CellSeparator()
{
    WriteText(";");
}

void SqliteExportCsv::EndRow()
{
    WriteText("\n");
}

void SqliteExportCsv::HeaderCell(int, int, std::string_view text)
{
    WriteText(QuoteCell(text));
}

void SqliteExportCsv::DataCell(int, int, std::string_view text)
{
    WriteText(QuoteCell(text));
}

void SqliteExportCsv::IdCell(int, int, std::string_view text)
{
    std::string id = Prefix();
    id += ':';
    id += text;
    WriteText(QuoteCell(id));
}

} // namespace msg

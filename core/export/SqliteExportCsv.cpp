/*
 * Writes each cell between double quotes, with ";" between cells. The row-ending LF, and any LF
 * inside a cell, reach the file as CR LF through WriteText, while the byte-order mark goes out
 * raw. An id cell is a single quoted cell of prefix, ":" and pkid.
 */
#include "core/export/SqliteExportCsv.h"

namespace msg {

namespace {

const SqliteExport::Replacements& CellReplacements()
{
    static const auto table = [] {
        SqliteExport::Replacements r{};
        // Example: He said "hi" is written as "He said ""hi""".
        r['"'] = "\"\"";
        r['\\'] = "\\\\";
        return r;
    }();
    return table;
}

} // namespace

void SqliteExportCsv::QuotedCell(std::string_view text)
{
    WriteText("\"");
    WriteText(text, CellReplacements());
    WriteText("\"");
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
    QuotedCell(text);
}

void SqliteExportCsv::DataCell(int, int, std::string_view text)
{
    QuotedCell(text);
}

void SqliteExportCsv::IdCell(int, int, std::string_view text)
{
    WriteText("\"");
    WriteText(Prefix(), CellReplacements());
    WriteText(":");
    WriteText(text, CellReplacements());
    WriteText("\"");
}

} // namespace msg

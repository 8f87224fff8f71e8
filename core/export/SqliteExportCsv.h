#pragma once
// CSV with a UTF-8 byte-order mark, ";" between cells and CR LF line ends;
// every cell quoted.

#include "core/export/SqliteExport.h"

namespace msg {

class SqliteExportCsv : public SqliteExport {
public:
    using SqliteExport::SqliteExport;

    void BeginDocument() override;
    void EndDocument() override {}
    void BeginRow() override {}
    void CellSeparator() override;
    void EndRow() override;
    void HeaderCell(int row, int column, std::string_view text) override;
    void DataCell(int row, int column, std::string_view text) override;
    void IdCell(int row, int column, std::string_view text) override;

private:
    // "text" with every double quote doubled (the cell stays one cell) and
    // every backslash doubled.
    void QuotedCell(std::string_view text);
};

} // namespace msg

#pragma once
// An Excel 97 workbook with the one worksheet "Sheet1": the header in row 0,
// data row r in row r + 1, every cell a text. The file is opened at Open (so
// a path that cannot be written is known before any work) and the workbook
// written into it at Close.

#include "core/export/SqliteExport.h"
#include "core/export/XlsWorkbook.h"

#include <memory>

namespace msg {

class SqliteExportXls : public SqliteExport {
public:
    using SqliteExport::SqliteExport;

    bool Close() override;

    void BeginDocument() override;
    void EndDocument() override {}
    void BeginRow() override {}
    void CellSeparator() override {}
    void EndRow() override {}
    void HeaderCell(int row, int column, std::string_view text) override;
    void DataCell(int row, int column, std::string_view text) override;
    void IdCell(int row, int column, std::string_view text) override;

    int MaxRows() const override { return XlsWorkbook::kMaxRows; }
    int MaxColumns() const override { return XlsWorkbook::kMaxColumns; }

    // True when a cell did not fit the sheet (position or length); Close then
    // writes nothing and fails.
    bool CellRefused() const { return refused_; }

private:
    void Put(int row, int column, std::string_view text);

    std::unique_ptr<XlsWorkbook> workbook_;
    bool refused_ = false;
};

} // namespace msg

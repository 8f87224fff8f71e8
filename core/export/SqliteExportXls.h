#pragma once
// An Excel 97 workbook with the one worksheet "Sheet1": the header in row 0,
// data row r in row r + 1, every cell a text. The file is opened at Open (so
// a path that cannot be written is known before any work) without emptying
// it, and the workbook is written into it at Close: an export that fails
// leaves a file that was there as it was, and removes one it made.

#include "core/export/SqliteExport.h"
#include "core/export/XlsWorkbook.h"

#include <memory>
#include <string>

namespace msg {

class SqliteExportXls : public SqliteExport {
public:
    using SqliteExport::SqliteExport;

    bool Open(const std::string& path) override;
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
    bool Failed() const override { return refused_ || SqliteExport::Failed(); }

    // True when a cell did not fit the sheet (position or length); Close then
    // writes nothing and fails.
    bool CellRefused() const { return refused_; }

private:
    void Put(int row, int column, std::string_view text);

    std::unique_ptr<XlsWorkbook> workbook_;
    std::u16string cell_;   // the cell being converted, reused
    std::string id_;        // the id cell being built, reused
    bool refused_ = false;
};

} // namespace msg

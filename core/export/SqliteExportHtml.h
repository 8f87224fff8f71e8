#pragma once
// An HTML page holding one bordered table; cell texts escaped; CR LF line
// ends.

#include "core/export/SqliteExport.h"

namespace msg {

class SqliteExportHtml : public SqliteExport {
public:
    using SqliteExport::SqliteExport;

    void BeginDocument() override;
    void EndDocument() override;
    void BeginRow() override;
    void CellSeparator() override {}
    void EndRow() override;
    void HeaderCell(int row, int column, std::string_view text) override;
    void DataCell(int row, int column, std::string_view text) override;
    void IdCell(int row, int column, std::string_view text) override;

private:
    // & < > and " as entities, so a cell text can never become markup.
    void Escaped(std::string_view text);
};

} // namespace msg

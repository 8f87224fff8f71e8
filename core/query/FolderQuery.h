#pragma once
// Paged reading of one folder for a virtual list: single cells by row and
// column from a cached page of rows, the pkid of a row from a larger cached
// page of pkids, and the folder's row count. Only one page of rows and at most
// kPkidPageSize pkids are in memory, whatever the folder's size.

#include "core/query/FilterProducer.h"
#include "core/query/SqlTable.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace msg {

class CFolderQuery {
public:
    static constexpr int kPkidPageSize = 2000;

    // `connection` is the message store's; `baseTemplateId` names the base
    // statement of kinds 1 to 7, 9 and 10 (see FolderSql.h); `producer` may
    // be null and must outlive the query.
    CFolderQuery(sqlite3* connection, int kind, int baseTemplateId, CFilterProducer* producer);

    // The folder's statement without order or paging. With `rawColumns` the
    // display names TXTFROM, TXTTO and TXTBIRTHDATE read FROM, TO and
    // BIRTHDATE (the export's header names). The producer's filter follows.
    std::string BuildBaseSql(bool rawColumns) const;
    // The base statement, the order clause and the page's LIMIT; the pkid form
    // selects the pkid column of the pkid page's rows.
    std::string BuildPagedSql(bool pkidForm) const;

    bool LoadRowsPage();
    bool LoadPkidPage();

    // The cell's UTF-8 text; empty outside the folder or for NULL. A row
    // outside the rows page reloads the page from that row when allowed.
    std::string GetCellText(int row, int column, bool reloadAllowed);
    // The pkid of a row as text; empty when the folder has no such row.
    std::string GetRowPkid(int row);
    // The folder's row count, with or without the producer's filter; 0 when
    // the count fails.
    int CountRows(bool withoutFilter);

    // Empties both column lists and the order clause.
    void ClearColumns();

    int Kind() const { return kind_; }
    void SetKind(int kind) { kind_ = kind; }

    std::vector<std::string>& SortColumns() { return sortColumns_; }
    std::vector<std::string>& SearchColumns() { return searchColumns_; }
    const std::string& OrderClause() const { return orderClause_; }
    void SetOrderClause(std::string clause) { orderClause_ = std::move(clause); }

    // The rows page: first row (-1 for no LIMIT) and size, set by the owner.
    int RowsFirst() const { return rowsFirst_; }
    int RowsSize() const { return rowsSize_; }
    void SetRowsPage(int firstRow, int size)
    {
        rowsFirst_ = firstRow;
        rowsSize_ = size;
    }
    const SqlTable& RowsPage() const { return rowsPage_; }

    // After a change of the data the owner forgets the pkids it may hold.
    void ResetPkidPage();
    int PkidFirst() const { return pkidFirst_; }
    const SqlTable& PkidPage() const { return pkidPage_; }

private:
    std::string BaseStatement() const;
    void AppendFilter(std::string& statement) const;
    const std::string* PkidInPage(int row) const;

    sqlite3* connection_;
    CFilterProducer* producer_;
    int kind_;
    int baseTemplateId_;
    std::vector<std::string> sortColumns_;
    std::vector<std::string> searchColumns_;
    SqlTable rowsPage_;
    SqlTable pkidPage_;
    int rowsFirst_ = 0;
    int rowsSize_ = 0;
    int pkidFirst_ = 0;
    int pkidSize_ = kPkidPageSize;
    std::string orderClause_;
};

} // namespace msg

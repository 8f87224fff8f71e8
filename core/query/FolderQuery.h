#pragma once
// Paged reading of one folder for a virtual list, at any folder size.
//
// A switch, a sort or a search reads the folder's row ids once, in the shown
// order (one statement that lists only the ids; the row id is the last sort
// key, so rows that tie keep one order). The list's row count is their number,
// the pkid of row r is the r-th id, and a page of rows is read by binding the
// ids of its positions. So a page costs the same at the top and at the end of
// a million rows: no OFFSET walks over the rows before it.
//
// In memory: the ordered ids (8 bytes per row) and one page of cells.
//
// An owner that reads the ids elsewhere (on a reader thread, see
// core/listread) says so with ReadOrderElsewhere(): the query then never
// lists its ids itself. It builds the statements, keeps the ids it was last
// handed until new ones come (so a list keeps showing its last result while
// a sort or a search is read), and can show a first screen handed in before
// the ids.

#include "core/query/FilterProducer.h"
#include "core/query/SqlTable.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace msg {

class CFolderQuery {
public:
    // `connection` is the message store's; `baseTemplateId` names the base
    // statement of kinds 1 to 7, 9 and 10 (see FolderSql.h); `producer` may
    // be null and must outlive the query.
    CFolderQuery(sqlite3* connection, int kind, int baseTemplateId, CFilterProducer* producer);

    // The folder's statement without order or paging. With `rawColumns` the
    // display names TXTFROM, TXTTO and TXTBIRTHDATE read FROM, TO and
    // BIRTHDATE (the export's header names). The producer's filter follows
    // unless `filtered` is false (rows named by their ids are filtered already).
    std::string BuildBaseSql(bool rawColumns, bool filtered = true) const;
    // The base statement with the order clause and the row id as last key,
    // listing only the row ids.
    std::string BuildOrderedIdsSql() const;
    // The rows of the list's first screen: the ordered statement's first
    // `rows` rows, every column.
    std::string BuildFirstPageSql(int rows) const;
    // Every row of the list in its order, every column; for a folder read whole.
    std::string BuildWholeListSql() const;
    // True for the folders of a few rows each of which counts many (the two
    // roots, Groups with its members): read whole, rows and all, off the
    // window's thread, never a page by ids on it.
    bool ReadWhole() const;
    // The folder's count statement, with or without the producer's filter.
    std::string BuildCountSql(bool withoutFilter) const;
    // The base statement (no filter: the ids are filtered already) narrowed to
    // `count` bound ids.
    std::string BuildPageSql(int count) const;
    // A statement listing the row ids the folder shows (with the producer's
    // filter, no order), for a condition over every shown row: "SELECT
    // PKID FROM (...)". Empty for the roots and the Groups folder, whose
    // column 0 is no pkid.
    std::string BuildIdsSubquery() const;
    // The statement followed by a condition narrowing it to the listed row
    // ids (" WHERE " or " AND " as the statement needs, the id qualified as
    // the folder's statement names it).
    std::string AppendIdCondition(std::string statement, const std::string& rowIdList) const;

    // Reads the ordered ids again (after a switch, a sort, a search or a
    // change of the data), then the rows page. False when a statement failed:
    // the folder then shows no rows.
    bool LoadRowsPage();
    // The ordered ids alone.
    bool LoadOrder();
    // The rows page from this row on, by the kept ids (read first when none
    // are kept); the page's first row becomes `first`.
    bool LoadPageAt(int first);

    // The cell's UTF-8 text; empty outside the folder or for NULL. A row
    // outside the rows page loads the page around it when allowed.
    std::string GetCellText(int row, int column, bool reloadAllowed);
    // The pkid (row id) of a row as text; empty when the folder has no such row.
    std::string GetRowPkid(int row);
    // The row id as a number; -1 when the folder has no such row.
    std::int64_t RowId(int row);
    // The row that shows this id; -1 when none does.
    int RowOfId(std::int64_t id);
    // The ids of the rows first to last (list order, clamped to the folder)
    // appended to `ids`.
    void AppendRowIds(int first, int last, std::vector<std::int64_t>& ids);
    // The largest row id the folder lists; -1 when it lists none.
    std::int64_t MaxRowId();
    // The number of rows the ordered ids hold (with the filter).
    int RowCount();
    // The folder's row count by a count statement, with or without the
    // producer's filter; 0 when the count fails.
    int CountRows(bool withoutFilter);

    // Empties both column lists and the order clause.
    void ClearColumns();

    // ---- Ids read elsewhere ----
    void ReadOrderElsewhere() { orderElsewhere_ = true; }
    bool OrderReadElsewhere() const { return orderElsewhere_; }
    // The ordered ids of the newest read; the page is read again by the owner.
    void AdoptOrder(std::vector<std::int64_t> ids);
    // The first screen (rows in list order, row 0 the column names) and the
    // number of rows the list will show, before their ids are in. The ids
    // kept before are dropped: they belong to another order or search.
    void AdoptFirstPage(SqlTable page, int count);
    // A folder's every row (row 0 the column names) read elsewhere, in list
    // order: the ids are its column 0, and the rows stay the page (no page is
    // read) until the next read is adopted or the order is forgotten.
    void AdoptWholeList(SqlTable rows);
    // The count of the rows the list will show, read after the first screen
    // and before the ids (ignored once the ids are in).
    void AnnounceCount(int count);
    // True while the list's ids are being read and none of an earlier read
    // are kept (rows outside the first screen then show nothing yet).
    bool AwaitingIds() const { return orderElsewhere_ && !idsKept_; }

    int Kind() const { return kind_; }
    void SetKind(int kind);

    std::vector<std::string>& SortColumns() { return sortColumns_; }
    std::vector<std::string>& SearchColumns() { return searchColumns_; }
    const std::string& OrderClause() const { return orderClause_; }
    void SetOrderClause(std::string clause);

    // The rows page: first row and size, set by the owner. A first row of -1
    // takes every row.
    int RowsFirst() const { return rowsFirst_; }
    int RowsSize() const { return rowsSize_; }
    void SetRowsPage(int firstRow, int size)
    {
        rowsFirst_ = firstRow;
        rowsSize_ = size;
    }
    // The page's table; its rows are in the order the statement gave them,
    // not the list's (use GetCellText for a row of the list).
    const SqlTable& RowsPage() const { return rowsPage_; }
    // True when the row lies in the loaded rows page.
    bool InPage(int row) const;

    // Forgets the ordered ids (the data changed); the next read lists them again.
    void ForgetOrder();
    bool OrderLoaded() const { return orderLoaded_; }

private:
    std::string BaseStatement() const;
    // The base statement with the filter as one statement body (no ';').
    std::string FilteredBody() const;
    // The filtered statement with the order clause and the row id as last key.
    std::string OrderedBody() const;
    void AppendFilter(std::string& statement) const;
    bool EnsureOrder();
    int PageFirst() const;

    sqlite3* connection_;
    CFilterProducer* producer_;
    int kind_;
    int baseTemplateId_;
    std::vector<std::string> sortColumns_;
    std::vector<std::string> searchColumns_;
    std::string orderClause_;

    std::vector<std::int64_t> ids_;
    bool orderLoaded_ = false;
    bool orderElsewhere_ = false;
    bool idsKept_ = false;        // ids_ hold a read's ids (perhaps of an earlier order)
    int firstScreenCount_ = 0;    // the rows a first screen announced, until the ids come
    bool wholeHeld_ = false;      // rowsPage_ holds every row of ids_ (AdoptWholeList)
    SqlTable rowsPage_;
    std::vector<int> pageRows_;   // list row first + k -> table row (0: the id has no row any more)
    int pageFirst_ = 0;           // first list row of the loaded page
    int rowsFirst_ = 0;
    int rowsSize_ = 0;
};

} // namespace msg

/*
 * Builds and runs the folder list's statements and serves its cells from a paged cache. The list's
 * row ids are kept in display order in ids_, either read by one ordered id statement or handed in
 * by AdoptOrder or AdoptWholeList. Only one page of rows, fetched by binding their ids, sits in
 * rowsPage_, and pageRows_ maps each list row of the page to its table row. A first screen can be
 * adopted before any ids exist, with its count announced separately. Changing the kind, the order
 * or the columns forgets the ids, unless the order is kept elsewhere, in which case only
 * orderLoaded_ is cleared.
 */
#include "core/query/FolderQuery.h"

#include "core/query/FolderKind.h"
#include "core/query/FolderSql.h"
#include "core/query/OrderClause.h"
#include "core/text/TextRules.h"

#include <algorithm>
#include <cstdlib>

namespace msg {

namespace {

// A page never binds more ids than this (SQLite's parameter limit lies above).
constexpr int kMaxPageRows = 10000;

bool IsRootKind(int kind)
{
    return kind == FOLDER_MESSAGING || kind == FOLDER_PHONEBOOK;
}

// The name of the id column as the folder's statement names its column 0.
std::string IdColumnName(int kind)
{
    if (IsRootKind(kind))
        return "ID";
    if (kind == FOLDER_GROUPS)
        return "*";   // column 0, the group pkid + 10, has no name of its own
    return "PKID";
}

// The id as an expression over the statement's FROM, for a WHERE clause.
std::string IdExpression(int kind)
{
    if (IsRootKind(kind))
        return "ID";
    // The Groups folder's id is the group pkid plus 10, the same number its column 0 shows, so a
    // list of its row ids compares against matching values.
    if (kind == FOLDER_GROUPS)
        return "(`pkId`+10)";
    if (kind == FOLDER_CONTACTS || IsGroupMembersKind(kind))
        return "c.`PKID`";
    return "`PKID`";
}

bool HasWhere(const std::string& statement)
{
    // Only a WHERE after the statement's start counts; one at index 0 is ignored.
    const auto at = statement.find(" WHERE ");
    return at != std::string::npos && at > 0;
}

} // namespace

CFolderQuery::CFolderQuery(sqlite3* connection, int kind, int baseTemplateId, CFilterProducer* producer)
    : connection_(connection), producer_(producer), kind_(kind), baseTemplateId_(baseTemplateId)
{
}

void CFolderQuery::SetKind(int kind)
{
    // Only a real change of kind drops the ids; setting the same kind again keeps them.
    if (kind != kind_)
        ForgetOrder();
    kind_ = kind;
}

void CFolderQuery::SetOrderClause(std::string clause)
{
    orderClause_ = std::move(clause);
    // When the order is kept elsewhere, the ids stay until new ones are adopted. Otherwise they
    // are dropped and read again on next use.
    if (orderElsewhere_)
        orderLoaded_ = false;   // the same rows: shown in the old order until the new one comes
    else
        ForgetOrder();
}

std::string CFolderQuery::BaseStatement() const
{
    // The roots always use their default template, whatever baseTemplateId_ holds. Group member
    // kinds use their group's statement, and every other kind uses the template given at
    // construction.
    if (IsRootKind(kind_))
        return FormatSqlTemplate(FolderSqlTemplate(DefaultBaseTemplate(kind_)));
    if (IsGroupMembersKind(kind_))
        return GroupMembersSql(GroupOfKind(kind_));
    return FormatSqlTemplate(FolderSqlTemplate(baseTemplateId_));
}

void CFolderQuery::AppendFilter(std::string& statement) const
{
    if (producer_)
        producer_->BuildSearchFilter(statement);
}

std::string CFolderQuery::BuildBaseSql(bool rawColumns, bool filtered) const
{
    std::string sql = BaseStatement();
    // rawColumns swaps display columns for stored ones; for example, TXTFROM becomes FROM. Export
    // passes true through SelectionExportSql.
    if (rawColumns) {
        ReplaceAll(sql, "TXTFROM", "FROM");
        ReplaceAll(sql, "TXTTO", "TO");
        ReplaceAll(sql, "TXTBIRTHDATE", "BIRTHDATE");
    }
    if (filtered)
        AppendFilter(sql);
    return sql;
}

std::string CFolderQuery::FilteredBody() const
{
    const std::string base = BuildBaseSql(false);
    std::string_view rest;
    // FirstStatementBody splits off the first statement; anything left that is not empty means
    // there is a second one.
    std::string inner(FirstStatementBody(base, rest));
    if (!IsEmptyStatementTail(rest))
        inner = base;   // a second statement: left whole, so the prepare refuses it
    return inner;
}

std::string CFolderQuery::OrderedBody() const
{
    std::string inner = FilteredBody();
    std::string order = orderClause_;
    // Trailing spaces are stripped so that ", 1" joins cleanly; for example, "ORDER BY 2 DESC "
    // becomes "ORDER BY 2 DESC, 1".
    while (!order.empty() && order.back() == ' ')
        order.pop_back();
    // A filtered folder scans and sorts the rows it keeps (OrderClause.h).
    if (HasWhere(inner))
        order = OrderClauseOutsideIndexes(order, inner);
    // With no clause the result is "... ORDER BY 1"; otherwise column 1 becomes the last key.
    return inner + (order.empty() ? " ORDER BY 1" : " " + order + ", 1");
}

std::string CFolderQuery::BuildIdsSubquery() const
{
    // The roots and the Groups folder get no id subquery; an empty text is returned for them.
    if (IsRootKind(kind_) || kind_ == FOLDER_GROUPS)
        return {};
    return "SELECT " + IdColumnName(kind_) + " FROM (" + FilteredBody() + ")";
}

std::string CFolderQuery::AppendIdCondition(std::string statement, const std::string& rowIdList) const
{
    // For example, Contacts with "3,9" gives " WHERE c.`PKID` IN (3,9)", or " AND ..." when the
    // statement already has a WHERE.
    statement += HasWhere(statement) ? " AND " : " WHERE ";
    return statement + IdExpression(kind_) + " IN (" + rowIdList + ")";
}

std::string CFolderQuery::BuildOrderedIdsSql() const
{
    // Column 1 of the inner statement is the row id: the last key, so rows
    // that tie on the owner's keys keep one order. The outer statement names
    // only the id, so SQLite computes no display column for the sort.
    return "SELECT " + IdColumnName(kind_) + " FROM (" + OrderedBody() + ");";
}

std::string CFolderQuery::BuildFirstPageSql(int rows) const
{
    // A negative row count becomes LIMIT 0.
    return OrderedBody() + " LIMIT " + std::to_string(std::max(rows, 0)) + ";";
}

std::string CFolderQuery::BuildWholeListSql() const
{
    return OrderedBody() + ";";
}

bool CFolderQuery::ReadWhole() const
{
    return IsRootKind(kind_) || kind_ == FOLDER_GROUPS;
}

std::string CFolderQuery::BuildCountSql(bool withoutFilter) const
{
    std::string sql = FolderCountSql(kind_);
    if (!withoutFilter)
        AppendFilter(sql);
    return sql;
}

std::string CFolderQuery::BuildPageSql(int count) const
{
    // The page statement leaves the search out: its ids already passed through the search, and
    // rows are picked by id alone.
    std::string sql = BaseStatement();
    sql += HasWhere(sql) ? " AND " : " WHERE ";
    sql += IdExpression(kind_) + " IN (";
    for (int i = 0; i < count; ++i)
        sql += i == 0 ? "?" : ",?";
    return sql + ");";
}

bool CFolderQuery::LoadOrder()
{
    // Reading a new order clears the page, because its row mapping belonged to the old ids.
    orderLoaded_ = LoadIdColumn(connection_, BuildOrderedIdsSql(), ids_);
    wholeHeld_ = false;
    rowsPage_.Clear();
    pageRows_.clear();
    // A failed statement leaves an empty folder, which is read again next time.
    return orderLoaded_;
}

bool CFolderQuery::EnsureOrder()
{
    // When the order comes from elsewhere, only adopted ids count and nothing is read here.
    if (orderElsewhere_)
        return idsKept_;
    return orderLoaded_ || LoadOrder();
}

void CFolderQuery::ForgetOrder()
{
    orderLoaded_ = false;
    idsKept_ = false;
    firstScreenCount_ = 0;
    wholeHeld_ = false;
    ids_.clear();
    rowsPage_.Clear();
    pageRows_.clear();
}

void CFolderQuery::AdoptOrder(std::vector<std::int64_t> ids)
{
    ids_ = std::move(ids);
    orderLoaded_ = true;
    idsKept_ = true;
    firstScreenCount_ = 0;
    wholeHeld_ = false;
    rowsPage_.Clear();
    pageRows_.clear();
}

void CFolderQuery::AdoptWholeList(SqlTable rows)
{
    std::vector<std::int64_t> ids;
    ids.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int r = 1; r <= rows.Rows(); ++r)
        ids.push_back(std::strtoll(rows.At(r, 0).c_str(), nullptr, 10));
    AdoptOrder(std::move(ids));
    // The whole list becomes the page, mapped one to one so that list row r is table row r + 1.
    // wholeHeld_ then stops LoadPageAt from replacing it.
    rowsPage_ = std::move(rows);
    pageFirst_ = 0;
    pageRows_.resize(static_cast<std::size_t>(rowsPage_.Rows()));
    for (int r = 0; r < rowsPage_.Rows(); ++r)
        pageRows_[static_cast<std::size_t>(r)] = r + 1;
    wholeHeld_ = true;
}

void CFolderQuery::AdoptFirstPage(SqlTable page, int count)
{
    ForgetOrder();
    rowsPage_ = std::move(page);
    // The count is at least the number of rows in hand; for example, count 0 with 40 rows gives
    // 40.
    firstScreenCount_ = std::max(count, rowsPage_.Rows());
    pageFirst_ = 0;
    pageRows_.resize(static_cast<std::size_t>(rowsPage_.Rows()));
    for (int r = 0; r < rowsPage_.Rows(); ++r)
        pageRows_[static_cast<std::size_t>(r)] = r + 1;
}

int CFolderQuery::PageFirst() const
{
    // A rowsFirst_ of -1 gives a page start of 0.
    return std::max(rowsFirst_, 0);
}

bool CFolderQuery::LoadRowsPage()
{
    // Unless the order comes from elsewhere, the ids are read afresh before this page load.
    if (!orderElsewhere_ && !LoadOrder())
        return false;
    return LoadPageAt(PageFirst());
}

bool CFolderQuery::LoadPageAt(int first)
{
    if (!EnsureOrder())
        return false;
    // A rowsFirst_ of -1 is never overwritten, so the page keeps taking the whole list's size on
    // later moves.
    if (rowsFirst_ != -1)
        rowsFirst_ = first;
    if (wholeHeld_)
        return true;   // every row is in the page already
    rowsPage_.Clear();
    pageRows_.clear();
    pageFirst_ = first;
    const int total = static_cast<int>(ids_.size());
    const int size = rowsFirst_ == -1 ? total : rowsSize_;
    // The page ends at the smallest of the list's end, first + size, and first + 10000. For
    // example, with 25000 ids, first 20000 and size 25000: min(25000, 45000, 30000) = 25000.
    const int end = std::min({total, first + std::max(size, 0), first + kMaxPageRows});
    // A start outside the ids loads zero ids, so the columns are still named. pageRows_ stays
    // empty, so InPage is false for every row.
    if (first < 0 || first >= end) {
        // Nothing to show; the table still names its columns.
        return rowsPage_.Load(connection_, BuildPageSql(0));
    }
    const std::vector<std::int64_t> ids(ids_.begin() + first, ids_.begin() + end);
    if (!rowsPage_.Load(connection_, BuildPageSql(static_cast<int>(ids.size())), ids))
        return false;
    // The statement gives the rows in its own order: place them by their id.
    pageRows_.assign(ids.size(), 0);
    // The ids are sorted together with their positions, and each returned row finds its positions
    // by binary search. A duplicate id fills every position it holds, and an id with no row leaves
    // 0 there.
    std::vector<std::pair<std::int64_t, int>> byId;
    byId.reserve(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k)
        byId.emplace_back(ids[k], static_cast<int>(k));
    std::sort(byId.begin(), byId.end());
    for (int r = 1; r <= rowsPage_.Rows(); ++r) {
        const std::int64_t id = std::strtoll(rowsPage_.At(r, 0).c_str(), nullptr, 10);
        auto it = std::lower_bound(byId.begin(), byId.end(), std::make_pair(id, -1));
        for (; it != byId.end() && it->first == id; ++it)
            pageRows_[static_cast<std::size_t>(it->second)] = r;
    }
    return true;
}

bool CFolderQuery::InPage(int row) const
{
    const int k = row - pageFirst_;
    return k >= 0 && k < static_cast<int>(pageRows_.size());
}

std::string CFolderQuery::GetCellText(int row, int column, bool reloadAllowed)
{
    if (!InPage(row)) {
        // When reloads are not allowed, a row off the page gives an empty text.
        if (!reloadAllowed || row < 0 || !EnsureOrder() || row >= static_cast<int>(ids_.size()))
            return {};
        // The page around the row, so scrolling either way stays in it.
        const int size = rowsFirst_ == -1 ? kMaxPageRows : std::max(rowsSize_, 1);
        const int total = static_cast<int>(ids_.size());
        // The page is centred on the row but kept inside the list. For example, with 100 rows,
        // size 40 and row 90: first = clamp(70, 0, 60) = 60, covering rows 60 to 99.
        const int first = std::clamp(row - size / 2, 0, std::max(total - size, 0));
        LoadPageAt(first);
        if (!InPage(row))
            return {};
    }
    if (column < 0 || column >= rowsPage_.Columns())
        return {};
    const int tableRow = pageRows_[static_cast<std::size_t>(row - pageFirst_)];
    // 0 marks a position whose id returned no row; it reads as empty.
    return tableRow > 0 ? rowsPage_.At(tableRow, column) : std::string();
}

void CFolderQuery::AnnounceCount(int count)
{
    // The announced count is used only before the ids arrive; after that, RowCount takes the ids'
    // size.
    if (AwaitingIds())
        firstScreenCount_ = std::max(count, rowsPage_.Rows());
}

std::int64_t CFolderQuery::RowId(int row)
{
    // Before the ids arrive, a row of the first screen takes its id from column 0 of its page row.
    if (AwaitingIds() && InPage(row)) {
        // A first screen's row: its id is its column 0.
        const int tableRow = pageRows_[static_cast<std::size_t>(row - pageFirst_)];
        return std::strtoll(rowsPage_.At(tableRow, 0).c_str(), nullptr, 10);
    }
    if (row < 0 || !EnsureOrder() || row >= static_cast<int>(ids_.size()))
        return -1;
    return ids_[static_cast<std::size_t>(row)];
}

std::string CFolderQuery::GetRowPkid(int row)
{
    const std::int64_t id = RowId(row);
    return id < 0 ? std::string() : std::to_string(id);
}

int CFolderQuery::RowOfId(std::int64_t id)
{
    if (!EnsureOrder())
        return -1;
    // This is a linear scan, so its cost grows with the list's length.
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
}

void CFolderQuery::AppendRowIds(int first, int last, std::vector<std::int64_t>& ids)
{
    if (!EnsureOrder())
        return;
    first = std::max(first, 0);
    // The range is clamped to the ids held; when first ends up past last, nothing is added.
    last = std::min(last, static_cast<int>(ids_.size()) - 1);
    if (first <= last)
        ids.insert(ids.end(), ids_.begin() + first, ids_.begin() + last + 1);
}

std::int64_t CFolderQuery::MaxRowId()
{
    if (!EnsureOrder() || ids_.empty())
        return -1;
    return *std::max_element(ids_.begin(), ids_.end());
}

int CFolderQuery::RowCount()
{
    if (AwaitingIds())
        return firstScreenCount_;
    // A failed read leaves an empty folder (LoadOrder), so the count is then 0.
    EnsureOrder();
    return static_cast<int>(ids_.size());
}

int CFolderQuery::CountRows(bool withoutFilter)
{
    SqlTable count;
    // A failed or empty count read gives 0.
    if (!count.Load(connection_, BuildCountSql(withoutFilter)) || count.Rows() < 1)
        return 0;
    return std::atoi(count.At(1, 0).c_str());
}

void CFolderQuery::ClearColumns()
{
    sortColumns_.clear();
    searchColumns_.clear();
    orderClause_.clear();
    // The same folder shown again keeps its last ids until the new ones come.
    if (orderElsewhere_)
        orderLoaded_ = false;
    else
        ForgetOrder();
}

} // namespace msg

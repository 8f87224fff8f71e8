#include "core/query/FolderQuery.h"

#include "core/query/FolderKind.h"
#include "core/query/FolderSql.h"
#include "core/text/TextRules.h"

#include <algorithm>
#include <cstdlib>

namespace msg {

namespace {

std::string Limit(int first, int size)
{
    return " LIMIT " + std::to_string(first) + ", " + std::to_string(size);
}

// Kinds whose first column is the row's id under another name than pkid
// (the roots' ID, the groups' pkId+10): their pkid page reads column 0.
bool FirstColumnIsUnnamedId(int kind)
{
    return kind == FOLDER_MESSAGING || kind == FOLDER_PHONEBOOK || kind == FOLDER_GROUPS;
}

} // namespace

CFolderQuery::CFolderQuery(sqlite3* connection, int kind, int baseTemplateId, CFilterProducer* producer)
    : connection_(connection), producer_(producer), kind_(kind), baseTemplateId_(baseTemplateId)
{
}

std::string CFolderQuery::BaseStatement() const
{
    if (kind_ == FOLDER_MESSAGING || kind_ == FOLDER_PHONEBOOK)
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

std::string CFolderQuery::BuildBaseSql(bool rawColumns) const
{
    std::string sql = BaseStatement();
    if (rawColumns) {
        ReplaceAll(sql, "TXTFROM", "FROM");
        ReplaceAll(sql, "TXTTO", "TO");
        ReplaceAll(sql, "TXTBIRTHDATE", "BIRTHDATE");
    }
    AppendFilter(sql);
    return sql;
}

std::string CFolderQuery::BuildPagedSql(bool pkidForm) const
{
    std::string sql = BuildBaseSql(false) + orderClause_;
    if (!pkidForm) {
        if (rowsFirst_ != -1)
            sql += Limit(rowsFirst_, rowsSize_) + ";";
        return sql;
    }
    std::string paged = FirstColumnIsUnnamedId(kind_) ? "SELECT * from (" : "SELECT pkid from (";
    paged += sql;
    if (pkidFirst_ != -1)
        paged += Limit(pkidFirst_, pkidSize_);
    return paged + ");";
}

bool CFolderQuery::LoadRowsPage()
{
    return rowsPage_.Load(connection_, BuildPagedSql(false));
}

bool CFolderQuery::LoadPkidPage()
{
    return pkidPage_.Load(connection_, BuildPagedSql(true));
}

std::string CFolderQuery::GetCellText(int row, int column, bool reloadAllowed)
{
    for (;;) {
        if (column < 0 || column >= rowsPage_.Columns())
            return {};
        // A page without LIMIT (first row -1) starts at the folder's first row.
        const int k = row - std::max(rowsFirst_, 0) + 1;
        if (k >= 1 && k <= rowsPage_.Rows())
            return rowsPage_.At(k, column);
        if (!reloadAllowed || row < 0)
            return {};
        reloadAllowed = false;
        rowsFirst_ = row;
        LoadRowsPage();
    }
}

const std::string* CFolderQuery::PkidInPage(int row) const
{
    const int k = row - std::max(pkidFirst_, 0);
    if (k >= 0 && k < pkidPage_.Rows())
        return &pkidPage_.At(k + 1, 0);
    return nullptr;
}

std::string CFolderQuery::GetRowPkid(int row)
{
    std::string text = GetCellText(row, 0, false);
    if (!text.empty())
        return text;
    if (const std::string* pkid = PkidInPage(row))
        return *pkid;
    if (row < 0)
        return {};
    pkidFirst_ = row;
    pkidSize_ = kPkidPageSize;
    LoadPkidPage();
    const std::string* pkid = PkidInPage(row);
    return pkid ? *pkid : std::string();
}

int CFolderQuery::CountRows(bool withoutFilter)
{
    std::string sql = FolderCountSql(kind_);
    if (!withoutFilter)
        AppendFilter(sql);
    SqlTable count;
    if (!count.Load(connection_, sql) || count.Rows() < 1)
        return 0;
    return std::atoi(count.At(1, 0).c_str());
}

void CFolderQuery::ClearColumns()
{
    sortColumns_.clear();
    searchColumns_.clear();
    orderClause_.clear();
}

void CFolderQuery::ResetPkidPage()
{
    pkidPage_.Clear();
    pkidFirst_ = 0;
}

} // namespace msg

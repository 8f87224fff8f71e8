/*
 * Keeps the search that the last read applied and compares a candidate search by the clause it
 * would add, not by its fields, so two searches that narrow alike count as equal.
 */
#include "core/query/AppliedSearch.h"

#include <utility>

namespace msg {

std::string FolderSearch::Clause() const
{
    std::string clause;
    AppendSearchClause(clause, column, mode, text);
    return clause;
}

bool CAppliedSearch::Differs(const FolderSearch& search) const
{
    return search.Clause() != applied_.Clause();
}

void CAppliedSearch::Apply(FolderSearch search)
{
    applied_ = std::move(search);
}

void CAppliedSearch::BuildSearchFilter(std::string& statement)
{
    AppendSearchClause(statement, applied_.column, applied_.mode, applied_.text);
}

} // namespace msg

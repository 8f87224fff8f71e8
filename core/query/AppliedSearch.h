#pragma once
// The search a folder list shows. The search controls (column, match mode,
// text) may stand otherwise than when the list was last read; whatever names
// "the rows the list shows" by a statement (its count, every row of it for a
// command, its export) narrows by the search the last read applied, never by
// the controls as they stand: rows the user never saw must not be acted on.
// The list's owner hands the controls' search over on each read (Apply), and
// the folder query takes its filter from here.

#include "core/query/FilterProducer.h"
#include "core/query/SearchFilter.h"

#include <string>

namespace msg {

// One state of the search controls, in the store's terms.
struct FolderSearch {
    std::string column;   // the column's search name; empty: no column chosen
    int mode = SEARCH_CONTAINS;
    std::string text;     // as typed (UTF-8)

    // The condition it adds to a statement (" WHERE (...)"); empty when it
    // narrows nothing (no column, no text).
    std::string Clause() const;
};

class CAppliedSearch : public CFilterProducer {
public:
    // True when `search` narrows the list otherwise than the applied search:
    // the list must be read again to show it. Two searches that add the same
    // clause (any mode without a text) show the same rows.
    bool Differs(const FolderSearch& search) const;
    // The search the list's next read applies.
    void Apply(FolderSearch search);
    const FolderSearch& Applied() const { return applied_; }
    // No search (another folder: its columns have other names).
    void Clear() { applied_ = {}; }

    // Appends the applied search, as the list shows it.
    void BuildSearchFilter(std::string& statement) override;

private:
    FolderSearch applied_;
};

} // namespace msg

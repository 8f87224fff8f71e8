#pragma once
// The look and behaviour shared by the lists that page a folder query: whole
// rows selected, several at once; no editing, wrapping or grid; rows of one
// fixed height without a row header; movable, clickable column headers whose
// clicks the owner turns into its query's sort.

#include <vector>

class CFolderModel;
class QTableView;

// Also: a cell or header whose text the column cuts (with an ellipsis, never
// inside a character) shows it whole in its tip.
void SetUpQueryList(QTableView* list, CFolderModel* model);
// The columns' widths: each the given one, or its header's text whole (with
// room for the sort mark) where that is wider.
void SetColumnWidths(QTableView* list, const std::vector<int>& widths);

#pragma once
// The look and behaviour shared by the lists that page a folder query: whole
// rows selected, several at once; no editing, wrapping or grid; rows of one
// fixed height without a row header; movable, clickable column headers whose
// clicks the owner turns into its query's sort.

class CFolderModel;
class QTableView;

void SetUpQueryList(QTableView* list, CFolderModel* model);

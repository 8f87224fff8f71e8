#pragma once
// A list's column header that never asks the list's selection which columns
// are selected. Qt's header asks it for every column it paints (to draw a
// selected column's look, even where sections are not highlighted), and the
// selection model answers by walking every selected row: with a million rows
// selected each repaint of the header (Ctrl+A, a dialog opened or closed
// over the list) held the window for a tenth of a second or more. The list
// selects whole rows only, so no column is ever selected and the header
// looks the same.

class QTableView;

// Gives the list's column header a selection of its own, always empty. Call
// after the list's model is set (setModel gives the header the list's
// selection again).
void KeepHeaderOutOfSelection(QTableView* list);

#pragma once
// The composer's recipient list: a table over its own model of recipient
// rows. A header click sorts in byte order (one sort state for the whole
// program), and a double-click on a cell edits that cell in place; a number
// cell keeps only what the phone-number rule accepts.

#include "core/compose/RecipientRow.h"

#include <QTableView>

#include <functional>
#include <vector>

class QTimer;

class CRecipientModel;

class CEditableListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CEditableListCtrl(QWidget* parent = nullptr);
    ~CEditableListCtrl() override;

    CRecipientModel& Model() const { return *model_; }
    const msg::RecipientRows& Rows() const;
    int RowCount() const;

    // True when a column's caption equals the text, ignoring case.
    bool HasColumn(const QString& caption) const;
    // The new column's index, or -1 when a column of that caption exists.
    int InsertColumnIfNew(const QString& caption, int index, int width);
    // Captions longer than kCaptionChars - 1 characters are read cut, as
    // through a buffer of kCaptionChars characters with its terminating NUL.
    static constexpr int kCaptionChars = 128;
    QString GetColumnCaption(int column) const;
    int ColumnCount() const;

    void AppendRows(msg::RecipientRows rows);
    // The same for a great many rows (the phone book's OK with every contact):
    // appended in steps, one per turn of the event loop, so the window paints
    // and takes keys between them; the first step at once. `longestRow`, the
    // row of `rows` whose number is longest (msg::LongestNumberRow, found
    // where the rows were read), sizes the number column. `grown` runs once
    // every row is in. A change of the rows through the list meanwhile (an
    // append, a removal, a sort) appends the rest at once first; the owner
    // keeps other changes back until `grown`.
    void GrowRows(msg::RecipientRows rows, std::size_t longestRow, std::function<void()> grown);
    bool Growing() const { return !pending_.empty(); }
    // Rows one step appends.
    static void SetGrowStepRows(int rows);
    // Removes exactly the selected rows.
    void DeleteSelectedRows();
    void SelectAllRows();
    // Selected row indices, ascending.
    std::vector<int> SelectedRows() const;
    // Ends a running cell edit, keeping what was typed.
    void FinishEdit();
    bool IsEditing() const;

    // The sort the next header click continues from (shared by every list).
    static void SetSortState(int column, bool ascending);
    static int SortColumn();
    static bool SortAscending();
    void OnHeaderClick(int column);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class CCellDelegate;
    void RefuseNumber() { numberRefused_ = true; }
    void SettleRowPositions();
    // Widens the cell's column when its text does not fit; never narrows it.
    void FitColumnToCell(const QModelIndex& index);
    // Widens the number column for the row (an index of the model), if any.
    void FitNumberColumn(std::size_t row);
    void OnGrowStep();
    // Appends up to `most` of the growth's rows; the last of them ends it.
    void AppendPending(std::size_t most);
    // Appends what is left of a growth at once, before another change.
    void FinishGrowth();

    CRecipientModel* model_;
    QTimer* growStep_;
    msg::RecipientRows pending_;   // the rows a growth has still to append
    std::size_t pendingNext_ = 0;
    std::size_t pendingLongest_ = 0;   // in the model's rows
    std::function<void()> grown_;
    bool numberRefused_ = false;
};

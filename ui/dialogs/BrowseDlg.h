#pragma once
// Picks contacts from the phone book as recipients of the composer. The tree
// on the left chooses all contacts or one group; the list on the right shows
// that folder's contacts through a folder query (a screenful plus one row in
// memory), narrowed by the search text and sorted by a header click. OK (or a
// double click in the list) ends the dialog with the statement of the
// selected contacts, which the caller reads with SelectionQuery().

#include "core/query/FilterProducer.h"
#include "core/query/FolderQuery.h"
#include "ui/lists/ListSort.h"
#include "ui/dialogs/DialogA.h"

#include <QIcon>
#include <QStringList>
#include <QVector>

#include <string>

class CFolderModel;
class CFolderReads;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace msg {
class CLanguageTable;
class CMessageDb;
struct ListReadResult;
} // namespace msg

class CBrowseDlg : public CDialogA, public msg::CFilterProducer {
    Q_OBJECT
public:
    CBrowseDlg(const msg::CLanguageTable& language, msg::CMessageDb& db, QWidget* parent = nullptr);
    ~CBrowseDlg() override;

    // The contact statement narrowed to the selected rows' pkids in list
    // order; empty when no row was selected, and after Cancel.
    const std::string& SelectionQuery() const { return selectionQuery_; }

    // The search over name, surname and number of the search box's text.
    void BuildSearchFilter(std::string& statement) override;

    // The sort state is one for the whole process, shared by every browser:
    // the last sorted list column and its direction.
    static int SortColumn() { return sort_.column; }
    static bool SortAscending() { return sort_.ascending; }
    static void ResetSortState(int column = 0, bool ascending = true);
    // How many rows the list grows by in one turn of the event loop; 0 the
    // program's own step. For the benchmark's baseline of a list grown in
    // one step.
    static void SetGrowStepRows(int rows);

    // A header click: the same column again reverses, another sorts ascending.
    void SortByColumn(int column);

    // OK: builds the selection statement and ends with IDOK.
    void accept() override;

    QTreeWidget* Tree() const { return tree_; }
    QTableView* List() const { return list_; }
    CFolderModel* Model() const { return model_; }
    QLineEdit* SearchEdit() const { return search_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    msg::CFolderQuery& Query() { return query_; }
    // Rows one screen of the list shows whole.
    int RowsPerPage() const;
    // True while the list's ids are being read (the first screen may show),
    // or the list grows to its length.
    bool Reading() const;

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildList();
    void BuildTree();
    void FillGroupTree();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int image, int kind);
    void OnGroupChanged(QTreeWidgetItem* current);
    void Requery();
    void ApplyRead(msg::ListReadResult& result);
    void GrowList();
    void OnGrowStep();
    void UpdatePageWindow();
    void ShowSortIndicator();

    static ListSort sort_;

    const msg::CLanguageTable& language_;
    msg::CMessageDb& db_;
    QVector<QIcon> images_;
    msg::CFolderQuery query_;
    QStringList headers_;
    std::string selectionQuery_;

    QTreeWidget* tree_;
    QTableView* list_;
    CFolderModel* model_;
    QLineEdit* search_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QTreeWidgetItem* root_ = nullptr;
    CFolderReads* reads_;
    bool acceptWhenListed_ = false;   // OK came before the ids it needs
    bool lengthKnown_ = false;        // the count (or the ids) of the newest read is in
    QTimer* growStep_;                // the list's next step towards its length
};

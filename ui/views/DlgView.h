#pragma once
// The right pane of the main window: the folder chosen in the tree as a list
// of any length. Above the list lies a 64-pixel band with a grey gradient
// holding the folder's toolbar, its caption, the item count and the search
// (column, match mode, text). A change of any search control reads the list
// again; the view keeps the search its last read applied and narrows its
// folder queries by that one, never by the controls as they stand. It keeps
// the sort, colours the rows, paints the contacts' group colours and marks an
// unread inbox message read once it stays the only selection for 2.5 seconds. The commands on the rows (toolbar, context
// popups, keys) are its CFolderCommands'.

#include "core/query/AppliedSearch.h"
#include "core/query/FilterProducer.h"
#include "core/query/FolderQuery.h"
#include "ui/base/AppObjects.h"
#include "ui/lists/ListSort.h"
#include "ui/views/FolderListView.h"

#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CFolderCommands;
class CFolderModel;
class CFolderReads;
namespace msg {
struct ListReadResult;
}
struct SendHooks;
class CInfoStatic;
class CXEdit;
class QComboBox;
class QMenu;
class QTableView;
class QToolBar;
class QToolButton;

class CDlgView : public QWidget, public IFolderListView, public msg::CFilterProducer {
    Q_OBJECT
public:
    static constexpr int kBandHeight = 64;
    static constexpr int kMarkReadMs = 2500;

    using Hooks = FolderViewHooks;

    explicit CDlgView(const AppObjects& app, QWidget* parent = nullptr);
    ~CDlgView() override;

    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    const Hooks& GetHooks() const override { return hooks_; }
    // What an Outbox send started from the view asks of the frame.
    SendHooks OutboxSendHooks() override;
    // The tree's recount, which shows the folder again (or, without the tree,
    // the list read again).
    void RefreshTreeCounters() override;
    // The list unsorted (the order the folder's statement gives), read again.
    void ShowUnsorted() override;
    // Selects the rows showing these ids (one pass over the list's ids).
    void SelectRowIds(const std::vector<std::int64_t>& ids) override;
    // Runs the action once the list shows the newest read (at once when no
    // read is running); a switch to another folder drops it.
    void WhenListed(std::function<void()> action) override;
    // True while the list's newest read runs (the count label says so).
    bool Reading() const override;
    CFolderCommands* Commands() const { return commands_; }
    // The context popup of the selected rows at a point of the screen.
    void ShowContextMenu(const QPoint& globalPos);

    // ---- IFolderPane ----
    void SwitchFolder(int folderKind, const QString& caption) override;
    void RefreshList() override;
    void RefreshFolder(const QString& caption) override;
    void SendNow() override;
    void RedrawGroupColumn() override;
    int CurrentFolder() const override;
    CCommandRun* CommandRunner() override;

    // ---- CFilterProducer ----
    // The search the list shows: as the last refresh applied it.
    void BuildSearchFilter(std::string& statement) override;
    // The search the controls stand at now.
    msg::FolderSearch ControlsSearch() const;

    // The shown folder's statement as the list shows it (with the search, no
    // sort), with the export's column names when `renames` is set.
    std::string GetExportSql(bool renames) const;
    // The tree's Export: the shown folder's rows as the list shows them (the
    // search applies), display column names kept, written where the user says.
    void ExportShownFolder();
    // Clicking a header: the same column again turns the direction, another
    // column sorts ascending.
    void SortByColumn(int column);
    // The count label: the shown and total rows, or the busy text while the
    // list is being read.
    void UpdateItemCount();

    // The sort, held once for the program: column -1 is unsorted.
    static int ListSortColumn() { return sort_.column; }
    static bool ListSortAscending() { return sort_.ascending; }
    static void ResetSortState(int column = 0, bool ascending = true);

    QWidget* Widget() override { return this; }
    msg::CFolderQuery* CurrentQuery() const override { return current_; }
    CFolderModel* Model() const override { return model_; }
    QTableView* List() const override { return list_; }
    QToolBar* ToolBar() const { return toolbar_; }
    QToolButton* GroupMembershipButton() const { return groupButton_; }
    QMenu* GroupMembershipMenu() const override { return groupMenu_; }
    CInfoStatic* CaptionLabel() const { return caption_; }
    // The width at which the band shows this caption and its controls whole.
    int BandWidthFor(const QString& caption) const;
    CInfoStatic* CountLabel() const { return count_; }
    QComboBox* ColumnCombo() const { return columnCombo_; }
    QComboBox* MatchCombo() const { return matchCombo_; }
    CXEdit* SearchBox() const { return search_; }
    // The pkid waiting to be marked read; -1 when none.
    std::int64_t ArmedPkid() const { return armedPkid_; }
    bool MarkReadArmed() const { return markRead_.isActive(); }
    // The rows selected, in list order.
    QList<int> SelectedRows() const;
    // The one row selected; -1 when none or several are.
    int SingleSelectedRow() const;
    // Selects the one row that shows this id; false when none does.
    bool SelectRowOfId(std::int64_t id) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildBand();
    void BuildList();
    void ResetSearch();
    void FillSearchCombos();
    void AddToolbarButtons(int kind);
    void MakeOrderBy();
    void SetRowsPageAtTop();
    // The selected rows and the current one by their ids, and the scroll
    // position, so that a read of the rows can give them back.
    struct KeptRows {
        std::vector<std::int64_t> selected;          // the ids of the ranges, in their order
        std::vector<std::pair<int, int>> ranges;     // the selected rows, first to last
        std::int64_t current = -1;
        int scroll = 0;
    };
    KeptRows KeepRows() const;
    void RestoreRows(const KeptRows& kept);
    // Selects the kept rows again: as the same ranges when the list read
    // again holds the kept ids on them, else by looking each id up.
    void SelectKeptRows(const KeptRows& kept);
    void OnSearchChange();
    void OnSearchControlsChanged();
    void OnSelectionChanged();
    void OnMarkReadTimer();
    void ShowSortIndicator();
    void FitCountWidth();
    void ShowCaption();
    void LayoutBand();
    void ApplyRead(msg::ListReadResult& result);
    bool Searching();

    AppObjects app_;
    Hooks hooks_;
    std::array<std::unique_ptr<msg::CFolderQuery>, 9> queries_;
    msg::CFolderQuery* current_ = nullptr;
    QString caption_text_;
    msg::CAppliedSearch applied_;   // the search of the last refresh: what the list shows

    QToolBar* toolbar_;
    QList<QPointer<QObject>> toolbarItems_;   // the current folder's actions and button
    QToolButton* groupButton_ = nullptr;
    QMenu* groupMenu_;
    CInfoStatic* caption_;
    CInfoStatic* count_;
    QComboBox* columnCombo_;
    QComboBox* matchCombo_;
    CXEdit* search_;
    QTableView* list_;
    CFolderModel* model_;
    CFolderCommands* commands_;
    QTimer markRead_;
    std::int64_t armedPkid_ = -1;
    CFolderReads* reads_;
    int total_ = -1;   // the folder's rows without the search; -1: as shown
    std::vector<std::function<void()>> afterRead_;
    std::optional<KeptRows> restore_;   // given back when the newest read is applied

    static ListSort sort_;
};

// Removes the Payments Centre command from a menu or menu bar when its web
// address (the language text STR_PAYMENT_CENTER) is empty; by its command id,
// wherever it lies.
void RemoveUnsetPaymentsCentre(QWidget* menu, const msg::CLanguageTable& language);

#include "ui/controls/EditableListCtrl.h"

#include "core/compose/RecipientText.h"
#include "core/text/MessageBox.h"
#include "core/text/TextRules.h"
#include "ui/controls/HeaderSelection.h"
#include "ui/controls/LEdit.h"
#include "ui/controls/RecipientModel.h"
#include "core/worker/BackgroundFree.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

struct SortState {
    int column = 0;
    bool ascending = true;
};

SortState& TheSortState()
{
    static SortState state;
    return state;
}

// Rows a growth appends in one turn of the event loop.
constexpr int kGrowStepRows = 50000;
int g_growStepRows = kGrowStepRows;

} // namespace

// The in-place editor: a CLEdit held to the cell's rectangle. A number
// refused by the rule is only noted here; the list says so once the editor
// has closed, since a box shown while the editor still has the focus would
// end the edit a second time.
class CCellDelegate : public QStyledItemDelegate {
public:
    explicit CCellDelegate(CEditableListCtrl& list) : QStyledItemDelegate(&list), list_(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new CLEdit(parent);
        editor->setFrame(false);
        return editor;
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        static_cast<CLEdit*>(editor)->SetRect(option.rect);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<CLEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        std::string text = static_cast<CLEdit*>(editor)->text().toStdString();
        if (index.column() == 0) {
            std::string number;
            if (msg::CheckPhoneNumber(&number, text, false) != 0) {
                list_.RefuseNumber();
                return;
            }
            text = std::move(number);
        }
        list_.Model().SetCell(index.row(), index.column(), std::move(text));
    }

private:
    CEditableListCtrl& list_;
};

CEditableListCtrl::CEditableListCtrl(QWidget* parent)
    : QTableView(parent), model_(new CRecipientModel(this)), growStep_(new QTimer(this))
{
    growStep_->setSingleShot(true);
    growStep_->setInterval(0);
    connect(growStep_, &QTimer::timeout, this, &CEditableListCtrl::OnGrowStep);
    setModel(model_);
    setItemDelegate(new CCellDelegate(*this));
    // Edits start only from a double-click on a cell: no F2, no slow click.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setShowGrid(false);
    // One fixed row height keeps a list of a million rows as quick as a short one.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setHighlightSections(false);
    KeepHeaderOutOfSelection(this);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CEditableListCtrl::OnHeaderClick);
    // The header works out its row positions once after a change of the
    // rows, here, rather than in the next paint: painting then costs the
    // same for a million rows as for a thousand.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &CEditableListCtrl::SettleRowPositions);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &CEditableListCtrl::SettleRowPositions);
    connect(model_, &QAbstractItemModel::modelReset, this, &CEditableListCtrl::SettleRowPositions);
}

void CEditableListCtrl::SettleRowPositions()
{
    if (RowCount() > 0)
        verticalHeader()->sectionPosition(RowCount() - 1);
}

CEditableListCtrl::~CEditableListCtrl()
{
    // Closed mid-growth: the rows not yet appended are freed off the window's thread.
    if (!pending_.empty())
        msg::FreeInBackground([rows = std::move(pending_)] {});
}

void CEditableListCtrl::SetGrowStepRows(int rows)
{
    g_growStepRows = rows > 0 ? rows : kGrowStepRows;
}

const msg::RecipientRows& CEditableListCtrl::Rows() const
{
    return model_->Rows();
}

int CEditableListCtrl::RowCount() const
{
    return model_->rowCount();
}

int CEditableListCtrl::ColumnCount() const
{
    return model_->columnCount();
}

bool CEditableListCtrl::HasColumn(const QString& caption) const
{
    return model_->Captions().contains(caption, Qt::CaseInsensitive);
}

int CEditableListCtrl::InsertColumnIfNew(const QString& caption, int index, int width)
{
    if (HasColumn(caption))
        return -1;
    index = std::clamp(index, 0, ColumnCount());
    model_->InsertColumn(index, caption);
    // The width asked for is the least: the caption shows whole in any font.
    setColumnWidth(index, std::max(width, horizontalHeader()->sectionSizeHint(index)));
    return index;
}

QString CEditableListCtrl::GetColumnCaption(int column) const
{
    QString caption = model_->Captions().value(column);
    if (caption.size() < kCaptionChars)
        return caption;
    caption.truncate(kCaptionChars - 1);
    // Never half a character: a lone first half of a surrogate pair goes too.
    if (caption.back().isHighSurrogate())
        caption.chop(1);
    return caption;
}

void CEditableListCtrl::AppendRows(msg::RecipientRows rows)
{
    FinishGrowth();
    const std::size_t longest = msg::LongestNumberRow(rows);
    const std::size_t first = Rows().size();
    model_->AppendRows(std::move(rows));
    FitNumberColumn(first + longest);
}

void CEditableListCtrl::GrowRows(msg::RecipientRows rows, std::size_t longestRow, std::function<void()> grown)
{
    FinishGrowth();
    pendingLongest_ = Rows().size() + longestRow;
    model_->Reserve(Rows().size() + rows.size());
    pending_ = std::move(rows);
    pendingNext_ = 0;
    grown_ = std::move(grown);
    OnGrowStep();
}

void CEditableListCtrl::OnGrowStep()
{
    AppendPending(static_cast<std::size_t>(g_growStepRows));
}

void CEditableListCtrl::AppendPending(std::size_t most)
{
    const std::size_t step = std::min(pending_.size() - pendingNext_, most);
    model_->AppendRows(pending_, pendingNext_, step);
    pendingNext_ += step;
    if (pendingNext_ < pending_.size()) {
        growStep_->start();
        return;
    }
    // Numbers are short and all alike: the number column grows to show the
    // longest one whole. Only that one cell is measured, however many rows came.
    FitNumberColumn(pendingLongest_);
    // What is left are the husks of the rows moved: one block, no strings.
    msg::RecipientRows().swap(pending_);
    pendingNext_ = 0;
    if (const std::function<void()> grown = std::move(grown_))
        grown();
}

void CEditableListCtrl::FinishGrowth()
{
    if (!Growing())
        return;
    growStep_->stop();
    AppendPending(pending_.size());
}

void CEditableListCtrl::FitNumberColumn(std::size_t row)
{
    if (row < Rows().size() && ColumnCount() > 0)
        FitColumnToCell(model_->index(static_cast<int>(row), 0));
}

void CEditableListCtrl::FitColumnToCell(const QModelIndex& index)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width() + (showGrid() ? 1 : 0);
    if (needed > columnWidth(index.column()))
        setColumnWidth(index.column(), needed);
}

std::vector<int> CEditableListCtrl::SelectedRows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CEditableListCtrl::DeleteSelectedRows()
{
    FinishEdit();
    FinishGrowth();
    const std::vector<int> rows = SelectedRows();
    selectionModel()->clearSelection();
    model_->RemoveRows(rows);
}

void CEditableListCtrl::SelectAllRows()
{
    FinishEdit();
    selectAll();
}

bool CEditableListCtrl::IsEditing() const
{
    return state() == QAbstractItemView::EditingState;
}

void CEditableListCtrl::FinishEdit()
{
    if (!IsEditing())
        return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CEditableListCtrl::SetSortState(int column, bool ascending)
{
    TheSortState() = {column, ascending};
}

int CEditableListCtrl::SortColumn()
{
    return TheSortState().column;
}

bool CEditableListCtrl::SortAscending()
{
    return TheSortState().ascending;
}

void CEditableListCtrl::OnHeaderClick(int column)
{
    FinishEdit();
    FinishGrowth();
    SortState& state = TheSortState();
    state.ascending = column == state.column ? !state.ascending : true;
    state.column = column;
    horizontalHeader()->setFocus();
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, state.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (RowCount() == 0)
        return;
    selectionModel()->clearSelection();
    model_->Sort(column, state.ascending);
}

void CEditableListCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    const QModelIndex cell = indexAt(e->position().toPoint());
    if (cell.isValid() && !IsEditing())
        edit(cell);
}

void CEditableListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    if (numberRefused_) {
        numberRefused_ = false;
        msg::ShowMessageBox(msg::kInvalidPhoneNumberText, msg::kMbOk);
    }
}

#include "ui/dialogs/BrowseDlg.h"

#include "core/db/MessageDb.h"
#include "core/query/ContactBrowseSql.h"
#include "core/query/WholeListIds.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderSql.h"
#include "ui/base/LangText.h"
#include "ui/base/Colorref.h"
#include "ui/controls/ImageStrip.h"
#include "ui/lists/FolderModel.h"
#include "ui/lists/FolderReads.h"
#include "ui/lists/QueryListSetup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The tree's images in the folder tree's strip: the contacts folder, and the
// first group colour (a group shows image iconId + 11).
constexpr int kContactsImage = 9;
constexpr int kFirstGroupImage = 11;

struct ListColumn {
    const char* key;
    int width;
};

// The contact statement's columns 1 to 5: number, title, name, surname, remark.
constexpr ListColumn kColumns[] = {
    {"LV_CONTACTS_GSM", 80},      {"LV_CONTACTS_TITLE", 40},   {"LV_CONTACTS_NAME", 80},
    {"LV_CONTACTS_SURNAME", 120}, {"LV_CONTACTS_REMARK", 120},
};

class EvenRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() % 2 == 0)
            option->backgroundBrush = EvenRowColour();
    }
};

// Rows the list grows by in one turn of the event loop.
constexpr int kGrowStepRows = 50000;
int g_growStepRows = kGrowStepRows;

// The rows the ranges cover, each row once (ranges may overlap).
int RowsSelected(std::vector<msg::RowRange> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int rows = 0;
    int next = 0;   // the first row not counted yet
    for (const msg::RowRange& r : ranges) {
        const int from = std::max(r.first, next);
        if (r.last >= from)
            rows += r.last - from + 1;
        next = std::max(next, r.last + 1);
    }
    return rows;
}

} // namespace

ListSort CBrowseDlg::sort_;

void CBrowseDlg::SetGrowStepRows(int rows)
{
    g_growStepRows = rows > 0 ? rows : kGrowStepRows;
}

void CBrowseDlg::ResetSortState(int column, bool ascending)
{
    sort_ = {column, ascending};
}

CBrowseDlg::CBrowseDlg(const msg::CLanguageTable& language, msg::CMessageDb& db, QWidget* parent)
    : CDialogA(parent), language_(language), db_(db),
      images_(LoadImageStrip(QStringLiteral(":/builtin/tree.bmp"))),
      query_(db.Handle(), msg::FOLDER_CONTACTS, msg::SQL_CONTACTS, this), tree_(new QTreeWidget(this)),
      list_(new QTableView(this)), model_(new CFolderModel(language, this)), search_(new QLineEdit(this)),
      ok_(new QPushButton(LangText(language, "DLG_BROWSE_BTN_OK"), this)),
      cancel_(new QPushButton(LangText(language, "DLG_BROWSE_BTN_CANCEL"), this)),
      reads_(new CFolderReads(db, [this](msg::ListReadResult& result) { ApplyRead(result); }, this)),
      growStep_(new QTimer(this))
{
    query_.ReadOrderElsewhere();
    growStep_->setSingleShot(true);
    growStep_->setInterval(0);
    connect(growStep_, &QTimer::timeout, this, &CBrowseDlg::OnGrowStep);
    setWindowTitle(LangText(language, "DLG_BROWSE_TITLE"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CBrowseDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CBrowseDlg::reject);
    BuildTree();
    BuildList();

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(LangText(language, "DLG_BROWSE_LBL_SEARCHTEXTS"), this));
    searchRow->addWidget(search_, 1);
    auto* panes = new QHBoxLayout;
    panes->addWidget(tree_, 1);
    panes->addWidget(list_, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addLayout(panes, 1);
    layout->addLayout(buttons);
    resize(640, 400);
}

CBrowseDlg::~CBrowseDlg()
{
    delete reads_;   // its thread ends before the query it reads for goes
}

void CBrowseDlg::BuildTree()
{
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setAllColumnsShowFocus(true);
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree_->setIconSize(QSize(16, 16));
}

void CBrowseDlg::BuildList()
{
    SetUpQueryList(list_, model_);
    list_->setItemDelegate(new EvenRowDelegate(list_));
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, &CBrowseDlg::SortByColumn);
    for (const ListColumn& c : kColumns)
        headers_ << LangText(language_, c.key);
    // The page follows the list's top row as it scrolls or grows.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &CBrowseDlg::UpdatePageWindow);
    list_->viewport()->installEventFilter(this);
}

void CBrowseDlg::OnInitDialog()
{
    selectionQuery_.clear();
    tree_->clear();
    root_ = AddNode(nullptr, LangText(language_, "TV_CONTACTS"), kContactsImage, msg::FOLDER_CONTACTS);
    FillGroupTree();
    {
        const QSignalBlocker quiet(tree_);   // the query starts on all contacts already
        tree_->setCurrentItem(root_);
    }
    connect(tree_, &QTreeWidget::currentItemChanged, this, &CBrowseDlg::OnGroupChanged, Qt::UniqueConnection);

    query_.SetKind(msg::FOLDER_CONTACTS);
    model_->SetFolder(&query_, msg::FOLDER_CONTACTS, headers_);
    std::vector<int> widths;
    for (const ListColumn& c : kColumns)
        widths.push_back(c.width);
    // A mobile number shows whole: room for the longest one a number can be.
    widths[0] = std::max(widths[0], list_->fontMetrics().horizontalAdvance(QStringLiteral("+000000000000000")) +
                                        2 * list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 8);
    SetColumnWidths(list_, widths);
    query_.SetRowsPage(0, RowsPerPage() + 1);
    Requery();
    // Typing searches at once: connected after the box is set up.
    connect(search_, &QLineEdit::textChanged, this, &CBrowseDlg::Requery, Qt::UniqueConnection);
    search_->setFocus();
}

QTreeWidgetItem* CBrowseDlg::AddNode(QTreeWidgetItem* parent, const QString& text, int image, int kind)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setText(0, text);
    item->setIcon(0, image >= 0 ? StripIcon(images_, image) : QIcon());
    item->setData(0, Qt::UserRole, kind);
    return item;
}

void CBrowseDlg::FillGroupTree()
{
    qDeleteAll(root_->takeChildren());
    for (const msg::GroupEntry& group : db_.ListGroups()) {
        // A colour outside the strip (a negative one too) shows no icon.
        const int image = group.iconId >= 0 ? kFirstGroupImage + group.iconId : -1;
        AddNode(root_, QString::fromStdString(group.name), image,
                msg::KindOfGroup(static_cast<int>(group.pkid)));
    }
    root_->setExpanded(true);
}

void CBrowseDlg::OnGroupChanged(QTreeWidgetItem* current)
{
    if (!current)
        return;
    const int kind = current->data(0, Qt::UserRole).toInt();
    query_.SetKind(kind);
    model_->SetFolder(&query_, kind, headers_);
    Requery();
}

void CBrowseDlg::BuildSearchFilter(std::string& statement)
{
    msg::AppendContactSearch(statement, search_->text().toStdString());
}

void CBrowseDlg::Requery()
{
    // The first screen comes first, so a phone book of any size shows its top
    // at once; then the count (the list's length) and the ids, for scrolling
    // further and for OK.
    acceptWhenListed_ = false;
    lengthKnown_ = false;
    growStep_->stop();
    CFolderReads::What what;
    what.firstScreenRows = RowsPerPage() + 1;
    reads_->Read(query_, what);
}

void CBrowseDlg::ApplyRead(msg::ListReadResult& result)
{
    if (!result.ok) {
        query_.AdoptOrder({});   // a failed read shows no rows
        model_->Refresh();
        lengthKnown_ = true;
    } else if (result.hasFirstPage) {
        // As many rows as the screen holds until the count says more.
        const int rows = result.firstPage.Rows();
        query_.AdoptFirstPage(std::move(result.firstPage), rows);
        model_->Refresh();
    } else if (!result.final) {
        query_.AnnounceCount(result.count);
        GrowList();
        lengthKnown_ = true;
    } else if (query_.AwaitingIds()) {
        query_.AdoptOrder(std::move(result.ids));
        GrowList();
        lengthKnown_ = true;
    } else {
        query_.AdoptOrder(std::move(result.ids));
        model_->Refresh();
        lengthKnown_ = true;
    }
    UpdatePageWindow();
    list_->viewport()->update();
    if (result.final && acceptWhenListed_)
        accept();
}

void CBrowseDlg::GrowList()
{
    // Every row of the first screen selected (Ctrl+A) means every row: the
    // selection grows with the list. Otherwise the rows shown stay where
    // they are, selected or not.
    const int shown = model_->rowCount();
    std::vector<msg::RowRange> ranges;
    for (const QItemSelectionRange& range : list_->selectionModel()->selection())
        ranges.push_back({range.top(), range.bottom()});
    const bool all = shown > 0 && RowsSelected(std::move(ranges)) == shown;
    // In steps, one per turn of the event loop, so the window paints and
    // takes keys between them.
    const bool whole = model_->PageReadAgain(g_growStepRows);
    if (all && model_->rowCount() > shown)
        list_->selectAll();
    if (!whole)
        growStep_->start();
}

void CBrowseDlg::OnGrowStep()
{
    GrowList();
    if (acceptWhenListed_ && !Reading())
        accept();
}

bool CBrowseDlg::Reading() const
{
    return reads_->Busy() || growStep_->isActive();
}

int CBrowseDlg::RowsPerPage() const
{
    const int rowHeight = std::max(list_->verticalHeader()->defaultSectionSize(), 1);
    return std::max(list_->viewport()->height() / rowHeight, 1);
}

void CBrowseDlg::UpdatePageWindow()
{
    const int top = std::max(list_->rowAt(0), 0);
    const int size = RowsPerPage() + 1;
    if (query_.RowsFirst() == top && query_.RowsSize() == size)
        return;
    query_.SetRowsPage(top, size);
    query_.LoadPageAt(top);
}

bool CBrowseDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::Resize) {
            UpdatePageWindow();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // On a row or on the empty space below: the selection as it stands.
            accept();
            return true;
        }
    }
    return CDialogA::eventFilter(watched, event);
}

void CBrowseDlg::SortByColumn(int column)
{
    sort_.Click(column);
    ShowSortIndicator();
    query_.SetOrderClause(msg::ContactSortClause(column, sort_.ascending));
    Requery();
}

void CBrowseDlg::ShowSortIndicator()
{
    QHeaderView* header = list_->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(sort_.column, sort_.Order());
}

void CBrowseDlg::accept()
{
    std::vector<msg::RowRange> ranges;
    bool needIds = false;
    for (const QItemSelectionRange& range : list_->selectionModel()->selection()) {
        ranges.push_back({range.top(), range.bottom()});
        // Rows past the first screen, or up to its end before the list's
        // length is known (the list may go on below), need the ids.
        needIds = needIds || (query_.AwaitingIds() && (!query_.InPage(range.bottom()) ||
                                                       (!lengthKnown_ && range.bottom() + 1 >= model_->rowCount())));
    }
    if ((needIds && Reading()) || growStep_->isActive()) {
        // Rows beyond the first screen, or a list still growing to its length:
        // answered as soon as every row is listed.
        acceptWhenListed_ = true;
        return;
    }
    acceptWhenListed_ = false;
    // Every row: named by the list's own statement, so no id is copied into
    // the text; the composer reads the contacts in the same (pkid) order.
    const int rows = model_->rowCount();
    const bool all = rows > 0 && !Reading() && RowsSelected(ranges) >= rows;
    const std::string whole = all ? msg::WholeListIdsSql(query_) : std::string();
    selectionQuery_ = !whole.empty() ? msg::ContactSelectionSqlOf(whole)
                                     : msg::ContactSelectionSql(msg::PkidsOfRows(query_, std::move(ranges)));
    CDialogA::accept();
}

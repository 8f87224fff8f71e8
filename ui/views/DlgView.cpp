#include "ui/views/DlgView.h"

#include "core/db/MessageDb.h"
#include "core/export/ExportTable.h"
#include "core/gateway/TcpIpClient.h"
#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/PopupMenu.h"
#include "ui/controls/InfoStatic.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/ProgressDlg.h"
#include "ui/views/FolderColumns.h"
#include "ui/views/FolderCommands.h"
#include "ui/lists/FolderModel.h"
#include "ui/lists/FolderReads.h"
#include "ui/lists/QueryListSetup.h"
#include "ui/views/GroupSwatchDelegate.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace {

constexpr int kPaymentsCentreCommand = 32884;
constexpr int kToolbarImageSize = 16;
constexpr int kGap = 5;
constexpr int kMinCaptionWidth = 50;

// Sizes of the band's controls in pixels.
constexpr QSize kSearchSize(134, 21);
constexpr int kColumnComboWidth = 126;
constexpr int kMatchComboWidth = 77;   // at least: wider when a mode's text needs it
constexpr QSize kCountSize(126, 21);
constexpr int kCaptionLeft = 8;
constexpr int kMinPageRows = 100;

QString Text(const AppObjects& app, const char* key)
{
    return LangText(*app.language, key);
}

// The toolbar strip: 16 x 16 images side by side, magenta transparent.
const QPixmap& ToolbarStrip()
{
    static const QPixmap strip = [] {
        QImage image(QStringLiteral(":/builtin/list_toolbar.bmp"));
        if (image.isNull())
            return QPixmap();
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(QColor(255, 0, 255).rgb(), Qt::MaskInColor)));
        return pixmap;
    }();
    return strip;
}

QIcon ToolbarIcon(int image)
{
    const QPixmap& strip = ToolbarStrip();
    if (strip.isNull() || (image + 1) * kToolbarImageSize > strip.width())
        return {};
    return QIcon(strip.copy(image * kToolbarImageSize, 0, kToolbarImageSize, kToolbarImageSize));
}

} // namespace

ListSort CDlgView::sort_;

void CDlgView::ResetSortState(int column, bool ascending)
{
    sort_ = {column, ascending};
}

CDlgView::CDlgView(const AppObjects& app, QWidget* parent)
    : QWidget(parent), app_(app), toolbar_(new QToolBar(this)), groupMenu_(new QMenu(this)),
      caption_(new CInfoStatic(this)), count_(new CInfoStatic(this)), columnCombo_(new QComboBox(this)),
      matchCombo_(new QComboBox(this)), search_(new CXEdit(this)), list_(new QTableView(this)),
      model_(new CFolderModel(*app.language, this)), commands_(new CFolderCommands(app, *this)),
      reads_(new CFolderReads(*app.db, [this](msg::ListReadResult& result) { ApplyRead(result); }, this))
{
    for (int q = 0; q < QUERY_COUNT; ++q) {
        queries_[q] = std::make_unique<msg::CFolderQuery>(app_.db->Handle(), QueryKind(q), QueryTemplate(q), this);
        queries_[q]->ReadOrderElsewhere();
    }
    BuildBand();
    BuildList();
    markRead_.setSingleShot(true);
    markRead_.setInterval(kMarkReadMs);
    connect(&markRead_, &QTimer::timeout, this, &CDlgView::OnMarkReadTimer);
}

CDlgView::~CDlgView()
{
    delete reads_;   // its thread ends before the queries it reads for go
}

void CDlgView::BuildBand()
{
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
    toolbar_->setMovable(false);
    toolbar_->setAutoFillBackground(false);
    toolbar_->setStyleSheet(QStringLiteral("QToolBar { background: transparent; border: none; }"));

    QFont captionFont(QStringLiteral("Arial"));
    captionFont.setPixelSize(20);
    captionFont.setBold(true);
    caption_->setFont(captionFont);
    caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont countFont(QStringLiteral("Arial"));
    countFont.setPixelSize(14);
    countFont.setBold(true);
    count_->setFont(countFont);
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption_->resize(129, kSearchSize.height());
    count_->resize(kCountSize);
    columnCombo_->resize(kColumnComboWidth, columnCombo_->sizeHint().height());
    // Sized to its longest text once filled ("begins with" was cut mid-letter).
    matchCombo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    search_->resize(kSearchSize);
    search_->SetPrompt(Text(app_, "TXT_PROMPT_SEARCH"));
    search_->ShowPrompt();
    FillSearchCombos();
    const QSize matchSize = matchCombo_->sizeHint();
    matchCombo_->resize(std::max(kMatchComboWidth, matchSize.width()), matchSize.height());
    connect(search_, &QLineEdit::textChanged, this, &CDlgView::OnSearchChange);
    // A column or a match mode chosen searches at once, as typing does.
    connect(columnCombo_, &QComboBox::currentIndexChanged, this, &CDlgView::OnSearchControlsChanged);
    connect(matchCombo_, &QComboBox::currentIndexChanged, this, &CDlgView::OnSearchControlsChanged);
    groupMenu_->setTitle(Text(app_, "Group Membership"));
    connect(groupMenu_, &QMenu::aboutToShow, this, [this] { commands_->FillGroupMenu(groupMenu_); });
    HoldCommandsOf(groupMenu_);   // its tool button shows it
}

void CDlgView::BuildList()
{
    SetUpQueryList(list_, model_);
    list_->setItemDelegate(new CGroupSwatchDelegate(
        [this](int group) {
            const auto& icons = app_.db->GroupIcons();
            const auto it = icons.find(group);
            return it == icons.end() ? 0 : it->second;
        },
        list_));
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, &CDlgView::SortByColumn);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CDlgView::OnSelectionChanged);
    connect(list_, &QAbstractItemView::doubleClicked, commands_, &CFolderCommands::OpenSelected);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowContextMenu(list_->viewport()->mapToGlobal(pos)); });
    list_->installEventFilter(this);
}

bool CDlgView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        commands_->OpenSelected();
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        commands_->OnDelete();
        return true;
    }
    if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
        list_->selectAll();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CDlgView::ShowContextMenu(const QPoint& globalPos)
{
    QMenu* menu = commands_->BuildContextMenu();
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToHide, list_, [list = list_] { list->setFocus(); });
    ShowPopupMenu(menu, globalPos, MenuLife::OneShowing);
}

int CDlgView::CurrentFolder() const
{
    return current_ ? current_->Kind() : -1;
}

void CDlgView::FillSearchCombos()
{
    columnCombo_->clear();
    columnCombo_->addItem(Text(app_, "TXT_SEARCH_FILTERBY"), 0);
    columnCombo_->setCurrentIndex(0);
    matchCombo_->clear();
    matchCombo_->addItems(
        {Text(app_, "TXT_SEARCH_CONTAINS"), Text(app_, "TXT_SEARCH_BEGINS"), Text(app_, "TXT_SEARCH_ENDS")});
    matchCombo_->setCurrentIndex(0);
}

void CDlgView::ResetSearch()
{
    // The tree re-shows the folder after every count: the old buttons go.
    toolbar_->clear();
    // A command of the old folder may be running still (its refresh shows
    // the folder again): its button and actions go once it has returned.
    for (const QPointer<QObject>& item : toolbarItems_)
        if (item)
            item->deleteLater();
    toolbarItems_.clear();
    commands_->ClearActions();
    groupButton_ = nullptr;
    {
        // The new folder's controls start with no search: refilling them is none.
        const QSignalBlocker quietColumns(columnCombo_);
        const QSignalBlocker quietModes(matchCombo_);
        FillSearchCombos();
    }
    applied_.Clear();
    const QSignalBlocker quiet(search_);   // showing the prompt is no search
    search_->ShowPrompt();
}

void CDlgView::AddToolbarButtons(int kind)
{
    for (const FolderButton& b : FolderButtons(kind)) {
        // Shared with the context popup; enabled as the selection allows.
        QAction* action = commands_->Action(b.command, b.key, ToolbarIcon(b.image));
        if (b.command == kGroupMembershipCommand) {
            auto* button = new QToolButton(toolbar_);
            button->setDefaultAction(action);
            button->setMenu(groupMenu_);
            button->setPopupMode(QToolButton::InstantPopup);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            toolbarItems_.append(toolbar_->addWidget(button));   // owns the button
            groupButton_ = button;
        } else {
            toolbar_->addAction(action);
        }
    }
    commands_->UpdateCommands();
}

void CDlgView::SwitchFolder(int folderKind, const QString& caption)
{
    const bool sameFolder = current_ && current_->Kind() == folderKind;
    if (current_ && !sameFolder)
        ResetSortState(-1, false);   // another kind: unsorted; the same kind keeps its sort
    if (!sameFolder) {
        afterRead_.clear();          // what waited for the folder shown before
        restore_.reset();
    }
    markRead_.stop();
    armedPkid_ = -1;
    ResetSearch();

    current_ = queries_[QueryOfKind(folderKind)].get();
    // The same folder shown again keeps its rows until the new read is in;
    // another one starts empty (its ids of an earlier visit are old).
    if (!sameFolder)
        current_->ForgetOrder();
    current_->ClearColumns();
    current_->SetKind(folderKind);
    QStringList headers;
    for (const FolderColumn& c : FolderColumns(folderKind)) {
        headers << Text(app_, c.key);
        current_->SearchColumns().emplace_back(c.searchName ? c.searchName : "");
        current_->SortColumns().emplace_back(c.sortName);
        if (c.searchName)
            columnCombo_->addItem(headers.back(), static_cast<int>(headers.size() - 1));
    }
    AddToolbarButtons(folderKind);
    caption_text_ = caption;
    if (folderKind == msg::FOLDER_CONTACTS || msg::IsGroupMembersKind(folderKind))
        app_.db->LoadGroupIcons();
    model_->SetFolder(current_, folderKind, headers);
    std::vector<int> widths;
    for (const FolderColumn& c : FolderColumns(folderKind))
        widths.push_back(c.width);
    SetColumnWidths(list_, widths);
    MakeOrderBy();
    ShowSortIndicator();
    SetRowsPageAtTop();
    RefreshList();
    LayoutBand();
}

void CDlgView::SetRowsPageAtTop()
{
    if (!current_)
        return;
    const int top = std::max(list_->rowAt(0), 0);
    const int perPage = list_->viewport()->height() / std::max(list_->verticalHeader()->defaultSectionSize(), 1);
    // Twice a screenful, and never less than a tall screen's, so a view laid
    // out after the switch still finds its rows in one page.
    current_->SetRowsPage(top, std::max(2 * perPage, kMinPageRows));
}

void CDlgView::RefreshList()
{
    if (!current_)
        return;
    // What the user set on the rows shown now comes back once the new read
    // is in (the newest refresh's, taken while the list still shows them).
    restore_ = KeepRows();
    applied_.Apply(ControlsSearch());
    // Without a search the list shows the whole folder: no second count.
    CFolderReads::What what;
    what.total = Searching();
    reads_->Read(*current_, what);
    // A quick read has been applied already; a longer one shows the busy text.
    if (reads_->Busy())
        UpdateItemCount();
}

bool CDlgView::Searching()
{
    return !applied_.Applied().Clause().empty();
}

void CDlgView::ApplyRead(msg::ListReadResult& result)
{
    if (!result.final || !current_)
        return;
    // A failed read shows an empty folder, as a failed statement always did.
    if (result.ok && result.hasFirstPage)
        current_->AdoptWholeList(std::move(result.firstPage));
    else
        current_->AdoptOrder(result.ok ? std::move(result.ids) : std::vector<std::int64_t>());
    total_ = result.ok ? result.total : 0;
    model_->Refresh();
    if (restore_) {
        RestoreRows(*restore_);
        restore_.reset();
    }
    UpdateItemCount();
    std::vector<std::function<void()>> actions;
    actions.swap(afterRead_);
    for (const auto& action : actions)
        action();
}

bool CDlgView::Reading() const
{
    return reads_->Busy();
}

void CDlgView::WhenListed(std::function<void()> action)
{
    if (Reading())
        afterRead_.push_back(std::move(action));
    else
        action();
}

void CDlgView::RefreshFolder(const QString& caption)
{
    caption_text_ = caption;
    RefreshList();
}

CDlgView::KeptRows CDlgView::KeepRows() const
{
    KeptRows kept;
    for (const QItemSelectionRange& range : list_->selectionModel()->selection()) {
        current_->AppendRowIds(range.top(), range.bottom(), kept.selected);
        kept.ranges.emplace_back(range.top(), range.bottom());
    }
    kept.current = current_->RowId(list_->selectionModel()->currentIndex().row());
    kept.scroll = list_->verticalScrollBar()->value();
    return kept;
}

void CDlgView::RestoreRows(const KeptRows& kept)
{
    {
        // Rows that are still there stay selected; the same selection is no
        // change (a message waiting to be marked read keeps its time).
        const QSignalBlocker quiet(list_->selectionModel());
        SelectKeptRows(kept);
        const int current = kept.current < 0 ? -1 : current_->RowOfId(kept.current);
        if (current >= 0)
            list_->selectionModel()->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
    }
    list_->verticalScrollBar()->setValue(kept.scroll);
    list_->viewport()->update();
    commands_->UpdateCommands();
}

void CDlgView::SelectKeptRows(const KeptRows& kept)
{
    // A change that moved no row (a membership, a read mark; a refresh
    // after another program's write elsewhere) keeps a million selected
    // rows at the cost of a compare of their ids: none is looked up.
    std::vector<std::int64_t> listed;
    listed.reserve(kept.selected.size());
    for (const auto& [first, last] : kept.ranges)
        current_->AppendRowIds(first, last, listed);
    if (listed != kept.selected) {
        SelectRowIds(kept.selected);
        return;
    }
    QItemSelection selection;
    const int lastColumn = std::max(model_->columnCount() - 1, 0);
    for (const auto& [first, last] : kept.ranges)
        selection.select(model_->index(first, 0), model_->index(last, lastColumn));
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CDlgView::UpdateItemCount()
{
    if (!current_)
        return;
    const int shown = model_->rowCount();
    const int total = total_ < 0 ? shown : total_;
    const QString text = Reading()           ? Text(app_, "TXT_LIST_READING")
                         : shown == total ? InsertValues(Text(app_, "TXT_X_ITEMS"), {QString::number(total)})
                         : InsertValues(Text(app_, "TXT_X_OF_Y_ITEMS"), {QString::number(shown), QString::number(total)});
    count_->SetType(3);
    InvalidateUnderWindow(count_);
    count_->setText(text);
    FitCountWidth();
    caption_->SetType(3);
    InvalidateUnderWindow(caption_);
    ShowCaption();
}

void CDlgView::ShowCaption()
{
    // A caption wider than its room (a long group name, the counters of a
    // large store in a narrow window) is cut whole with an ellipsis, and its
    // tip shows it whole. A band too narrow for any caption hides it: the
    // hidden label keeps the whole text.
    const QMargins margins = caption_->contentsMargins();
    const int room = caption_->width() - margins.left() - margins.right() - 2 * caption_->margin();
    const QString shown = caption_->width() < kMinCaptionWidth
                              ? caption_text_
                              : caption_->fontMetrics().elidedText(caption_text_, Qt::ElideRight, room);
    caption_->setText(shown);
    caption_->setToolTip(shown == caption_text_ ? QString() : caption_text_);
}

void CDlgView::FitCountWidth()
{
    // The band's size is the least: a long count widens the label so that
    // it shows whole in the desktop's font, and the band is laid out again.
    const int width = std::max(kCountSize.width(), count_->sizeHint().width());
    // The shorter busy text keeps the width it finds, so the band stays
    // still while the user types a search.
    if (width == count_->width() || (Reading() && width < count_->width()))
        return;
    count_->resize(width, kCountSize.height());
    LayoutBand();
}

void CDlgView::OnSearchChange()
{
    // The prompt's words are no search, and the prompt giving way to an empty
    // box (focus) changes nothing to read again.
    if (!search_->IsPromptShown() && applied_.Differs(ControlsSearch()))
        RefreshList();
}

void CDlgView::OnSearchControlsChanged()
{
    if (current_ && applied_.Differs(ControlsSearch()))
        RefreshList();
}

msg::FolderSearch CDlgView::ControlsSearch() const
{
    msg::FolderSearch search;
    search.mode = matchCombo_->currentIndex();
    search.text = search_->Text().toStdString();
    if (!current_ || columnCombo_->currentIndex() <= 0)
        return search;
    const int column = columnCombo_->currentData().toInt();
    const auto& names = current_->SearchColumns();
    if (column >= 0 && column < static_cast<int>(names.size()))
        search.column = names[static_cast<std::size_t>(column)];
    return search;
}

void CDlgView::BuildSearchFilter(std::string& statement)
{
    applied_.BuildSearchFilter(statement);
}

CCommandRun* CDlgView::CommandRunner()
{
    return commands_->Running();
}

std::string CDlgView::GetExportSql(bool renames) const
{
    return current_ ? current_->BuildBaseSql(renames) : std::string();
}

void CDlgView::ExportShownFolder()
{
    if (!current_)
        return;
    // The rows the list shows, by their ids: a list that shows its first
    // screen before its ids are in exports once they are.
    if (current_->AwaitingIds() && Reading()) {
        WhenListed([this] { ExportShownFolder(); });
        return;
    }
    std::vector<std::int64_t> ids;
    current_->AppendRowIds(0, current_->RowCount() - 1, ids);
    commands_->RunExport(std::move(ids), false);
}

void CDlgView::SortByColumn(int column)
{
    if (!current_)
        return;
    sort_.Click(column);
    list_->horizontalHeader()->setFocus();
    ShowSortIndicator();
    MakeOrderBy();
    RefreshList();
}

void CDlgView::ShowSortIndicator()
{
    QHeaderView* header = list_->horizontalHeader();
    header->setSortIndicatorShown(sort_.column >= 0);
    if (sort_.column >= 0)
        header->setSortIndicator(sort_.column, sort_.Order());
    model_->SetSortColumn(sort_.column);
}

void CDlgView::MakeOrderBy()
{
    const auto& names = current_->SortColumns();
    if (sort_.column < 0 || sort_.column >= static_cast<int>(names.size()))
        return;
    const std::string& name = names[static_cast<std::size_t>(sort_.column)];
    const std::string direction = sort_.ascending ? "ASC" : "DESC ";
    if (name == "`GROUPS`")
        current_->SetOrderClause("ORDER BY HGROUPS " + direction + ", GROUPS " + direction + " ");
    else
        current_->SetOrderClause("ORDER BY " + name + " " + direction);
}

void CDlgView::RedrawGroupColumn()
{
    app_.db->LoadGroupIcons();
    if (model_->IsContactKind())
        list_->viewport()->update();
}

SendHooks CDlgView::OutboxSendHooks()
{
    SendHooks hooks;
    hooks.logIn = hooks_.logIn;
    // The tree's recount shows the folder again, which reads the list anew.
    hooks.refreshViews = [this] { RefreshTreeCounters(); };
    return hooks;
}

void CDlgView::SendNow()
{
    RunOutboxSend(this, app_, OutboxSendHooks());
}

void CDlgView::ShowUnsorted()
{
    if (!current_)
        return;
    ResetSortState(-1, false);
    current_->SetOrderClause(std::string());
    ShowSortIndicator();
    RefreshList();
}

void CDlgView::SelectRowIds(const std::vector<std::int64_t>& ids)
{
    if (!current_ || ids.empty())
        return;
    std::vector<std::int64_t> wanted(ids);
    std::sort(wanted.begin(), wanted.end());
    QItemSelection selection;
    const int rows = model_->rowCount();
    const int lastColumn = std::max(model_->columnCount() - 1, 0);
    int start = -1;
    for (int r = 0; r <= rows; ++r) {
        const bool chosen = r < rows && std::binary_search(wanted.begin(), wanted.end(), current_->RowId(r));
        if (chosen && start < 0)
            start = r;
        if (!chosen && start >= 0) {
            selection.select(model_->index(start, 0), model_->index(r - 1, lastColumn));
            start = -1;
        }
    }
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CDlgView::RefreshTreeCounters()
{
    if (hooks_.refreshTreeCounters)
        hooks_.refreshTreeCounters();
    else
        RefreshList();
}

QList<int> CDlgView::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CDlgView::SingleSelectedRow() const
{
    // From the ranges: Ctrl+A over a million rows lists no row one by one.
    int row = -1;
    for (const QItemSelectionRange& range : list_->selectionModel()->selection()) {
        if (range.top() != range.bottom() || (row >= 0 && range.top() != row))
            return -1;
        row = range.top();
    }
    return row;
}

bool CDlgView::SelectRowOfId(std::int64_t id)
{
    if (!current_)
        return false;
    const int row = current_->RowOfId(id);
    if (row < 0)
        return false;
    list_->selectionModel()->select(model_->index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
    list_->scrollTo(model_->index(row, 0));
    return true;
}

void CDlgView::OnSelectionChanged()
{
    commands_->UpdateCommands();
    if (!current_ || current_->Kind() != msg::FOLDER_INBOX)
        return;
    markRead_.stop();
    armedPkid_ = -1;
    const int row = SingleSelectedRow();
    if (row < 0)
        return;
    const std::string isNew = model_->Cell(row, 7);
    if (isNew.empty() || isNew == "0")
        return;
    // Armed with the message's id, so rows that arrive meanwhile and move it
    // down the list change nothing.
    armedPkid_ = current_->RowId(row);
    markRead_.start();
}

void CDlgView::OnMarkReadTimer()
{
    const std::int64_t pkid = armedPkid_;
    armedPkid_ = -1;
    const int row = SingleSelectedRow();
    if (pkid < 0 || !current_ || row < 0 || current_->RowId(row) != pkid)
        return;
    app_.db->SetInboxIsNew(std::to_string(pkid), 0);
    RefreshTreeCounters();
    WhenListed([this, pkid] {
        {
            const QSignalBlocker quiet(list_->selectionModel());   // reselecting arms nothing
            SelectRowOfId(pkid);
        }
        list_->viewport()->update();
    });
}

void CDlgView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient band(0, 0, 0, kBandHeight);
    band.setColorAt(0, QColor(0x92, 0x92, 0x92));
    band.setColorAt(1, QColor(0xA7, 0xA7, 0xA7));
    painter.fillRect(QRect(0, 0, width(), kBandHeight), band);
}

void CDlgView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutBand();
    SetRowsPageAtTop();
}

int CDlgView::BandWidthFor(const QString& caption) const
{
    int width = kCaptionLeft + caption_->fontMetrics().horizontalAdvance(caption) + 2 * caption_->margin();
    for (const QWidget* w : std::initializer_list<const QWidget*>{count_, columnCombo_, matchCombo_, search_})
        width += kGap + w->width();
    return width + kGap;
}

void CDlgView::LayoutBand()
{
    const int cx = width();
    const int h = toolbar_->sizeHint().height();
    toolbar_->setGeometry(0, 0, cx, h);
    list_->setGeometry(0, kBandHeight, cx, std::max(height() - kBandHeight, 0));
    int x = cx;
    auto place = [&](QWidget* w) {
        x -= w->width() + kGap;
        w->move(x, h + (kBandHeight - h - w->height()) / 2);
    };
    place(search_);
    place(matchCombo_);
    place(columnCombo_);
    place(count_);
    const int captionWidth = x - kCaptionLeft;
    caption_->setGeometry(kCaptionLeft, h + (kBandHeight - h - caption_->height()) / 2, std::max(captionWidth, 0),
                          caption_->height());
    caption_->setVisible(captionWidth >= kMinCaptionWidth);
    ShowCaption();
    for (QWidget* w : std::initializer_list<QWidget*>{caption_, count_, columnCombo_, matchCombo_, search_})
        w->raise();
}

namespace {

void RemoveCommand(QWidget* menu, int command)
{
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu())
            RemoveCommand(sub, command);
        if (CommandId(action) == command)
            menu->removeAction(action);
    }
}

} // namespace

void RemoveUnsetPaymentsCentre(QWidget* menu, const msg::CLanguageTable& language)
{
    if (menu && LangText(language, "STR_PAYMENT_CENTER").isEmpty())
        RemoveCommand(menu, kPaymentsCentreCommand);
}

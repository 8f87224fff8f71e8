/*
 * Builds and drives a folder tree with fixed nodes for the messaging folders and the phone book,
 * plus one node per contact group. Each node carries its folder kind and strip image in item data
 * roles. Every selection change runs RefreshTreeCounters, which relabels nodes from the store's
 * counters and hands the selected folder to the right pane; the refreshing_ flag keeps those
 * refreshes from nesting. Context menus are built from the static tables below, and each choice
 * goes to RunCommand. That method edits groups directly, runs whole-folder store changes on one
 * shared command run, or emits a signal.
 */
#include "ui/views/TreeViewEx.h"
#include "ui/views/StoreChange.h"
#include "ui/views/KeptFirst.h"

#include "ui/dialogs/ProgressDlg.h"

#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderSql.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/PopupMenu.h"
#include "ui/controls/CutTextTips.h"
#include "ui/controls/ImageStrip.h"
#include "ui/dialogs/DelGroupDlg.h"
#include "ui/dialogs/GroupDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/lists/CommandRun.h"
#include "ui/lists/FolderPane.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTreeWidgetItemIterator>

#include <initializer_list>

namespace {

// Custom item data roles: column 0 keeps the folder kind and the strip image index beside the
// caption, so lookups never parse labels.
constexpr int kKindRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSeparator = 0;
constexpr int kColourMenu = -1;

// One menu row; AddCommand and MakeContextMenu treat the id 0 and -1 as markers, so no real
// command may use either value.
struct MenuEntry {
    int id;                // a command, kSeparator or kColourMenu
    const char* caption;   // the English caption, also the language key
};

using Popup = std::initializer_list<MenuEntry>;

// The popups of the folders, in the order of the messaging folders (Inbox
// to Schedule) and of the phone book's (Contacts, Groups), and of a group.
const Popup kMessagingPopups[] = {
    {{CTreeViewEx::kExport, "Export"}, {CTreeViewEx::kDelete, "Delete"}},
    {{CTreeViewEx::kExport, "Export All"}, {kSeparator, ""}, {CTreeViewEx::kDelete, "Delete All"}},
    {{CTreeViewEx::kNewTemplate, "New Template"}, {kSeparator, ""}, {CTreeViewEx::kExport, "Export All"},
     {kSeparator, ""}, {CTreeViewEx::kDelete, "Delete All"}},
    {{CTreeViewEx::kSendAll, "Send All"}, {kSeparator, ""}, {CTreeViewEx::kExport, "Export All"},
     {kSeparator, ""}, {CTreeViewEx::kDelete, "Delete All"}},
    {{CTreeViewEx::kSendAll, "Send All"}, {kSeparator, ""}, {CTreeViewEx::kDelete, "Delete All"}},
    {{CTreeViewEx::kRestoreAll, "Restore All"}, {kSeparator, ""},
     {CTreeViewEx::kDelete, "Empty Deleted Items"}},
    {{CTreeViewEx::kToggleSchedule, "Start"}},
};

// Indexed by kind minus FOLDER_CONTACTS, so Contacts must come first and Groups right after it;
// kMessagingPopups likewise needs the kinds Inbox to Schedule to be consecutive.
const Popup kPhoneBookPopups[] = {
    {{CTreeViewEx::kNewContact, "New Contact"}, {CTreeViewEx::kImportContacts, "Import Contacts"},
     {CTreeViewEx::kExport, "Export Contacts"}, {kSeparator, ""}, {CTreeViewEx::kNewMessage, "New SMS"},
     {kSeparator, ""}, {CTreeViewEx::kDelete, "Delete All"}},
    {{CTreeViewEx::kNewGroup, "New Group"}, {kSeparator, ""}, {CTreeViewEx::kExport, "Export"},
     {kSeparator, ""}, {CTreeViewEx::kDelete, "Delete All Groups"}},
};

const Popup kGroupPopup = {
    {CTreeViewEx::kNewContact, "New Contact"}, {CTreeViewEx::kImportContacts, "Import Contacts"},
    {CTreeViewEx::kExport, "Export Contacts"}, {kSeparator, ""}, {CTreeViewEx::kNewMessage, "New SMS"},
    {kSeparator, ""}, {CTreeViewEx::kEditGroup, "Edit"}, {kColourMenu, "Assign Colour"},
    {kSeparator, ""}, {CTreeViewEx::kDelete, "Delete Group"},
};

// The order is the colour index: entry i becomes command kFirstColour + i, and RunCommand turns it
// back into colour i.
const char* const kColours[] = {"Yellow", "Red", "Green", "Cyan", "Purple", "Magenta"};

QAction* AddCommand(QMenu* menu, int id, const char* caption)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    // Tags the action so the handler from ConnectChoice can read the command back with CommandId.
    SetCommandId(action, id);
    return action;
}

// The group's image; a colour the strip does not have shows the first one.
int GroupImage(int iconId)
{
    // Example: iconId 3 gives image 11 + 3 = 14, while iconId 9 or -1 gives 11, the first group
    // image.
    return CTreeViewEx::kFirstGroupImage + (iconId >= 0 && iconId <= 5 ? iconId : 0);
}

} // namespace

// The tree keeps its own CCommandRun so whole-folder commands can still run before a pane is set.
CTreeViewEx::CTreeViewEx(const AppObjects& app, bool scheduleNode, QWidget* parent)
    : QTreeWidget(parent), app_(app), ownRun_(new CCommandRun(this))
{
    setObjectName(QStringLiteral("SysTreeView32"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIconSize(QSize(16, 16));
    CCutTextTips::Install(this);   // a caption the pane cuts (its counters) shows whole in a tip
    images_ = LoadImageStrip(QStringLiteral(":/builtin/tree.bmp"));
    // Must run before the connect below, so clearing and filling the tree does not start refreshes
    // against half-built nodes.
    BuildNodes(scheduleNode);
    // Every selection change, whether by the user, setCurrentItem or clearSelection, reads the
    // counters again and updates the pane.
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CTreeViewEx::RefreshTreeCounters);
}

void CTreeViewEx::BuildNodes(bool scheduleNode)
{
    clear();
    const auto text = [this](const char* key) {
        // Without a language object the nodes start blank; RefreshTreeCounters later sets labels
        // from the store.
        return app_.language ? LangText(*app_.language, key) : QString();
    };
    QTreeWidgetItem* messaging = AddNode(nullptr, text("TV_MESSAGING"), msg::FOLDER_MESSAGING, 0);
    SetBold(messaging, true);
    AddNode(messaging, text("TV_INBOX"), msg::FOLDER_INBOX, 1);
    // Sent Items is the folder that RefreshTreeCounters selects whenever nothing is selected.
    default_ = AddNode(messaging, text("TV_SENT_ITEMS"), msg::FOLDER_SENT_ITEMS, 2);
    templates_ = AddNode(messaging, text("TV_TEMPLATES"), msg::FOLDER_TEMPLATES, 3);
    AddNode(messaging, text("TV_DRAFTS"), msg::FOLDER_DRAFTS, 4);
    AddNode(messaging, text("TV_OUTBOX"), msg::FOLDER_OUTBOX, 5);
    AddNode(messaging, text("TV_DELETED_ITEMS"), msg::FOLDER_DELETED_ITEMS, 6);
    // Without the Schedule node, schedule_ stays null; SetScheduleRunning checks for that.
    schedule_ = scheduleNode ? AddNode(messaging, text("TV_SCHEDULE"), msg::FOLDER_SCHEDULE, 7) : nullptr;
    phoneBook_ = AddNode(nullptr, text("TV_PHONEBOOK"), msg::FOLDER_PHONEBOOK, 8);
    SetBold(phoneBook_, true);
    contacts_ = AddNode(phoneBook_, text("TV_CONTACTS"), msg::FOLDER_CONTACTS, 9);
    groups_ = AddNode(phoneBook_, text("TV_GROUPS"), msg::FOLDER_GROUPS, 10);
    phoneBook_->setExpanded(true);
    messaging->setExpanded(true);
}

QTreeWidgetItem* CTreeViewEx::AddNode(QTreeWidgetItem* parent, const QString& label, int kind, int image)
{
    // A null parent makes the node top-level in this tree.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, label);
    SetImage(item, image);
    item->setData(0, kKindRole, kind);
    return item;
}

QStringList CTreeViewEx::FolderCaptions() const
{
    QStringList captions;
    // QTreeWidgetItemIterator takes a non-const tree, hence the cast; it walks every node in
    // preorder, group nodes included.
    for (QTreeWidgetItemIterator it(const_cast<CTreeViewEx*>(this)); *it; ++it)
        captions << (*it)->text(0);
    return captions;
}

void CTreeViewEx::SetImage(QTreeWidgetItem* item, int image)
{
    item->setData(0, kImageRole, image);
    item->setIcon(0, StripIcon(images_, image));
}

QIcon CTreeViewEx::GroupIcon(int iconId) const
{
    return StripIcon(images_, kFirstGroupImage + iconId);
}

void CTreeViewEx::SetBold(QTreeWidgetItem* item, bool bold)
{
    QFont font = item->font(0);
    font.setBold(bold);
    item->setFont(0, font);
}

int CTreeViewEx::ItemKind(const QTreeWidgetItem* item)
{
    // A null item gives -1, the same value SelectedKind uses for no selection, so callers test one
    // sentinel.
    return item ? item->data(0, kKindRole).toInt() : -1;
}

int CTreeViewEx::ItemImage(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kImageRole).toInt() : -1;
}

int CTreeViewEx::SelectedKind() const
{
    const auto selected = selectedItems();
    return selected.isEmpty() ? -1 : ItemKind(selected.first());
}

QTreeWidgetItem* CTreeViewEx::FindItemByData(int folderKind, QTreeWidgetItem* start) const
{
    // The start node, its subtree, then its later siblings and theirs.
    for (QTreeWidgetItem* item = start ? start : topLevelItem(0); item;) {
        if (ItemKind(item) == folderKind)
            return item;
        if (item->childCount() > 0)
            if (QTreeWidgetItem* found = FindItemByData(folderKind, item->child(0)))
                return found;
        QTreeWidgetItem* parent = item->parent();
        const int index = parent ? parent->indexOfChild(item) : indexOfTopLevelItem(item);
        const int count = parent ? parent->childCount() : topLevelItemCount();
        item = index + 1 < count ? (parent ? parent->child(index + 1) : topLevelItem(index + 1)) : nullptr;
    }
    return nullptr;
}

void CTreeViewEx::RefreshTreeCounters()
{
    if (refreshing_ || !app_.db)
        return;
    // Set before anything below can emit itemSelectionChanged: setCurrentItem(default_) re-enters
    // this method, and that call returns at once.
    refreshing_ = true;
    std::vector<msg::CMessageDb::TreeCounter> counters;
    // Counters that cannot be read leave the labels as they are.
    if (app_.db->ReadTreeCounters(counters)) {
        for (const auto& counter : counters) {
            if (QTreeWidgetItem* item = FindItemByData(counter.folderKind)) {
                SetBold(item, counter.bold);
                // Only folders the store reports get relabelled; the other nodes keep their text.
                item->setText(0, QString::fromStdString(counter.label));
            }
        }
    }
    // Picks Sent Items when the selection is empty, so the pane always gets a folder while a
    // default exists.
    if (selectedItems().isEmpty() && default_)
        setCurrentItem(default_);
    const auto selected = selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.first();
    // Saved before ShowInPane, which hands this label to the pane as the folder caption.
    caption_ = item ? item->text(0) : QString();
    // A pane that refreshes the tree while it switches (a list view that
    // marks messages read) must not start the refresh again from inside.
    if (pane_ && item)
        ShowInPane(ItemKind(item));
    refreshing_ = false;
}

void CTreeViewEx::ShowInPane(int folderKind)
{
    // Another folder starts afresh; the one shown is only read again, so a
    // refresh (the service reports one every few seconds) keeps what the user
    // set there: the search, the sort, the selected rows.
    if (pane_->CurrentFolder() == folderKind)
        pane_->RefreshFolder(caption_);
    else
        pane_->SwitchFolder(folderKind, caption_);
}

void CTreeViewEx::ReloadGroupNodes()
{
    // takeChildren detaches the old group nodes before they are freed, so no dangling child stays
    // under groups_.
    const auto children = groups_->takeChildren();
    qDeleteAll(children);
    std::vector<msg::CMessageDb::GroupNode> nodes;
    if (app_.db)
        app_.db->ReadGroupNodes(nodes);
    for (const auto& node : nodes)
        AddNode(groups_, QString::fromStdString(node.name), msg::KindOfGroup(node.pkid), GroupImage(node.iconId));
    phoneBook_->setExpanded(true);
    groups_->setExpanded(true);
}

void CTreeViewEx::SelectFolder(int folderKind)
{
    QTreeWidgetItem* item = FindItemByData(folderKind);
    if (!item) {
        // The refresh that follows selects the default folder; when nothing
        // was selected, clearing starts none.
        clearSelection();
        if (selectedItems().isEmpty())
            RefreshTreeCounters();
        return;
    }
    // The selection change then refreshes the counters and shows this folder in the pane.
    setCurrentItem(item);
}

QTreeWidgetItem* CTreeViewEx::AddGroupNode(const QString& name, int pkid)
{
    // A new group always starts with the first group image until a colour is assigned.
    return AddNode(groups_, name, msg::KindOfGroup(pkid), kFirstGroupImage);
}

int CTreeViewEx::NewGroup(bool selectAfterwards)
{
    // -1 asks the dialog for a new group; GroupId() stays -1 when nothing was created.
    CGroupDlg dialog(app_, -1, this);
    dialog.DoModal();
    const int pkid = dialog.GroupId();
    if (pkid != -1) {
        AddGroupNode(dialog.Name(), pkid);
        if (selectAfterwards)
            AfterGroupDialog(SelectedKind());
    }
    return pkid;
}

void CTreeViewEx::EditGroup(int pkid)
{
    CGroupDlg dialog(app_, pkid, this);
    const int result = dialog.DoModal();
    // Searches only from the Groups node down, so a messaging folder with the same kind value
    // cannot match.
    QTreeWidgetItem* item = FindItemByData(msg::KindOfGroup(pkid), groups_);
    if (result == QDialog::Accepted && item)
        item->setText(0, dialog.Name());
    // Runs even when the dialog was cancelled, so the Groups folder is shown or refreshed either
    // way.
    AfterGroupDialog(SelectedKind());
}

void CTreeViewEx::AfterGroupDialog(int selectedKind)
{
    // The pane already shows the group list, so only its rows are read again; otherwise selecting
    // Groups switches the pane there through the selection signal.
    if (selectedKind == msg::FOLDER_GROUPS) {
        if (pane_)
            pane_->RefreshList();
    } else {
        setCurrentItem(groups_);
    }
}

void CTreeViewEx::DeleteGroup(int folderKind)
{
    // A null start, used when there are no groups, makes the search cover the whole tree.
    QTreeWidgetItem* item = FindItemByData(folderKind, groups_->childCount() ? groups_->child(0) : nullptr);
    if (!item || !app_.language || !app_.db)
        return;
    CDelGroupDlg dialog(*app_.language, item->text(0), this);
    if (dialog.DoModal() == QDialog::Rejected)
        return;
    // A return of 0 counts as failure; the node is kept and the store's last error is shown with
    // the language text.
    if (app_.db->DeleteGroup(msg::GroupOfKind(folderKind), dialog.Choice() == 1) == 0) {
        CMessageBox::Show(this,
                          InsertValues(LangText(*app_.language, "TV_ERR_DELETE_GROUP"),
                                       {QString::fromStdU16String(app_.db->LastError())}),
                          CMessageBox::Icon::Error);
        return;
    }
    // Deleting the item also removes it from the tree; the refresh then relabels the counters, and
    // if the deleted node was selected it falls back to Sent Items.
    delete item;
    RefreshTreeCounters();
}

void CTreeViewEx::SetGroupColour(int colour)
{
    const int kind = SelectedKind();
    // Only a group node can be coloured; any other selection or no selection does nothing.
    if (!msg::IsGroupMembersKind(kind) || !app_.db)
        return;
    // Anything other than exactly one updated row leaves the picture unchanged.
    if (app_.db->SetGroupIcon(msg::GroupOfKind(kind), colour) != 1)
        return;
    // Reloads the colours held by the store before the pane redraws its group column from them.
    app_.db->LoadGroupIcons();
    SetImage(selectedItems().first(), GroupImage(colour));
    if (pane_)
        pane_->RedrawGroupColumn();
}

void CTreeViewEx::SetScheduleRunning(bool running)
{
    if (schedule_)
        SetImage(schedule_, running ? msg::FOLDER_SCHEDULE : kScheduleStoppedImage);
}

bool CTreeViewEx::IsLoggedIn() const
{
    return app_.gateway && app_.gateway->IsLoggedIn();
}

QMenu* CTreeViewEx::MakeContextMenu(QTreeWidgetItem* item)
{
    // Only one menu lives at a time; the previous one is freed here, so a pointer to it from an
    // earlier call must not be kept.
    delete menu_;
    menu_ = nullptr;
    // Root nodes (Messaging, Phone Book) and a null item get no menu.
    if (!item || !item->parent())
        return nullptr;
    const int kind = ItemKind(item);
    const int parentKind = ItemKind(item->parent());
    const Popup* popup = nullptr;
    if (parentKind == msg::FOLDER_MESSAGING && kind >= msg::FOLDER_INBOX && kind <= msg::FOLDER_SCHEDULE)
        popup = &kMessagingPopups[kind - msg::FOLDER_INBOX];
    else if (parentKind == msg::FOLDER_PHONEBOOK && (kind == msg::FOLDER_CONTACTS || kind == msg::FOLDER_GROUPS))
        popup = &kPhoneBookPopups[kind - msg::FOLDER_CONTACTS];
    else if (parentKind == msg::FOLDER_GROUPS)
        popup = &kGroupPopup;
    if (!popup)
        return nullptr;

    menu_ = new QMenu(this);
    for (const MenuEntry& entry : *popup) {
        if (entry.id == kSeparator) {
            menu_->addSeparator();
        } else if (entry.id == kColourMenu) {
            QMenu* colours = menu_->addMenu(QString::fromUtf8(entry.caption));
            // Six colour rows, matching kColours and the range that RunCommand accepts.
            for (int i = 0; i < 6; ++i)
                AddCommand(colours, kFirstColour + i, kColours[i]);
        } else {
            AddCommand(menu_, entry.id, entry.caption);
        }
    }
    if (app_.language)
        TranslateMenu(menu_, *app_.language);
    if (app_.menuIcons)
        app_.menuIcons->SetMenuIcons(menu_);
    if (kind == msg::FOLDER_SCHEDULE)
        UpdateScheduleCommand();
    ConnectChoice(menu_, this, [this](QAction* action) { RunCommand(CommandId(action)); });
    return menu_;
}

QAction* CTreeViewEx::ScheduleAction() const
{
    if (!menu_)
        return nullptr;
    // Only top-level actions are searched, and the toggle sits there in the Schedule table.
    for (QAction* action : menu_->actions())
        if (CommandId(action) == kToggleSchedule)
            return action;
    return nullptr;
}

void CTreeViewEx::UpdateScheduleCommand()
{
    QAction* action = ScheduleAction();
    if (!action)
        return;
    // With no provider set, the command reads Start and stays enabled.
    const ScheduleCommand command = scheduleCommand_ ? scheduleCommand_() : ScheduleCommand{};
    if (app_.language)
        action->setText(LangText(*app_.language, command.key));
    action->setEnabled(command.enabled);
}

QMenu* CTreeViewEx::ShowContextMenu(const QPoint& viewportPos)
{
    QTreeWidgetItem* item = itemAt(viewportPos);
    if (!item)
        return nullptr;
    // Selects first, so the pane shows the clicked folder and RunCommand's SelectedKind matches
    // the node the menu belongs to.
    setCurrentItem(item);
    QMenu* menu = MakeContextMenu(item);
    if (menu)
        ShowPopupMenu(menu, viewport()->mapToGlobal(viewportPos));
    return menu;
}

void CTreeViewEx::contextMenuEvent(QContextMenuEvent* e)
{
    // The event position is in widget coordinates, but itemAt needs viewport coordinates, so it is
    // mapped first.
    ShowContextMenu(viewport()->mapFrom(this, e->pos()));
    e->accept();
}

void CTreeViewEx::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
        const int kind = SelectedKind();
        if (msg::IsGroupMembersKind(kind))
            DeleteGroup(kind);
        // Delete is consumed on every node, not only on groups, so the base tree never sees it.
        e->accept();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

void CTreeViewEx::RunCommand(int command)
{
    const int kind = SelectedKind();
    // group is the pkid for a group node and -1 otherwise; the signals below pass -1 on to mean no
    // group.
    const int group = msg::IsGroupMembersKind(kind) ? msg::GroupOfKind(kind) : -1;
    switch (command) {
    case kNewGroup:
        NewGroup(true);
        break;
    case kEditGroup:
        if (group >= 0)
            EditGroup(group);
        break;
    case kDelete:
        if (group >= 0)
            DeleteGroup(kind);
        else if (kind >= 0)
            EmptyFolder(kind);
        break;
    case kRestoreAll:
        // Whole-folder changes are refused while another long command runs, with no message.
        if (app_.db && !Busy())
            RunChange([](msg::CMessageDb& store) { store.RestoreDeletedItems(std::string()); },
                      [this] { RefreshTreeCounters(); });
        break;
    case kSendAll:
        SendAll(kind);
        break;
    case kNewContact:
        emit NewContactRequested(group);
        break;
    case kImportContacts:
        emit ImportContactsRequested(group);
        break;
    case kNewTemplate:
        emit NewTemplateRequested();
        break;
    case kExport:
        emit ExportRequested(kind);
        break;
    case kNewMessage:
        emit NewMessageRequested(QString::fromStdString(
            group >= 0 ? msg::GroupMembersSql(group)
                       : msg::FormatSqlTemplate(msg::FolderSqlTemplate(msg::SQL_CONTACTS))));
        break;
    case kToggleSchedule:
        emit ToggleScheduleRequested();
        break;
    default:
        // Example: command 33003 falls in 33001 to 33006 and sets colour 2, Green.
        if (command >= kFirstColour && command < kFirstColour + 6)
            SetGroupColour(command - kFirstColour);
        break;
    }
}

void CTreeViewEx::EmptyFolder(int folderKind)
{
    if (!app_.language || !app_.db || Busy())
        return;
    // No is the default button, so pressing Enter does not empty the folder.
    if (CMessageBox::Show(this, LangText(*app_.language, "MSG_EMPTY_FOLDER"), CMessageBox::Icon::Question,
                          QMessageBox::Yes | QMessageBox::No, QString(), QMessageBox::No) != QMessageBox::Yes)
        return;
    StoreChange empty = [folderKind](msg::CMessageDb& store) { store.MoveToDeletedItems(std::string(), folderKind); };
    // Shared by the change and the after step, so it lives until the after step has shown the
    // result KeptFirst wrote into it.
    auto check = std::make_shared<KeptCheck>();
    // Only the Outbox change is wrapped by KeptFirst; for other folders the check stays as made
    // and is passed to ShowKeptCheck unchanged.
    if (folderKind == msg::FOLDER_OUTBOX)
        empty = KeptFirst(check, "1", std::move(empty));
    RunChange(std::move(empty),
              [this, folderKind, check] {
                  ShowKeptCheck(this, app_, *check);
                  if (folderKind == msg::FOLDER_GROUPS)
                      ReloadGroupNodes();
                  // The emptied folder's counter changes with it (an emptied
                  // Inbox has no unread messages left), so the labels are
                  // read again too.
                  RefreshTreeCounters();
                  if (pane_)
                      pane_->RefreshList();
              });
}

bool CTreeViewEx::Busy() const
{
    // Either runner being busy counts, because RunChange may pick either one.
    return ownRun_->Busy() || (pane_ && pane_->CommandRunner() && pane_->CommandRunner()->Busy());
}

void CTreeViewEx::RunChange(std::function<void(msg::CMessageDb& store)> change, std::function<void()> after)
{
    // Prefers the pane's runner so the tree's and the pane's long commands share one queue and
    // Busy sees both.
    CCommandRun* run = pane_ && pane_->CommandRunner() ? pane_->CommandRunner() : ownRun_;
    // The pane's run may end after the tree has gone (the window closing):
    // its box and ending go with the tree.
    RunStoreChange(*run, app_, this, std::move(change), std::move(after));
}

void CTreeViewEx::SendAll(int folderKind)
{
    if (folderKind == msg::FOLDER_DRAFTS) {
        // Drafts are sent through SendAllDrafts with a counter refresh afterwards; Outbox goes to
        // the pane, and nothing happens there without a pane or for any other folder.
        SendAllDrafts(this, app_, [this] { RefreshTreeCounters(); }, pane_);
    } else if (folderKind == msg::FOLDER_OUTBOX && pane_) {
        pane_->SendNow();
    }
}

/*
 * CFolderCommands carries out the folder list's commands. It makes and caches one QAction per
 * command and text key, and builds each folder kind's context menu from the popup tables. It keeps
 * those actions enabled by the selection count and the busy state, and passes each chosen command
 * through Run to its handler. Handlers read the selection through GetSelectedIds, then either open
 * a modal dialog or hand a store change to the single CCommandRun worker, through RunChange or
 * run_->Start. Only one worker job runs at a time: Run and the key handlers return while Busy, and
 * the worker's Ended signal calls UpdateCommands to enable the actions again.
 */
#include "ui/views/FolderCommands.h"

#include "core/compose/ComposeQueries.h"
#include "core/db/Duplicate.h"
#include "core/db/MessageDb.h"
#include "core/export/ExportTable.h"
#include "core/gateway/TcpIpClient.h"
#include "core/lang/LanguageTable.h"
#include "core/query/CommandQueries.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/worker/ChosenIds.h"
#include "platform/text/Utf.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/PopupMenu.h"
#include "ui/dialogs/ContactDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/NewMsgDlg.h"
#include "ui/dialogs/ProgressDlg.h"
#include "ui/dialogs/TemplateDlg.h"
#include "ui/lists/CommandRun.h"
#include "ui/lists/FolderModel.h"
#include "ui/views/KeptFirst.h"
#include "ui/views/StoreChange.h"
#include "ui/views/TreeViewEx.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>

#include <algorithm>
#include <span>

using namespace msg;

namespace {

// Markers in a popup table, not command ids. BuildContextMenu tests for them before it treats an
// entry as a command.
constexpr int kSeparator = 0;
// Stands where the Group Membership submenu goes. The submenu is refilled each time the menu is
// built.
constexpr int kGroupMembershipPopup = -1;

struct PopupItem {
    int command;       // kSeparator, kGroupMembershipPopup or a command id
    const char* key;   // language key of the text
};

using C = CFolderCommands;

// Entries appear in the menu in array order. Separators carry no key.
constexpr PopupItem kSentPopup[] = {
    {C::kForward, "Forward"}, {C::kResend, "Resend"}, {kSeparator, nullptr},
    {C::kNewSms, "New SMS to Recipient(s)"}, {kSeparator, nullptr}, {C::kExport, "Export"},
    {kSeparator, nullptr}, {C::kDelete, "Delete"}};
constexpr PopupItem kTemplatePopup[] = {
    {C::kNewSms, "New SMS from Template"}, {kSeparator, nullptr}, {C::kEdit, "Edit"},
    {C::kDuplicate, "Duplicate"}, {kSeparator, nullptr}, {C::kExport, "Export"}, {kSeparator, nullptr},
    {C::kDelete, "Delete"}};
constexpr PopupItem kDraftPopup[] = {
    {C::kSend, "Send"}, {kSeparator, nullptr}, {C::kEdit, "Edit"}, {kSeparator, nullptr},
    {C::kExport, "Export"}, {kSeparator, nullptr}, {C::kDelete, "Delete"}};
constexpr PopupItem kOutboxPopup[] = {
    {C::kMoveToDrafts, "Move to Drafts"}, {kSeparator, nullptr}, {C::kDelete, "Delete"}};
constexpr PopupItem kDeletedPopup[] = {{C::kRestore, "Restore"}, {C::kDelete, "Delete"}};
constexpr PopupItem kInboxPopup[] = {
    {C::kReply, "Reply"}, {C::kForwardInbox, "Forward"}, {kSeparator, nullptr},
    {C::kMarkRead, "Mark As Read"}, {C::kMarkUnread, "Mark As Unread"}, {kSeparator, nullptr},
    {C::kExport, "Export"}, {kSeparator, nullptr}, {C::kDelete, "Delete"}};
constexpr PopupItem kSchedulePopup[] = {{C::kMoveToDrafts, "Move to Drafts"}, {C::kDelete, "Delete"}};
constexpr PopupItem kContactPopup[] = {
    {C::kNewSms, "New SMS"}, {kSeparator, nullptr}, {C::kEdit, "Edit"},
    {kGroupMembershipPopup, "Group Membership"}, {C::kExport, "Export"}, {kSeparator, nullptr},
    {C::kDelete, "Delete"}};
constexpr PopupItem kGroupPopup[] = {
    {C::kNewSms, "New SMS"}, {kSeparator, nullptr}, {C::kNewContact, "New Contact"},
    {C::kImportContacts, "Import Contacts"}, {C::kExport, "Export"}, {kSeparator, nullptr},
    {C::kDuplicate, "Duplicate"}, {C::kEdit, "Edit"}, {kSeparator, nullptr}, {C::kEmptyGroup, "Empty Group"},
    {C::kDelete, "Delete"}};
constexpr PopupItem kMemberPopup[] = {
    {C::kNewSms, "New SMS"}, {kSeparator, nullptr}, {C::kEdit, "Edit"}, {C::kExport, "Export"},
    {kSeparator, nullptr}, {C::kRemoveFromGroup, "Remove from Group"}, {C::kDelete, "Delete Contact"}};

// Only a group-members kind gets the member popup from the default case. Any other unnamed kind
// gets an empty span, unlike FolderButtons, whose default gives the member buttons to every
// unnamed kind.
std::span<const PopupItem> FolderPopup(int kind)
{
    switch (kind) {
    case FOLDER_INBOX: return kInboxPopup;
    case FOLDER_SENT_ITEMS: return kSentPopup;
    case FOLDER_TEMPLATES: return kTemplatePopup;
    case FOLDER_DRAFTS: return kDraftPopup;
    case FOLDER_OUTBOX: return kOutboxPopup;
    case FOLDER_DELETED_ITEMS: return kDeletedPopup;
    case FOLDER_SCHEDULE: return kSchedulePopup;
    case FOLDER_CONTACTS: return kContactPopup;
    case FOLDER_GROUPS: return kGroupPopup;
    case FOLDER_MESSAGING:
    case FOLDER_PHONEBOOK: return {};
    default: return IsGroupMembersKind(kind) ? std::span<const PopupItem>(kMemberPopup) : std::span<const PopupItem>();
    }
}

// The two root folders list subfolders rather than stored rows, so the context menu, export and
// delete all refuse them.
bool IsRoot(int kind)
{
    return kind == FOLDER_MESSAGING || kind == FOLDER_PHONEBOOK;
}

// Contacts and each group's members: the kinds whose rows are contacts, for group membership and
// New SMS.
bool IsContactKind(int kind)
{
    return kind == FOLDER_CONTACTS || IsGroupMembersKind(kind);
}

// A change over the ids the list showed when the command was chosen: they
// are written on the worker's store first, so every statement of the change
// names exactly them, however many.
StoreChange OverIds(std::vector<std::int64_t> ids, std::function<void(CMessageDb& store)> change)
{
    // The lambda is mutable so the captured ids can be moved into CChosenIds on the worker, not
    // copied.
    return [ids = std::move(ids), change = std::move(change)](CMessageDb& store) mutable {
        // If the ids cannot be written, Ready is false and the change is skipped, so no statement
        // runs over a wrong or empty id list.
        const CChosenIds chosen(store, std::move(ids));
        if (chosen.Ready())
            change(store);
    };
}

// A change of Outbox rows goes after the kept send results (KeptFirst.h);
// another folder's as it is.
StoreChange KeptFirstIn(int kind, const std::shared_ptr<KeptCheck>& check, StoreChange change)
{
    // Only Outbox rows take part in the kept-results check; any other kind's change is returned
    // unchanged.
    if (kind != FOLDER_OUTBOX)
        return change;
    // The condition limits the check to the same chosen ids that the wrapped change's own
    // statements name through CChosenIds.
    return KeptFirst(check, "pkid in(" + CChosenIds::List() + ")", std::move(change));
}

} // namespace

// The view's widget is this object's Qt parent, and run_ has this object as its parent, so both
// are deleted together with the view.
CFolderCommands::CFolderCommands(const AppObjects& app, IFolderListView& view)
    : QObject(view.Widget()), app_(app), view_(view), run_(new CCommandRun(this))
{
    // Each worker job ends by updating the actions, so commands disabled while it ran become
    // usable again.
    connect(run_, &CCommandRun::Ended, this, &CFolderCommands::UpdateCommands);
}

bool CFolderCommands::Busy() const
{
    return run_->Busy();
}

void CFolderCommands::RunChange(StoreChange change, std::function<void()> after)
{
    // The list's read running now steps aside for the write; the refresh
    // after it reads again.
    RunStoreChange(*run_, app_, view_.Widget(), std::move(change), std::move(after));
    // Called after the start so that the actions go disabled while the change runs.
    UpdateCommands();
}

// Returns without a word if the store, language or query is missing, or a job is running. renames
// is passed through to both statements the export builds.
void CFolderCommands::RunExport(std::vector<std::int64_t> rowIds, bool renames)
{
    CFolderQuery* query = view_.CurrentQuery();
    if (!app_.db || !app_.language || !query || Busy())
        return;
    const int kind = query->Kind();
    // The folder's statement is checked and the file asked for here; the
    // ids are handed to the worker's store, which reads and writes the rows,
    // and its box is shown here again.
    if (!CheckExportQuery(app_.db->Handle(), query->BuildBaseSql(renames, false), kind, *app_.language))
        return;
    const std::string path = AskExportFileName();
    if (path.empty())
        return;
    // The statement is built here on the UI thread. The worker lambda captures only copies, so it
    // touches nothing of the view.
    const std::string sql = SelectionExportSql(*query, renames, CChosenIds::List());
    const std::string appId = app_.gateway ? app_.gateway->ClientAppId() : std::string();
    // Shared by the worker lambda, which fills it, and the completion lambda, which shows it.
    auto report = std::make_shared<ExportReport>();
    run_->Start(
        *app_.db, false,
        [report, sql, kind, appId, path, ids = std::move(rowIds)](CMessageDb* store) mutable {
            // Preset to QueryFailed, so a store that could not be opened, null here, is reported
            // as a failure.
            report->outcome = ExportOutcome::QueryFailed;
            if (!store)
                return;
            const CChosenIds chosen(*store, std::move(ids));
            if (chosen.Ready())
                *report = ExportToFile(store->Handle(), sql, kind, appId, path);
            else
                report->error = platform::Utf16ToUtf8(store->LastError());
        },
        [this, report, path] {
            // An open failure of the worker's store replaces any other error text.
            if (!run_->OpenFailure().empty())
                report->error = platform::Utf16ToUtf8(run_->OpenFailure());
            ShowExportFailure(*report, path, *app_.language);
        });
    UpdateCommands();
}

const std::vector<int>& CFolderCommands::UpdatedCommands()
{
    // The commands whose enabled state follows the selection. Mark Read and Mark Unread are left
    // out, and UpdateCommands adds them by their own test.
    static const std::vector<int> ids{kEdit,   kSend,      kRestore,   kNewGroup,    kForward,    kResend,
                                      kNewSms, kExport,    kDelete,    kDuplicate,   kMoveToDrafts,
                                      kNewContact, kImportContacts, kEmptyGroup, kRemoveFromGroup, kReply,
                                      kForwardInbox};
    return ids;
}

// selected is the count already capped by UpdateCommands. With 3 rows chosen, Reply and Edit are
// disabled, and New SMS stays enabled only in Sent Items, Groups and the contact kinds. Mark Read
// and Mark Unread stay enabled even with nothing chosen, though a running job still disables them.
bool CFolderCommands::IsEnabled(int command, int folderKind, int selected)
{
    if (command == kMarkRead || command == kMarkUnread)
        return true;
    if (selected <= 0)
        return false;
    switch (command) {
    case kForward:
    case kDuplicate:
    case kEdit:
    case kNewContact:
    case kEmptyGroup:
    case kImportContacts:
    case kForwardInbox:
    case kReply:
        return selected == 1;
    case kNewSms:
        return folderKind == FOLDER_SENT_ITEMS || folderKind == FOLDER_GROUPS || IsContactKind(folderKind) ||
               selected == 1;
    default:
        return true;
    }
}

QString CFolderCommands::Text(const char* key) const
{
    return LangText(*app_.language, key);
}

int CFolderCommands::Kind() const
{
    return view_.CurrentFolder();
}

bool CFolderCommands::LoggedIn() const
{
    return app_.gateway && app_.gateway->IsLoggedIn();
}

// Cached by command and text key together. A command shown with two texts, such as Delete and
// Delete Contact, gets two actions, and asking again returns the first one made.
QAction* CFolderCommands::Action(int command, const char* key, const QIcon& toolbarIcon)
{
    const auto slot = std::make_pair(command, QString::fromLatin1(key));
    if (const auto it = actions_.find(slot); it != actions_.end())
        return it->second;
    QIcon icon = toolbarIcon;
    // With no toolbar icon, the menu icon table is asked. An image index of 0 or below, or a null
    // icon, leaves the action without an icon.
    if (icon.isNull() && app_.menuIcons) {
        const int image = app_.menuIcons->FindMenuIcon(command);
        if (image > 0 && !app_.menuIcons->Icon(image).isNull())
            icon = QIcon(app_.menuIcons->Icon(image));
    }
    auto* action = new QAction(icon, Text(key), view_.Widget());   // the view's, as its toolbar is
    SetCommandId(action, command);
    // The action runs through Run, so the busy check applies to menu, toolbar and shortcut alike.
    ConnectCommand(action, this, [this, command] { Run(command); });
    actions_.emplace(slot, action);
    return action;
}

void CFolderCommands::ClearActions()
{
    // An action may be the one whose command switched the folder: it goes
    // once its signal has returned.
    for (auto& entry : actions_)
        entry.second->deleteLater();
    // Emptying the map means the next Action call makes fresh actions.
    actions_.clear();
}

void CFolderCommands::UpdateCommands()
{
    // Only the comparisons with 0 and 1 in IsEnabled matter, so a capped count is enough and a
    // large selection is not counted in full.
    const int selected = std::min(GetSelectedIds(true).Count(), CFolderSelection::kLimitedCount);
    const int kind = Kind();
    const auto& updated = UpdatedCommands();
    const bool busy = Busy();
    for (auto& [slot, action] : actions_) {
        const int id = slot.first;
        // Actions outside the updated list keep whatever state they were given. This includes the
        // group items, which are never put in actions_.
        if (id == kMarkRead || id == kMarkUnread || std::find(updated.begin(), updated.end(), id) != updated.end())
            action->setEnabled(!busy && IsEnabled(id, kind, selected));
    }
}

// With limit false, a non-empty list that has every row selected and no read running is taken as
// the whole folder, described by the query rather than by row ids. With limit true, or with any
// row left out, the chosen rows' ids are used.
CFolderSelection CFolderCommands::GetSelectedIds(bool limit) const
{
    CFolderQuery* query = view_.CurrentQuery();
    if (!query)
        return {};
    const std::vector<RowRange> ranges = SelectedRanges();
    const int rows = view_.Model()->rowCount();
    // While a newer read runs the list still shows the last one: the rows
    // shown are named by their ids, not by the statement being read.
    if (!limit && rows > 0 && RowsInRanges(ranges) >= rows && !view_.Reading())
        return CFolderSelection::WholeFolder(*query);
    return CFolderSelection::OfRows(*query, ranges, limit);
}

std::vector<RowRange> CFolderCommands::SelectedRanges() const
{
    std::vector<RowRange> ranges;
    for (const QItemSelectionRange& range : view_.List()->selectionModel()->selection())
        ranges.push_back({range.top(), range.bottom()});
    // Qt's selection can list ranges that touch or come out of order. They are normalized before
    // any counting or reading of rows.
    return NormalizeRanges(std::move(ranges));
}

// The smallest top row over all selected ranges, or -1 when nothing is selected. It does not
// follow the current index.
int CFolderCommands::FirstSelectedRow() const
{
    int first = -1;
    for (const QItemSelectionRange& range : view_.List()->selectionModel()->selection())
        if (first < 0 || range.top() < first)
            first = range.top();
    return first;
}

QMenu* CFolderCommands::BuildContextMenu()
{
    const int kind = Kind();
    // No menu for the root folders or for an empty selection. The caller gets nullptr and shows
    // nothing.
    if (IsRoot(kind) || GetSelectedIds(true).Empty())
        return nullptr;
    // Parented to the view's widget, so Qt deletes it with the view if the caller does not delete
    // it sooner.
    auto* menu = new QMenu(view_.Widget());
    for (const PopupItem& item : FolderPopup(kind)) {
        if (item.command == kSeparator) {
            menu->addSeparator();
        } else if (item.command == kGroupMembershipPopup) {
            FillGroupMenu(view_.GroupMembershipMenu());
            menu->addMenu(view_.GroupMembershipMenu());
        } else {
            menu->addAction(Action(item.command, item.key, QIcon()));
        }
    }
    // Actions made just now start out enabled, so their state is set before the menu is shown.
    UpdateCommands();
    return menu;
}

// New Group is always the first item, even with no selection or no groups; the group list and its
// separator follow only when there are both.
void CFolderCommands::FillGroupMenu(QMenu* menu)
{
    menu->clear();
    menu->addAction(Action(kNewGroup, "New Group", QIcon()));
    const CFolderSelection selection = GetSelectedIds(true);
    if (selection.Empty() || !app_.db)
        return;
    const auto groups = ReadGroupMenuItems(app_.db->Handle(), selection.Pkids());
    if (groups.empty())
        return;
    menu->addSeparator();
    for (const GroupMenuItem& group : groups) {
        QAction* action = NewUserTextAction(QString::fromStdString(group.name), menu);
        menu->addAction(action);
        // Each group's item carries the command kFirstGroupItem + its pkid; for pkid 7 that is
        // kFirstGroupItem + 7. Run sends the range up to kLastGroupItem to OnToggleGroup, which
        // subtracts the base again.
        const int command = kFirstGroupItem + static_cast<int>(group.pkid);
        SetCommandId(action, command);
        action->setCheckable(true);
        action->setChecked(group.checked);
        ConnectCommand(action, this, [this, command] { Run(command); });
    }
}

void CFolderCommands::Run(int command)
{
    if (Busy())
        return;   // one command at a time: the running one ends first
    // Group items are tested before the switch, since their command numbers are not fixed ids.
    if (command >= kFirstGroupItem && command <= kLastGroupItem) {
        OnToggleGroup(command);
        return;
    }
    switch (command) {
    case kEdit: OpenSelected(); break;
    case kSend: SendDrafts(); break;
    case kRestore: OnRestore(); break;
    case kNewGroup: OnNewGroup(); break;
    case kForward:
    case kForwardInbox: OnForward(); break;
    case kResend: OnResend(); break;
    case kNewSms: OnNewSms(); break;
    case kExport: OnExport(); break;
    case kDelete: OnDelete(); break;
    case kDuplicate: OnDuplicate(); break;
    case kMoveToDrafts: OnMoveToDrafts(); break;
    case kNewContact: OnNewContact(); break;
    case kImportContacts: OnImportContacts(); break;
    case kEmptyGroup: OnEmptyGroup(); break;
    case kRemoveFromGroup: OnRemoveFromGroup(); break;
    case kReply: OnReply(); break;
    case kMarkRead: OnMarkRead(); break;
    case kMarkUnread: OnMarkUnread(); break;
    default: break;
    }
}

// ---- Open ----

void CFolderCommands::OpenSelected()
{
    if (Busy())
        return;   // the Enter key and a double-click wait for the running command too
    const int row = FirstSelectedRow();
    CFolderQuery* query = view_.CurrentQuery();
    if (row < 0 || !query)
        return;
    const std::int64_t id = query->RowId(row);
    const int kind = Kind();
    const FolderViewHooks& hooks = view_.GetHooks();
    switch (kind) {
    case FOLDER_MESSAGING:
        if (hooks.selectFolder)
            hooks.selectFolder(static_cast<int>(id));
        return;
    case FOLDER_PHONEBOOK:
        // Its rows carry 8 for Contacts and 9 for Groups.
        if (hooks.selectFolder)
            hooks.selectFolder(static_cast<int>(id) + 1);
        return;
    case FOLDER_TEMPLATES: OpenTemplate(row, id); return;
    case FOLDER_DRAFTS: OpenDraft(id); return;
    case FOLDER_CONTACTS:
        // The list is read again only if the dialog was accepted.
        if (RunContactDialog(-1, id) == QDialog::Accepted)
            view_.RefreshList();
        return;
    case FOLDER_GROUPS:
        if (hooks.editGroup)
            hooks.editGroup(static_cast<int>(GetSelectedIds(true).FirstPkid()));
        return;
    default:
        if (IsGroupMembersKind(kind) && RunContactDialog(GroupOfKind(kind), id) == QDialog::Accepted)
            view_.RefreshList();
        return;
    }
}

// Once the list is read again, the template's row is selected by its pkid. If the row is gone, the
// view scrolls to the old row number instead, clamped by ShowRow.
void CFolderCommands::OpenTemplate(int row, std::int64_t pkid)
{
    CTemplateDlg dialog(app_, pkid, view_.Widget());
    dialog.DoModal();
    // The row is read again whatever the answer.
    view_.RefreshList();
    view_.WhenListed([this, pkid, row] {
        if (!view_.SelectRowOfId(pkid))
            ShowRow(row);
    });
}

void CFolderCommands::OpenDraft(std::int64_t pkid)
{
    if (QWidget* parent = view_.Widget()->parentWidget())
        parent->setFocus();
    // A cancelled composer leaves the list as it is. Otherwise the list is shown unsorted and,
    // once read, its first row is selected and scrolled to.
    if (RunComposer(pkid, {}) == QDialog::Rejected)
        return;
    view_.ShowUnsorted();
    view_.WhenListed([this] {
        if (view_.Model()->rowCount() == 0)
            return;
        const QModelIndex first = view_.Model()->index(0, 0);
        view_.List()->selectionModel()->setCurrentIndex(first,
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view_.List()->scrollTo(first);
    });
}

// Returns Rejected without a dialog when the language or store is missing. Callers pass group -1
// from Contacts, the group of a members kind, and contact 0 from OnNewContact.
int CFolderCommands::RunContactDialog(int group, std::int64_t contact)
{
    if (!app_.language || !app_.db)
        return QDialog::Rejected;
    if (QWidget* parent = view_.Widget()->parentWidget())
        parent->setFocus();
    CContactDlg dialog(*app_.language, *app_.db, group, contact, view_.Widget());
    if (const auto& icons = view_.GetHooks().groupIcon)
        dialog.SetGroupIcons(icons);
    return dialog.DoModal();
}

int CFolderCommands::RunComposer(std::int64_t draftId, const std::function<void(CNewMsgDlg&)>& prepare)
{
    CNewMsgDlg dialog(app_, draftId, view_.Widget());
    // prepare runs after the dialog is built and before it is shown, so it can preset recipients
    // or text.
    if (prepare)
        prepare(dialog);
    // A send while logged in goes out at once, with progress.
    dialog.SetSendNow([this](QWidget* owner) { RunOutboxSend(owner, app_, view_.OutboxSendHooks()); });
    dialog.SetFoldersChanged([this] { view_.RefreshTreeCounters(); });
    return dialog.DoModal();
}

void CFolderCommands::OnForward()
{
    const int row = FirstSelectedRow();
    CFolderQuery* query = view_.CurrentQuery();
    if (row < 0 || !query)
        return;
    // Only the first selected row is forwarded.
    const std::string text = query->GetCellText(row, 3, true);   // the MESSAGE column
    // text is captured by reference, which holds because DoModal returns before text goes out of
    // scope.
    RunComposer(-1, [&](CNewMsgDlg& dialog) { dialog.SetMessageText(text); });
}

void CFolderCommands::OnReply()
{
    // Replies to the first selected message only, and only in Inbox.
    const std::int64_t pkid = GetSelectedIds(true).FirstPkid();
    if (pkid < 0 || Kind() != FOLDER_INBOX || !app_.db)
        return;
    // The stored number, not the shown "Name (number)": a name holding digits
    // would become another number.
    const auto numbers = ReadMessageNumbers(app_.db->Handle(), FOLDER_INBOX, "FROM", {pkid});
    RunComposer(-1, [&](CNewMsgDlg& dialog) {
        for (const std::string& number : numbers)
            dialog.AddRecipientByNumber(number);
    });
}

void CFolderCommands::OnNewSms()
{
    // Not limited, so every chosen row counts. Sent Items gathers the TO numbers of all chosen
    // rows, Templates uses only the first template's text, and Groups and the contact kinds pass a
    // recipients query built from the whole selection. Other kinds do nothing.
    const CFolderSelection selection = GetSelectedIds(false);
    const int kind = Kind();
    if (selection.Empty() || !app_.db)
        return;
    if (kind == FOLDER_SENT_ITEMS) {
        const auto numbers = ReadMessageNumbers(app_.db->Handle(), kind, "TO", selection.Pkids());
        RunComposer(-1, [&](CNewMsgDlg& dialog) {
            for (const std::string& number : numbers)
                dialog.AddRecipientByNumber(number);
        });
    } else if (kind == FOLDER_TEMPLATES) {
        const std::string text = ReadTemplateText(*app_.db, selection.FirstPkid());
        RunComposer(-1, [&](CNewMsgDlg& dialog) { dialog.SetMessageText(text); });
    } else if (kind == FOLDER_GROUPS || IsContactKind(kind)) {
        const std::string query = RecipientsQuery(*view_.CurrentQuery(), selection);
        RunComposer(-1, [&](CNewMsgDlg& dialog) { dialog.SetPresetContactQuery(query); });
    }
}

void CFolderCommands::OnNewContact()
{
    const std::int64_t group = GetSelectedIds(true).FirstPkid();
    if (group < 0 || Kind() != FOLDER_GROUPS)
        return;
    // The contact id 0 together with the selected group is what the contact dialog is given for a
    // new contact.
    if (RunContactDialog(static_cast<int>(group), 0) == QDialog::Accepted)
        view_.RefreshList();
}

void CFolderCommands::OnImportContacts()
{
    const std::int64_t group = GetSelectedIds(true).FirstPkid();
    const auto& import = view_.GetHooks().importContacts;
    if (group < 0 || Kind() != FOLDER_GROUPS || !import)
        return;
    // The import hook's return code for a cancelled import. Any other result reads the list again.
    constexpr int kCancelled = 2;
    if (import(static_cast<int>(group)) != kCancelled)
        view_.RefreshList();
}

// ---- Store operations ----

int CFolderCommands::LastVisibleRow() const
{
    // rowAt(0) is -1 for an empty list, so top becomes 0.
    QTableView* list = view_.List();
    const int top = std::max(list->rowAt(0), 0);
    // For example, a viewport of 300 pixels with rows of 20 gives 15 rows per page; with top row
    // 40 the result is 54. The max calls keep a zero row height and a tiny viewport from giving 0
    // or dividing by zero.
    const int perPage = list->viewport()->height() / std::max(list->verticalHeader()->defaultSectionSize(), 1);
    return top + std::max(perPage, 1) - 1;
}

void CFolderCommands::ShowRow(int row)
{
    const int rows = view_.Model()->rowCount();
    // The row is clamped into the list, so row 54 of a 30-row list scrolls to row 29. An empty
    // list does nothing.
    if (rows > 0)
        view_.List()->scrollTo(view_.Model()->index(std::clamp(row, 0, rows - 1), 0));
}

void CFolderCommands::SendDrafts()
{
    const CFolderSelection selection = GetSelectedIds(false);
    if (selection.Empty() || Kind() != FOLDER_DRAFTS || !app_.db)
        return;
    // Taken before the send, because the sent rows leave the list. The view then scrolls back near
    // where the user was.
    const int visible = LastVisibleRow();
    // Moved in one checked transaction: a failure is shown and moves nothing.
    ::SendDrafts(view_.Widget(), app_, selection.Pkids(),
                 [this, visible] {
                     view_.RefreshList();
                     view_.RefreshTreeCounters();
                     view_.WhenListed([this, visible] { ShowRow(visible); });
                 },
                 &view_);
}

void CFolderCommands::OnRestore()
{
    const CFolderSelection selection = GetSelectedIds(false);
    if (selection.Empty() || Kind() != FOLDER_DELETED_ITEMS || !app_.db)
        return;
    const int visible = LastVisibleRow();
    RunChange(OverIds(selection.Pkids(),
                      [](CMessageDb& store) { store.RestoreDeletedItems("pkid in(" + CChosenIds::List() + ") AND "); }),
              [this, visible] {
                  view_.RefreshList();
                  view_.RefreshTreeCounters();
                  view_.WhenListed([this, visible] { ShowRow(visible); });
              });
}

void CFolderCommands::OnToggleGroup(int command)
{
    const CFolderSelection selection = GetSelectedIds(false);
    // Undoes the offset from FillGroupMenu: command kFirstGroupItem + 5 stands for group 5.
    const int group = command - kFirstGroupItem;
    if (selection.Empty() || !IsContactKind(Kind()) || !app_.db)
        return;
    // The menu shows a group checked only for one contact that belongs to
    // it: that one leaves; otherwise every chosen contact joins.
    bool member = false;
    // The groups are read again, not taken from the menu. With one contact that is already in
    // group 5, the contact leaves it; with two or more contacts, every one joins even if some
    // already belong.
    if (selection.Count() == 1) {
        for (const GroupMenuItem& item : ReadGroupMenuItems(app_.db->Handle(), selection.Pkids()))
            member = member || (item.pkid == group && item.checked);
    }
    RunChange(OverIds(selection.Pkids(),
                      [member, group](CMessageDb& store) {
                          if (member)
                              store.RemoveFromGroup(CChosenIds::List(), group);
                          else
                              store.AddToGroup(CChosenIds::List(), group);
                      }),
              [this] {
                  // The list read again keeps the chosen rows selected.
                  view_.RefreshList();
                  view_.RedrawGroupColumn();
              });
}

void CFolderCommands::OnNewGroup()
{
    const auto& newGroup = view_.GetHooks().newGroup;
    if (GetSelectedIds(true).Empty() || !newGroup)
        return;
    // The hook returns the new group's pkid, or -1 if none was made. The chosen contacts are then
    // added to it through the same toggle, which finds no member and so joins them all.
    const int pkid = newGroup(false);
    if (pkid != -1)
        OnToggleGroup(kFirstGroupItem + pkid);
}

void CFolderCommands::OnResend()
{
    const CFolderSelection selection = GetSelectedIds(false);
    if (selection.Empty() || Kind() != FOLDER_SENT_ITEMS || !app_.db)
        return;
    if (CMessageBox::Show(view_.Widget(), Text("MSG_RESEND_CONFIRMATION"), CMessageBox::Icon::Question,
                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    // The rows a kept result stands for are filed first, so that Sent Items
    // holds them as they went out; the resent copies are new rows.
    auto check = std::make_shared<KeptCheck>();
    // Only Yes goes on, since the check above compares against No. The worker files the kept
    // results and writes the resent copies. Afterwards the check is shown, the tree counters are
    // refreshed and, when logged in, the view sends at once.
    RunChange(OverIds(selection.Pkids(),
                      KeptFirst(check, "0",
                                [](CMessageDb& store) { store.ResendSentItems(CChosenIds::WhereClause()); })),
              [this, check] {
                  ShowKeptCheck(view_.Widget(), app_, *check);
                  view_.RefreshTreeCounters();
                  if (LoggedIn())
                      view_.SendNow();
              });
}

void CFolderCommands::OnExport()
{
    const CFolderSelection selection = GetSelectedIds(false);
    CFolderQuery* query = view_.CurrentQuery();
    if (selection.Empty() || !query || IsRoot(Kind()) || !app_.db)
        return;
    // Passes RowIds, not Pkids, so the rows are named as RowIds gives them. renames is always true
    // from this command.
    RunExport(selection.RowIds(), true);
}

void CFolderCommands::OnDelete()
{
    if (Busy())
        return;   // the Delete key waits for the running command too
    const int kind = Kind();
    if (IsRoot(kind) || !app_.db)
        return;
    const CFolderSelection selection = GetSelectedIds(false);
    if (selection.Empty())
        return;
    const FolderViewHooks& hooks = view_.GetHooks();
    // A single group goes to the tree's own dialog. The list is read again whether or not the hook
    // is set. More than one group takes the general path below.
    if (kind == FOLDER_GROUPS && selection.Count() == 1) {
        // The tree's own dialog: the group alone, or with its members.
        if (hooks.deleteGroup)
            hooks.deleteGroup(KindOfGroup(static_cast<int>(selection.FirstPkid())));
        view_.RefreshList();
        return;
    }
    // The count fills the confirmation text, and No is the default button, so pressing Enter
    // cancels.
    const QString text = InsertValues(Text("MSG_DEL_SELECTION"), {QString::number(selection.Count())});
    if (CMessageBox::Show(view_.Widget(), text, CMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No,
                          QString(), QMessageBox::No) == QMessageBox::No)
        return;
    // Written by the worker with the number of rows moved, and read in the completion lambda after
    // the worker has finished.
    auto moved = std::make_shared<int>(0);
    auto check = std::make_shared<KeptCheck>();
    RunChange(OverIds(selection.Pkids(), KeptFirstIn(kind, check,
                                                     [kind, moved](CMessageDb& store) {
                                                         *moved = store.MoveToDeletedItems(CChosenIds::WhereClause(), kind);
                                                     })),
              [this, kind, moved, check] {
                  ShowKeptCheck(view_.Widget(), app_, *check);
                  // The chosen rows are gone: none of them stays selected,
                  // as the list read again would show, without looking
                  // each one up in it.
                  if (*moved > 0)
                      view_.List()->clearSelection();
                  view_.RefreshList();
                  const FolderViewHooks& hooks = view_.GetHooks();
                  // Deleting groups changes the tree's nodes, so they are reloaded; any other
                  // folder only changes the counters.
                  if (kind == FOLDER_GROUPS) {
                      if (hooks.reloadGroupNodes)
                          hooks.reloadGroupNodes();
                  } else {
                      view_.RefreshTreeCounters();
                  }
              });
}

void CFolderCommands::OnDuplicate()
{
    const CFolderSelection selection = GetSelectedIds(false);
    const int kind = Kind();
    // Only one row, and only in Templates or Groups; any other case returns without a word.
    if (selection.Count() != 1 || !app_.db || !app_.language || (kind != FOLDER_TEMPLATES && kind != FOLDER_GROUPS))
        return;
    // A group's copy takes its members: many rows, so on the worker, as
    // every copy is.
    auto result = std::make_shared<DuplicateResult>();
    auto reason = std::make_shared<std::u16string>();
    run_->Start(
        *app_.db, true,
        [kind, pkid = selection.FirstPkid(), result, reason](CMessageDb* store) {
            if (!store)
                return;
            *result = kind == FOLDER_TEMPLATES ? DuplicateTemplate(*store, pkid) : DuplicateGroup(*store, pkid);
            *reason = store->LastError();
        },
        [this, kind, result, reason] {
            const QString failure = DuplicateFailureText(kind, *result, *reason);
            if (!failure.isEmpty())
                CMessageBox::Show(view_.Widget(), failure, CMessageBox::Icon::Error);
            // Only a copied group adds a node to the tree; the list is read again in every case.
            if (kind == FOLDER_GROUPS && result->outcome == DuplicateOutcome::Copied && view_.GetHooks().reloadGroupNodes)
                view_.GetHooks().reloadGroupNodes();
            view_.RefreshList();
        });
    UpdateCommands();
}

// An open failure of the worker's store comes first. Copied and Gone give no text. NameTaken puts
// the copy's name into the template or group message. Only Failed falls through to the store's
// error.
QString CFolderCommands::DuplicateFailureText(int kind, const DuplicateResult& result, const std::u16string& reason) const
{
    const QString name = QString::fromStdString(result.name);
    if (const QString failure = WorkerOpenFailureText(app_, *run_); !failure.isEmpty())
        return failure;
    switch (result.outcome) {
    case DuplicateOutcome::Copied:
    case DuplicateOutcome::Gone:
        return {};
    case DuplicateOutcome::NameTaken:
        return InsertValues(Text(kind == FOLDER_TEMPLATES ? "DLG_TEMPL_ERR_NAME_EXISTS" : "DLG_GROUP_ERR_TAKEN"), {name});
    case DuplicateOutcome::TooMany:
        return Text("DLG_GROUP_ERR_FULL");
    case DuplicateOutcome::Failed:
        break;
    }
    return StoreChangeFailureText(app_, reason);
}

void CFolderCommands::OnMoveToDrafts()
{
    const CFolderSelection selection = GetSelectedIds(false);
    const int kind = Kind();
    // Only from Outbox or Schedule, and KeptFirstIn adds the kept-results check for Outbox alone.
    if (selection.Empty() || (kind != FOLDER_OUTBOX && kind != FOLDER_SCHEDULE) || !app_.db)
        return;
    auto check = std::make_shared<KeptCheck>();
    RunChange(OverIds(selection.Pkids(),
                      KeptFirstIn(kind, check,
                                  [kind](CMessageDb& store) { store.MoveToDrafts(CChosenIds::WhereClause(), kind); })),
              [this, check] {
                  ShowKeptCheck(view_.Widget(), app_, *check);
                  view_.RefreshList();
                  view_.RefreshTreeCounters();
              });
}

void CFolderCommands::OnEmptyGroup()
{
    const std::int64_t group = GetSelectedIds(true).FirstPkid();
    if (group < 0 || Kind() != FOLDER_GROUPS || !app_.db)
        return;
    // No ids are written on the store here. The change passes an empty id list and only the group
    // number, so it skips OverIds and runs as it stands.
    RunChange([group](CMessageDb& store) { store.RemoveFromGroup(std::string(), static_cast<int>(group)); },
              [this] { view_.RefreshList(); });
}

void CFolderCommands::OnRemoveFromGroup()
{
    const CFolderSelection selection = GetSelectedIds(false);
    const int kind = Kind();
    if (selection.Empty() || !IsGroupMembersKind(kind) || !app_.db)
        return;
    RunChange(OverIds(selection.Pkids(),
                      [group = GroupOfKind(kind)](CMessageDb& store) {
                          store.RemoveFromGroup(CChosenIds::List(), group);
                      }),
              [this] { view_.RefreshList(); });
}

// The chosen Inbox rows are set to isNew. Only the tree counters are refreshed afterwards; the
// list is not read again.
void CFolderCommands::MarkInbox(int isNew)
{
    const CFolderSelection selection = GetSelectedIds(false);
    if (selection.Empty() || Kind() != FOLDER_INBOX || !app_.db)
        return;
    RunChange(OverIds(selection.Pkids(),
                      [isNew](CMessageDb& store) { store.SetInboxIsNew(CChosenIds::List(), isNew); }),
              [this] { view_.RefreshTreeCounters(); });
}

void ConnectTreeHooks(FolderViewHooks& hooks, CTreeViewEx& tree)
{
    // Each hook keeps a raw pointer to the tree, so the tree has to outlive every use of these
    // hooks.
    CTreeViewEx* t = &tree;
    hooks.refreshTreeCounters = [t] { t->RefreshTreeCounters(); };
    hooks.selectFolder = [t](int kind) { t->SelectFolder(kind); };
    hooks.editGroup = [t](int pkid) { t->EditGroup(pkid); };
    hooks.deleteGroup = [t](int kind) { t->DeleteGroup(kind); };
    hooks.newGroup = [t](bool selectAfterwards) { return t->NewGroup(selectAfterwards); };
    hooks.reloadGroupNodes = [t] { t->ReloadGroupNodes(); };
    hooks.groupIcon = [t](int iconId) { return t->GroupIcon(iconId); };
}

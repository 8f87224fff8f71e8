#pragma once
// The commands of the folder list view on the rows of the shown folder: its
// toolbar buttons, the context popups, the Enter and Delete keys, Ctrl+A,
// double-click and the contacts' group-membership menu. Each command takes
// the selected rows as a CFolderSelection (ids held by the folder query, or
// the folder's own statement when every row is selected), runs one store
// operation or opens one dialog, then refreshes the list, the tree's
// counters or both. The update pass enables the commands the selection
// allows; the toolbar and the popups share the same actions, so they agree.

#include "core/query/FolderSelection.h"
#include "ui/base/AppObjects.h"
#include "ui/views/FolderListView.h"
#include "ui/views/StoreChange.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

class CCommandRun;
class CTreeViewEx;
class CNewMsgDlg;
class QAction;
namespace msg {
struct DuplicateResult;
}
class QIcon;
class QMenu;

class CFolderCommands : public QObject {
    Q_OBJECT
public:
    enum Command : int {
        kSend = 1005,
        kRestore = 32878,
        kForward = 35000,
        kResend = 35001,
        kDelete = 35043,
        kExport = 35044,
        kDuplicate = 35045,
        kEdit = 35046,
        kNewGroup = 35049,
        kNewSms = 35051,
        kMoveToDrafts = 35052,
        kNewContact = 35053,
        kEmptyGroup = 35054,
        kRemoveFromGroup = 35055,
        kImportContacts = 35056,
        kForwardInbox = 39004,
        kReply = 39005,
        kMarkUnread = 39026,
        kMarkRead = 39027,
        kFirstGroupItem = 38000,
        kLastGroupItem = 38128,
    };

    CFolderCommands(const AppObjects& app, IFolderListView& view);

    // Whether a command is enabled in a folder with `selected` rows (2 stands
    // for two or more).
    static bool IsEnabled(int command, int folderKind, int selected);
    // The command ids the update pass keeps, in the order they are handled.
    static const std::vector<int>& UpdatedCommands();

    // The folder's action for a command and text key, made on first use:
    // translated, with the toolbar image given or else the menu icon.
    QAction* Action(int command, const char* key, const QIcon& toolbarIcon);
    // Drops the actions of the folder shown before.
    void ClearActions();
    // Enables the folder's actions as the selection allows.
    void UpdateCommands();

    // The selected rows (with `limit` at most two), in list order.
    msg::CFolderSelection GetSelectedIds(bool limit) const;

    // The folder's context popup over its actions (null for the roots and
    // for no selected row); owned by the caller.
    QMenu* BuildContextMenu();
    // Fills the group-membership menu: New Group, then the groups.
    void FillGroupMenu(QMenu* menu);

    // Runs a command by its id.
    void Run(int command);

    void OpenSelected();
    void SendDrafts();
    void OnRestore();
    void OnToggleGroup(int command);
    void OnNewGroup();
    void OnForward();
    void OnReply();
    void OnResend();
    void OnNewSms();
    void OnExport();
    void OnDelete();
    void OnDuplicate();
    void OnMoveToDrafts();
    void OnNewContact();
    void OnImportContacts();
    void OnEmptyGroup();
    void OnRemoveFromGroup();
    void OnMarkRead() { MarkInbox(0); }
    void OnMarkUnread() { MarkInbox(1); }

    // Writes the rows of the shown folder with these row ids (the rows the
    // list showed: a search that moves on meanwhile changes them no more) to
    // a file the user chooses, on the store worker. `renames` as
    // CFolderQuery::BuildBaseSql's raw columns.
    void RunExport(std::vector<std::int64_t> rowIds, bool renames);
    // True while a command's store work runs: the view takes no other
    // command until it has ended.
    bool Busy() const;
    // The running command, for those who wait for it (tests, the benchmarks).
    CCommandRun* Running() const { return run_; }

private:
    int Kind() const;
    int FirstSelectedRow() const;
    // The list's selected rows as ranges in list order.
    std::vector<msg::RowRange> SelectedRanges() const;
    QString DuplicateFailureText(int kind, const msg::DuplicateResult& result, const std::u16string& reason) const;
    QString Text(const char* key) const;
    bool LoggedIn() const;
    // Runs the composer on a new message (or the draft), prepared by the caller.
    int RunComposer(std::int64_t draftId, const std::function<void(CNewMsgDlg&)>& prepare);
    int RunContactDialog(int group, std::int64_t contact);
    void OpenTemplate(int row, std::int64_t pkid);
    void OpenDraft(std::int64_t pkid);
    void MarkInbox(int isNew);
    // Runs a change of many rows on the store worker (its own connection,
    // the list's reads paused meanwhile), then shows its failure, if any, and
    // runs `after` on the window's thread.
    void RunChange(StoreChange change, std::function<void()> after);
    // The last row on screen, taken before a change, shown again after it.
    int LastVisibleRow() const;
    void ShowRow(int row);

    AppObjects app_;
    IFolderListView& view_;
    std::map<std::pair<int, QString>, QAction*> actions_;
    CCommandRun* run_;
};

// Points the view's folder and group hooks at the tree's operations (select
// a folder, edit, delete, create and reload groups, group icons).
void ConnectTreeHooks(FolderViewHooks& hooks, CTreeViewEx& tree);

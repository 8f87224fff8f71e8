/*
 * Drives the folder list's commands end to end against a real tree view, a real folder view, a
 * real database and a fake gateway. A CommandWorld fixture wires the tree and view the way the
 * main frame does, fills every folder, and shows a folder by selecting it in the tree. Each test
 * selects rows, presses keys, opens the context popup or calls CFolderCommands directly. Modal
 * dialogs, message boxes and the export file dialog are answered through hooks, and the test then
 * checks the store, the list and the tree. Commands whose store work runs on a worker are followed
 * by Settle before anything is read back. Tests that replace the static box, export-dialog or
 * read-wait handlers restore them before they end.
 */
#include "core/db/MessageDb.h"
#include "core/export/ExportTable.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/SearchFilter.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/controls/EditableListCtrl.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/ContactDlg.h"
#include "ui/dialogs/DelGroupDlg.h"
#include "ui/dialogs/ExportDialogs.h"
#include "ui/dialogs/GroupDlg.h"
#include "ui/dialogs/NewMsgDlg.h"
#include "ui/dialogs/ProgressDlg.h"
#include "ui/dialogs/TemplateDlg.h"
#include "ui/views/DlgView.h"
#include "ui/views/FolderCommands.h"
#include "ui/lists/CommandRun.h"
#include "ui/lists/FolderModel.h"
#include "ui/lists/FolderReads.h"
#include "ui/views/TreeViewEx.h"

#include "Artifacts.h"
#include "GatewayWorld.h"
#include "ModalSeams.h"
#include "QtTestMain.h"
#include "WaitUntil.h"

#include "core/gateway/StatusText.h"
#include "core/gateway/WorkerResult.h"
#include "core/gateway/Workers.h"
#include "core/send/KeptResults.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/sqlite/StoreLockHolder.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <iterator>
#include <optional>
#include <set>

using uitest::BoxRecorder;
using uitest::ModalHook;
using C = CFolderCommands;

namespace {

// A real tree and list view over a real database, wired as the main frame
// wires them, with a gateway client pointed at the fake gateway.
struct CommandWorld : uitest::GatewayWorld {
    // Declared before view, so the view is destroyed first. Tests that close the window early
    // reset only view and leave the tree in place.
    std::unique_ptr<CTreeViewEx> tree;
    std::unique_ptr<CDlgView> view;
    // Counts the view's requests to refresh the tree counters. A test reads it before a command
    // and checks afterwards that it rose, which proves the command refreshed the tree.
    int recounts = 0;
    // The group argument of each Import Contacts call, in call order.
    // groupsRowCommandsActOnThatGroup expects exactly {1} for the Work row.
    std::vector<int> imports;
    // Value the import hook hands back to the view. It stays 0 unless a test changes it.
    int importAnswer = 0;
    // Read each time the view asks to log in, so a test may set it after the world is built and
    // before a send.
    bool loginAnswer = false;   // the login the progress dialog asks for

    CommandWorld() : GatewayWorld(10000)
    {
        // Called through the class, so the sort state outlives any one view. Resetting it here
        // stops a sort left by an earlier test, such as the one openDraftRunsTheComposerOnIt sets,
        // from reordering this test's rows.
        CDlgView::ResetSortState(0, true);
        tree = std::make_unique<CTreeViewEx>(app, true);   // with the Schedule node
        view = std::make_unique<CDlgView>(app);
        view->resize(900, 500);
        view->show();
        // Links the tree to the view, so selecting a tree node shows that folder in the list.
        tree->SetFolderPane(view.get());
        CDlgView::Hooks hooks;
        // Fills the hooks the tree serves first. The three assignments below then replace some of
        // them, so the test can observe counter refreshes, the login answer and imports.
        ConnectTreeHooks(hooks, *tree);
        // Still calls the tree's real refresh after counting, so the tree labels that tests
        // compare stay current.
        hooks.refreshTreeCounters = [this] {
            ++recounts;
            tree->RefreshTreeCounters();
        };
        hooks.logIn = [this] { return loginAnswer; };
        hooks.importContacts = [this](int group) {
            imports.push_back(group);
            return importAnswer;
        };
        // Installed only after every hook above is set. Hooks assigned after this call would not
        // reach the view.
        view->SetHooks(hooks);
    }

    C& Commands() { return *view->Commands(); }
    // Waits for a command's store work on the worker and its ending.
    void Settle() { Commands().Running()->Wait(); }
    // Returns the first column of the first row as text. Numeric checks therefore compare strings
    // such as "0".
    std::string Value(const std::string& sql) { return database.Value(sql); }
    // The argument is pasted after FROM, so a WHERE clause can ride along, as in the "Copy of
    // greeting" check. std::stoi throws if the value is not a number.
    int Count(const std::string& table) { return std::stoi(Value("SELECT count(*) FROM " + table)); }

    void Show(int kind)
    {
        // Rebuilds the group nodes from tblGroup. Groups that tests insert or rename with SQL, and
        // KindOfGroup folders, only become selectable after this.
        tree->ReloadGroupNodes();
        tree->SelectFolder(kind);
        tree->RefreshTreeCounters();   // shows the folder again when it was shown already
        // A failing QCOMPARE here returns from Show only. The failure is recorded, but the calling
        // test runs on.
        QCOMPARE(view->CurrentFolder(), kind);
    }

    // Selects list rows (clearing the selection first).
    void Select(std::initializer_list<int> rows)
    {
        // One range per row spanning every column, so each row counts as wholly selected. An empty
        // list leaves the selection empty after ClearAndSelect.
        QItemSelection selection;
        for (const int row : rows)
            selection.select(view->Model()->index(row, 0), view->Model()->index(row, view->Model()->columnCount() - 1));
        view->List()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Maps 0 to no selection and 1 to row 0. Any other count selects rows 0 and 1, which is all
    // the update tests need.
    void SelectCount(int n)
    {
        if (n == 0)
            view->List()->clearSelection();
        else if (n == 1)
            Select({0});
        else
            Select({0, 1});
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent to the list widget, so the key reaches the view's own key handling as a user's
        // press would.
        QTest::keyClick(view->List(), Qt::Key(key), modifiers);
    }
    // A row number is valid only for the current read. After a command reloads the list, rows
    // shift, so tests look rows up again with RowOfId.
    std::int64_t IdOfRow(int row) { return view->CurrentQuery()->RowId(row); }
    QString Text(const char* key) { return LangText(database.language(), key); }

    // Two rows in every folder; contacts 1 to 3, groups Friends (0) and Work (1).
    void Fill()
    {
        // The groups get no explicit PKID; the tests rely on Friends being 0 and Work 1. GROUPS is
        // a bit mask with bit (1 << group PKID), as the query in duplicateNeedsExactlyOneRow
        // shows: 1 is Friends and 2 is Work, so Anna and Bert are in Friends and Carl in Work. The
        // deleted rows restore to tblInbox under PKID 13 and to tblSentItems under PKID 23, as
        // restorePutsRowsBackUnderTheirPkid checks.
        database.Exec(
            "INSERT INTO tblInbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) VALUES "
            "(11, '+4917011', 'me', 'in one', 6, 1, 1700000000, 1), (12, '+4917012', 'me', 'in two', 6, 1, 1700000100, 1);"
            "INSERT INTO tblSentItems(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, SENTTIME, fkStatusId) VALUES "
            "(21, 'Shop', '+4917021', 'sent one', 8, 1, 1700000000, 1), (22, 'Shop', '+4917022', 'sent two', 8, 1, 1700000001, 1);"
            "INSERT INTO tblTemplates(PKID, NAME, DESCRIPTION) VALUES (31, 'greeting', 'Hello'), (32, 'bye', 'Bye');"
            "INSERT INTO tblDraft(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, ISNEW) VALUES "
            "(41, 'Shop', '+4917041', 'draft one', 9, 1, 1), (42, 'Shop', '+4917042', 'draft two', 9, 1, 1);"
            "INSERT INTO tblOutbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, ISNEW) VALUES "
            "(51, 'Shop', '+4917051', 'out', 3, 1, 1), (52, 'Shop', '+4917052', 'out', 3, 1, 1);"
            "INSERT INTO tblDeletedItems(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, ORIGIN, fkId) VALUES "
            "(61, 'Shop', '+4917061', 'gone', 4, 1, 1, 13), (62, 'Shop', '+4917062', 'gone', 4, 1, 4, 23);"
            "INSERT INTO tblSchedule(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING) VALUES "
            "(71, 'Shop', '+4917071', 'later', 5, 1), (72, 'Shop', '+4917072', 'later', 5, 1);"
            "INSERT INTO tblGroup(Name) VALUES ('Friends');"
            "INSERT INTO tblGroup(Name) VALUES ('Work');"
            "INSERT INTO tblContact(PKID, GSM, NAME, SURNAME, GROUPS, HGROUPS) VALUES "
            "(1, '+4915101', 'Anna', 'A', 1, 0), (2, '+4915102', 'Bert', 'B', 1, 0), (3, '+4915103', 'Carl', 'C', 2, 0);");
    }
};

// The command ids of a menu in order: 0 for a separator, -1 for a submenu.
QList<int> MenuIds(QMenu* menu)
{
    QList<int> ids;
    // A command id of 0 would read the same as a separator. The expected lists are built on that
    // encoding.
    for (QAction* action : menu->actions())
        ids << (action->isSeparator() ? 0 : action->menu() ? -1 : CommandId(action));
    return ids;
}

// Every action of the toolbar and of the popup (when there is one) by id.
std::map<int, bool> EnabledStates(CDlgView& view, QMenu* popup)
{
    std::map<int, bool> states;
    // Skips separators and actions with no command id, such as plain labels.
    auto note = [&](QAction* action) {
        if (!action || action->isSeparator())
            return;
        const int id = CommandId(action);
        if (id == 0)
            return;
        // An id seen twice is one action shown both on the toolbar and in the popup. The second
        // sighting must report the same enabled state.
        const auto [it, added] = states.emplace(id, action->isEnabled());
        if (!added)
            QCOMPARE(it->second, action->isEnabled());   // shared: toolbar and popup agree
    };
    for (QAction* action : view.ToolBar()->actions()) {
        // Toolbar buttons that carry a menu are wrapped in QWidgetAction. Their command is the
        // button's default action, not the wrapper.
        if (auto* widgetAction = qobject_cast<QWidgetAction*>(action)) {
            if (auto* button = qobject_cast<QToolButton*>(widgetAction->defaultWidget()))
                note(button->defaultAction());
        } else {
            note(action);
        }
    }
    if (popup)
        for (QAction* action : popup->actions())
            note(action->menu() ? nullptr : action);
    return states;
}

QString Ids(const std::set<int>& ids)
{
    // The set is already sorted, so two sets compare equal as text whatever order the ids were
    // gathered in.
    QStringList texts;
    for (const int id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

// What a modal dialog's own event loop runs while the user reads it: the
// events queued before, deferred deletions among them.
void RunDialogLoop()
{
    QEventLoop loop;
    // Quits after 5 ms. Events posted before then, deferred deletions among them, run inside the
    // loop, just as they would under a real modal dialog's exec().
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
}

QMenu* ShownPopup()
{
    // Null when no popup is open or the top popup is not a QMenu.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QAction* ActionOf(QMenu* menu, int command)
{
    // Looks only at the menu's own entries. Items inside submenus are not searched.
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && !action->menu() && CommandId(action) == command)
            return action;
    return nullptr;
}

// Chooses the entry of the shown popup that runs `command` as a user does:
// through its submenu when it lies there, then a click on it.
bool ChooseFromShownPopup(int command)
{
    QMenu* menu = ShownPopup();
    if (!menu)
        return false;
    QAction* action = ActionOf(menu, command);
    // Once the command is found on the top level, every entry is skipped. Otherwise the first
    // entry whose submenu holds the command is opened, and the search continues in that submenu.
    for (QAction* entry : menu->actions()) {
        if (action || !entry->menu() || !ActionOf(entry->menu(), command))
            continue;
        // Right opens only the submenu of the active entry, so that entry must be made active
        // first.
        menu->setActiveAction(entry);
        QTest::keyClick(menu, Qt::Key_Right);   // opens the submenu
        menu = entry->menu();
        // Fails when the key did not leave the submenu as the active popup, which is what a user
        // would see.
        if (ShownPopup() != menu)
            return false;
        action = ActionOf(menu, command);
    }
    // A disabled entry counts as not chosen, so the caller's check fails instead of clicking
    // something dead.
    if (!action || !action->isEnabled())
        return false;
    const QPoint at = menu->actionGeometry(action).center();
    // Moves the pointer to the entry before clicking, as a hand would, so the menu has the entry
    // under the pointer when the click arrives.
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

} // namespace

// Each slot builds its own CommandWorld, so no database or view state carries from one test to the
// next. The static handlers are the exception and are restored by the tests that change them.
class FolderCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void commandUpdateFollowsFolderAndSelection_data();
    void commandUpdateFollowsFolderAndSelection();
    void contextPopupHoldsTheFolderItems_data();
    void contextPopupHoldsTheFolderItems();
    void deleteAsksOnceWithTheCountAndNoAsDefault();
    void deleteInDeletedItemsRemovesForGood();
    void deleteOfOneGroupRowRunsTheTreeDialog();
    void keysWithNothingSelectedDoNothing();
    void duplicateNeedsExactlyOneRow();
    void openOnRootRowsShowsTheirFolders();
    void openTemplateRunsItsEditorAndKeepsTheRowSelected();
    void openDraftRunsTheComposerOnIt();
    void openContactRunsTheContactDialog();
    void groupMembershipOfOneContact();
    void groupMembershipOfTwoContacts();
    void groupNamesInTheMenuReadAsTyped();
    void newGroupTakesTheSelectionIn();
    void sendDraftsLoggedOutMovesWithoutDialog();
    void sendDraftsLoggedInSendsThroughTheProgressDialog();
    void groupsRowCommandsActOnThatGroup();
    void exportWithSearchHoldsTheSelectedVisibleRows();
    void replyTakesTheStoredNumber();
    void forwardAndNewSmsPrepareTheComposer();
    void resendAsksFirst();
    void markReadChangesFontAndTreeCounter();
    void ctrlAMarksTheWholeSearchedFolder();
    void exportRunsOnTheWorkerOneCommandAtATime();
    void aLongCommandEndsWholeWhenTheWindowCloses();
    void restorePutsRowsBackUnderTheirPkid();
    void moveToDraftsAndRemoveFromGroup();
    void contextMenuOutlivesItsCommand_data();
    void contextMenuOutlivesItsCommand();
    void commandsActOnTheRowsShown_data();
    void commandsActOnTheRowsShown();
    void aRefusedCommandShowsWhy_data();
    void aRefusedCommandShowsWhy();
    void outboxCommandsFileKeptResultsFirst_data();
    void outboxCommandsFileKeptResultsFirst();
    void aCommandFailingPartWaySaysWhatItHadChanged();
};

void FolderCommandsTest::commandUpdateFollowsFolderAndSelection_data()
{
    // kind is the folder shown, selected is 0, 1 or 2 rows, and enabled is every command id
    // expected to be on for that pair.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<int>>("enabled");
    struct Folder {
        const char* name;
        int kind;
        // All of a folder's command ids are listed here, so with one row selected every listed
        // command is expected on.
        QList<int> one;   // every id of the folder: all on with one row
        QList<int> two;   // on with two rows
    };
    const QList<Folder> folders{
        {"Inbox", msg::FOLDER_INBOX, {39005, 39004, 39027, 39026, 35044, 35043}, {39027, 39026, 35044, 35043}},
        {"Sent", msg::FOLDER_SENT_ITEMS, {35000, 35001, 35051, 35044, 35043}, {35001, 35051, 35044, 35043}},
        {"Templates", msg::FOLDER_TEMPLATES, {35051, 35046, 35045, 35044, 35043}, {35044, 35043}},
        {"Drafts", msg::FOLDER_DRAFTS, {1005, 35046, 35044, 35043}, {1005, 35044, 35043}},
        {"Outbox", msg::FOLDER_OUTBOX, {35052, 35043}, {35052, 35043}},
        {"Deleted", msg::FOLDER_DELETED_ITEMS, {32878, 35043}, {32878, 35043}},
        {"Contacts", msg::FOLDER_CONTACTS, {35051, 35046, 35049, 35044, 35043}, {35051, 35049, 35044, 35043}},
        {"Groups", msg::FOLDER_GROUPS, {35051, 35053, 35056, 35044, 35045, 35046, 35054, 35043},
         {35051, 35044, 35043}},
        {"Members", msg::KindOfGroup(0), {35051, 35046, 35044, 35055, 35043}, {35051, 35044, 35055, 35043}},
    };
    // Three rows per folder. With nothing selected, no popup is built and the expected set is
    // empty, so every toolbar command must be off.
    for (const Folder& f : folders) {
        // Nothing selected: no popup, and every toolbar command off.
        QTest::addRow("%s-0", f.name) << f.kind << 0 << QList<int>{};
        QTest::addRow("%s-1", f.name) << f.kind << 1 << f.one;
        QTest::addRow("%s-2", f.name) << f.kind << 2 << f.two;
    }
}

void FolderCommandsTest::commandUpdateFollowsFolderAndSelection()
{
    QFETCH(int, kind);
    QFETCH(int, selected);
    QFETCH(QList<int>, enabled);
    CommandWorld w;
    w.Fill();
    w.Show(kind);
    QVERIFY(w.view->Model()->rowCount() >= 2);
    w.SelectCount(selected);
    // The popup is owned here and deleted when the test ends. It is null exactly when nothing is
    // selected.
    std::unique_ptr<QMenu> popup(w.Commands().BuildContextMenu());
    QCOMPARE(popup == nullptr, selected == 0);
    std::set<int> on;
    std::set<int> off;
    // Splits the toolbar and popup actions by their current enabled state. EnabledStates also
    // checks that shared actions agree.
    for (const auto& [id, state] : EnabledStates(*w.view, popup.get()))
        (state ? on : off).insert(id);
    const std::set<int> expected(enabled.begin(), enabled.end());
    // Compared as comma-joined text, so a failure prints both lists of ids.
    QCOMPARE(Ids(on), Ids(expected));
    for (const int id : off)
        QVERIFY2(!expected.count(id), qPrintable(QString::number(id)));
    if (selected == 2)
        uitest::SaveScreenshot(*w.view, QStringLiteral("folder-commands-%1-two-rows").arg(kind));
}

void FolderCommandsTest::contextPopupHoldsTheFolderItems_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("items");
    // 0 marks a separator and -1 a submenu, as MenuIds writes them. An empty list means the folder
    // shows no popup at all.
    QTest::newRow("Sent") << int(msg::FOLDER_SENT_ITEMS) << QList<int>{35000, 35001, 0, 35051, 0, 35044, 0, 35043};
    QTest::newRow("Templates") << int(msg::FOLDER_TEMPLATES) << QList<int>{35051, 0, 35046, 35045, 0, 35044, 0, 35043};
    QTest::newRow("Drafts") << int(msg::FOLDER_DRAFTS) << QList<int>{1005, 0, 35046, 0, 35044, 0, 35043};
    QTest::newRow("Outbox") << int(msg::FOLDER_OUTBOX) << QList<int>{35052, 0, 35043};
    QTest::newRow("Deleted") << int(msg::FOLDER_DELETED_ITEMS) << QList<int>{32878, 35043};
    QTest::newRow("Inbox") << int(msg::FOLDER_INBOX) << QList<int>{39005, 39004, 0, 39027, 39026, 0, 35044, 0, 35043};
    QTest::newRow("Schedule") << int(msg::FOLDER_SCHEDULE) << QList<int>{35052, 35043};
    QTest::newRow("Contacts") << int(msg::FOLDER_CONTACTS) << QList<int>{35051, 0, 35046, -1, 35044, 0, 35043};
    QTest::newRow("Groups") << int(msg::FOLDER_GROUPS)
                            << QList<int>{35051, 0, 35053, 35056, 35044, 0, 35045, 35046, 0, 35054, 35043};
    QTest::newRow("Members") << msg::KindOfGroup(0) << QList<int>{35051, 0, 35046, 35044, 0, 35055, 35043};
    QTest::newRow("Messaging root") << int(msg::FOLDER_MESSAGING) << QList<int>{};
    QTest::newRow("Phonebook root") << int(msg::FOLDER_PHONEBOOK) << QList<int>{};
}

void FolderCommandsTest::contextPopupHoldsTheFolderItems()
{
    // Row 0 is selected before building, since a popup needs a selection.
    QFETCH(int, kind);
    QFETCH(QList<int>, items);
    CommandWorld w;
    w.Fill();
    w.Show(kind);
    w.Select({0});
    std::unique_ptr<QMenu> popup(w.Commands().BuildContextMenu());
    if (items.isEmpty()) {
        QVERIFY(!popup);   // the roots show no menu
        return;
    }
    QVERIFY(popup);
    QCOMPARE(MenuIds(popup.get()), items);
    // Submenu entries are included, so the Group Membership entry must carry text as well.
    for (QAction* action : popup->actions())
        if (!action->isSeparator())
            QVERIFY2(!action->text().isEmpty(), qPrintable(QString::number(CommandId(action))));
    // Contacts hold the Group Membership submenu at index 3, the -1 in its list. It must be the
    // view's own menu, so filling that menu shows in the popup.
    if (kind == msg::FOLDER_CONTACTS) {
        QMenu* groups = w.view->GroupMembershipMenu();
        QCOMPARE(popup->actions().at(3)->menu(), groups);
        QCOMPARE(popup->actions().at(3)->text(), w.Text("Group Membership"));
        // Group entries are numbered from C::kFirstGroupItem by group PKID.
        // contextMenuOutlivesItsCommand uses kFirstGroupItem + 1 for Work.
        QCOMPARE(MenuIds(groups), (QList<int>{35049, 0, 38000, 38001}));   // New Group, Friends, Work
        QCOMPARE(groups->actions().at(0)->text(), w.Text("New Group"));
    }
}

void FolderCommandsTest::deleteAsksOnceWithTheCountAndNoAsDefault()
{
    CommandWorld w;
    w.Fill();
    // A third sent row, so the question's count must read 3 and not the 2 every folder holds after
    // Fill.
    w.database.Exec("INSERT INTO tblSentItems(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING) VALUES "
                    "(23, 'Shop', '+4917023', 'sent three', 10, 1)");
    w.Show(msg::FOLDER_SENT_ITEMS);
    w.Select({0, 1, 2});
    {
        BoxRecorder no(QMessageBox::No);
        // Deletes with the Delete key; answering No must leave every row where it was.
        w.Key(Qt::Key_Delete);
        w.Settle();
        QCOMPARE(no.boxes.size(), std::size_t(1));
        QVERIFY(no.boxes[0].text.contains(QLatin1String("3")));
        // The whole text must equal the language's template with the count inserted, not merely
        // contain the digit.
        QCOMPARE(no.boxes[0].text, InsertValues(w.Text("MSG_DEL_SELECTION"), {QStringLiteral("3")}));
        QCOMPARE(no.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(no.boxes[0].defaultButton, QMessageBox::No);
        QCOMPARE(no.boxes[0].icon, CMessageBox::Icon::Question);
    }
    QCOMPARE(w.Count("tblSentItems"), 3);
    // Still the 2 rows Fill put there: nothing was moved.
    QCOMPARE(w.Count("tblDeletedItems"), 2);
    w.Select({0, 2});
    const int recounts = w.recounts;
    {
        BoxRecorder yes(QMessageBox::Yes);
        // The same question through Run. Yes moves rows 0 and 2: Sent Items drops from 3 to 1 and
        // Deleted Items rises from 2 to 4, so the rows were moved, not erased.
        w.Commands().Run(C::kDelete);
        w.Settle();
        QCOMPARE(yes.boxes.size(), std::size_t(1));
    }
    QCOMPARE(w.Count("tblSentItems"), 1);
    QCOMPARE(w.Count("tblDeletedItems"), 4);
    QCOMPARE(w.view->Model()->rowCount(), 1);
    // The command must also have refreshed the tree counters.
    QVERIFY(w.recounts > recounts);
}

void FolderCommandsTest::deleteInDeletedItemsRemovesForGood()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_DELETED_ITEMS);
    w.Select({0, 1});
    BoxRecorder yes(QMessageBox::Yes);
    // In Deleted Items, Delete removes the rows for good. The counts of Inbox and Sent Items show
    // nothing was restored along the way.
    w.Commands().OnDelete();
    w.Settle();
    QCOMPARE(w.Count("tblDeletedItems"), 0);
    QCOMPARE(w.Count("tblInbox"), 2);
    QCOMPARE(w.Count("tblSentItems"), 2);
    QCOMPARE(w.view->Model()->rowCount(), 0);
}

void FolderCommandsTest::deleteOfOneGroupRowRunsTheTreeDialog()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_GROUPS);
    w.Select({0});
    // Group rows carry the group's PKID plus 10 as their id: Friends is row id 10 and Work 11, as
    // later tests select them.
    const std::int64_t group = w.IdOfRow(0) - 10;
    int dialogs = 0;
    {
        BoxRecorder boxes(QMessageBox::Yes);
        // Only the group-delete dialog is accepted, through its OK button. Any other dialog is
        // rejected, so an unexpected one cannot change data.
        ModalHook hook([&](QDialog& d) {
            ++dialogs;
            auto* dialog = qobject_cast<CDelGroupDlg*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->OkButton()->click();
            return d.result();
        });
        w.Commands().OnDelete();
        w.Settle();
        QVERIFY(boxes.boxes.empty());   // the tree's dialog, not the question
    }
    QCOMPARE(dialogs, 1);
    QCOMPARE(w.Value("SELECT count(*) FROM tblGroup WHERE PKID = " + std::to_string(group)), std::string("0"));
    QCOMPARE(w.view->Model()->rowCount(), 1);
    // All 3 contacts stay after the dialog is accepted with its default choice.
    QCOMPARE(w.Count("tblContact"), 3);   // kept: the dialog's default keeps the members

    // Two groups: the question, and every chosen group goes.
    w.database.Exec("INSERT INTO tblGroup(Name) VALUES ('Third')");
    w.Show(msg::FOLDER_GROUPS);
    w.Select({0, 1});
    BoxRecorder yes(QMessageBox::Yes);
    w.Commands().OnDelete();
    w.Settle();
    // Deleting more than one group asks the usual question once instead of showing the tree's
    // dialog.
    QCOMPARE(yes.boxes.size(), std::size_t(1));
    QCOMPARE(w.Count("tblGroup"), 0);
    // The tree's group nodes follow the store: none are left.
    QCOMPARE(w.tree->GroupsNode()->childCount(), 0);
}

void FolderCommandsTest::keysWithNothingSelectedDoNothing()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_TEMPLATES);
    w.view->List()->clearSelection();
    BoxRecorder boxes(QMessageBox::Yes);
    int dialogs = 0;
    // Every dialog is rejected but counted, so the count shows whether an open was tried.
    ModalHook hook([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    w.Key(Qt::Key_Delete);
    // Called even though nothing should have started, so a wrongly started delete would show in
    // the template count below.
    w.Settle();
    w.Key(Qt::Key_Return);
    QVERIFY(boxes.boxes.empty());
    QCOMPARE(dialogs, 0);
    QCOMPARE(w.Count("tblTemplates"), 2);
    // Enter and double-click open the row.
    w.Select({1});
    // Enter with one row opens that template, which gives one dialog.
    w.Key(Qt::Key_Enter);
    QCOMPARE(dialogs, 1);
    const QRect cell = w.view->List()->visualRect(w.view->Model()->index(0, 0));
    // A single click first puts the pointer and selection on the cell. The double-click that
    // follows must open the row, giving a second dialog.
    QTest::mousePress(w.view->List()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(w.view->List()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.view->List()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(dialogs, 2);
}

void FolderCommandsTest::duplicateNeedsExactlyOneRow()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_TEMPLATES);
    w.Select({0, 1});
    // With two rows selected nothing starts: the command is not busy and no copy appears.
    w.Commands().OnDuplicate();
    QVERIFY(!w.Commands().Busy());
    QCOMPARE(w.Count("tblTemplates"), 2);
    BoxRecorder boxes;
    // A second Duplicate of the same row would give the copy's name again:
    // refused, and said so.
    for (int copies : {1, 1}) {
        // Looked up by PKID each round, since the list is read again after each copy and rows
        // move.
        w.Select({w.view->CurrentQuery()->RowOfId(31)});   // greeting
        w.Commands().OnDuplicate();
        w.Settle();
        QCOMPARE(w.Count("tblTemplates"), 2 + copies);
        QCOMPARE(w.view->Model()->rowCount(), 2 + copies);
    }
    QCOMPARE(w.Count("tblTemplates WHERE NAME = 'Copy of greeting'"), 1);
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    QCOMPARE(boxes.boxes[0].text, InsertValues(w.Text("DLG_TEMPL_ERR_NAME_EXISTS"), {QStringLiteral("Copy of greeting")}));

    boxes.boxes.clear();
    w.Show(msg::FOLDER_GROUPS);
    for (int copies : {1, 1}) {
        // Row id 10 is Friends, group PKID 0.
        w.Select({w.view->CurrentQuery()->RowOfId(10)});   // Friends, group 0
        w.Commands().OnDuplicate();
        w.Settle();
        QCOMPARE(w.Count("tblGroup"), 2 + copies);
        // The tree's group nodes grow with each copied group.
        QCOMPARE(w.tree->GroupsNode()->childCount(), 2 + copies);
    }
    // The copy took the members.
    QCOMPARE(w.Value("SELECT group_concat(c.PKID) FROM tblContact c, tblGroup g WHERE g.NAME = 'Copy of Friends' "
                     "AND c.GROUPS & (1 << g.PKID)"),
             std::string("1,2"));
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    QCOMPARE(boxes.boxes[0].text, InsertValues(w.Text("DLG_GROUP_ERR_TAKEN"), {QStringLiteral("Copy of Friends")}));
}

void FolderCommandsTest::openOnRootRowsShowsTheirFolders()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_PHONEBOOK);
    // Shows the Phonebook root again for each child, because the first Return leaves it for
    // Contacts.
    for (const int kind : {int(msg::FOLDER_CONTACTS), int(msg::FOLDER_GROUPS)}) {
        w.Show(msg::FOLDER_PHONEBOOK);
        bool found = false;
        for (int r = 0; r < w.view->Model()->rowCount() && !found; ++r) {
            // A Phonebook row's id plus one must equal the kind of the folder it opens.
            if (w.IdOfRow(r) + 1 == kind) {
                w.Select({r});
                found = true;
            }
        }
        QVERIFY(found);
        // Return on a root row shows that folder and also selects it in the tree.
        w.Key(Qt::Key_Return);
        QCOMPARE(w.view->CurrentFolder(), kind);
        QCOMPARE(w.tree->SelectedKind(), kind);
    }
    w.Show(msg::FOLDER_MESSAGING);
    w.Select({0});
    // On the Messaging root the row id itself is the folder kind.
    const int kind = int(w.IdOfRow(0));
    w.Commands().OpenSelected();
    QCOMPARE(w.view->CurrentFolder(), kind);
}

void FolderCommandsTest::openTemplateRunsItsEditorAndKeepsTheRowSelected()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_TEMPLATES);
    w.Select({1});
    const std::int64_t pkid = w.IdOfRow(1);
    ModalHook hook([&](QDialog& d) {
        // A static_cast, so the hook assumes the template dialog is the only one that opens.
        auto& dialog = static_cast<CTemplateDlg&>(d);
        dialog.TextEdit()->SetText(QStringLiteral("Changed text"));
        dialog.OnSave();
        return d.result();
    });
    w.Commands().OpenSelected();
    // OnSave wrote the edited text to the row's DESCRIPTION.
    QCOMPARE(w.Value("SELECT DESCRIPTION FROM tblTemplates WHERE PKID = " + std::to_string(pkid)),
             std::string("Changed text"));
    const QList<int> rows = w.view->SelectedRows();
    QCOMPARE(rows.size(), 1);
    // After the list reloads, the selection stays on the edited PKID, not merely on the same row
    // number.
    QCOMPARE(w.IdOfRow(rows[0]), pkid);
}

void FolderCommandsTest::openDraftRunsTheComposerOnIt()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_DRAFTS);
    // Sorts by column 1 after the folder is shown, so the row for PKID 42 is looked up under that
    // sort.
    CDlgView::ResetSortState(1, true);
    const int row = w.view->CurrentQuery()->RowOfId(42);
    w.Select({row});
    std::int64_t edited = -1;
    int answer = QDialog::Rejected;
    ModalHook hook([&](QDialog& d) {
        // The composer must open on the chosen draft's PKID.
        edited = static_cast<CNewMsgDlg&>(d).DraftId();
        return answer;
    });
    w.Commands().OpenSelected();
    QCOMPARE(edited, std::int64_t(42));
    // A cancelled composer leaves the sort alone, so the same row number still holds draft 42 for
    // the second open.
    QCOMPARE(CDlgView::ListSortColumn(), 1);   // cancelled: nothing changes
    answer = QDialog::Accepted;
    w.Select({row});
    w.Commands().OpenSelected();
    // An accepted composer clears the sort, which leaves the folder's own order. Draft 41 then
    // comes first and row 0 is selected.
    QCOMPARE(CDlgView::ListSortColumn(), -1);
    QCOMPARE(CDlgView::ListSortAscending(), false);
    QCOMPARE(w.view->SelectedRows(), QList<int>{0});
    QCOMPARE(w.IdOfRow(0), std::int64_t(41));   // unsorted: the folder's own order
}

void FolderCommandsTest::openContactRunsTheContactDialog()
{
    CommandWorld w;
    w.Fill();
    QStringList names;
    ModalHook hook([&](QDialog& d) {
        auto& dialog = static_cast<CContactDlg&>(d);
        names << dialog.NameEdit()->Text();
        // Appends "!" and saves, so the stored names show which contacts the dialog edited.
        dialog.NameEdit()->SetText(dialog.NameEdit()->Text() + QStringLiteral("!"));
        dialog.SaveButton()->click();
        return d.result();
    });
    w.Show(msg::FOLDER_CONTACTS);
    w.Select({w.view->CurrentQuery()->RowOfId(2)});
    w.Key(Qt::Key_Return);
    // The member folder of Work, group PKID 1, where Carl is the only row.
    w.Show(msg::KindOfGroup(1));   // Work: Carl
    w.Select({0});
    w.Commands().Run(C::kEdit);
    QCOMPARE(names, (QStringList{QStringLiteral("Bert"), QStringLiteral("Carl")}));
    QCOMPARE(w.Value("SELECT group_concat(NAME) FROM (SELECT NAME FROM tblContact ORDER BY PKID)"),
             std::string("Anna,Bert!,Carl!"));
    // Saving in the dialog left Carl's group bits as they were: 2 is Work alone.
    QCOMPARE(w.Value("SELECT GROUPS FROM tblContact WHERE PKID = 3"), std::string("2"));   // still in Work
}

void FolderCommandsTest::groupMembershipOfOneContact()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_CONTACTS);
    const int anna = w.view->CurrentQuery()->RowOfId(1);
    w.Select({anna});
    QMenu* menu = w.view->GroupMembershipMenu();
    // Fills the view's membership menu for the current selection. Entries 2 and 3 are the groups,
    // after New Group and a separator.
    w.Commands().FillGroupMenu(menu);
    QCOMPARE(MenuIds(menu), (QList<int>{35049, 0, 38000, 38001}));
    // Checked means every selected contact is in that group.
    QVERIFY(menu->actions().at(2)->isChecked());    // Friends: Anna's
    QVERIFY(!menu->actions().at(3)->isChecked());   // Work
    // Checked: she leaves; unchecked: she joins.
    menu->actions().at(2)->trigger();
    w.Settle();
    QCOMPARE(w.Value("SELECT GROUPS FROM tblContact WHERE PKID = 1"), std::string("0"));
    QCOMPARE(w.IdOfRow(w.view->SelectedRows().value(0, -1)), std::int64_t(1));   // still selected
    w.Commands().FillGroupMenu(menu);
    QVERIFY(!menu->actions().at(2)->isChecked());
    menu->actions().at(3)->trigger();
    w.Settle();
    QCOMPARE(w.Value("SELECT GROUPS FROM tblContact WHERE PKID = 1"), std::string("2"));
}

void FolderCommandsTest::groupMembershipOfTwoContacts()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_CONTACTS);
    // Anna (in Friends) and Carl (in Work).
    w.Select({w.view->CurrentQuery()->RowOfId(1), w.view->CurrentQuery()->RowOfId(3)});
    // Building the popup fills the membership menu too, so no FillGroupMenu call is needed here.
    std::unique_ptr<QMenu> popup(w.Commands().BuildContextMenu());
    QMenu* menu = w.view->GroupMembershipMenu();
    QCOMPARE(MenuIds(menu), (QList<int>{35049, 0, 38000, 38001}));
    // The two contacts disagree on both groups, so no entry is checked.
    for (QAction* action : menu->actions())
        QVERIFY(!action->isChecked());
    // Friends: Carl joins, Anna, already a member, stays in.
    menu->actions().at(2)->trigger();
    w.Settle();
    // Friends' bit 1 is added to each selected contact: Anna stays at 1, Carl goes from 2 to 3,
    // and Bert, not selected, stays at 1.
    QCOMPARE(w.Value("SELECT group_concat(GROUPS) FROM (SELECT GROUPS FROM tblContact ORDER BY PKID)"),
             std::string("1,1,3"));
    QCOMPARE(w.view->SelectedRows().size(), 2);
}

// What a menu shows for an entry: "&&" is one "&", a single "&" marks a key.
static QString ShownText(const QAction* action)
{
    QString shown;
    const QString text = action->text();
    // A trailing single "&" has nothing after it, so it is kept as shown text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

void FolderCommandsTest::groupNamesInTheMenuReadAsTyped()
{
    CommandWorld w;
    w.Fill();
    // Both names hold "&", which a menu would otherwise read as a key mark, and the second also
    // holds "&&".
    w.database.Exec("UPDATE tblGroup SET Name = 'Friends & Family' WHERE PKID = 0;"
                    "UPDATE tblGroup SET Name = 'R&&D &' WHERE PKID = 1;");
    w.Show(msg::FOLDER_CONTACTS);
    w.Select({w.view->CurrentQuery()->RowOfId(3)});   // Carl, in the second group only
    QMenu* menu = w.view->GroupMembershipMenu();
    w.Commands().FillGroupMenu(menu);
    QCOMPARE(ShownText(menu->actions().at(2)), QStringLiteral("Friends & Family"));
    // The text the menu shows must equal the stored name, so the texts must have been escaped when
    // the menu was filled.
    QCOMPARE(ShownText(menu->actions().at(3)), QStringLiteral("R&&D &"));
    // The entry still stands for its group: Carl joins the first one.
    menu->actions().at(2)->trigger();
    w.Settle();
    // Carl goes from 2 to 3: the first entry still maps to group 0.
    QCOMPARE(w.Value("SELECT GROUPS FROM tblContact WHERE PKID = 3"), std::string("3"));
}

void FolderCommandsTest::newGroupTakesTheSelectionIn()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_CONTACTS);
    w.Select({w.view->CurrentQuery()->RowOfId(2), w.view->CurrentQuery()->RowOfId(3)});
    ModalHook hook([](QDialog& d) {
        auto& dialog = static_cast<CGroupDlg&>(d);
        dialog.NameEdit()->SetText(QStringLiteral("New ones"));
        dialog.SaveButton()->click();
        return d.result();
    });
    w.Commands().Run(C::kNewGroup);
    w.Settle();
    const std::string pkid = w.Value("SELECT PKID FROM tblGroup WHERE Name = 'New ones'");
    // The new group takes PKID 2, the next after Friends (0) and Work (1).
    QCOMPARE(pkid, std::string("2"));
    // Bit 4 is added to the selected contacts: Bert goes from 1 to 5 and Carl from 2 to 6, while
    // Anna stays at 1.
    QCOMPARE(w.Value("SELECT group_concat(GROUPS) FROM (SELECT GROUPS FROM tblContact ORDER BY PKID)"),
             std::string("1,5,6"));
}

void FolderCommandsTest::sendDraftsLoggedOutMovesWithoutDialog()
{
    CommandWorld w;
    w.Fill();
    // With no account, Send only moves the drafts to the Outbox and opens no progress dialog.
    w.client->ClearAccount();
    w.Show(msg::FOLDER_DRAFTS);
    w.Select({0});
    int dialogs = 0;
    ModalHook hook([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    const int recounts = w.recounts;
    w.Commands().Run(C::kSend);
    QCOMPARE(dialogs, 0);
    QCOMPARE(w.Count("tblDraft"), 1);
    // Fill's 2 Outbox rows plus the 1 draft moved.
    QCOMPARE(w.Count("tblOutbox"), 3);
    QCOMPARE(w.view->Model()->rowCount(), 1);
    QVERIFY(w.recounts > recounts);
    // The tree's Outbox label now shows the new count of 3.
    QVERIFY(w.tree->FindItemByData(msg::FOLDER_OUTBOX)->text(0).contains(QLatin1String("3")));
}

void FolderCommandsTest::sendDraftsLoggedInSendsThroughTheProgressDialog()
{
    CommandWorld w;
    w.Fill();
    // An empty Outbox, so every message sent comes from the selected drafts.
    w.database.Exec("DELETE FROM tblOutbox");
    w.gateway.SetAccount("user", "pw");
    w.client->SetAccount("user", "pw");
    w.client->SetClientAppId("app-1");
    // The view's login request is answered yes, so the send goes ahead through the progress
    // dialog.
    w.loginAnswer = true;
    w.Show(msg::FOLDER_DRAFTS);
    w.Select({0, 1});
    int dialogs = 0;
    ModalHook hook([&](QDialog& d) {
        ++dialogs;
        // Waits in the hook until the progress dialog has ended its work, then returns its result
        // as exec() would.
        uitest::WaitUntil([&] { return static_cast<CDialogA&>(d).IsEnded(); });
        return d.result();
    });
    w.Commands().SendDrafts();
    QCOMPARE(w.Count("tblDraft"), 0);
    QCOMPARE(dialogs, 1);
    QCOMPARE(w.Count("tblDraft"), 0);
    QCOMPARE(w.Count("tblOutbox"), 0);
    // Fill's 2 sent rows plus the 2 drafts sent.
    QCOMPARE(w.Count("tblSentItems"), 4);
}

void FolderCommandsTest::groupsRowCommandsActOnThatGroup()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_GROUPS);
    // Work's group row carries id 11.
    const int workRow = w.view->CurrentQuery()->RowOfId(11);   // Work: pkid 1
    QVERIFY(workRow >= 0);
    // Edit: the tree's group dialog on Work.
    w.Select({workRow});
    QString edited;
    {
        ModalHook hook([&](QDialog& d) {
            edited = static_cast<CGroupDlg&>(d).NameEdit()->Text();
            return int(QDialog::Rejected);
        });
        // Edit on a group row opens the tree's group dialog on that group. It is rejected here, so
        // nothing changes.
        w.Commands().Run(C::kEdit);
    }
    QCOMPARE(edited, QStringLiteral("Work"));
    // New Contact: the contact starts in Work.
    w.Select({workRow});
    {
        ModalHook hook([&](QDialog& d) {
            auto& dialog = static_cast<CContactDlg&>(d);
            dialog.NameEdit()->SetText(QStringLiteral("Dora"));
            dialog.MobileEdit()->SetText(QStringLiteral("+4915104"));
            dialog.SaveButton()->click();
            return d.result();
        });
        w.Commands().Run(C::kNewContact);
    }
    // The new contact starts in Work only: GROUPS is 2.
    QCOMPARE(w.Value("SELECT GROUPS FROM tblContact WHERE NAME = 'Dora'"), std::string("2"));
    // Import Contacts: the frame's import for Work.
    w.Select({w.view->CurrentQuery()->RowOfId(11)});
    w.Commands().Run(C::kImportContacts);
    // The frame's import hook gets the group's PKID, 1, and not its row id.
    QCOMPARE(w.imports, (std::vector<int>{1}));
    // Empty Group: every member leaves Work, no question.
    w.Select({w.view->CurrentQuery()->RowOfId(11)});
    BoxRecorder boxes;
    // Emptying a group asks nothing.
    w.Commands().Run(C::kEmptyGroup);
    w.Settle();
    QVERIFY(boxes.boxes.empty());
    // Work's bit is cleared from every contact, while Friends' 2 members keep theirs.
    QCOMPARE(w.Value("SELECT count(*) FROM tblContact WHERE GROUPS & 2"), std::string("0"));
    QCOMPARE(w.Value("SELECT count(*) FROM tblContact WHERE GROUPS & 1"), std::string("2"));
}

void FolderCommandsTest::exportWithSearchHoldsTheSelectedVisibleRows()
{
    CommandWorld w;
    w.Fill();
    // Berta has no group, so she shows only in Contacts.
    w.database.Exec("INSERT INTO tblContact(PKID, GSM, NAME, SURNAME) VALUES (4, '+4915104', 'Berta', 'D')");
    w.Show(msg::FOLDER_CONTACTS);
    // Names that begin with "b": Bert and Berta.
    for (int i = 1; i < w.view->ColumnCombo()->count(); ++i)
        if (w.view->ColumnCombo()->itemData(i).toInt() == 2)
            w.view->ColumnCombo()->setCurrentIndex(i);
    // Combined with column 2 chosen above, the search keeps only Bert and Berta for the text "b".
    w.view->MatchCombo()->setCurrentIndex(1);
    // Clears the box's prompt before typing, so the search sees only the typed text.
    w.view->SearchBox()->HidePrompt();
    w.view->SearchBox()->setText(QStringLiteral("b"));
    QCOMPARE(w.view->Model()->rowCount(), 2);
    const std::filesystem::path file = w.database.folder() / "chosen.csv";
    // Every export writes to this path without showing a file dialog. The second member is left
    // empty.
    msg::SetExportDialogs({[&](const msg::SaveFileRequest&) { return file.string(); }, {}});
    auto exported = [&] {
        QFile out(QString::fromStdString(file.string()));
        out.open(QIODevice::ReadOnly);
        return QString::fromUtf8(out.readAll());
    };
    const int berta = w.view->CurrentQuery()->RowOfId(4);
    w.Select({berta});
    w.Commands().Run(C::kExport);
    w.Settle();
    QString text = exported();
    QVERIFY(text.contains(QLatin1String("Berta")));
    // Bert's row must not be written, whether the name appears bare or quoted.
    QVERIFY(!text.contains(QLatin1String("Bert,")) && !text.contains(QLatin1String("\"Bert\"")));
    QVERIFY(!text.contains(QLatin1String("Anna")));
    // Ctrl+A selects only the 2 rows the search shows, so Anna and Carl stay out of the file.
    w.Key(Qt::Key_A, Qt::ControlModifier);
    w.Commands().Run(C::kExport);
    w.Settle();
    // Restores the export dialogs before the file is read, so a failing check cannot leave the
    // stub installed.
    msg::SetExportDialogs({});
    text = exported();
    QVERIFY(text.contains(QLatin1String("Berta")));
    QVERIFY(text.contains(QLatin1String("Bert")));
    QVERIFY(!text.contains(QLatin1String("Anna")));
    QVERIFY(!text.contains(QLatin1String("Carl")));
}

void FolderCommandsTest::replyTakesTheStoredNumber()
{
    CommandWorld w;
    w.database.Exec("INSERT INTO tblContact(PKID, GSM, NAME, SURNAME) VALUES (9, '+4912345', 'Shop 24', '');"
                    "INSERT INTO tblInbox(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) "
                    "VALUES (5, '+4912345', 'me', 'Shop 24', 'hi', 2, 1, 1700000000, 0)");
    w.Show(msg::FOLDER_INBOX);
    // The list shows the contact's name from the stored CONTACT column, which itself holds digits.
    QVERIFY(w.view->Model()->index(0, 0).data().toString().contains(QLatin1String("Shop 24")));
    w.Select({0});
    QStringList numbers;
    ModalHook hook([&](QDialog& d) {
        // Reads the composer's recipients and rejects, so nothing is sent.
        for (const auto& row : static_cast<CNewMsgDlg&>(d).RecipientList()->Rows())
            numbers << QString::fromStdString(row.At(0));
        return int(QDialog::Rejected);
    });
    w.Commands().Run(C::kReply);
    QCOMPARE(numbers.size(), 1);
    QVERIFY2(numbers[0].endsWith(QLatin1String("4912345")), qPrintable(numbers[0]));
    // The shown "Shop 24 (+4912345)" would have given the digits of the name too.
    QVERIFY2(!numbers[0].contains(QLatin1String("244912345")), qPrintable(numbers[0]));
}

void FolderCommandsTest::forwardAndNewSmsPrepareTheComposer()
{
    CommandWorld w;
    w.Fill();
    QString text;
    QStringList numbers;
    // numbers is cleared on each open but text is not, so each check reads what the latest open
    // wrote.
    ModalHook hook([&](QDialog& d) {
        auto& dialog = static_cast<CNewMsgDlg&>(d);
        text = dialog.MessageEdit()->Text();
        numbers.clear();
        for (const auto& row : dialog.RecipientList()->Rows())
            numbers << QString::fromStdString(row.At(0));
        return int(QDialog::Rejected);
    });
    w.Show(msg::FOLDER_SENT_ITEMS);
    w.Select({w.view->CurrentQuery()->RowOfId(22)});
    w.Commands().Run(C::kForward);
    // Forward fills the composer with the message text of row 22.
    QCOMPARE(text, QStringLiteral("sent two"));
    w.Select({0, 1});
    // New SMS from two sent rows addresses both TO numbers.
    w.Commands().Run(C::kNewSms);
    QCOMPARE(numbers.size(), 2);
    QVERIFY(numbers.join(QLatin1Char(' ')).contains(QLatin1String("4917021")));
    QVERIFY(numbers.join(QLatin1Char(' ')).contains(QLatin1String("4917022")));

    w.Show(msg::FOLDER_TEMPLATES);
    w.Select({w.view->CurrentQuery()->RowOfId(31)});
    // New SMS on a template starts with the template's DESCRIPTION as its text.
    w.Commands().Run(C::kNewSms);
    QCOMPARE(text, QStringLiteral("Hello"));

    w.Show(msg::FOLDER_GROUPS);
    w.Select({w.view->CurrentQuery()->RowOfId(10)});   // Friends: Anna and Bert
    // New SMS on a group row addresses every member: Anna and Bert for Friends.
    w.Commands().Run(C::kNewSms);
    numbers.sort();
    QCOMPARE(numbers.size(), 2);
    QVERIFY(numbers[0].endsWith(QLatin1String("4915101")));
    QVERIFY(numbers[1].endsWith(QLatin1String("4915102")));

    w.Show(msg::FOLDER_CONTACTS);
    w.Select({w.view->CurrentQuery()->RowOfId(3)});
    w.Commands().Run(C::kNewSms);
    QCOMPARE(numbers.size(), 1);
    QVERIFY(numbers[0].endsWith(QLatin1String("4915103")));
}

void FolderCommandsTest::resendAsksFirst()
{
    CommandWorld w;
    w.Fill();
    // Logged out, so Resend only queues the copies in the Outbox.
    w.client->ClearAccount();
    w.Show(msg::FOLDER_SENT_ITEMS);
    w.Select({0, 1});
    {
        BoxRecorder no(QMessageBox::No);
        // No is answered, so the Outbox keeps Fill's 2 rows.
        w.Commands().Run(C::kResend);
        QCOMPARE(no.boxes.size(), std::size_t(1));
        QCOMPARE(no.boxes[0].text, w.Text("MSG_RESEND_CONFIRMATION"));
        QCOMPARE(no.boxes[0].icon, CMessageBox::Icon::Question);
    }
    QCOMPARE(w.Count("tblOutbox"), 2);
    w.Select({0, 1});
    BoxRecorder yes(QMessageBox::Yes);
    w.Commands().Run(C::kResend);
    w.Settle();
    // Yes adds a copy of each of the 2 rows to the Outbox, while Sent Items keeps its 2.
    QCOMPARE(w.Count("tblOutbox"), 4);
    QCOMPARE(w.Count("tblSentItems"), 2);
}

void FolderCommandsTest::markReadChangesFontAndTreeCounter()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_INBOX);
    QTreeWidgetItem* inbox = w.tree->FindItemByData(msg::FOLDER_INBOX);
    // The Inbox node is bold while unread rows exist, and its label carries the unread count.
    QVERIFY(inbox->font(0).bold());
    const QString before = inbox->text(0);
    const int row = w.view->CurrentQuery()->RowOfId(11);
    QVERIFY(w.view->Model()->index(row, 0).data(Qt::FontRole).value<QFont>().bold());
    w.Select({row});
    // Marks only row 11 read, so 12 keeps ISNEW 1 and the label changes.
    w.Commands().Run(C::kMarkRead);
    w.Settle();
    QCOMPARE(w.Value("SELECT ISNEW FROM tblInbox WHERE PKID = 11"), std::string("0"));
    QCOMPARE(w.Value("SELECT ISNEW FROM tblInbox WHERE PKID = 12"), std::string("1"));
    QVERIFY(inbox->text(0) != before);
    // Looked up again because the list was read again after the command.
    const int again = w.view->CurrentQuery()->RowOfId(11);
    QVERIFY(!w.view->Model()->index(again, 0).data(Qt::FontRole).value<QFont>().bold());
    w.Select({again});
    w.Commands().Run(C::kMarkUnread);
    w.Settle();
    QCOMPARE(w.Value("SELECT ISNEW FROM tblInbox WHERE PKID = 11"), std::string("1"));
    // Marking the row unread again brings back the Inbox label from before.
    QCOMPARE(inbox->text(0), before);
}

void FolderCommandsTest::ctrlAMarksTheWholeSearchedFolder()
{
    CommandWorld w;
    // 300 Inbox rows; every third holds "promo", which gives the 100 matches checked below.
    w.database.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                    "INSERT INTO tblInbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) "
                    "SELECT i, '+49170' || i, 'me', CASE WHEN i % 3 = 0 THEN 'promo' ELSE 'note' END, 5, 1, "
                    "1700000000 + i, 1 FROM n");
    w.Show(msg::FOLDER_INBOX);
    for (int i = 1; i < w.view->ColumnCombo()->count(); ++i)
        if (w.view->ColumnCombo()->itemData(i).toInt() == 2)
            w.view->ColumnCombo()->setCurrentIndex(i);
    w.view->SearchBox()->HidePrompt();
    w.view->SearchBox()->setText(QStringLiteral("promo"));
    QCOMPARE(w.view->Model()->rowCount(), 100);
    // Ctrl+A selects the 100 rows the search shows.
    w.Key(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w.view->SelectedRows().size(), 100);
    const msg::CFolderSelection all = w.Commands().GetSelectedIds(false);
    // With everything selected, the selection is held as the whole searched folder and not as 100
    // separate ids.
    QVERIFY(all.IsWholeFolder());
    QCOMPARE(w.Commands().GetSelectedIds(true).Count(), 2);
    w.Commands().Run(C::kMarkRead);
    w.Settle();
    QCOMPARE(w.Value("SELECT count(*) FROM tblInbox WHERE ISNEW = 0"), std::string("100"));
    // Only the 100 promo rows were marked; no row outside the search changed.
    QCOMPARE(w.Value("SELECT count(*) FROM tblInbox WHERE ISNEW = 0 AND MESSAGE <> 'promo'"), std::string("0"));
}

void FolderCommandsTest::restorePutsRowsBackUnderTheirPkid()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_DELETED_ITEMS);
    w.Select({0, 1});
    // Restore asks nothing and puts each row back into its origin folder under its stored id.
    w.Commands().Run(C::kRestore);
    w.Settle();
    QCOMPARE(w.Count("tblDeletedItems"), 0);
    QCOMPARE(w.Value("SELECT count(*) FROM tblInbox WHERE PKID = 13"), std::string("1"));
    QCOMPARE(w.Value("SELECT count(*) FROM tblSentItems WHERE PKID = 23"), std::string("1"));
    QCOMPARE(w.view->Model()->rowCount(), 0);
}

void FolderCommandsTest::moveToDraftsAndRemoveFromGroup()
{
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_SCHEDULE);
    w.Select({0});
    // The Schedule row moves to Drafts: Schedule drops from 2 to 1 and Drafts rises from 2 to 3.
    w.Commands().Run(C::kMoveToDrafts);
    w.Settle();
    QCOMPARE(w.Count("tblSchedule"), 1);
    QCOMPARE(w.Count("tblDraft"), 3);

    w.Show(msg::KindOfGroup(0));   // Friends: Anna and Bert
    QCOMPARE(w.view->Model()->rowCount(), 2);
    w.Select({0});
    // Removes only the membership: the member folder shrinks to 1 row, but all 3 contacts remain
    // and 1 of them keeps Friends' bit.
    w.Commands().Run(C::kRemoveFromGroup);
    w.Settle();
    QCOMPARE(w.view->Model()->rowCount(), 1);
    QCOMPARE(w.Count("tblContact"), 3);
    QCOMPARE(w.Value("SELECT count(*) FROM tblContact WHERE GROUPS & 1"), std::string("1"));
}

void FolderCommandsTest::contextMenuOutlivesItsCommand_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("command");
    QTest::newRow("Contacts Edit") << int(msg::FOLDER_CONTACTS) << int(C::kEdit);
    QTest::newRow("Contacts Delete") << int(msg::FOLDER_CONTACTS) << int(C::kDelete);
    QTest::newRow("Contacts Export") << int(msg::FOLDER_CONTACTS) << int(C::kExport);
    QTest::newRow("Contacts Group Membership, New Group") << int(msg::FOLDER_CONTACTS) << int(C::kNewGroup);
    // Work's entry in the membership submenu, reached through the submenu as a user does.
    QTest::newRow("Contacts Group Membership, Work") << int(msg::FOLDER_CONTACTS) << int(C::kFirstGroupItem + 1);
    QTest::newRow("Drafts Send") << int(msg::FOLDER_DRAFTS) << int(C::kSend);
    QTest::newRow("Drafts Edit") << int(msg::FOLDER_DRAFTS) << int(C::kEdit);
    QTest::newRow("Outbox Move to Drafts") << int(msg::FOLDER_OUTBOX) << int(C::kMoveToDrafts);
    QTest::newRow("Sent Items Delete") << int(msg::FOLDER_SENT_ITEMS) << int(C::kDelete);
    QTest::newRow("Sent Items Export") << int(msg::FOLDER_SENT_ITEMS) << int(C::kExport);
    QTest::newRow("Templates Edit") << int(msg::FOLDER_TEMPLATES) << int(C::kEdit);
    QTest::newRow("Groups Delete") << int(msg::FOLDER_GROUPS) << int(C::kDelete);
}

// A command chosen from a list's context popup runs once the popup has closed
// and returned, whatever it opens: its dialogs' event loops never run under
// the popup's own click handling, so nothing frees the popup there.
void FolderCommandsTest::contextMenuOutlivesItsCommand()
{
    QFETCH(int, kind);
    QFETCH(int, command);
    CommandWorld w;
    w.Fill();
    // Two more drafts and one more Outbox row, so each of the 3 rounds has a row left to send or
    // move.
    w.database.Exec("INSERT INTO tblDraft(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, ISNEW) VALUES "
                    "(43, 'Shop', '+4917043', 'draft three', 11, 1, 1), (44, 'Shop', '+4917044', 'draft four', 10, 1, 1);"
                    "INSERT INTO tblOutbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, ISNEW) VALUES "
                    "(53, 'Shop', '+4917053', 'out', 3, 1, 1);");
    // For Send, a logged-in account and an empty Outbox, so each round goes through the progress
    // dialog.
    if (command == C::kSend) {
        w.database.Exec("DELETE FROM tblOutbox");
        w.gateway.SetAccount("user", "pw");
        w.client->SetAccount("user", "pw");
        w.client->SetClientAppId("app-1");
        w.loginAnswer = true;
    }
    // Every dialog and box runs an event loop of its own, as exec() does.
    int dialogs = 0;
    ModalHook hook([&](QDialog& d) {
        ++dialogs;
        // Runs posted events while the dialog is notionally open. If the command ran inside the
        // popup's click handling, a deferred deletion of the popup would run here.
        RunDialogLoop();
        // The group dialog saves a new name each round, so no round is refused for a name already
        // taken.
        if (auto* group = qobject_cast<CGroupDlg*>(&d); group && kind == msg::FOLDER_CONTACTS) {
            group->NameEdit()->SetText(QStringLiteral("Round %1").arg(dialogs));
            group->SaveButton()->click();
            return d.result();
        }
        if (qobject_cast<CProgressDlg*>(&d)) {
            uitest::WaitUntil([&] { return static_cast<CDialogA&>(d).IsEnded(); });
            return d.result();
        }
        return int(QDialog::Rejected);
    });
    int boxes = 0;
    CMessageBox::SetHandler([&](const CMessageBox::Request&) {
        ++boxes;
        RunDialogLoop();
        // Every question is answered No, so Delete never removes rows and each round finds the
        // same row 0.
        return QMessageBox::No;
    });
    int exports = 0;
    const std::filesystem::path file = w.database.folder() / "chosen.csv";
    msg::SetExportDialogs({[&](const msg::SaveFileRequest&) {
                               ++exports;
                               RunDialogLoop();
                               return file.string();
                           },
                           {}});
    const int drafts = w.Count("tblDraft");
    const int outbox = w.Count("tblOutbox");
    bool inWork = false;
    int flips = 0;
    // Measures for each command how many times it has run, so each round can wait for a rise.
    auto ran = [&] {
        switch (command) {
        case C::kEdit: return dialogs;
        // On a Groups row, Delete opens the tree's dialog instead of a box, so both are counted.
        case C::kDelete: return boxes + dialogs;   // one Groups row: the tree's own dialog
        case C::kExport: return exports;
        // Fill made 2 groups; each round's New Group adds one more.
        case C::kNewGroup: return w.Count("tblGroup") - 2;
        case C::kSend: return drafts - w.Count("tblDraft");
        case C::kMoveToDrafts: return outbox - w.Count("tblOutbox");
        // Each round toggles Anna's membership in Work. A flip is counted whenever her bit changes
        // from the last value seen.
        default: {   // Work: Anna joins, leaves, joins again
            const bool now = w.Value("SELECT GROUPS & 2 FROM tblContact WHERE PKID = 1") != "0";
            if (now != inWork) {
                inWork = now;
                ++flips;
            }
            return flips;
        }
        }
    };
    w.Show(kind);
    constexpr int kRounds = 3;
    int done = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (kind == msg::FOLDER_CONTACTS)
            w.Select({w.view->CurrentQuery()->RowOfId(1)});   // Anna
        else
            w.Select({0});
        const QRect cell = w.view->List()->visualRect(w.view->Model()->index(0, 0));
        // Opens the popup at the first row's cell, given in global coordinates as a right-click
        // would.
        w.view->ShowContextMenu(w.view->List()->viewport()->mapToGlobal(cell.center()));
        QVERIFY(ShownPopup());
        QVERIFY2(ChooseFromShownPopup(command), qPrintable(QStringLiteral("round %1").arg(round)));
        const int before = done;
        // Waits up to 10 s for the command to have run once more this round.
        QVERIFY2(uitest::WaitUntil([&] { return ran() > before; }, 10000),
                 qPrintable(QStringLiteral("round %1: the command did not run").arg(round)));
        // A command on the store worker (Export, Group Membership) ends before the next round.
        QVERIFY(uitest::WaitUntil([&] { return !w.Commands().Busy(); }, 10000));
        // Read only after the command ends, so a count still rising on the worker cannot be taken
        // for the next round's run.
        done = ran();
        QVERIFY(!ShownPopup());
        // The popup is gone once its command has returned; the view stays whole.
        QTest::qWait(10);
        QCOMPARE(w.view->CurrentFolder(), kind);
    }
    // Clears the static box and export handlers, which still refer to this test's local variables.
    CMessageBox::SetHandler({});
    msg::SetExportDialogs({});
}

namespace {

// The search steps a user takes before Ctrl+A and a command.
enum SearchStep { kType, kChangeColumn, kChangeMode, kClearText, kColumnWhileReading, kStoreChanges };

// Chooses the search column by its search name.
bool PickColumn(CDlgView& view, const std::string& searchName)
{
    // Search names indexed by column number. A combo item's data is a column index into this list.
    const auto& names = view.CurrentQuery()->SearchColumns();
    // Starts at 1, leaving item 0 aside.
    for (int i = 1; i < view.ColumnCombo()->count(); ++i) {
        const int column = view.ColumnCombo()->itemData(i).toInt();
        if (column >= 0 && column < static_cast<int>(names.size()) && names[column] == searchName) {
            view.ColumnCombo()->setCurrentIndex(i);
            return true;
        }
    }
    // False when the current query has no column by that search name.
    return false;
}

std::set<std::int64_t> Ids(CommandWorld& w, const std::string& sql)
{
    std::set<std::int64_t> ids;
    // Only the first column is read; it must hold a number.
    for (const auto& row : w.database.Rows(sql))
        ids.insert(std::stoll(row.at(0)));
    return ids;
}

std::set<std::int64_t> ShownIds(CDlgView& view)
{
    std::set<std::int64_t> ids;
    // The PKIDs of every row the list shows now, which is the set a command must act on.
    for (int r = 0; r < view.Model()->rowCount(); ++r)
        ids.insert(view.CurrentQuery()->RowId(r));
    return ids;
}

QString IdText(const std::set<std::int64_t>& ids)
{
    QStringList texts;
    for (const std::int64_t id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

} // namespace

void FolderCommandsTest::commandsActOnTheRowsShown_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("shown");   // the rows the list shows after the step
    const std::pair<const char*, int> steps[] = {{"type", kType},
                                                 {"change the column", kChangeColumn},
                                                 {"change the mode", kChangeMode},
                                                 {"clear the text", kClearText},
                                                 {"change the column while a read runs", kColumnWhileReading},
                                                 {"rows enter and leave the search under the box", kStoreChanges}};
    // Indexed by step value, so the order must match the enum. Typing "inv" in the first column
    // finds every third row, 20 of 60. The second column finds every fifth, 12. "Begins with"
    // keeps only the even multiples of 3, 10. Clearing the text shows all 60. Changing the column
    // during a read still shows the first read's 20, and changes in the store leave the shown 20.
    const int shown[] = {20, 12, 10, 60, 20, 20};
    const std::pair<const char*, int> commands[] = {{"Delete", C::kDelete},
                                                    {"Export", C::kExport},
                                                    {"Move to Drafts", C::kMoveToDrafts},
                                                    {"Mark As Read", C::kMarkRead},
                                                    {"Group Membership", C::kFirstGroupItem}};
    // Every step is paired with every command, giving 30 rows.
    for (const auto& [stepName, step] : steps)
        for (const auto& [commandName, command] : commands)
            QTest::addRow("%s, %s", stepName, commandName) << step << command << shown[step];
}

// Ctrl+A and a command act on exactly the rows the list shows, whatever the
// search controls did before: a column or mode chosen searches at once, and
// while a newer read runs the rows shown are those of the last one. Rows
// that enter or leave the search in the store while the question or the file
// dialog is open (or before the command, for those that ask nothing) are not
// the command's: it acts on the rows shown, as many as its box said.
void FolderCommandsTest::commandsActOnTheRowsShown()
{
    QFETCH(int, step);
    QFETCH(int, command);
    QFETCH(int, shown);
    CommandWorld w;
    // 60 rows: the first search column holds "inv" in every third row (at
    // its start in every sixth), the second one in every fifth.
    const char* const numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) ";
    // Odd multiples of 3 get an "x " prefix, so "inv" is found anywhere in them but at the start
    // only in even ones. The id in brackets is what the export check parses back out.
    const std::string first = "CASE WHEN i % 3 = 0 THEN (CASE WHEN i % 2 = 0 THEN '' ELSE 'x ' END) || 'inv-[' || i || ']' "
                              "ELSE 'note-[' || i || ']' END";
    const std::string second = "CASE WHEN i % 5 = 0 THEN 'inv' || i ELSE '+49' || i END";
    int kind = msg::FOLDER_SENT_ITEMS;
    std::string table = "tblSentItems";
    std::string firstColumn = "`MESSAGE`";
    std::string secondColumn = "`TXTTO`";
    // Delete and Export run on Sent Items, Move to Drafts on the Outbox, Mark As Read on the
    // Inbox, and the group entry on Contacts.
    if (command == C::kDelete || command == C::kExport) {
        w.database.Exec(std::string(numbers) + "INSERT INTO tblSentItems(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, "
                        "SENTTIME, fkStatusId) SELECT i, 'Shop', " + second + ", " + first + ", 9, 1, 1700000000 + i, 1 FROM n");
    } else if (command == C::kMoveToDrafts) {
        kind = msg::FOLDER_OUTBOX;
        table = "tblOutbox";
        w.database.Exec(std::string(numbers) + "INSERT INTO tblOutbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, ISNEW) "
                        "SELECT i, 'Shop', " + second + ", " + first + ", 9, 1, 1 FROM n");
    } else if (command == C::kMarkRead) {
        kind = msg::FOLDER_INBOX;
        table = "tblInbox";
        w.database.Exec(std::string(numbers) + "INSERT INTO tblInbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, "
                        "RECEIVEDTIME, ISNEW) SELECT i, '+4917', " + second + ", " + first + ", 9, 1, 1700000000 + i, 1 FROM n");
    } else {
        kind = msg::FOLDER_CONTACTS;
        table = "tblContact";
        firstColumn = "`NAME`";
        secondColumn = "`SURNAME`";
        // The new group takes PKID 0, so kFirstGroupItem is its entry and GROUPS & 1 its members.
        // Every contact starts in no group.
        w.database.Exec("INSERT INTO tblGroup(Name) VALUES ('Friends');" + std::string(numbers) +
                        "INSERT INTO tblContact(PKID, GSM, NAME, SURNAME, GROUPS, HGROUPS) SELECT i, '+4915' || (1000 + i), " +
                        first + ", CASE WHEN i % 5 = 0 THEN 'inv' || i ELSE 's' || i END, 0, 0 FROM n");
    }
    w.Show(kind);
    QCOMPARE(w.view->Model()->rowCount(), 60);

    // The steps, as the user takes them.
    CXEdit* box = w.view->SearchBox();
    box->HidePrompt();
    // Typing first and choosing the column after must still search in the new column.
    if (step == kType) {
        box->setText(QStringLiteral("inv"));   // typed first, the column chosen after
        QVERIFY(PickColumn(*w.view, firstColumn));
    } else {
        QVERIFY(PickColumn(*w.view, firstColumn));
        box->setText(QStringLiteral("inv"));
    }
    // Sets the read wait to zero while it lives and puts the old value back when destroyed.
    struct NoWait {
        int before = CFolderReads::WaitMs();
        NoWait() { CFolderReads::SetWaitMs(0); }
        ~NoWait() { CFolderReads::SetWaitMs(before); }
    };
    std::optional<NoWait> noWait;
    if (step == kChangeColumn)
        QVERIFY(PickColumn(*w.view, secondColumn));
    if (step == kChangeMode)
        w.view->MatchCombo()->setCurrentIndex(msg::SEARCH_BEGINS);
    if (step == kClearText)
        box->setText(QString());
    if (step == kColumnWhileReading) {
        // Zero wait only from this point, so the reads before it finished under the usual wait.
        noWait.emplace();
        QVERIFY(PickColumn(*w.view, secondColumn));
        QVERIFY(w.view->Reading());   // the list still shows the last read
    }
    const std::set<std::int64_t> rows = ShownIds(*w.view);
    QCOMPARE(static_cast<int>(rows.size()), shown);
    // Rows 1 and 2 enter the search, row 3 leaves it; the list is not read again.
    const std::string storeChanges = "UPDATE " + table + " SET " + firstColumn + " = 'inv-[' || PKID || ']' WHERE PKID "
                                     "IN (1, 2); UPDATE " + table + " SET " + firstColumn + " = 'note-[3]' WHERE PKID = 3";
    bool changed = false;
    // Runs the store change at most once, and only for the store-changes step. For the other steps
    // it just records that the moment was reached.
    auto changeStore = [&] {
        if (step == kStoreChanges && !changed)
            w.database.Exec(storeChanges);
        changed = true;
    };
    // Row 3 must be shown before the change for its leaving to mean anything.
    QVERIFY(step != kStoreChanges || rows.count(3) == 1);

    // Ctrl+A and the command.
    w.Key(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w.view->SelectedRows().size(), shown);
    const std::set<std::int64_t> before = Ids(w, "SELECT PKID FROM " + table);
    std::set<std::int64_t> acted;
    BoxRecorder yes(QMessageBox::Yes);
    // Replaces the recorder's answer but still records each box into yes.boxes, so the checks
    // below keep working. The store changes while the question is open.
    CMessageBox::SetHandler([&](const CMessageBox::Request& request) {
        yes.boxes.push_back(request);
        changeStore();
        return QMessageBox::Yes;
    });
    // Commands that ask nothing get the store change before they run.
    if (command != C::kExport && command != C::kDelete)
        changeStore();   // these ask nothing
    if (command == C::kExport) {
        const std::filesystem::path file = w.database.folder() / "shown.csv";
        msg::SetExportDialogs({[&](const msg::SaveFileRequest&) {
                                   // For Export, the store changes while the file dialog is open.
                                   changeStore();
                                   return file.string();
                               },
                               {}});
        w.Commands().Run(command);
        w.Settle();
        msg::SetExportDialogs({});
        QFile out(QString::fromStdString(file.string()));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(out.readAll());
        const QRegularExpression id(QStringLiteral("-\\[(\\d+)\\]"));
        // Each written row carries "-[id]", so the ids found are the rows written.
        for (auto it = id.globalMatch(text); it.hasNext();)
            acted.insert(it.next().captured(1).toLongLong());
    } else {
        w.Commands().Run(command);
        w.Settle();
        if (command == C::kMarkRead)
            acted = Ids(w, "SELECT PKID FROM tblInbox WHERE ISNEW = 0");
        else if (command == C::kFirstGroupItem)
            acted = Ids(w, "SELECT PKID FROM tblContact WHERE GROUPS & 1");
        else {
            // Delete and Move to Drafts take rows out of their table. The ids gone are the set
            // difference of before and after.
            const std::set<std::int64_t> after = Ids(w, "SELECT PKID FROM " + table);
            std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                                std::inserter(acted, acted.end()));
        }
    }
    QVERIFY(changed);
    QCOMPARE(IdText(acted), IdText(rows));
    if (command == C::kDelete) {
        QCOMPARE(yes.boxes.size(), std::size_t(1));
        // The question counts the shown rows, not the rows matching the search by the time it is
        // asked.
        QCOMPARE(yes.boxes[0].text, InsertValues(w.Text("MSG_DEL_SELECTION"), {QString::number(shown)}));
    }
    // Restores the read wait before waiting for reads to end, so the world is not torn down under
    // a running read.
    noWait.reset();
    QVERIFY(uitest::WaitUntil([&] { return !w.view->Reading(); }));
}

void FolderCommandsTest::aRefusedCommandShowsWhy_data()
{
    QTest::addColumn<bool>("fromTree");   // the tree's Empty, else the list's Delete
    QTest::addColumn<bool>("locked");     // another program holds the store, else the worker cannot open it
    for (const bool fromTree : {false, true})
        for (const bool locked : {true, false})
            QTest::addRow("%s, %s", fromTree ? "Empty" : "Delete", locked ? "locked" : "cannot open")
                << fromTree << locked;
}

// A command whose worker meets a store it cannot write or open says why in a
// box, as the window says its own failures; the rows stay, and the list and
// the window go on.
void FolderCommandsTest::aRefusedCommandShowsWhy()
{
    QFETCH(bool, fromTree);
    QFETCH(bool, locked);
    CommandWorld w;
    w.Fill();
    w.Show(msg::FOLDER_SENT_ITEMS);
    w.Key(Qt::Key_A, Qt::ControlModifier);
    const std::filesystem::path file = w.database.path();
    const std::filesystem::path aside = file.string() + ".aside";
    sqlite3* other = nullptr;
    if (locked) {
        // Waits for the list read first, so the write lock is taken only after the view has its
        // rows.
        QVERIFY(uitest::WaitUntil([&] { return !w.view->Reading(); }));
        QCOMPARE(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        // A busy timeout, so this connection waits instead of failing when the store is briefly in
        // use.
        sqlite3_busy_timeout(other, 5000);
        // Another program's write under way: readers and the opening go on,
        // a second writer waits for it.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
        // The window's store stays open on the file moved aside; a folder
        // stands where the worker opens its own.
        std::filesystem::rename(file, aside);
        std::filesystem::create_directory(file);
    }
    BoxRecorder yes(QMessageBox::Yes);
    if (fromTree)
        w.tree->RunCommand(CTreeViewEx::kDelete);
    else
        w.Commands().Run(C::kDelete);
    // The command must have started on the worker before anything fails.
    QVERIFY(w.Commands().Busy());
    w.Settle();
    if (locked) {
        // Releases the lock or puts the file back before the checks, so the list can be read
        // again.
        sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    } else {
        std::filesystem::remove(file);
        std::filesystem::rename(aside, file);
    }
    QCOMPARE(yes.boxes.size(), std::size_t(2));   // the question, then why it failed
    const CMessageBox::Request failure = yes.boxes[1];
    QCOMPARE(failure.icon, CMessageBox::Icon::Error);
    if (locked) {
        // The template with an empty insert must be a prefix, and more text, the cause, must
        // follow it.
        const QString lead = InsertValues(w.Text("MSG_COMMAND_FAILED"), {QString()});
        QVERIFY2(failure.text.startsWith(lead) && failure.text.size() > lead.size(), qPrintable(failure.text));
        QVERIFY2(failure.text.contains(QStringLiteral("locked")), qPrintable(failure.text));
    } else {
        // The open failure names the path, then gives the reason after a newline.
        const QString lead = w.Text("APP_ERR_DBOPEN") + QString::fromStdString(file.string()) + QStringLiteral("\n");
        QVERIFY2(failure.text.startsWith(lead) && failure.text.size() > lead.size(), qPrintable(failure.text));
    }
    // Both Delete and Empty left every row where it was.
    QCOMPARE(w.Count("tblSentItems"), 2);
    QCOMPARE(w.Count("tblDeletedItems"), 2);
    QVERIFY(uitest::WaitUntil([&] { return !w.view->Reading(); }));
    QCOMPARE(w.view->Model()->rowCount(), 2);
}

// Sent Items 1..n, for the commands on many rows.
static void FillSent(CommandWorld& w, int n)
{
    // Rows with PKID 1 to n, each with its own TO number and text.
    w.database.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
                    ") INSERT INTO tblSentItems(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, SENTTIME, fkStatusId) "
                    "SELECT i, 'Shop', '+49170' || i, 'sent ' || i, 8, 1, 1700000000 + i, 1 FROM n");
}

// A Delete of many rows that fails at its last row (a full disk) keeps what
// its earlier transactions moved: the box says how many, and the list read
// again shows them gone.
void FolderCommandsTest::aCommandFailingPartWaySaysWhatItHadChanged()
{
    // Enough rows that the command commits (after its longest hold of the
    // lock, a second) before it reaches the last one.
    constexpr int kRows = 200000;
    CommandWorld w;
    FillSent(w, kRows);
    // Makes deleting the last row fail with the store's full-disk text, after the earlier
    // transactions have committed.
    w.database.Exec("CREATE TRIGGER full BEFORE DELETE ON tblSentItems WHEN OLD.PKID = " + std::to_string(kRows) +
                    " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    w.Show(msg::FOLDER_SENT_ITEMS);
    QVERIFY(uitest::WaitUntil([&] { return !w.view->Reading(); }));
    w.Key(Qt::Key_A, Qt::ControlModifier);
    BoxRecorder yes(QMessageBox::Yes);
    w.Commands().Run(C::kDelete);
    w.Settle();
    // Waits up to 30 s for the command to end and the list to be read again.
    QVERIFY(uitest::WaitUntil([&] { return !w.Commands().Busy() && !w.view->Reading(); }, 30000));
    const int moved = w.Count("tblDeletedItems");
    // Some rows, but not all of them, were moved before the failure.
    QVERIFY2(moved > 0 && moved < kRows, qPrintable(QString::number(moved)));
    QCOMPARE(w.Count("tblSentItems"), kRows - moved);
    QCOMPARE(yes.boxes.size(), std::size_t(2));   // the question, then what failed and what was done
    // The box gives the error and the number of rows moved.
    QCOMPARE(yes.boxes[1].text, InsertValues(w.Text("MSG_COMMAND_FAILED_PART"),
                                             {QStringLiteral("database or disk is full"), QString::number(moved)}));
    QCOMPARE(w.view->Model()->rowCount(), kRows - moved);
}

static int LinesOf(const std::filesystem::path& file)
{
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    // -1 means the file could not be opened; otherwise the count of newlines.
    return static_cast<int>(in.readAll().count('\n'));
}

void FolderCommandsTest::exportRunsOnTheWorkerOneCommandAtATime()
{
    CommandWorld w;
    FillSent(w, 20000);
    w.Show(msg::FOLDER_SENT_ITEMS);
    w.Key(Qt::Key_A, Qt::ControlModifier);
    std::string answer = (w.database.folder() / "all.csv").string();
    int asked = 0;
    // The real dialogs, so an export failure shows the client's own error box; only the save-file
    // request is replaced.
    msg::ExportDialogs dialogs = MakeExportDialogs(w.database.language());   // the client's error box
    dialogs.saveFile = [&](const msg::SaveFileRequest&) {
        ++asked;
        return answer;
    };
    msg::SetExportDialogs(dialogs);
    BoxRecorder boxes(QMessageBox::Yes);
    w.Commands().Run(C::kExport);
    // The rows are written on the worker: the window takes no second
    // command meanwhile, nor shows one as enabled.
    QVERIFY(w.Commands().Busy());
    // While busy, Run, a second Export and the Delete key start nothing: the file is asked for
    // once and no question is shown.
    w.Commands().Run(C::kExport);
    w.Commands().Run(C::kDelete);
    w.Key(Qt::Key_Delete);
    QVERIFY(!w.Commands().Action(C::kExport, "Export", QIcon())->isEnabled());
    QCOMPARE(asked, 1);
    QVERIFY(boxes.boxes.empty());
    w.Settle();
    QVERIFY(!w.Commands().Busy());
    QVERIFY(w.Commands().Action(C::kExport, "Export", QIcon())->isEnabled());
    // 20000 rows plus one header line.
    QCOMPARE(LinesOf(answer), 20001);   // the header and every row
    QCOMPARE(w.Count("tblSentItems"), 20000);
    QVERIFY(boxes.boxes.empty());

    // A failure shows the box the window showed when it wrote the file itself
    // (the core's tests hold the other failures, an Excel sheet's rows among
    // them).
    const std::string sql = w.view->GetExportSql(false);
    // A path inside a folder that does not exist, so writing the file fails.
    for (const std::string& chosen : {(w.database.folder() / "no such folder" / "x.csv").string()}) {
        answer = chosen;
        boxes.boxes.clear();
        // Exports directly on this thread to record the box the window showed when it wrote files
        // itself.
        msg::ExportView(w.database.handle(), sql, msg::FOLDER_SENT_ITEMS, "", w.database.language());
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        const CMessageBox::Request shown = boxes.boxes[0];
        boxes.boxes.clear();
        w.Commands().Run(C::kExport);
        w.Settle();
        // The worker's failure shows a box with the same text and icon.
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, shown.text);
        QCOMPARE(boxes.boxes[0].icon, shown.icon);
        QVERIFY(!std::filesystem::exists(chosen));
    }
    msg::SetExportDialogs({});
}

void FolderCommandsTest::aLongCommandEndsWholeWhenTheWindowCloses()
{
    // The window goes while the worker deletes or exports every row: it
    // waits for the command, which ends whole.
    for (const int command : {int(C::kDelete), int(C::kExport)}) {
        CommandWorld w;
        FillSent(w, 30000);
        w.Show(msg::FOLDER_SENT_ITEMS);
        w.Key(Qt::Key_A, Qt::ControlModifier);
        const std::filesystem::path file = w.database.folder() / "all.html";
        msg::SetExportDialogs({[&](const msg::SaveFileRequest&) { return file.string(); }, {}});
        BoxRecorder yes(QMessageBox::Yes);
        w.Commands().Run(command);
        QVERIFY(w.Commands().Busy());
        // Destroys the window while the worker is still busy. The checks after it prove the
        // command finished before the destruction returned.
        w.view.reset();
        msg::SetExportDialogs({});
        if (command == C::kDelete) {
            QCOMPARE(w.Count("tblSentItems"), 0);
            QCOMPARE(w.Count("tblDeletedItems"), 30000);
        } else {
            QFile in(QString::fromStdString(file.string()));
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray html = in.readAll();
            // One "<tr" per row plus the header row.
            QCOMPARE(html.count("<tr"), 30001);
            QVERIFY(html.trimmed().endsWith("</html>"));
        }
    }
}


void FolderCommandsTest::outboxCommandsFileKeptResultsFirst_data()
{
    // Row value 0 means the tree's Empty on the Outbox instead of a list command.
    QTest::addColumn<int>("command");   // 0: the tree's Empty of the Outbox
    QTest::newRow("Move to Drafts") << int(C::kMoveToDrafts);
    QTest::newRow("Delete") << int(C::kDelete);
    QTest::newRow("Empty") << 0;
}

// A send ended with the gateway's results kept (cancelled while another
// program held the store): a command on those Outbox rows files them first,
// so none of them is moved, deleted or sent again; a row whose result stays
// kept (its id already stands in Sent Items) is refused, and the box says why.
void FolderCommandsTest::outboxCommandsFileKeptResultsFirst()
{
    QFETCH(int, command);
    CommandWorld w;
    w.database.Exec("INSERT INTO tblOutbox(`PKID`, `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) "
                    "VALUES (1, 'Shop', '491510000001', 'One', 3, 1, 100, 1), "
                    "(2, 'Shop', '491510000002', 'Two', 3, 1, 100, 1), (3, 'Shop', '491510000003', 'Three', 5, 1, 100, 1);"
                    "INSERT INTO tblSentItems(`PKID`, `FROM`, `TO`, `MESSAGE`) VALUES (3, 'old', '1', 'restored');");
    w.client->SetAccount("jane", "pw");
    w.client->SetClientAppId("APPID");
    auto progress = std::make_shared<testsupport::RecordingTarget>();
    // The status window answers 0 to WR_BATCH_NEXT and 1 to every other message.
    progress->SetAnswer([](const msg::WindowMessage& m) -> intptr_t { return m.wParam == msg::WR_BATCH_NEXT ? 0 : 1; });
    w.client->SetStatusWindow(progress);
    const std::filesystem::path file = w.database.path();
    {
        std::unique_ptr<testsupport::StoreLockHolder> writer;
        std::atomic<bool> struck{false};
        // On the gateway's first request only, another holder takes the store's lock, so the send
        // cannot file its results.
        w.gateway.SetOnRequest([&](const testsupport::GatewayRequest&) {
            if (!struck.exchange(true))
                writer = std::make_unique<testsupport::StoreLockHolder>(file, 3000);
        });
        std::thread send([&] { msg::SendOutboxThread(*w.client, w.database.db()); });
        msg::CKeptResults kept(file);
        std::vector<msg::SendResult> results;
        // Waits until the kept-results file holds a result for each of the 3 messages.
        QVERIFY(uitest::WaitUntil([&] { return kept.Open() && kept.ReadAll(results) && results.size() == 3; }));
        // Cancels the send, waits for its thread, then releases the lock and clears the cancel, so
        // later sends start fresh.
        w.client->Cancel();
        send.join();
        w.gateway.SetOnRequest({});
        writer.reset();
        w.client->ClearCancel();
    }
    QCOMPARE(w.gateway.SentMessageIds().size(), std::size_t(3));
    // All 3 messages reached the gateway, yet all 3 rows are still in the Outbox.
    QCOMPARE(w.Count("tblOutbox"), 3);

    const auto run = [&](std::initializer_list<int> rows) {
        BoxRecorder yes(QMessageBox::Yes);
        w.Show(msg::FOLDER_OUTBOX);
        if (command == 0) {
            w.tree->RunCommand(CTreeViewEx::kDelete);
        } else {
            // Tree Empty acts on the whole Outbox; the list commands act on the given rows.
            w.Select(rows);
            w.Commands().Run(command);
        }
        w.Settle();
        QStringList said;
        for (const auto& box : yes.boxes)
            said << box.text;
        // Every box's text, joined so the checks can search in one string.
        return said.join(QStringLiteral("\n"));
    };
    // Rows 1 and 2 are filed, row 3 stays kept: no command moves any of them.
    const QString first = run({0, 1, 2});
    // Rows 1 and 2 were filed into Sent Items; only row 3 is left in the Outbox.
    QCOMPARE(w.Value("SELECT group_concat(PKID) FROM tblOutbox"), std::string("3"));
    QCOMPARE(w.Value("SELECT group_concat(PKID) FROM (SELECT PKID FROM tblSentItems WHERE `MESSAGE` <> 'restored' "
                     "ORDER BY PKID)"),
             std::string("1,2"));
    // No row went to Drafts or Deleted Items.
    QCOMPARE(w.Count("tblDraft") + w.Count("tblDeletedItems"), 0);
    QVERIFY2(first.contains(InsertValues(w.Text("MSG_KEPT_REFUSED"), {"1", "3"})), qPrintable(first));
    QVERIFY2(first.contains(QString::fromStdU16String(msg::FormatInserts(
                 w.database.language().LookupText(u"TCP_EARLIER_FILED"), {u"2"}))),
             qPrintable(first));
    // Asked again, the kept row is refused again.
    const QString second = run({0});
    QCOMPARE(w.Count("tblOutbox"), 1);
    QVERIFY2(second.contains(InsertValues(w.Text("MSG_KEPT_REFUSED"), {"1", "3"})), qPrintable(second));
    // The drafts, if any, and the Outbox sent again: nothing goes out twice.
    msg::SendOutboxThread(*w.client, w.database.db());
    QCOMPARE(w.gateway.SentMessageIds().size(), std::size_t(3));
}

UI_TEST_CLASS(FolderCommandsTest)
#include "FolderCommandsTest.moc"

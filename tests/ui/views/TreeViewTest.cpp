/*
 * Tests the folder tree, CTreeViewEx, built against a test database with a recording folder pane.
 * TreeWorld points AppObjects at the database, language table and menu icons, and MakeTree repeats
 * the frame's setup: pane first, then Sent Items selected, then group nodes loaded. The tests read
 * node kinds and images through static helpers, answer delete dialogs through ModalHook and
 * message boxes through BoxRecorder. They wait for commands that run on the store worker through
 * OwnCommandRun()->Wait(). Group nodes are identified by msg::KindOfGroup of the group's PKID, and
 * contacts join groups through bit masks in GROUPS and HGROUPS.
 */
#include "core/db/MessageDb.h"
#include "core/query/FolderKind.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/DelGroupDlg.h"
#include "ui/dialogs/GroupDlg.h"
#include "ui/lists/CommandRun.h"
#include "ui/views/TreeViewEx.h"

#include "ModalSeams.h"
#include "QtTestMain.h"
#include "RecordingPane.h"

#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// app holds pointers into database and icons; those members are declared earlier, so they exist
// before the constructor fills app.
struct TreeWorld {
    TestDatabase database;
    CMenuIconTable icons;
    AppObjects app;
    uitest::RecordingPane pane;

    TreeWorld()
    {
        icons.BuildMenuIconMap(BUILD_BIN_DIR);
        app.language = &database.language();
        app.db = &database.db();
        app.menuIcons = &icons;
    }

    msg::CMessageDb& db() { return database.db(); }
    // Resolves a language key the same way the tree does, so expected labels match whatever the
    // table holds.
    QString Text(const char* key) { return LangText(database.language(), key); }

    // A tree as the frame sets it up: pane, Sent Items selected, groups loaded.
    std::unique_ptr<CTreeViewEx> MakeTree(bool schedule = false)
    {
        // The schedule flag adds the Schedule node to the messaging root; without it that root has
        // six children.
        auto tree = std::make_unique<CTreeViewEx>(app, schedule);
        tree->SetFolderPane(&pane);
        tree->SelectFolder(msg::FOLDER_SENT_ITEMS);
        // Groups are loaded last, so groups inserted into the database before MakeTree show up as
        // nodes.
        tree->ReloadGroupNodes();
        return tree;
    }
};

QStringList Labels(QTreeWidgetItem* parent)
{
    QStringList labels;
    for (int i = 0; i < parent->childCount(); ++i)
        labels << parent->child(i)->text(0);
    return labels;
}

QStringList Captions(QMenu* menu)
{
    QStringList captions;
    // Separators become "-", so a whole menu can be compared as one list of strings.
    for (QAction* action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

// Answers the delete-group dialog: confirm (with or without the contacts) or cancel.
int AnswerDelete(QDialog& d, bool confirm, bool withContacts)
{
    // On cancel the dialog is left untouched and Rejected is returned as exec's result. Otherwise
    // the optional contacts choice is clicked before OK, and the result that OK set is returned.
    auto& dialog = static_cast<CDelGroupDlg&>(d);
    if (!confirm)
        return int(QDialog::Rejected);
    if (withContacts)
        QTest::mouseClick(dialog.DeleteContactsButton(), Qt::LeftButton);
    dialog.OkButton()->click();
    return d.result();
}

} // namespace

class TreeViewTest : public QObject {
    Q_OBJECT
private slots:
    void nodesImagesAndRoots();
    void unreadInboxIsBoldWithItsCount();
    void refreshDoesNotRunInsideItself();
    void selectingAFolderSwitchesThePane();
    void groupsComeByUpperCasedName();
    void runTimeGroupKeepsItsItemDataAfterReload();
    // QtTest runs deleteGroup once for each row added here, fetching the columns by name.
    void deleteGroup_data();
    void deleteGroup();
    void failingDeleteKeepsTheNode();
    void deleteKeyActsOnGroupsOnly();
    void colourSetsTheIcon();
    void unknownIconIdShowsTheFirstColour();
    void contextMenus();
    void scheduleNodeAndItsMenu();
    void emptyingAFolderAsksWithNoAsDefault();
    void restoreAllAndSendAll();
    void commandsForOtherDialogsAreSignalled();
};

void TreeViewTest::nodesImagesAndRoots()
{
    TreeWorld world;
    auto tree = world.MakeTree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* messaging = tree->topLevelItem(0);
    QTreeWidgetItem* phoneBook = tree->topLevelItem(1);
    QCOMPARE(messaging->text(0), world.Text("TV_MESSAGING"));
    QCOMPARE(phoneBook->text(0), world.Text("TV_PHONEBOOK"));
    QVERIFY(messaging->font(0).bold());
    QVERIFY(phoneBook->font(0).bold());
    QVERIFY(messaging->isExpanded() && phoneBook->isExpanded() && tree->GroupsNode()->isExpanded());
    QCOMPARE(tree->Images().size(), CTreeViewEx::kImageCount);
    for (int i = 0; i < messaging->childCount(); ++i) {
        // Messaging children appear in kind order with the image matching the kind: child i has
        // kind and image i + 1.
        QCOMPARE(CTreeViewEx::ItemKind(messaging->child(i)), i + 1);
        QCOMPARE(CTreeViewEx::ItemImage(messaging->child(i)), i + 1);
    }
    QCOMPARE(messaging->childCount(), 6);   // no Schedule node without the service
    QCOMPARE(CTreeViewEx::ItemKind(phoneBook->child(0)), int(msg::FOLDER_CONTACTS));
    QCOMPARE(CTreeViewEx::ItemKind(phoneBook->child(1)), int(msg::FOLDER_GROUPS));
    QCOMPARE(tree->GroupsNode()->childCount(), 0);
    QCOMPARE(tree->SelectedKind(), int(msg::FOLDER_SENT_ITEMS));
}

void TreeViewTest::unreadInboxIsBoldWithItsCount()
{
    TreeWorld world;
    world.database.Exec("INSERT INTO tblInbox(PKID, MESSAGE, ISNEW) VALUES(1, 'a', 1), (2, 'b', 1), (3, 'c', 1);");
    auto tree = world.MakeTree();
    tree->RefreshTreeCounters();
    QTreeWidgetItem* inbox = tree->FindItemByData(msg::FOLDER_INBOX);
    // The view's label: the folder's text directly followed by the count.
    QCOMPARE(inbox->text(0), world.Text("TV_INBOX") + QStringLiteral("(3)"));
    QVERIFY(inbox->font(0).bold());

    world.database.Exec("UPDATE tblInbox SET ISNEW = 0;");
    tree->RefreshTreeCounters();
    QCOMPARE(inbox->text(0), world.Text("TV_INBOX"));
    QVERIFY(!inbox->font(0).bold());
}

void TreeViewTest::refreshDoesNotRunInsideItself()
{
    TreeWorld world;
    auto tree = world.MakeTree();
    // A pane that refreshes the tree while it shows a folder (as a list view
    // that marks messages read does) must not start a second refresh.
    world.pane.onShow = [&] { tree->RefreshTreeCounters(); };
    world.pane.Clear();
    tree->RefreshTreeCounters();
    // One refresh yields exactly one caption refresh, even though showing the folder asked for
    // another.
    QCOMPARE(int(world.pane.refreshedCaptions.size()), 1);
    world.pane.Clear();
    tree->SelectFolder(msg::FOLDER_OUTBOX);
    QCOMPARE(int(world.pane.switches.size()), 1);
    // The pane was switched to Outbox, and the refresh asked for during that switch added no
    // caption refresh.
    QVERIFY(world.pane.refreshedCaptions.empty());
}

void TreeViewTest::selectingAFolderSwitchesThePane()
{
    TreeWorld world;
    auto tree = world.MakeTree();
    world.pane.Clear();
    tree->SelectFolder(msg::FOLDER_OUTBOX);
    QCOMPARE(world.pane.current, int(msg::FOLDER_OUTBOX));
    QCOMPARE(world.pane.switches.back().caption, world.Text("TV_OUTBOX"));
    QCOMPARE(tree->Caption(), world.Text("TV_OUTBOX"));
    // A kind without a node falls back to Sent Items.
    tree->SelectFolder(msg::KindOfGroup(40));
    QCOMPARE(tree->SelectedKind(), int(msg::FOLDER_SENT_ITEMS));
    QCOMPARE(world.pane.current, int(msg::FOLDER_SENT_ITEMS));
}

void TreeViewTest::groupsComeByUpperCasedName()
{
    TreeWorld world;
    for (const char* name : {"beta", "Alpha", "GAMMA", "delta"})
        world.db().InsertGroup(name, "");
    auto tree = world.MakeTree();
    // Nodes are sorted by upper-cased name, so "beta" comes before "delta" and "GAMMA" sorts as
    // "GAMMA". Kinds come from PKIDs in insert order: beta got 0 and Alpha got 1.
    QCOMPARE(Labels(tree->GroupsNode()), (QStringList{"Alpha", "beta", "delta", "GAMMA"}));
    QCOMPARE(CTreeViewEx::ItemKind(tree->GroupsNode()->child(0)), msg::KindOfGroup(1));
    QCOMPARE(CTreeViewEx::ItemKind(tree->GroupsNode()->child(1)), msg::KindOfGroup(0));
}

void TreeViewTest::runTimeGroupKeepsItsItemDataAfterReload()
{
    TreeWorld world;
    world.db().InsertGroup("Zeta", "");
    world.db().InsertGroup("Omega", "");
    // With Zeta gone, the next group is expected to reuse PKID 0.
    world.database.Exec("DELETE FROM tblGroup WHERE Name = 'Zeta';");   // id 0 is free again
    auto tree = world.MakeTree();
    uitest::ModalHook hook([](QDialog& d) {
        auto& g = static_cast<CGroupDlg&>(d);
        g.NameEdit()->SetText(QStringLiteral("Alpha"));
        g.SaveButton()->click();
        return d.result();
    });
    // The hook names the new group and saves it; NewGroup returns the new group's PKID, 0.
    QCOMPARE(tree->NewGroup(true), 0);
    // Appended at the end with the first colour, and the Groups node selected.
    QTreeWidgetItem* added = tree->GroupsNode()->child(tree->GroupsNode()->childCount() - 1);
    QCOMPARE(added->text(0), QStringLiteral("Alpha"));
    QCOMPARE(CTreeViewEx::ItemKind(added), msg::KindOfGroup(0));
    QCOMPARE(CTreeViewEx::ItemImage(added), CTreeViewEx::kFirstGroupImage);
    QCOMPARE(tree->SelectedKind(), int(msg::FOLDER_GROUPS));

    tree->ReloadGroupNodes();
    QCOMPARE(Labels(tree->GroupsNode()), (QStringList{"Alpha", "Omega"}));
    // After the reload the node is sorted into place and still carries kind 0.
    QCOMPARE(CTreeViewEx::ItemKind(tree->GroupsNode()->child(0)), msg::KindOfGroup(0));
}

void TreeViewTest::deleteGroup_data()
{
    QTest::addColumn<int>("pkid");
    QTest::addColumn<bool>("withMembers");
    QTest::newRow("5 with members") << 5 << true;
    QTest::newRow("5 without members") << 5 << false;
    QTest::newRow("70 with members") << 70 << true;
    QTest::newRow("70 without members") << 70 << false;
}

void TreeViewTest::deleteGroup()
{
    QFETCH(int, pkid);
    QFETCH(bool, withMembers);
    TreeWorld world;
    // 71 groups get PKIDs 0 to 70, so both 5 and 70 exist, and 70 remain after one delete.
    for (int i = 0; i < 71; ++i)
        world.db().InsertGroup("g" + std::to_string(i), "");
    // Contact 1 is in the group (bit 5 of GROUPS, or bit 6 of HGROUPS), 2 is not.
    const char* column = pkid < 64 ? "GROUPS" : "HGROUPS";
    // PKIDs below 64 use GROUPS and the rest use HGROUPS, at bit pkid % 64. So 5 sets 32 in GROUPS
    // and 70 sets 64 in HGROUPS. Contact 2 holds bit 0 in the same column, which is group 0 or 64
    // and never the deleted group.
    const int bit = 1 << (pkid % 64);
    world.database.Exec(std::string("INSERT INTO tblContact(PKID, GSM, ") + column + ") VALUES(1, '+1', " +
                        std::to_string(bit) + "), (2, '+2', 1);");
    auto tree = world.MakeTree();
    QVERIFY(tree->FindItemByData(msg::KindOfGroup(pkid)));
    uitest::ModalHook hook([&](QDialog& d) { return AnswerDelete(d, true, withMembers); });
    tree->DeleteGroup(msg::KindOfGroup(pkid));

    QVERIFY(!tree->FindItemByData(msg::KindOfGroup(pkid)));
    QCOMPARE(tree->GroupsNode()->childCount(), 70);
    QCOMPARE(world.db().CountTableRows("tblGroup"), 70);
    const std::string left = std::string("SELECT PKID, ") + column + " FROM tblContact ORDER BY PKID";
    // With members, contact 1 is deleted; without them, it stays with its bit cleared to 0.
    // Contact 2 keeps its value either way.
    if (withMembers)
        QCOMPARE(world.database.Rows(left), (Rows{{"2", "1"}}));
    else
        QCOMPARE(world.database.Rows(left), (Rows{{"1", "0"}, {"2", "1"}}));
}

void TreeViewTest::failingDeleteKeepsTheNode()
{
    TreeWorld world;
    world.db().InsertGroup("Family", "");
    // The trigger aborts any delete from tblGroup, and its message "locked" should reach the error
    // box.
    world.database.Exec("CREATE TRIGGER keep BEFORE DELETE ON tblGroup BEGIN SELECT RAISE(ABORT, 'locked'); END;");
    auto tree = world.MakeTree();
    uitest::BoxRecorder boxes;
    {
        uitest::ModalHook hook([](QDialog& d) { return AnswerDelete(d, true, false); });
        tree->DeleteGroup(msg::KindOfGroup(0));
    }
    QVERIFY(tree->FindItemByData(msg::KindOfGroup(0)));
    QCOMPARE(int(boxes.boxes.size()), 1);
    QVERIFY(boxes.boxes[0].text.contains(QStringLiteral("locked")));
    QCOMPARE(boxes.boxes[0].icon, CMessageBox::Icon::Error);

    // Cancelled: nothing is asked of the store and nothing shown.
    uitest::ModalHook cancel([](QDialog& d) { return AnswerDelete(d, false, false); });
    tree->DeleteGroup(msg::KindOfGroup(0));
    QCOMPARE(int(boxes.boxes.size()), 1);
    QCOMPARE(world.db().CountTableRows("tblGroup"), 1);
}

void TreeViewTest::deleteKeyActsOnGroupsOnly()
{
    TreeWorld world;
    world.db().InsertGroup("Family", "");
    auto tree = world.MakeTree();
    int asked = 0;
    uitest::ModalHook hook([&](QDialog& d) {
        ++asked;
        return AnswerDelete(d, false, false);
    });
    tree->SelectFolder(msg::FOLDER_INBOX);
    // Delete on a folder and on the Groups root is ignored; only a group node opens the dialog.
    QTest::keyClick(tree.get(), Qt::Key_Delete);
    tree->SelectFolder(msg::FOLDER_GROUPS);
    QTest::keyClick(tree.get(), Qt::Key_Delete);
    QCOMPARE(asked, 0);
    tree->SelectFolder(msg::KindOfGroup(0));
    QTest::keyClick(tree.get(), Qt::Key_Delete);
    QCOMPARE(asked, 1);
}

void TreeViewTest::colourSetsTheIcon()
{
    TreeWorld world;
    world.db().InsertGroup("Family", "");
    auto tree = world.MakeTree();
    tree->SelectFolder(msg::KindOfGroup(0));
    world.pane.Clear();
    // Colour commands are numbered from kFirstColour, and offset 2 sets image kFirstGroupImage +
    // 2.
    tree->RunCommand(CTreeViewEx::kFirstColour + 2);   // green
    QTreeWidgetItem* node = tree->FindItemByData(msg::KindOfGroup(0));
    QCOMPARE(CTreeViewEx::ItemImage(node), CTreeViewEx::kFirstGroupImage + 2);
    // The colour is stored as IconId, shows in the in-memory map, asks the pane to redraw its
    // group column once and survives a reload.
    QCOMPARE(world.database.Value("SELECT IconId FROM tblGroup WHERE PKID = 0"), std::string("2"));
    QCOMPARE(world.db().GroupIcons().at(0), 2);
    QCOMPARE(world.pane.redraws, 1);
    tree->ReloadGroupNodes();
    QCOMPARE(CTreeViewEx::ItemImage(tree->FindItemByData(msg::KindOfGroup(0))), CTreeViewEx::kFirstGroupImage + 2);
}

void TreeViewTest::unknownIconIdShowsTheFirstColour()
{
    TreeWorld world;
    world.db().InsertGroup("Odd", "");
    // IconId 9 lies past the six colours the menu offers, so the node falls back to the first
    // group image.
    world.database.Exec("UPDATE tblGroup SET IconId = 9;");
    auto tree = world.MakeTree();
    QCOMPARE(CTreeViewEx::ItemImage(tree->GroupsNode()->child(0)), CTreeViewEx::kFirstGroupImage);
}

void TreeViewTest::contextMenus()
{
    TreeWorld world;
    world.db().InsertGroup("Family", "");
    auto tree = world.MakeTree();
    // The two root nodes have no menu, so a null pointer comes back.
    QVERIFY(!tree->MakeContextMenu(tree->topLevelItem(0)));
    QVERIFY(!tree->MakeContextMenu(tree->topLevelItem(1)));

    QMenu* inbox = tree->MakeContextMenu(tree->FindItemByData(msg::FOLDER_INBOX));
    QCOMPARE(Captions(inbox), (QStringList{"&Export", "&Delete"}));
    QCOMPARE(CommandId(inbox->actions().at(1)), int(CTreeViewEx::kDelete));
    QVERIFY(!inbox->actions().at(1)->icon().isNull());
    QCOMPARE(Captions(tree->MakeContextMenu(tree->FindItemByData(msg::FOLDER_DELETED_ITEMS))),
             (QStringList{"&Restore All", "-", "E&mpty Deleted Items"}));
    QCOMPARE(Captions(tree->MakeContextMenu(tree->GroupsNode())),
             (QStringList{"New &Group", "-", "&Export", "-", "Delete &All Groups"}));
    QMenu* group = tree->MakeContextMenu(tree->GroupsNode()->child(0));
    QCOMPARE(Captions(group), (QStringList{"New &Contact", "&Import Contacts", "&Export Contacts", "-", "New &SMS",
                                           "-", "E&dit", "Assign &Colour", "-", "&Delete Group"}));
    // Index 7 is "Assign &Colour", whose submenu holds six commands, kFirstColour to kFirstColour
    // + 5.
    QMenu* colours = group->actions().at(7)->menu();
    QVERIFY(colours);
    QCOMPARE(colours->actions().size(), 6);
    QCOMPARE(CommandId(colours->actions().at(5)), CTreeViewEx::kFirstColour + 5);

    // A right click selects the node under it before its menu shows.
    tree->resize(300, 400);
    tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(tree.get()));
    const QRect outbox = tree->visualItemRect(tree->FindItemByData(msg::FOLDER_OUTBOX));
    QMenu* shown = tree->ShowContextMenu(outbox.center());
    QVERIFY(shown);
    QCOMPARE(tree->SelectedKind(), int(msg::FOLDER_OUTBOX));
    shown->close();
    // The point lies below the last node in the 400-pixel-high view, so no menu is made.
    QVERIFY(!tree->ShowContextMenu(QPoint(5, 390)));   // no node there
}

void TreeViewTest::scheduleNodeAndItsMenu()
{
    TreeWorld world;
    auto tree = world.MakeTree(true);
    QTreeWidgetItem* schedule = tree->ScheduleNode();
    QVERIFY(schedule);
    // A running schedule shows image 7; a stopped one shows kScheduleStoppedImage.
    QCOMPARE(CTreeViewEx::ItemImage(schedule), 7);
    tree->SetScheduleRunning(false);
    QCOMPARE(CTreeViewEx::ItemImage(schedule), CTreeViewEx::kScheduleStoppedImage);
    tree->SetScheduleRunning(true);
    QCOMPARE(CTreeViewEx::ItemImage(schedule), 7);

    CTreeViewEx::ScheduleCommand command;
    // The menu asks this function for the toggle's text key and enabled state. A default
    // ScheduleCommand gives the start text, enabled.
    tree->SetScheduleCommand([&] { return command; });
    QAction* toggle = tree->MakeContextMenu(schedule)->actions().at(0);
    QCOMPARE(toggle->text(), world.Text("TV_SCHEDULE_START"));
    QVERIFY(toggle->isEnabled());
    command = {"TV_SCHEDULE_STOP", true};
    toggle = tree->MakeContextMenu(schedule)->actions().at(0);
    QCOMPARE(toggle->text(), world.Text("TV_SCHEDULE_STOP"));
    // A start or stop on its way greys the command of the menu still open.
    command.enabled = false;
    // The update reaches the action of the menu already built, not just menus built later.
    tree->UpdateScheduleCommand();
    QVERIFY(!toggle->isEnabled());
    command.enabled = true;
    tree->UpdateScheduleCommand();
    QVERIFY(toggle->isEnabled());
    // Another node's menu has no such command to update.
    tree->MakeContextMenu(tree->FindItemByData(msg::FOLDER_INBOX));
    // Nothing is asserted here; the call only has to return when the latest menu lacks the
    // command.
    tree->UpdateScheduleCommand();
}

void TreeViewTest::emptyingAFolderAsksWithNoAsDefault()
{
    TreeWorld world;
    world.database.Exec("INSERT INTO tblInbox(PKID, MESSAGE, ISNEW) VALUES(1, 'a', 1), (2, 'b', 0);");
    auto tree = world.MakeTree();
    tree->SelectFolder(msg::FOLDER_INBOX);
    {
        uitest::BoxRecorder no(QMessageBox::No);
        // Delete on a folder asks first, with No as the default button, and answering No leaves
        // both rows.
        tree->RunCommand(CTreeViewEx::kDelete);
        QCOMPARE(int(no.boxes.size()), 1);
        QCOMPARE(no.boxes[0].text, world.Text("MSG_EMPTY_FOLDER"));
        QCOMPARE(no.boxes[0].icon, CMessageBox::Icon::Question);
        QCOMPARE(no.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(no.boxes[0].defaultButton, QMessageBox::No);
    }
    QCOMPARE(world.db().CountTableRows("tblInbox"), 2);
    world.pane.Clear();
    uitest::BoxRecorder yes(QMessageBox::Yes);
    tree->RunCommand(CTreeViewEx::kDelete);
    // Yes starts the emptying on the store worker, so the tree reports busy until Wait returns.
    QVERIFY(tree->Busy());   // on the store worker
    tree->OwnCommandRun()->Wait();
    // Both messages, read and unread, move to Deleted Items; the pane refreshes once and the Inbox
    // label loses its count.
    QCOMPARE(world.db().CountTableRows("tblInbox"), 0);
    QCOMPARE(world.db().CountTableRows("tblDeletedItems"), 2);
    QCOMPARE(world.pane.refreshes, 1);
    QCOMPARE(tree->FindItemByData(msg::FOLDER_INBOX)->text(0), world.Text("TV_INBOX"));

    // All groups emptied: the group nodes go with them.
    world.db().InsertGroup("Family", "");
    tree->ReloadGroupNodes();
    tree->SelectFolder(msg::FOLDER_GROUPS);
    // Delete on the Groups root empties all groups, and the group nodes are removed with them.
    tree->RunCommand(CTreeViewEx::kDelete);
    tree->OwnCommandRun()->Wait();
    QCOMPARE(tree->GroupsNode()->childCount(), 0);
}

void TreeViewTest::restoreAllAndSendAll()
{
    TreeWorld world;
    world.database.Exec("INSERT INTO tblInbox(PKID, MESSAGE, ISNEW) VALUES(1, 'a', 0);"
                        "INSERT INTO tblDraft(PKID, `TO`, MESSAGE, SIZE, CODING) VALUES(1, '+1', 'd', 1, 1);");
    // Moves the Inbox row into Deleted Items so Restore All has one row to bring back.
    world.db().MoveToDeletedItems("", msg::FOLDER_INBOX);
    auto tree = world.MakeTree();
    tree->SelectFolder(msg::FOLDER_DELETED_ITEMS);
    tree->RunCommand(CTreeViewEx::kRestoreAll);
    tree->OwnCommandRun()->Wait();
    QCOMPARE(world.db().CountTableRows("tblInbox"), 1);

    // Send All on Drafts while logged out: moved to the Outbox, not sent.
    tree->SelectFolder(msg::FOLDER_DRAFTS);
    world.pane.Clear();
    // Send All on Drafts runs synchronously here; no Wait is needed before counting.
    tree->RunCommand(CTreeViewEx::kSendAll);
    QCOMPARE(world.db().CountTableRows("tblDraft"), 0);
    QCOMPARE(world.db().CountTableRows("tblOutbox"), 1);
    QCOMPARE(world.pane.sends, 0);
    QCOMPARE(tree->FindItemByData(msg::FOLDER_OUTBOX)->text(0), world.Text("TV_OUTBOX") + "(1)");
    tree->SelectFolder(msg::FOLDER_OUTBOX);
    tree->RunCommand(CTreeViewEx::kSendAll);
    // Send All on the Outbox hands the send to the pane, which records it.
    QCOMPARE(world.pane.sends, 1);
}

void TreeViewTest::commandsForOtherDialogsAreSignalled()
{
    TreeWorld world;
    world.db().InsertGroup("Family", "");
    world.db().InsertGroup("Friends", "");
    auto tree = world.MakeTree();
    // These commands open dialogs elsewhere, so the tree only emits signals whose arguments are
    // checked below.
    QSignalSpy contact(tree.get(), &CTreeViewEx::NewContactRequested);
    QSignalSpy import(tree.get(), &CTreeViewEx::ImportContactsRequested);
    QSignalSpy message(tree.get(), &CTreeViewEx::NewMessageRequested);
    QSignalSpy exported(tree.get(), &CTreeViewEx::ExportRequested);
    tree->SelectFolder(msg::KindOfGroup(1));
    for (int command : {CTreeViewEx::kNewContact, CTreeViewEx::kImportContacts, CTreeViewEx::kNewMessage,
                        CTreeViewEx::kExport})
        tree->RunCommand(command);
    tree->SelectFolder(msg::FOLDER_CONTACTS);
    tree->RunCommand(CTreeViewEx::kNewContact);
    tree->RunCommand(CTreeViewEx::kNewMessage);
    QCOMPARE(contact.count(), 2);
    // A group's New Contact passes the group's PKID, 1; the Contacts folder passes -1.
    QCOMPARE(contact.at(0).at(0).toInt(), 1);
    QCOMPARE(contact.at(1).at(0).toInt(), -1);
    QCOMPARE(import.at(0).at(0).toInt(), 1);
    QCOMPARE(exported.at(0).at(0).toInt(), msg::KindOfGroup(1));
    QCOMPARE(message.count(), 2);
    // For group 1, New Message carries a query that tests the group's bit; from Contacts it
    // carries a query starting with the contact select.
    QVERIFY(message.at(0).at(0).toString().contains(QStringLiteral("(1<<1%64)")));
    QVERIFY(message.at(1).at(0).toString().startsWith(QStringLiteral("SELECT c.`PKID`")));
}

UI_TEST_CLASS(TreeViewTest)
#include "TreeViewTest.moc"

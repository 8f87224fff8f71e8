// The dialogs the frame and the tree open: the composer, the contact and
// template dialogs, the contact import, the schedule's Start/Stop, and the
// frame's hold on qx-service when the service is not installed.

#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/pipe/PipeProtocol.h"
#include "core/query/FolderKind.h"
#include "tests/support/TempDir.h"
#include "ServiceWorld.h"
#include "ui/base/LangText.h"
#include "ui/base/WindowTarget.h"
#include "ui/controls/ACEdit.h"
#include "ui/controls/EditableListCtrl.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/ContactDlg.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/dialogs/ImportContactsDlg.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/NewMsgDlg.h"
#include "ui/dialogs/SettingsDlg.h"
#include "ui/dialogs/TemplateDlg.h"
#include "ui/frame/MainFrame.h"
#include "ui/views/TreeViewEx.h"

#include "GatewayWorld.h"
#include "ModalSeams.h"
#include "QtTestMain.h"
#include "RecordingPane.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using Rows = std::vector<std::vector<std::string>>;

namespace {

// Upper bound, in milliseconds, for each `QTest::qWaitFor` here: the service settling in `Idle`
// and the import wizard finishing. If the wait runs out, `qWaitFor` returns false and the check
// fails rather than hanging.
constexpr int kWaitMs = 30000;

// A frame over the world's store with a recording right pane; boxes and
// file dialogs are answered by the test.
struct FrameWorld : uitest::GatewayWorld {
    // Collects the message boxes shown during a test. Most tests check that it stays empty; the
    // unreadable-import row expects exactly one box.
    uitest::BoxRecorder boxes;
    // Null until `Frame()` builds it, so `Tree()` and `FrameOn()` must not run before `Frame()`.
    std::unique_ptr<CMainFrame> frame;
    // Raw pointer to the pane handed to the frame in `Frame()`. Tests read what it recorded:
    // switches, refreshes, captions and the current folder.
    uitest::RecordingPane* pane = nullptr;
    // Temporary directory where `WriteFile` puts the import file and under which the never-written
    // missing path is built.
    testsupport::TempDir files;
    // What every file dialog answers. It is read when the dialog asks, not when the handler is
    // installed, so a test may set it after the world is built. It stays empty in the no-file
    // rows.
    QString chosenFile;

    FrameWorld()
    {
        // Routes every `CFileDialog` request to this world's `chosenFile` instead of showing a
        // dialog.
        CFileDialog::SetHandler([this](const CFileDialog::Request&) { return chosenFile; });
    }
    // Installs an empty handler so no handler outlives the world whose `this` it captured.
    ~FrameWorld() { CFileDialog::SetHandler({}); }

    // Made once the store holds what the test needs.
    CMainFrame& Frame()
    {
        // Each call replaces `frame`; the unique_ptr assignment destroys any earlier frame.
        frame = std::make_unique<CMainFrame>(app);
        pane = new uitest::RecordingPane;
        frame->SetFolderPane(pane, pane);
        // Cleared after the pane is attached, so whatever the frame showed while starting up is
        // not counted by the test.
        pane->Clear();
        return *frame;
    }
    // Dereferences `frame`, so it needs `Frame()` to have run first.
    CTreeViewEx& Tree() { return *frame->TreeView(); }
    // A frame with the node of this kind selected; the pane has seen nothing since.
    CMainFrame& FrameOn(int folderKind)
    {
        Frame();
        Tree().SelectFolder(folderKind);
        // Cleared again so the switch caused by `SelectFolder` is not mistaken for one caused by
        // the command under test.
        pane->Clear();
        return *frame;
    }
    // Runs a command from the frame's menu or toolbar, or from the tree.
    void RunFrom(const QString& from, int frameCommand, int treeCommand)
    {
        // Only "menu" and "toolbar" are matched; every other value, such as "tree" or "contacts",
        // runs the tree's command.
        if (from == "menu")
            frame->MenuCommand(frameCommand)->trigger();
        else if (from == "toolbar")
            frame->ToolCommand(frameCommand)->trigger();
        else
            Tree().RunCommand(treeCommand);
    }

    QString WriteFile(const char* name, const std::string& bytes)
    {
        const auto path = files / name;
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned. Binary mode keeps "\r\n" exactly as written.
        std::ofstream(path, std::ios::binary) << bytes;
        return QString::fromStdString(path.string());
    }
};

bool Idle(CServiceControl& service)
{
    // True once the service stops reporting pending, or false after `kWaitMs`, so
    // `QVERIFY(Idle(...))` fails on a stuck service.
    return QTest::qWaitFor([&] { return !service.IsPending(); }, kWaitMs);
}

// Which kinds of dialog a modal hook saw, in order.
struct DialogLog {
    QStringList names;
    // Stores the dynamic class name from the meta-object, e.g. "CLoginDlg", which is what the
    // tests compare against.
    void Add(QDialog& d) { names << QString::fromLatin1(d.metaObject()->className()); }
};

// Answers a dialog of this kind through `fill` (which ends it) when `finish`,
// every other dialog with Cancel; the dialogs seen go to `seen`.
template <class Dialog, class Fill>
CModal::Hook Answer(DialogLog& seen, bool finish, Fill fill)
{
    // `seen` is captured by reference, so the `DialogLog` must outlive the hook.
    return [&seen, finish, fill](QDialog& d) {
        seen.Add(d);
        auto* dialog = qobject_cast<Dialog*>(&d);
        // A dialog of another kind, or this kind when `finish` is false, is rejected untouched but
        // is still logged. Example: `newContact` with save false logs "CContactDlg", rejects it
        // and no contact row is written.
        if (!dialog || !finish)
            return int(QDialog::Rejected);
        fill(*dialog);
        // Returns whatever result `fill` left on the dialog, e.g. the accept set by clicking Save.
        // The hook caller therefore sees the dialog's own outcome.
        return d.result();
    };
}

} // namespace

// Each slot builds its own world, so no store, frame or hook carries over between tests. Each
// `_data` slot feeds rows to the slot of the same name.
class FrameDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // The schedule's settings list the data sources: this program's own.
    void initTestCase() { servicetest::Sources(); }
    void serviceNotInstalledLeavesNoScheduleNodeAndNoBox();
    void serviceReportsRefreshTheCounters();
    void scheduleToggleLogsInFirstThenOpensTheSettings();
    void newMessage_data();
    void newMessage();
    void newMessageShowsWhereItWent_data();
    void newMessageShowsWhereItWent();
    void newContact_data();
    void newContact();
    void newContactShowsTheGroupColours();
    void newTemplate_data();
    void newTemplate();
    void importContacts_data();
    void importContacts();
};

void FrameDialogsTest::serviceNotInstalledLeavesNoScheduleNodeAndNoBox()
{
    FrameWorld world;
    CMainFrame& frame = world.Frame();
    QVERIFY(!world.Tree().ScheduleNode());
    // Without a schedule node, the first top-level node holds six children.
    QCOMPARE(world.Tree().topLevelItem(0)->childCount(), 6);
    // The pipe server serves the service link from the start.
    QVERIFY(frame.Service().PipeServer().IsRunning());
    // Waits for the service to settle before the messages below are sent to its target.
    QVERIFY(Idle(frame.Service()));
    // Pictures for a node the tree does not have change nothing.
    frame.Service().Target()->Send(msg::WindowMessage{msg::WM_SERVICE_STARTED, 0, 0, {}, {}});
    frame.Service().Target()->Send(msg::WindowMessage{msg::WM_SERVICE_STOPPED, 0, 0, {}, {}});
    QVERIFY(!world.Tree().ScheduleNode());

    // The frame's real close ends the link.
    QVERIFY(frame.close());
    QVERIFY(!frame.Service().PipeServer().IsRunning());
    // Covers the whole test: neither the missing service nor the close showed a box.
    QVERIFY(world.boxes.boxes.empty());
}

void FrameDialogsTest::serviceReportsRefreshTheCounters()
{
    FrameWorld world;
    CMainFrame& frame = world.Frame();
    QTreeWidgetItem* inbox = world.Tree().FindItemByData(msg::FOLDER_INBOX);
    // Before the insert, the Inbox caption carries no count.
    QCOMPARE(inbox->text(0), world.Text("TV_INBOX"));
    // What the service wrote meanwhile shows after its refresh report.
    world.database.Exec("INSERT INTO tblInbox(PKID, MESSAGE, ISNEW) VALUES(1, 'a', 1);");
    // Both report kinds are checked in turn. Clearing the pane each round makes each report's
    // refresh count on its own.
    for (unsigned report : {msg::WM_SYNC_REFRESH, msg::WM_SEND_REFRESH}) {
        world.pane->Clear();
        frame.Service().Target()->Send(msg::WindowMessage{report, 0, 0, {}, {}});
        // One row with ISNEW = 1 gives the caption suffix "(1)" and a bold font.
        QCOMPARE(inbox->text(0), world.Text("TV_INBOX") + QStringLiteral("(1)"));
        QVERIFY(inbox->font(0).bold());
        // The folder shown is read again, under its caption; nothing switches.
        QVERIFY(world.pane->switches.empty());
        QCOMPARE(world.pane->refreshedCaptions, std::vector<QString>{world.Tree().Caption()});
        // The pane stays on Sent Items, the folder it held after the frame was built.
        QCOMPARE(world.pane->current, int(msg::FOLDER_SENT_ITEMS));
    }
}

void FrameDialogsTest::scheduleToggleLogsInFirstThenOpensTheSettings()
{
    FrameWorld world;
    CMainFrame& frame = world.Frame();
    QVERIFY(Idle(frame.Service()));
    DialogLog seen;
    {
        // Nobody logged in: the log-in comes first; declined, nothing more.
        uitest::ModalHook hook([&](QDialog& d) {
            seen.Add(d);
            return int(QDialog::Rejected);
        });
        world.Tree().RunCommand(CTreeViewEx::kToggleSchedule);
    }
    // Declining the log-in opened nothing further: the settings dialog never appeared.
    QCOMPARE(seen.names, QStringList{"CLoginDlg"});

    // Logged in: the schedule's settings open at once; a second Start/Stop
    // meanwhile is refused.
    seen.names.clear();
    // With an account set, the next toggle goes straight to the schedule's settings.
    world.client->SetAccount("anna", "pw-1");
    bool wasTheOpenDialog = false;
    uitest::ModalHook hook([&](QDialog& d) {
        seen.Add(d);
        // Checks that the dialog on screen is the one the service hands out as its settings
        // dialog.
        wasTheOpenDialog = frame.Service().SettingsDialog() == &d;
        // A second toggle while the settings are open. Had it opened another dialog, the hook
        // would have logged a second name.
        world.Tree().RunCommand(CTreeViewEx::kToggleSchedule);
        return int(QDialog::Rejected);
    });
    world.Tree().RunCommand(CTreeViewEx::kToggleSchedule);
    QCOMPARE(seen.names, QStringList{"CSettingsDlg"});
    QVERIFY(wasTheOpenDialog);
    // Once the dialog has closed, the service no longer hands it out.
    QVERIFY(!frame.Service().SettingsDialog());
    QVERIFY(Idle(frame.Service()));
}

void FrameDialogsTest::newMessage_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("recipients");
    QTest::newRow("menu") << "menu" << QStringList{};
    // Expected numbers are sorted. From Contacts all three contacts are recipients; from the group
    // only Cid, who carries the group's bit.
    QTest::newRow("contacts node") << "contacts" << QStringList{"4911111", "4922222", "4933333"};
    // Rows pass only "menu", "contacts" and "group"; anything other than "menu" selects a node and
    // runs the tree's command.
    QTest::newRow("group node") << "group" << QStringList{"4922222"};
}

void FrameDialogsTest::newMessage()
{
    QFETCH(QString, from);
    QFETCH(QStringList, recipients);
    FrameWorld world;
    world.database.db().InsertGroup("Family", "");
    const int group = world.database.db().GetGroupIdByName("Family");
    world.database.Exec("INSERT INTO tblContact(NAME, GSM) VALUES('Ann', '4911111'), ('Ben', '4933333');");
    world.database.Exec("INSERT INTO tblContact(NAME, GSM, GROUPS) VALUES('Cid', '4922222', " +
                        std::to_string(1 << group) + ");");
    CMainFrame& frame = world.Frame();
    QStringList numbers;
    // Starts at 0 so the later check for -1 also proves the composer was seen.
    std::int64_t draft = 0;
    DialogLog seen;
    uitest::ModalHook hook([&](QDialog& d) {
        seen.Add(d);
        if (auto* composer = qobject_cast<CNewMsgDlg*>(&d)) {
            draft = composer->DraftId();
            // The first column of each recipient row is the number compared below.
            for (const msg::RecipientRow& row : composer->RecipientList()->Rows())
                numbers << QString::fromStdString(row.At(0));
        }
        // What the composer filed meanwhile.
        world.database.Exec("INSERT INTO tblDraft(PKID, MESSAGE) VALUES(1, 'later');");
        return int(QDialog::Rejected);
    });
    if (from == "menu") {
        frame.MenuCommand(CMainFrame::kNewMessageCommand)->trigger();
    } else {
        // `KindOfGroup(group)` selects the Family node; the "contacts" row selects Contacts.
        world.Tree().SelectFolder(from == "group" ? msg::KindOfGroup(group) : int(msg::FOLDER_CONTACTS));
        world.pane->Clear();
        world.Tree().RunCommand(CTreeViewEx::kNewMessage);
    }
    QCOMPARE(seen.names, QStringList{"CNewMsgDlg"});
    // -1 is the draft id the composer carries for a message that has no draft yet.
    QCOMPARE(draft, std::int64_t(-1));   // a new message
    // Sorted because the order in the recipient list is not part of what is checked.
    numbers.sort();
    QCOMPARE(numbers, recipients);
    // The counters are read again and the folder shown is read again.
    QVERIFY(world.pane->switches.empty());
    // Exactly one refresh of the shown folder after the composer closes, even though it was
    // rejected.
    QCOMPARE(world.pane->refreshedCaptions.size(), size_t(1));
    QVERIFY(world.boxes.boxes.empty());
}

void FrameDialogsTest::newMessageShowsWhereItWent_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("shownBefore");
    QTest::addColumn<int>("shownAfter");
    // Send moves the view to Sent Items and Save to Drafts; Cancel leaves it as it was. No switch
    // happens when the target folder is already shown.
    QTest::addColumn<bool>("switched");
    const int inbox = msg::FOLDER_INBOX;
    const int sent = msg::FOLDER_SENT_ITEMS;
    const int drafts = msg::FOLDER_DRAFTS;
    QTest::newRow("sent") << "send" << inbox << sent << true;
    QTest::newRow("saved") << "save" << inbox << drafts << true;
    QTest::newRow("cancelled") << "cancel" << inbox << inbox << false;
    QTest::newRow("sent, Sent Items shown") << "send" << sent << sent << false;
    QTest::newRow("saved, Drafts shown") << "save" << drafts << drafts << false;
}

void FrameDialogsTest::newMessageShowsWhereItWent()
{
    QFETCH(QString, button);
    QFETCH(int, shownBefore);
    QFETCH(int, shownAfter);
    QFETCH(bool, switched);
    FrameWorld world;
    world.client->SetSenderNames({"Shop", world.database.language().LookupUtf8("Alphanumeric")});
    CMainFrame& frame = world.FrameOn(shownBefore);
    uitest::ModalHook hook([&](QDialog& d) {
        auto* composer = qobject_cast<CNewMsgDlg*>(&d);
        // Cancel rejects without typing anything, so nothing is filed.
        if (!composer || button == "cancel")
            return int(QDialog::Rejected);
        composer->MessageEdit()->SetText(QStringLiteral("Hi"));
        composer->RecipientEdit()->setText(QStringLiteral("4911111"));
        (button == "send" ? composer->SendButton() : composer->SaveButton())->click();
        return d.result();
    });
    frame.MenuCommand(CMainFrame::kNewMessageCommand)->trigger();
    // Nobody is logged in: a Send leaves the message in the Outbox.
    const char* table = button == "send" ? "tblOutbox" : "tblDraft";
    // Send files to tblOutbox and Save to tblDraft. The cancel row queries tblDraft and expects
    // "0".
    QCOMPARE(world.database.Value(std::string("SELECT count(*) FROM ") + table), std::string(button == "cancel" ? "0" : "1"));
    // Both the tree's selection and the pane must land on the expected folder.
    QCOMPARE(world.Tree().SelectedKind(), shownAfter);
    QCOMPARE(world.pane->current, shownAfter);
    QCOMPARE(world.pane->switches.size(), size_t(switched ? 1 : 0));
    // The folder already shown is read again; the user's place in it stays.
    if (!switched && button != "cancel")
        QCOMPARE(world.pane->refreshes, 1);
    QVERIFY(world.boxes.boxes.empty());
}

void FrameDialogsTest::newContact_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<bool>("save");
    QTest::addColumn<std::string>("groups");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<int>("selectedAfter");
    const int contacts = msg::FOLDER_CONTACTS;
    const int family = msg::KindOfGroup(0);
    // The groups column is the GROUPS value stored: "1" (bit 0) when started on the group node,
    // "0" otherwise. Refreshes are 1 only when Contacts was already shown; a save always ends on
    // Contacts.
    QTest::newRow("menu, on Sent Items") << "menu" << int(msg::FOLDER_SENT_ITEMS) << true << std::string("0") << 0
                                         << contacts;
    QTest::newRow("menu, on the group") << "menu" << family << true << std::string("1") << 0 << contacts;
    QTest::newRow("toolbar, on Contacts") << "toolbar" << contacts << true << std::string("0") << 1 << contacts;
    QTest::newRow("tree, on the group") << "tree" << family << true << std::string("1") << 0 << contacts;
    QTest::newRow("tree, on Contacts") << "tree" << contacts << true << std::string("0") << 1 << contacts;
    // Cancelled: nothing is stored and the group node stays selected.
    QTest::newRow("cancelled") << "tree" << family << false << std::string() << 0 << family;
}

void FrameDialogsTest::newContact()
{
    QFETCH(QString, from);
    QFETCH(int, selectedBefore);
    QFETCH(bool, save);
    QFETCH(std::string, groups);
    QFETCH(int, refreshes);
    QFETCH(int, selectedAfter);
    FrameWorld world;
    // The first group: pkid 0, members carry bit 0.
    world.database.db().InsertGroup("Family", "");
    // Pins the id to 0 so the data rows' `KindOfGroup(0)` names this group and its members carry
    // bit 0.
    QCOMPARE(world.database.db().GetGroupIdByName("Family"), 0);
    world.FrameOn(selectedBefore);
    DialogLog seen;
    // When `save` is set, fills in the name and mobile and clicks Save, whose result the hook
    // returns.
    uitest::ModalHook hook(Answer<CContactDlg>(seen, save, [](CContactDlg& dialog) {
        dialog.NameEdit()->SetText(QStringLiteral("Dora"));
        dialog.MobileEdit()->SetText(QStringLiteral("4944444"));
        QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
    }));
    world.RunFrom(from, CMainFrame::kNewContactCommand, CTreeViewEx::kNewContact);
    QCOMPARE(seen.names, QStringList{"CContactDlg"});
    const Rows stored = world.database.Rows("SELECT NAME, GROUPS FROM tblContact");
    // Example: "tree, on the group" expects one row {"Dora", "1"}; "cancelled" expects no rows.
    QCOMPARE(stored, save ? (Rows{{"Dora", groups}}) : Rows{});
    QCOMPARE(world.pane->refreshes, refreshes);
    QCOMPARE(world.Tree().SelectedKind(), selectedAfter);
    // The pane is checked only when the selection moved, since only then must it have switched.
    if (selectedAfter != selectedBefore)
        QCOMPARE(world.pane->current, selectedAfter);
}

void FrameDialogsTest::newContactShowsTheGroupColours()
{
    FrameWorld world;
    for (const char* name : {"A-red", "B-magenta", "C-unknown"})
        world.database.db().InsertGroup(name, "");
    // IconId 1 and 5 fall inside the tree's image strip; 40 is outside it.
    world.database.Exec("UPDATE tblGroup SET IconId = 1 WHERE Name = 'A-red';"
                        "UPDATE tblGroup SET IconId = 5 WHERE Name = 'B-magenta';"
                        "UPDATE tblGroup SET IconId = 40 WHERE Name = 'C-unknown';");
    world.Frame();
    // The tree's image strip, against which each membership icon is compared.
    const QVector<QIcon>& strip = world.Tree().Images();
    std::vector<std::pair<QString, QImage>> icons;
    uitest::ModalHook hook([&](QDialog& d) {
        // Assumes the only dialog opened here is the contact dialog.
        QTreeWidget* groups = static_cast<CContactDlg&>(d).MembershipTree();
        for (int i = 0; i < groups->topLevelItemCount(); ++i) {
            const QIcon icon = groups->topLevelItem(i)->icon(0);
            icons.emplace_back(groups->topLevelItem(i)->text(0),
                               icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage());
        }
        return int(QDialog::Rejected);
    });
    // Calls the handler directly; no menu or tree command is involved.
    world.frame->OnNewContact();
    QCOMPARE(icons.size(), size_t(3));
    // Renders a strip entry at the same 16x16 size used for the membership icons, so the images
    // compare.
    const auto picture = [&](int image) { return strip[image].pixmap(16, 16).toImage(); };
    for (const auto& [name, image] : icons) {
        // IconId n shows strip image `kFirstGroupImage + n`, e.g. 5 gives `kFirstGroupImage + 5`.
        if (name == "A-red")
            QCOMPARE(image, picture(CTreeViewEx::kFirstGroupImage + 1));
        else if (name == "B-magenta")
            QCOMPARE(image, picture(CTreeViewEx::kFirstGroupImage + 5));
        else
            QVERIFY(image.isNull());   // outside the strip: no picture
    }
}

void FrameDialogsTest::newTemplate_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<int>("selectedAfter");
    const int templates = msg::FOLDER_TEMPLATES;
    // As with contacts: saving always ends on Templates. The pane refreshes only when Templates
    // was already shown, since otherwise the selection switches.
    QTest::newRow("menu, on Sent Items") << "menu" << int(msg::FOLDER_SENT_ITEMS) << true << 0 << templates;
    QTest::newRow("toolbar, on Templates") << "toolbar" << templates << true << 1 << templates;
    QTest::newRow("tree, on Templates") << "tree" << templates << true << 1 << templates;
    QTest::newRow("cancelled") << "menu" << int(msg::FOLDER_INBOX) << false << 0 << int(msg::FOLDER_INBOX);
}

void FrameDialogsTest::newTemplate()
{
    QFETCH(QString, from);
    QFETCH(int, selectedBefore);
    QFETCH(bool, save);
    QFETCH(int, refreshes);
    QFETCH(int, selectedAfter);
    FrameWorld world;
    world.FrameOn(selectedBefore);
    DialogLog seen;
    uitest::ModalHook hook(Answer<CTemplateDlg>(seen, save, [](CTemplateDlg& dialog) {
        dialog.NameEdit()->SetText(QStringLiteral("Greeting"));
        dialog.TextEdit()->setPlainText(QStringLiteral("Hello"));
        // Calls the save handler directly; the hook then returns the result it left on the dialog.
        dialog.OnSave();
    }));
    world.RunFrom(from, CMainFrame::kNewTemplateCommand, CTreeViewEx::kNewTemplate);
    QCOMPARE(seen.names, QStringList{"CTemplateDlg"});
    // One template row after a save, none after a cancel.
    QCOMPARE(world.database.Value("SELECT count(*) FROM tblTemplates"), std::string(save ? "1" : "0"));
    QCOMPARE(world.pane->refreshes, refreshes);
    QCOMPARE(world.Tree().SelectedKind(), selectedAfter);
}

void FrameDialogsTest::importContacts_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("file");   // "csv", "missing" or "" (cancelled)
    QTest::addColumn<bool>("finish");
    // Result of `ImportContactsCsv`, checked only in "direct" rows: 1 imported, 2 wizard cancelled
    // or no file, 3 unreadable file.
    QTest::addColumn<int>("result");
    QTest::addColumn<Rows>("stored");
    QTest::addColumn<int>("selectedAfter");
    const int contacts = msg::FOLDER_CONTACTS;
    const int family = msg::KindOfGroup(0);
    const Rows none;
    // The toolbar row stores GROUPS "0" even though the group node is selected. The tree on the
    // group and the direct call store "1".
    QTest::newRow("toolbar") << "toolbar" << "csv" << true << 1 << Rows{{"Ann", "4911111", "0"}} << contacts;
    QTest::newRow("tree, on the group") << "tree" << "csv" << true << 1 << Rows{{"Ann", "4911111", "1"}}
                                        << contacts;
    QTest::newRow("tree, on Contacts") << "contacts" << "csv" << true << 1 << Rows{{"Ann", "4911111", "0"}}
                                       << contacts;
    QTest::newRow("imported") << "direct" << "csv" << true << 1 << Rows{{"Ann", "4911111", "1"}} << contacts;
    // When nothing is imported, the group node stays selected.
    QTest::newRow("wizard cancelled") << "direct" << "csv" << false << 2 << none << family;
    QTest::newRow("no file chosen") << "direct" << "" << false << 2 << none << family;
    QTest::newRow("unreadable file") << "direct" << "missing" << false << 3 << none << family;
}

void FrameDialogsTest::importContacts()
{
    QFETCH(QString, from);
    QFETCH(QString, file);
    QFETCH(bool, finish);
    QFETCH(int, result);
    QFETCH(Rows, stored);
    QFETCH(int, selectedAfter);
    FrameWorld world;
    // The first group: pkid 0, members carry bit 0.
    world.database.db().InsertGroup("Family", "");
    QCOMPARE(world.database.db().GetGroupIdByName("Family"), 0);
    if (file == "csv")
        world.chosenFile = world.WriteFile("people.csv", "name;mobile\r\nAnn;4911111\r\n");
    else if (file == "missing")
        world.chosenFile = QString::fromStdString((world.files / "gone.csv").string());
    // Every row except "contacts" starts on the first group's node.
    CMainFrame& frame = world.FrameOn(from == "contacts" ? int(msg::FOLDER_CONTACTS) : msg::KindOfGroup(0));
    DialogLog seen;
    uitest::ModalHook hook(Answer<CImportContactsDlg>(seen, finish, [](CImportContactsDlg& wizard) {
        // The mapping below needs the chosen file loaded first.
        wizard.WaitForFile();
        // The expected rows hold Ann alone; the header line "name;mobile" does not become a
        // contact.
        wizard.IgnoreBox()->setChecked(true);
        wizard.MapColumn(0, wizard.FieldId(msg::ContactField::Name));
        // Column 0 maps to Name and column 1 to Gsm, giving the row Ann / 4911111.
        wizard.MapColumn(1, wizard.FieldId(msg::ContactField::Gsm));
        wizard.OnNextStep();
        // Waits inside the hook so the import is over before the dialog's result is returned.
        QVERIFY(QTest::qWaitFor([&] { return !wizard.Importing(); }, kWaitMs));
    }));
    if (from == "direct")
        QCOMPARE(frame.ImportContactsCsv(0), result);
    else
        world.RunFrom(from, CMainFrame::kImportContactsCommand, CTreeViewEx::kImportContacts);
    QCOMPARE(world.database.Rows("SELECT NAME, GSM, GROUPS FROM tblContact"), stored);
    QCOMPARE(world.Tree().SelectedKind(), selectedAfter);
    // The wizard opens only when a readable csv was chosen; no file or an unreadable file shows
    // none.
    QCOMPARE(seen.names.size(), file == "csv" ? 1 : 0);
    // Only the unreadable file produces a box.
    QCOMPARE(world.boxes.boxes.size(), size_t(file == "missing" ? 1 : 0));
    // After an import the pane shows Contacts.
    if (result == 1)
        QCOMPARE(world.pane->current, int(msg::FOLDER_CONTACTS));
}

UI_TEST_CLASS(FrameDialogsTest)
#include "FrameDialogsTest.moc"

// The client as main() starts it, with no test seam set: every box and
// dialog it asks for is the real one, answered here from inside the event
// loop that shows it, as a user would answer it.

#include "core/query/FolderKind.h"
#include "core/text/MessageBox.h"
#include "core/export/ExportTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/sqlite/SqliteFile.h"
#include "tests/support/xls/XlsReader.h"
#include "ui/startup/KRApp.h"
#include "ui/base/MenuIconTable.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"
#include "ui/frame/MainFrame.h"
#include "ui/lists/CommandRun.h"
#include "ui/views/DlgView.h"
#include "ui/views/FolderCommands.h"
#include "ui/lists/FolderModel.h"
#include "ui/views/TreeViewEx.h"

#include "QtTestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;

namespace {

const fs::path kBin = BUILD_BIN_DIR;
const std::string kAppId = "AbCdEfGhIjKlMnOpQrStUv";

// Answers the modal windows that open, in order, each with its own step,
// from inside the event loop that shows it. A step must close its window.
class ModalDriver {
public:
    using Step = std::function<void(QWidget&)>;

    ModalDriver()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    }
    void Then(Step step)
    {
        steps_.push_back(std::move(step));
        timer_.start();
    }
    bool Done() const { return steps_.empty(); }
    // The classes of the windows answered, in order.
    QStringList seen;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (steps_.empty() || !modal || !modal->isVisible())
            return;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (steps_.empty())
            timer_.stop();
        seen << QString::fromLatin1(modal->metaObject()->className());
        step(*modal);
    }

    QTimer timer_;
    std::deque<Step> steps_;
};

// A user's answer in the save dialog: the file type (by its place in the
// list, reached with the arrow key as a user would) and a name typed
// without an extension.
ModalDriver::Step SaveAs(int typeIndex, const fs::path& nameWithoutExtension)
{
    return [typeIndex, nameWithoutExtension](QWidget& window) {
        auto* dialog = qobject_cast<QFileDialog*>(&window);
        if (!dialog) {
            window.close();
            QFAIL("a save dialog was expected");
        }
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!types || !name) {
            dialog->reject();
            QFAIL("the save dialog has no file type list or name field");
        }
        types->setFocus();
        for (int i = 0; i < typeIndex; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        name->setText(QString::fromStdString(nameWithoutExtension.string()));
        static_cast<QDialog*>(dialog)->accept();   // the dialog's own accept: the Save button's

    };
}

// Clicks a button of a message box and records its text.
ModalDriver::Step Press(QMessageBox::StandardButton button, QString* text)
{
    return [button, text](QWidget& window) {
        auto* box = qobject_cast<QMessageBox*>(&window);
        if (!box || !box->button(button)) {
            window.close();
            QFAIL("a message box with that button was expected");
        }
        *text = box->text();
        box->button(button)->click();
    };
}

void Reject(QWidget& window)
{
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        dialog->reject();
    else
        window.close();
}

QAction* CommandIn(const QList<QAction*>& actions, int command)
{
    for (QAction* action : actions)
        if (CommandId(action) == command)
            return action;
    return nullptr;
}

// A data folder the way a first run leaves it: the schema, the account row
// (so no login is asked for) and a few rows in three folders.
void PrepareDataFolder(const fs::path& dataHome)
{
    const fs::path folder = dataHome / "Quelvix" / "Messenger";
    fs::create_directories(folder);
    const fs::path file = testsupport::MakeDatabaseFile(folder);
    testsupport::ExecOnFile(
        file, "INSERT INTO tblOptions(APPID, USERNAME) VALUES('" + kAppId + "', 'anna');"
              "INSERT INTO tblSentItems(PKID, `FROM`, `TO`, MESSAGE, fkStatusId) VALUES"
              " (21, 'ACME', '+4911', 'first', 0), (22, 'ACME', '+4922', 'second', 0),"
              " (23, 'ACME', '+4933', 'third', 0);"
              "INSERT INTO tblContact(NAME, GSM) VALUES('Anna', '+4944'), ('Bert', '+4955');"
              "INSERT INTO tblInbox(`FROM`, `TO`, MESSAGE, ISNEW) VALUES('+4966', 'ACME', 'hello', 0);");
}

} // namespace

class StartedClientTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everySeamHasItsRealSide();
    void exportsThroughTheRealSaveDialog();

private:
    // Starts the client as main() does, over the prepared data folder.
    bool Start();
    CDlgView* View() const { return dynamic_cast<CDlgView*>(app_->MainFrame()->FolderPane()); }
    // Waits for the file written on the command worker and the box after it.
    void WaitForCommand() const { View()->Commands()->Running()->Wait(); }
    CTreeViewEx* Tree() const { return app_->MainFrame()->TreeView(); }

    std::unique_ptr<testsupport::IsolatedUserDirs> dirs_;
    std::unique_ptr<testsupport::FakeGateway> gateway_;
    std::unique_ptr<CKRApp> app_;
};

void StartedClientTest::init()
{
    // Whatever another test left set, the program starts from nothing.
    CMessageBox::SetHandler({});
    CFileDialog::SetHandler({});
    CModal::SetHook({});
    msg::SetExportDialogs({});
    msg::SetMessageBoxHandler({});
    dirs_ = std::make_unique<testsupport::IsolatedUserDirs>();
    gateway_ = std::make_unique<testsupport::FakeGateway>();
    gateway_->WriteConfig(dirs_->config());
    PrepareDataFolder(dirs_->data());
}

void StartedClientTest::cleanup()
{
    // The client first, then its gateway, then the folders (which put the
    // environment back).
    app_.reset();
    gateway_.reset();
    dirs_.reset();
}

bool StartedClientTest::Start()
{
    // main() differs only in finding the program's folder from its own path.
    CKRApp::Options options;
    options.programDir = kBin;
    app_ = std::make_unique<CKRApp>(options);
    return app_->InitInstance() && app_->MainFrame() && View();
}

void StartedClientTest::everySeamHasItsRealSide()
{
    QVERIFY(Start());
    ModalDriver driver;

    // A box the core asks for, from a worker: a real box on the window's thread.
    QString text;
    driver.Then(Press(QMessageBox::Yes, &text));
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = msg::ShowMessageBox(u"Go on?", msg::kMbYesNo | msg::kMbIconQuestion); });
    QTRY_COMPARE_WITH_TIMEOUT(answer.load(), msg::kIdYes, 10000);
    worker.join();
    QCOMPARE(text, QStringLiteral("Go on?"));

    // A dialog of the client: its own event loop, closed by the user.
    driver.Then(Reject);
    app_->ShowAboutBox();

    // The export's error box: a file that cannot be made is said, in the
    // language's words.
    const fs::path nowhere = dirs_->root() / "no such folder" / "rows";
    driver.Then(SaveAs(1, nowhere));
    driver.Then(Press(QMessageBox::Ok, &text));
    Tree()->SelectFolder(msg::FOLDER_CONTACTS);
    Tree()->RunCommand(CTreeViewEx::kExport);
    WaitForCommand();
    QVERIFY(driver.Done());
    QVERIFY2(text.contains(QString::fromStdString(nowhere.string() + ".csv")), qPrintable(text));
    QVERIFY(!fs::exists(nowhere.parent_path()));
    QCOMPARE(driver.seen, (QStringList{"QMessageBox", "CAboutDlg", "QFileDialog", "QMessageBox"}));

    // What the list asks of the frame and the tree is the frame's and the tree's.
    const CDlgView::Hooks& hooks = View()->GetHooks();
    QVERIFY(hooks.refreshTreeCounters && hooks.logIn && hooks.selectFolder && hooks.editGroup && hooks.deleteGroup &&
            hooks.newGroup && hooks.reloadGroupNodes && hooks.importContacts && hooks.groupIcon);
    QCOMPARE(app_->ExitInstance(), 0);
}

void StartedClientTest::exportsThroughTheRealSaveDialog()
{
    QVERIFY(Start());
    testsupport::TempDir out;
    ModalDriver driver;
    CDlgView& view = *View();
    // The file types in the order the dialog lists them: Excel, CSV, HTML.

    // CSV from the list's toolbar: the two selected sent messages, with their
    // message ids.
    Tree()->SelectFolder(msg::FOLDER_SENT_ITEMS);
    QCOMPARE(view.Model()->rowCount(), 3);
    view.List()->selectRow(0);
    view.List()->selectionModel()->select(view.Model()->index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QAction* toolbarExport = CommandIn(view.ToolBar()->actions(), CFolderCommands::kExport);
    QVERIFY(toolbarExport);
    driver.Then(SaveAs(1, out / "sent"));
    toolbarExport->trigger();
    WaitForCommand();
    QVERIFY(driver.Done());
    const std::string csv = ReadFileBytes(out / "sent.csv");
    QVERIFY2(csv.rfind("\xEF\xBB\xBF", 0) == 0, csv.c_str());
    QCOMPARE(std::count(csv.begin(), csv.end(), '\n'), std::ptrdiff_t(3));
    std::string ids;
    for (int pkid : {21, 22, 23})
        ids += csv.find("\"" + kAppId + ":" + std::to_string(pkid) + "\"") != std::string::npos ? "y" : "n";
    QCOMPARE(ids, std::string("yny"));   // rows 0 and 2 of the list: sorted by sender, then as stored

    // HTML from the tree's Export Contacts: every contact.
    Tree()->SelectFolder(msg::FOLDER_CONTACTS);
    driver.Then(SaveAs(2, out / "contacts"));
    Tree()->RunCommand(CTreeViewEx::kExport);
    WaitForCommand();
    QVERIFY(driver.Done());
    const std::string html = ReadFileBytes(out / "contacts.html");
    QVERIFY2(html.find("<table") != std::string::npos, html.c_str());
    QVERIFY(html.find("<td>Anna</td>") != std::string::npos);
    QVERIFY(html.find("<td>Bert</td>") != std::string::npos);

    // Excel from the list's context menu, the type the dialog shows first.
    Tree()->SelectFolder(msg::FOLDER_INBOX);
    view.List()->selectRow(0);
    QMenu* menu = view.Commands()->BuildContextMenu();
    QVERIFY(menu);
    QAction* menuExport = CommandIn(menu->actions(), CFolderCommands::kExport);
    QVERIFY(menuExport);
    driver.Then(SaveAs(0, out / "inbox"));
    menuExport->trigger();
    delete menu;
    WaitForCommand();
    QVERIFY(driver.Done());
    const exporttest::XlsSheet sheet = exporttest::ReadXls(out / "inbox.xls");
    QVERIFY(sheet.opened);
    QCOMPARE(sheet.sheetNames, std::vector<std::string>{"Sheet1"});
    QCOMPARE(sheet.rows, 2u);
    QCOMPARE(sheet.texts.at({0, 0}), std::string("FROM"));
    QCOMPARE(sheet.texts.at({1, 0}), std::string("+4966"));
    QCOMPARE(sheet.texts.at({1, 2}), std::string("hello"));
    QCOMPARE(driver.seen, (QStringList{"QFileDialog", "QFileDialog", "QFileDialog"}));
    QCOMPARE(app_->ExitInstance(), 0);
}

UI_TEST_CLASS(StartedClientTest)
#include "StartedClientTest.moc"

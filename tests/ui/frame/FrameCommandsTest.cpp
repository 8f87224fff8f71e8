// The frame's own commands: online state, Forget me, the toolbar, the menu
// logo and the edit keys.

#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "core/settings/AppSettings.h"
#include "platform/registry/RegistryKey.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/BitmapMask.h"
#include "ui/controls/ImageStrip.h"
#include "ui/controls/StatusBarEx.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MenuLogo.h"
#include "ui/controls/InfoStatic.h"
#include "ui/lists/FolderModel.h"
#include "ui/views/DlgView.h"
#include "ui/views/TreeViewEx.h"

#include "Artifacts.h"
#include "GatewayWorld.h"
#include "ModalSeams.h"
#include "QtTestMain.h"
#include "RecordingPane.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <memory>


namespace {

// A gateway world whose fake gateway accepts anna / pw-1, with the menu icon table built from the
// build directory and a 60×18 white logo. app keeps only pointers to icons and menuLogo, so the
// world must outlive every frame made from it.
struct CommandWorld : uitest::GatewayWorld {
    CMenuIconTable icons;
    QPixmap menuLogo;

    CommandWorld()
    {
        gateway.SetAccount("anna", "pw-1");
        icons.BuildMenuIconMap(BUILD_BIN_DIR);
        menuLogo = QPixmap(60, 18);
        menuLogo.fill(Qt::white);
        app.menuIcons = &icons;
        app.menuLogo = &menuLogo;
    }
};

// Returns the raw bytes of the stored settings record, or an empty string when the key cannot be
// opened or created.
std::string StoredRecord()
{
    auto key = platform::RegistryKey::OpenOrCreate(msg::kAppSettingsKey);
    std::string bytes;
    if (key)
        key->QueryValue(msg::kAppSettingsValue, bytes);
    return bytes;
}

// Renders an icon at 16×16 in ARGB32 so that two icons compare pixel by pixel.
QImage Picture(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Records the web pages the desktop is asked to open.
class PageRecorder : public QObject {
    Q_OBJECT
public:
    // Registers this object for https and file URLs, so a desktop request to open one calls the
    // open slot instead of launching anything; the destructor unregisters both schemes.
    PageRecorder()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    ~PageRecorder() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }
    QList<QUrl> opened;

public slots:
    // Must stay a slot, because the URL handlers name it by string.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class FrameCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void goOnlineFollowsTheLogin();
    void logInThroughTheDialog();
    void forgetMeZeroesTheRememberedAccount();
    void toolbarButtons();
    void rgbText_data();
    void rgbText();
    void menuLogoOpensTheHomePage_data();
    void menuLogoOpensTheHomePage();
    void editKeys_data();
    void editKeys();
    void laterCommandsAreSignalled();
    void screenshot();
    void defaultSizeShowsEveryFolderCaptionWhole();
};

// The button starts with the online picture from the 10-image toolbar strip. Once the client is
// logged in, showing the File menu turns the item, tooltip, status tip and picture to Go Offline.
// Triggering the item logs out and sets everything back.
void FrameCommandsTest::goOnlineFollowsTheLogin()
{
    CommandWorld world;
    CMainFrame frame(world.app);
    const QVector<QIcon> strip = LoadImageStrip(QStringLiteral(":/builtin/toolbar.bmp"));
    QCOMPARE(strip.size(), 10);
    QAction* item = frame.MenuCommand(CMainFrame::kGoOnlineCommand);
    QAction* button = frame.ToolCommand(CMainFrame::kGoOnlineCommand);
    QCOMPARE(item->text(), world.Text("STR_GO_ONLINE"));
    QCOMPARE(button->text(), world.Text("STR_GO_ONLINE"));
    QCOMPARE(button->toolTip(), world.Text("STR_GO_ONLINE"));
    QCOMPARE(Picture(button->icon()), Picture(strip[CMainFrame::kOnlineImage]));

    world.client->SetAccount("anna", "pw-1");
    world.client->SetCreditsText(u"5.00 Credit(s)");
    frame.UpdateTitle(QStringLiteral("anna"));
    // The command's texts are refreshed when the File menu is about to show, so this emit is what
    // brings them up to date with the login.
    emit frame.FileMenu()->aboutToShow();
    QCOMPARE(item->text(), world.Text("STR_GO_OFFLINE"));
    QCOMPARE(button->toolTip(), world.Text("STR_GO_OFFLINE"));
    // The fly-by text in the status bar follows too.
    QCOMPARE(button->statusTip(), world.Text("STR_GO_OFFLINE"));
    frame.show();
    // The frame has to be shown before the button's status text can reach the status bar.
    button->showStatusText(&frame);
    QCOMPARE(frame.statusBar()->currentMessage(), world.Text("STR_GO_OFFLINE"));
    QCOMPARE(Picture(button->icon()), Picture(strip[CMainFrame::kOfflineImage]));

    // Go Offline: the account, the title's user and the credit go.
    item->trigger();
    QVERIFY(!world.client->IsLoggedIn());
    QCOMPARE(world.client->Password(), std::string());
    QVERIFY(!frame.windowTitle().contains(QStringLiteral("anna")));
    QCOMPARE(frame.StatusBarEx()->PaneText(), QString());
    QCOMPARE(button->text(), world.Text("STR_GO_ONLINE"));
    QCOMPARE(button->toolTip(), world.Text("STR_GO_ONLINE"));
    QCOMPARE(button->statusTip(), world.Text("STR_GO_ONLINE"));
}

// Cancelling makes LogIn return 0. On success the dialog ends only after the worker's exchange, so
// the hook waits up to 15 s and treats a timeout as Rejected. A later LogIn while logged in
// returns 1 at once.
void FrameCommandsTest::logInThroughTheDialog()
{
    CommandWorld world;
    CMainFrame frame(world.app);
    {
        // Cancel leaves the client logged out.
        uitest::ModalHook cancel([](QDialog&) { return int(QDialog::Rejected); });
        QCOMPARE(frame.LogIn(), 0);
    }
    QString caption;
    uitest::ModalHook hook([&](QDialog& d) {
        auto& login = static_cast<CLoginDlg&>(d);
        caption = login.windowTitle();
        login.UserEdit()->SetText(QStringLiteral("anna"));
        login.PasswordEdit()->SetText(QStringLiteral("pw-1"));
        login.OkButton()->click();
        // The exchange runs on a worker: the dialog ends when it is done.
        if (!QTest::qWaitFor([&login] { return login.IsEnded(); }, 15000))
            return int(QDialog::Rejected);
        return d.result();
    });
    QCOMPARE(frame.LogIn(), 1);
    QCOMPARE(caption, world.Text("DLG_LOGIN_TITLE"));
    QVERIFY(world.client->IsLoggedIn());
    QVERIFY(frame.windowTitle().endsWith(QStringLiteral(" - anna")));
    QCOMPARE(frame.ToolCommand(CMainFrame::kGoOnlineCommand)->text(), world.Text("STR_GO_OFFLINE"));
    QCOMPARE(frame.LogIn(), 1);   // logged in already: no dialog
}

// Writes a record with a proxy port, user name, password and a first DSN byte. Forget me must then
// zero bytes 25 to 224 and leave every other byte as it was. The item is enabled before it runs
// and disabled the next time the menu shows.
void FrameCommandsTest::forgetMeZeroesTheRememberedAccount()
{
    CommandWorld world;
    msg::AppSettings record;
    record.proxyPort = 8080;
    QVERIFY(msg::SetSettingsText(record.userName, "anna"));
    QVERIFY(msg::SetSettingsText(record.password, "secret"));
    record.dsn[0] = 'D';
    QVERIFY(msg::WriteAppSettings(record));
    const std::string before = StoredRecord();
    QCOMPARE(before.size(), msg::kAppSettingsSize);

    CMainFrame frame(world.app);
    QAction* forget = frame.MenuCommand(CMainFrame::kForgetMeCommand);
    emit frame.FileMenu()->aboutToShow();
    QVERIFY(forget->isEnabled());
    forget->trigger();

    const std::string after = StoredRecord();
    QCOMPARE(after.size(), msg::kAppSettingsSize);
    for (size_t i = 25; i < 225; ++i)
        QVERIFY2(after[i] == 0, qPrintable(QString::number(i)));
    // Everything else of the record stays.
    QCOMPARE(after.substr(0, 25), before.substr(0, 25));
    QCOMPARE(after.substr(225), before.substr(225));
    emit frame.FileMenu()->aboutToShow();
    QVERIFY(!forget->isEnabled());
}

// The toolbar order is checked as command ids, with '-' for separators. Each listed button takes
// its text and status tip from its key and its tooltip from key + "_DESC". All share the import
// button's width and kToolButtonHeight. The View commands toggle the toolbar and hide the status
// bar, which only shows once the frame is exposed.
void FrameCommandsTest::toolbarButtons()
{
    CommandWorld world;
    CMainFrame frame(world.app);
    QToolBar* bar = frame.ToolBar();
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QStringList layout;
    for (QAction* action : bar->actions())
        layout << (action->isSeparator() ? QStringLiteral("-") : QString::number(CommandId(action)));
    QCOMPARE(layout, (QStringList{"39000", "32790", "-", "32771", "32820", "32816", "32895", "-", "32853"}));

    const struct {
        int command;
        const char* key;
    } buttons[] = {{32790, "ID_SENDRECEIVE"},   {32771, "ID_NEW_MESSAGE"},  {32820, "ID_NEW_CONTACT"},
                   {32816, "ID_NEW_GROUP"},     {32895, "ID_NEW_TEMPLATE"}, {32853, "ID_IMPORTCONTACTS"}};
    const int width = bar->widgetForAction(frame.ToolCommand(32853))->width();
    for (const auto& b : buttons) {
        QAction* action = frame.ToolCommand(b.command);
        QCOMPARE(action->text(), world.Text(b.key));
        QCOMPARE(action->toolTip(), world.Text((std::string(b.key) + "_DESC").c_str()));
        QCOMPARE(action->statusTip(), world.Text(b.key));
        QWidget* widget = bar->widgetForAction(action);
        QCOMPARE(widget->size(), QSize(width, CMainFrame::kToolButtonHeight));
    }
    // The View item hides and shows the toolbar.
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.MenuCommand(CMainFrame::kToolbarCommand)->trigger();
    QVERIFY(!bar->isVisible());
    frame.MenuCommand(CMainFrame::kToolbarCommand)->trigger();
    QVERIFY(bar->isVisible());
    frame.MenuCommand(CMainFrame::kStatusBarCommand)->trigger();
    QVERIFY(!frame.StatusBarEx()->isVisible());
}

// A colour is accepted with or without the closing parenthesis and with or without blanks, but
// only with exactly three values, each from 0 to 255; "RGB(300,0,0" and "RGB(-1,2,3" are refused.
void FrameCommandsTest::rgbText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("three numbers") << "RGB(1, 2, 3" << true << QColor(1, 2, 3);
    QTest::newRow("closed, no blanks") << "RGB(255,127,0)" << true << QColor(255, 127, 0);
    QTest::newRow("out of range") << "RGB(300,0,0" << false << QColor();
    QTest::newRow("two numbers") << "RGB(1,2" << false << QColor();
    QTest::newRow("empty") << "" << false << QColor();
    QTest::newRow("negative") << "RGB(-1,2,3" << false << QColor();
}

void FrameCommandsTest::rgbText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QColor, colour);
    const auto parsed = CMenuLogo::ParseRgbText(text);
    QCOMPARE(parsed.has_value(), valid);
    msg::CLanguageTable language;
    if (!text.isEmpty())
        testsupport::LoadLanguageLines(language, "RGB_BKG_MENU_BITMAP\t" + text.toStdString() + "\n");
    QMenuBar bar;
    CMenuLogo logo(nullptr, &language, &bar);
    if (valid) {
        QCOMPARE(*parsed, colour);
        QCOMPARE(logo.GradientColour(), colour);
    } else {
        // When the text does not parse, the gradient falls back to the menu bar's Window colour.
        QCOMPARE(logo.GradientColour(), bar.palette().color(QPalette::Window));
    }
}

// Only the https address is opened. The empty row loads an unrelated key so the table is not
// empty, and the file URL is not opened even though PageRecorder would catch it.
void FrameCommandsTest::menuLogoOpensTheHomePage_data()
{
    QTest::addColumn<QString>("homePage");
    QTest::addColumn<bool>("opened");
    QTest::newRow("set") << "https://home.example/start" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not a web address") << "file:///etc/passwd" << false;
}

void FrameCommandsTest::menuLogoOpensTheHomePage()
{
    QFETCH(QString, homePage);
    QFETCH(bool, opened);
    msg::CLanguageTable language;
    testsupport::LoadLanguageLines(language, homePage.isEmpty() ? std::string("OTHER\tx\n")
                                                                : "STR_HOME_PAGE\t" + homePage.toStdString() + "\n");
    QPixmap picture(60, 18);
    picture.fill(Qt::white);
    PageRecorder pages;
    CMenuLogo logo(&picture, &language);
    // The 60×18 picture yields a 100×18 hint, so the click at x = 70 lands past the picture but
    // inside the widget, and it still opens the page.
    QCOMPARE(logo.sizeHint(), QSize(100, 18));
    logo.resize(logo.sizeHint());
    QTest::mouseClick(&logo, Qt::LeftButton, {}, QPoint(70, 9));
    QCOMPARE(pages.opened.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(pages.opened[0], QUrl(homePage));
}

// Copy keys leave the text and put "hello" on the clipboard; cut keys empty the field and put
// "hello" there too. Paste keys replace the selection with "clip". Ctrl+Z and Alt+Backspace undo
// the typing, so the field ends empty.
void FrameCommandsTest::editKeys_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("clipboardAfter");
    // The field holds "hello" all selected; the clipboard holds "clip".
    QTest::newRow("Ctrl+C") << (Qt::CTRL | Qt::Key_C) << "hello" << "hello";
    QTest::newRow("Ctrl+Insert") << (Qt::CTRL | Qt::Key_Insert) << "hello" << "hello";
    QTest::newRow("Ctrl+X") << (Qt::CTRL | Qt::Key_X) << "" << "hello";
    QTest::newRow("Shift+Delete") << (Qt::SHIFT | Qt::Key_Delete) << "" << "hello";
    QTest::newRow("Ctrl+V") << (Qt::CTRL | Qt::Key_V) << "clip" << "clip";
    QTest::newRow("Shift+Insert") << (Qt::SHIFT | Qt::Key_Insert) << "clip" << "clip";
    QTest::newRow("Ctrl+Z") << (Qt::CTRL | Qt::Key_Z) << "" << "clip";
    QTest::newRow("Alt+Backspace") << (Qt::ALT | Qt::Key_Backspace) << "" << "clip";
}

void FrameCommandsTest::editKeys()
{
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, textAfter);
    QFETCH(QString, clipboardAfter);
    CommandWorld world;
    CMainFrame frame(world.app);
    // A field in the right pane, where the list's search field will be.
    auto* pane = new uitest::RecordingPane;
    auto* field = new QLineEdit(pane);
    // The field sits in the frame's folder pane so that the keys pass through the frame's own
    // handling; the frame must be the active window and the field focused, or the clicks go
    // elsewhere.
    frame.SetFolderPane(pane, pane);
    frame.show();
    QApplication::setActiveWindow(&frame);
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("hello"));   // typed, so that Undo has a step
    field->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    QTest::keyClick(field, keys.key(), keys.keyboardModifiers());
    QCOMPARE(field->text(), textAfter);
    QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
}

// Send/Receive is signalled once and asks for one login, which is cancelled. Export on folder 11
// emits ExportRequested with 11 as its first argument. The file dialog handler returns an empty
// name and is cleared right after.
void FrameCommandsTest::laterCommandsAreSignalled()
{
    CommandWorld world;
    world.database.db().InsertGroup("Family", "");
    CMainFrame frame(world.app);
    QSignalSpy sendReceive(&frame, &CMainFrame::SendReceiveRequested);
    QSignalSpy exported(&frame, &CMainFrame::ExportRequested);
    // The list view takes both: the send asks for a login first (cancelled
    // here), the export for a file name (none given).
    int logins = 0;
    uitest::ModalHook cancel([&](QDialog&) {
        ++logins;
        return int(QDialog::Rejected);
    });
    CFileDialog::SetHandler([](const CFileDialog::Request&) { return QString(); });
    frame.ToolCommand(CMainFrame::kSendReceiveCommand)->trigger();
    frame.TreeView()->SelectFolder(11);
    frame.TreeView()->RunCommand(CTreeViewEx::kExport);
    CFileDialog::SetHandler({});
    QCOMPARE(sendReceive.count(), 1);
    QCOMPARE(logins, 1);
    QCOMPARE(exported.at(0).at(0).toInt(), 11);
}

// Seeds three groups, an icon on group 1, two new inbox messages, one outbox message and a credit
// text, then saves the shown frame as "main_frame".
void FrameCommandsTest::screenshot()
{
    CommandWorld world;
    for (const char* name : {"Family", "Friends", "Work"})
        world.database.db().InsertGroup(name, "");
    world.database.db().SetGroupIcon(1, 1);
    world.database.Exec("INSERT INTO tblInbox(PKID, MESSAGE, ISNEW) VALUES(1, 'a', 1), (2, 'b', 1);"
                        "INSERT INTO tblOutbox(PKID, MESSAGE) VALUES(1, 'o');");
    world.client->SetCreditsText(u"125.50 Credit(s)");
    // The menu logo the build draws for the resource container.
    BitmapMask logo;
    logo.image = QImage(QStringLiteral(BUILD_BIN_DIR "/../ui/art/logos/menu_logo.bmp"));
    logo.CreateMask();
    // If the logo bitmap cannot be loaded, the world's white 60×18 logo stays in place.
    if (!logo.IsNull())
        world.menuLogo = logo.Transparent();
    CMainFrame frame(world.app);
    frame.UpdateBalancePane();
    frame.TreeView()->RefreshTreeCounters();
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(uitest::SaveScreenshot(frame, QStringLiteral("main_frame")));
}

void FrameCommandsTest::defaultSizeShowsEveryFolderCaptionWhole()
{
    CommandWorld world;
    // The counters of a large store, and a group with a long name.
    world.database.Exec("UPDATE tblFolderCounts SET `TOTAL` = 1000000, `MARKED` = 700000 WHERE `ID` = 2;"
                        "UPDATE tblFolderCounts SET `TOTAL` = 1234567, `MARKED` = 1234567 WHERE `ID` = 1;"
                        "UPDATE tblFolderCounts SET `TOTAL` = 999999 WHERE `ID` = 5;"
                        "INSERT INTO tblGroup(Name) VALUES ('Family & Friends of the Family');");
    CMainFrame frame(world.app);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto* view = dynamic_cast<CDlgView*>(frame.FolderPane());
    QVERIFY(view);
    std::vector<int> kinds;
    // Goes through every folder kind from FOLDER_MESSAGING to FOLDER_GROUPS, plus the first group;
    // kinds with no node in the tree are skipped.
    for (int kind = msg::FOLDER_MESSAGING; kind <= msg::FOLDER_GROUPS; ++kind)
        kinds.push_back(kind);
    kinds.push_back(msg::KindOfGroup(0));
    CInfoStatic* caption = view->CaptionLabel();
    QVERIFY(frame.TreeView()->FindItemByData(msg::KindOfGroup(0)));
    for (const int kind : kinds) {
        const QTreeWidgetItem* node = frame.TreeView()->FindItemByData(kind);
        if (!node)
            continue;   // the Schedule node comes with the service only
        frame.TreeView()->SelectFolder(kind);
        const QString whole = node->text(0);
        QVERIFY2(caption->isVisible(), qPrintable(whole));
        QCOMPARE(caption->text(), whole);
        QVERIFY(caption->toolTip().isEmpty());
        // At the default size, each caption shows its node text whole, has no tooltip and is at
        // least as wide as its size hint.
        QVERIFY2(caption->width() >= caption->sizeHint().width(), qPrintable(whole));
    }
    QVERIFY(caption->text().contains(QLatin1String("Family & Friends of the Family")));
    frame.TreeView()->SelectFolder(msg::FOLDER_SENT_ITEMS);
    // The Sent Items caption shows the MARKED/TOTAL pair set above, 700000/1000000, in full.
    QVERIFY(caption->text().contains(QLatin1String("700000/1000000")));
    // The Contacts header shows every column's title whole.
    frame.TreeView()->SelectFolder(msg::FOLDER_CONTACTS);
    QHeaderView* header = view->List()->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        const QString title = view->Model()->headerData(column, Qt::Horizontal).toString();
        // Each Contacts column must be wider than its title's text advance, so no title is
        // clipped.
        QVERIFY2(header->sectionSize(column) > header->fontMetrics().horizontalAdvance(title), qPrintable(title));
    }
    frame.TreeView()->SelectFolder(msg::FOLDER_SENT_ITEMS);
    QVERIFY(uitest::SaveScreenshot(frame, QStringLiteral("main_frame_default_size")));

    // Narrowed, a caption is cut whole with an ellipsis and its tip shows it whole.
    const QString whole = frame.TreeView()->FindItemByData(msg::FOLDER_SENT_ITEMS)->text(0);
    // The width is the band needed for the whole caption minus half the caption's text advance.
    // For example, a band of 300 for a 200-pixel text gives 200, which is 100 short, so the
    // caption is cut with U+2026 and its tooltip carries the whole text.
    view->resize(view->BandWidthFor(whole) - caption->fontMetrics().horizontalAdvance(whole) / 2, view->height());
    QVERIFY(caption->isVisible());
    QVERIFY(caption->text().endsWith(QChar(0x2026)));
    QVERIFY(whole.startsWith(caption->text().chopped(1)));
    QCOMPARE(caption->toolTip(), whole);

    // The tree cuts a long node the same way; its tip shows it whole, and a
    // node that fits shows none.
    CTreeViewEx* tree = frame.TreeView();
    // Hides any shown tooltip and waits up to 100 × 10 ms for it to close. It then sends a ToolTip
    // help event at the item's centre and returns the shown text, or an empty string when no tip
    // appears.
    auto tipOf = [&](int kind) {
        QToolTip::hideText();
        for (int i = 0; i < 100 && QToolTip::isVisible(); ++i)
            QTest::qWait(10);
        const QRect rect = tree->visualItemRect(tree->FindItemByData(kind));
        QHelpEvent help(QEvent::ToolTip, rect.center(), tree->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(tree->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // At 100 pixels the Sent Items node no longer fits and gets a tip with its whole text, while
    // the Contacts node still fits and shows none.
    tree->resize(100, tree->height());
    QCOMPARE(tipOf(msg::FOLDER_SENT_ITEMS), whole);
    QCOMPARE(tipOf(msg::FOLDER_CONTACTS), QString());
}

// Registers the class with the shared Qt test main.
UI_TEST_CLASS(FrameCommandsTest)
#include "FrameCommandsTest.moc"

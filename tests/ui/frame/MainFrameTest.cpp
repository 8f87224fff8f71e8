/*
 * Checks the main frame on its own, without the service. Each test builds a FrameWorld, which
 * loads the project's language table and menu icon map, creates a TCP/IP client aimed at the
 * loopback host, and wires pointers to all three into the AppObjects the frame is built from. The
 * tests then read what the frame shows: its title, the tray menu and its actions, the translated
 * menu bar with its command ids, its minimum size and tree pane, and the lock-key panes. One test
 * sends worker results to the frame's target from a second thread. The last checks which strings
 * IsWebAddress accepts.
 */
#include "core/gateway/TcpIpClient.h"
#include "core/gateway/WorkerResult.h"
#include "core/lang/LanguageTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/WebAddress.h"
#include "ui/base/WindowTarget.h"
#include "ui/controls/SplitterWndFix.h"
#include "ui/controls/StatusBarEx.h"
#include "ui/frame/LockKeyReader.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/TrayIcon.h"

#include "QtTestMain.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// app holds raw pointers to language, icons and the client, so a frame built from it must be
// destroyed before this world; each test declares the frame after the world, so C++ destroys the
// frame first.
struct FrameWorld {
    testsupport::IsolatedUserDirs dirs;
    msg::CLanguageTable language;
    CMenuIconTable icons;
    std::unique_ptr<msg::CTcpIpClient> client;
    AppObjects app;

    FrameWorld()
    {
        testsupport::LoadProjectLanguage(language);
        icons.BuildMenuIconMap(BUILD_BIN_DIR);
        msg::MessengerConfig config;
        config.connectHost = "127.0.0.1";
        // The client gets only the loopback host and default proxy settings; the frame later
        // registers itself with it as the main window, which
        // workerReportsReachTheFrameFromAnyThread relies on.
        client = std::make_unique<msg::CTcpIpClient>(language, nullptr, config, msg::ProxySettings{});
        app.language = &language;
        app.gateway = client.get();
        app.menuIcons = &icons;
    }
};

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    void titleShowsTheUserOnlyWhenLoggedIn();
    void trayMenuOpensAndRemoves();
    void closingWithoutANotificationAreaEndsTheProgram();
    void workerReportsReachTheFrameFromAnyThread();
    void menuIsTranslated();
    void frameKeepsItsMinimumSizeAndTreeWidth();
    void lockPanesStayEmptyWithoutAKeyboardState();
    void onlyWebAddressesAreOpened();
};

void MainFrameTest::titleShowsTheUserOnlyWhenLoggedIn()
{
    FrameWorld world;
    CMainFrame frame(world.app);
    // With nobody logged in the title is the bare caption. UpdateTitle with a name appends " - "
    // and the name, and an empty QString removes it again.
    QCOMPARE(frame.windowTitle(), QStringLiteral("KOLVE SMS SENDER 2.3.0.545"));
    frame.UpdateTitle(QStringLiteral("anna"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("KOLVE SMS SENDER 2.3.0.545 - anna"));
    frame.UpdateTitle(QString());
    QCOMPARE(frame.windowTitle(), QStringLiteral("KOLVE SMS SENDER 2.3.0.545"));
}

void MainFrameTest::trayMenuOpensAndRemoves()
{
    FrameWorld world;
    CMainFrame frame(world.app);
    CTrayIcon& tray = frame.Tray();
    QMenu* menu = tray.Menu();
    QCOMPARE(menu->defaultAction(), tray.OpenAction());
    QCOMPARE(tray.OpenAction()->text(), QStringLiteral("&Open"));
    QCOMPARE(tray.RemoveAction()->text(), QStringLiteral("&Remove"));
    // Three entries: Open, a separator at index 1, then Remove, with Open as the menu's default
    // action.
    QCOMPARE(menu->actions().size(), 3);
    QVERIFY(menu->actions().at(1)->isSeparator());
    QCOMPARE(CommandId(tray.OpenAction()), 39011);
    QCOMPARE(CommandId(tray.RemoveAction()), 39012);
    QCOMPARE(tray.Tip(), QStringLiteral("KOLVE SMS SENDER"));

    QVERIFY(!frame.isVisible());
    // The frame starts hidden, and triggering Open is enough to show it.
    tray.OpenAction()->trigger();
    QVERIFY(frame.isVisible());

    QSignalSpy closed(&frame, &CMainFrame::Closed);
    // Remove ends the frame rather than hiding it: Closed is emitted exactly once, the exit flag
    // is set and the window is no longer visible.
    tray.RemoveAction()->trigger();
    QCOMPARE(closed.count(), 1);
    QVERIFY(frame.ExitFlag());
    QVERIFY(!frame.isVisible());
}

void MainFrameTest::closingWithoutANotificationAreaEndsTheProgram()
{
    QVERIFY(!CTrayIcon::IsAvailable());   // the offscreen desktop has none
    FrameWorld world;
    CMainFrame frame(world.app);
    frame.show();
    QSignalSpy closed(&frame, &CMainFrame::Closed);
    // With no tray to hide into, an ordinary close is final: it emits Closed and sets the exit
    // flag, and a balloon reports failure.
    QVERIFY(frame.close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(frame.ExitFlag());
    QVERIFY(!frame.Tray().ShowBalloon(QStringLiteral("text"), QStringLiteral("title")));
}

void MainFrameTest::workerReportsReachTheFrameFromAnyThread()
{
    FrameWorld world;
    CMainFrame frame(world.app);
    // The frame's target is the client's main window, so results the client's workers send land in
    // the frame.
    QCOMPARE(world.client->MainWindow(), std::static_pointer_cast<msg::IMessageTarget>(frame.Target()));
    std::atomic<intptr_t> answer{-1};
    // Send is called from a plain std::thread. QTRY_COMPARE keeps the main thread's event loop
    // running while it waits, so the frame can handle the message and Send can return 1. The
    // thread is joined only after that.
    std::thread worker([&] {
        msg::WindowMessage status = msg::MakeWorkerResult(msg::WR_STATUS_TEXT);
        status.text = u"Connecting...\n";
        answer = frame.Target()->Send(status);
    });
    QTRY_COMPARE(answer.load(), intptr_t(1));
    worker.join();
    // The status text arrives with a trailing newline, and the status bar shows it without one.
    QCOMPARE(frame.StatusBarEx()->currentMessage(), QStringLiteral("Connecting..."));

    world.client->SetCreditsText(u"7.00 Credit(s)");
    // WR_DONE makes the frame take the client's credits text into the status bar pane, which is
    // why the text is set on the client first.
    QCOMPARE(frame.Target()->Send(msg::MakeWorkerResult(msg::WR_DONE)), intptr_t(1));
    QCOMPARE(frame.StatusBarEx()->PaneText(), QStringLiteral("7.00 Credit(s)"));
}

void MainFrameTest::menuIsTranslated()
{
    FrameWorld world;
    CMainFrame frame(world.app);
    QStringList captions;
    QList<int> commands;
    // walk goes depth-first. Every action's caption is recorded, submenu titles included, but only
    // leaf actions add a command id, so 19 captions give 14 ids (the 5 submenus add none).
    std::function<void(QWidget*)> walk = [&](QWidget* menu) {
        for (QAction* item : menu->actions()) {
            captions << item->text();
            if (item->menu())
                walk(item->menu());
            else
                commands << CommandId(item);
        }
    };
    walk(frame.menuBar());
    QCOMPARE(captions, (QStringList{"&File", "&New", "&Message", "&Contact", "&Group", "&Template", "Go Online",
                                    "&Forget me on this computer", "&Payments Centre", "E&xit", "&View",
                                    "&Toolbar", "&Status Bar", "&Tools", "Send/&Receive", "&Options...", "&Help",
                                    "Check for &Updates", "&About..."}));
    QCOMPARE(commands, (QList<int>{32771, 32820, 32816, 32895, 39000, 39001, 32884, 57665, 59392, 59393, 32790,
                                   32776, 39009, 57664}));
    // Single commands also keep their shortcut and their enabled, checkable and checked states.
    QCOMPARE(frame.MenuCommand(CMainFrame::kNewMessageCommand)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    QVERIFY(!frame.MenuCommand(CMainFrame::kCheckUpdatesCommand)->isEnabled());
    QVERIFY(frame.MenuCommand(CMainFrame::kToolbarCommand)->isCheckable());
    QVERIFY(frame.MenuCommand(CMainFrame::kStatusBarCommand)->isChecked());
}

void MainFrameTest::frameKeepsItsMinimumSizeAndTreeWidth()
{
    FrameWorld world;
    CMainFrame frame(world.app);
    QCOMPARE(frame.minimumSize(), QSize(640, 480));
    // The splitter's pane 0 keeps its minimum width of 162.
    QCOMPARE(frame.Splitter()->PaneMinimum(0), 162);
}

void MainFrameTest::lockPanesStayEmptyWithoutAKeyboardState()
{
    // The offscreen platform tells no lock key's state: the panes are there,
    // sized for their texts, and stay empty.
    FrameWorld world;
    CMainFrame frame(world.app);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTest::qWait(3 * CLockKeyReader::kPollMs);
    for (auto pane : {CStatusBarEx::kCaps, CStatusBarEx::kNum, CStatusBarEx::kScroll}) {
        QLabel* label = frame.StatusBarEx()->LockPaneLabel(pane);
        QVERIFY(label->isVisible());
        // Each pane still gets a positive minimum width, though its text stays empty.
        QVERIFY(label->minimumWidth() > 0);
        QCOMPARE(label->text(), QString());
    }
}

void MainFrameTest::onlyWebAddressesAreOpened()
{
    // Both http and https count, whatever the case of the scheme, and a path and query are
    // allowed.
    for (const char* good : {"http://www.quelvix.com/payments", "HTTPS://pay.example.com/?a=1"})
        QVERIFY2(IsWebAddress(QString::fromUtf8(good)), good);
    // Rejected: the empty string, other schemes, local paths, a scheme with no host and an address
    // with no scheme.
    for (const char* bad : {"", "file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)",
                            "ftp://example.com/", "https://", "mailto:a@b.c", "www.quelvix.com"})
        QVERIFY2(!IsWebAddress(QString::fromUtf8(bad)), bad);
    // OpenWebAddress refuses what IsWebAddress rejects and returns false instead of opening it.
    QVERIFY(!OpenWebAddress(QStringLiteral("file:///etc/passwd")));
}

UI_TEST_CLASS(MainFrameTest)
#include "MainFrameTest.moc"

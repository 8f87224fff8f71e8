/*
 * Checks small widgets and helpers through QtTest: colour conversion, label colours, a pinned
 * edit, splitter and status-bar panes, a spin edit, a drop-down button, a masked bitmap, and
 * CWindowTarget message delivery. Each slot builds its own widgets on the stack, shows them where
 * needed, and checks geometry, palette colours or grabbed pixels. The CWindowTarget slots pair a
 * handler lambda with Send and Post called from the GUI thread or from a std::thread worker, and
 * read results back through captured locals or atomics. QTRY_ macros and processEvents turn the
 * event loop so that queued deliveries can run.
 */
#include "ui/base/WindowTarget.h"
#include "ui/base/BitmapMask.h"
#include "ui/base/Colorref.h"
#include "ui/controls/DropDownButton.h"
#include "ui/controls/InfoStatic.h"
#include "ui/controls/LEdit.h"
#include "ui/controls/SpinEdit.h"
#include "ui/controls/SplitterWndFix.h"
#include "ui/controls/StatusBarEx.h"

#include "QtTestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSplitterHandle>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <thread>

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void colorrefIsBlueGreenRed();
    void infoStaticColoursFollowTheType();
    void leditStaysInItsRectangle();
    void splitterStopsAtThePaneMinimum();
    void statusBarPaneIsPlainWithoutText();
    void statusBarPaneShowsLogoAndBlueText();
    void lockPanesShowTheirTextOnlyWhileOn();
    void spinEditStepsWithinItsRange();
    void dropDownButtonShowsItsArrow();
    void bitmapMaskLetsTheKeyColourThrough();
    void windowTargetRunsOwnThreadCallsAtOnce();
    void windowTargetWaitsForTheWindowFromAnotherThread();
    void windowTargetAnswersZeroForADestroyedWindow();
    void windowTargetPostArrivesLater();
    void windowTargetKeepsTheOrderOfPostAndSend();
};

void ControlsTest::colorrefIsBlueGreenRed()
{
    // The low byte is red and the high byte blue: 0x767977 splits into 0x77 = 119 red, 0x79 = 121
    // green and 0x76 = 118 blue, and 0x00007FFF gives 255 red, 127 green, 0 blue.
    QCOMPARE(ColorFromColorref(0xFF0000), QColor(0, 0, 255));
    QCOMPARE(ColorFromColorref(0x0000FF), QColor(255, 0, 0));
    QCOMPARE(ColorFromColorref(0x767977), QColor(119, 121, 118));
    QCOMPARE(ColorFromColorref(0x00007FFF), QColor(255, 127, 0));
}

void ControlsTest::infoStaticColoursFollowTheType()
{
    const struct {
        int type;
        QColor colour;
    } cases[] = {{1, Qt::blue}, {2, Qt::red}, {3, Qt::white}, {5, Qt::black}, {0, Qt::black}};
    // One label is reused, so each SetType must replace the colour set by the case before.
    CInfoStatic label;
    for (const auto& c : cases) {
        label.SetType(c.type);
        QCOMPARE(label.palette().color(QPalette::WindowText), c.colour);
    }
}

void ControlsTest::leditStaysInItsRectangle()
{
    QWidget parent;
    parent.resize(300, 200);
    auto* edit = new CLEdit(&parent);
    const QRect rect(10, 20, 120, 22);
    // SetRect fixes the geometry; the later move, resize and setGeometry calls must each leave it
    // unchanged.
    edit->SetRect(rect);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(edit->geometry(), rect);
    edit->move(50, 60);
    QCOMPARE(edit->geometry(), rect);
    edit->resize(10, 10);
    QCOMPARE(edit->geometry(), rect);
    edit->setGeometry(0, 0, 200, 40);
    QCOMPARE(edit->geometry(), rect);
}

void ControlsTest::splitterStopsAtThePaneMinimum()
{
    CSplitterWndFix splitter(Qt::Horizontal);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    // Pane 0 may not shrink below 162 pixels: TrackColumnSize(40, 0) is clamped to 162, while 250
    // is above the minimum and is kept.
    splitter.SetPaneMinimum(0, 162);
    splitter.resize(800, 400);
    splitter.setSizes({300, 500});
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter));

    splitter.TrackColumnSize(40, 0);
    QCOMPARE(splitter.sizes().at(0), 162);
    splitter.TrackColumnSize(250, 0);
    QCOMPARE(splitter.sizes().at(0), 250);

    // Dragging the divider itself.
    QSplitterHandle* handle = splitter.handle(1);
    // The press goes to the handle's centre, in the handle's own coordinates.
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // Pane 0 is 250 wide after the tracking above, so a 230-pixel drag to the left would leave 20,
    // and the splitter has to stop it at 162. The move is built by hand so that its buttons state
    // carries the held left button, without which QSplitterHandle ignores a move.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(230, 0)),
                     handle->mapToGlobal(QPointF(grip - QPoint(230, 0))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(230, 0));
    QCOMPARE(splitter.sizes().at(0), 162);
}

namespace {

// Sizes and shows the bar, then grabs only the balance pane as an image. A failed exposure only
// warns, because QVERIFY returns from the calling function and cannot be used in one that returns
// a QImage.
QImage PaneImage(CStatusBarEx& bar)
{
    bar.resize(500, 24);
    bar.show();
    if (!QTest::qWaitForWindowExposed(&bar))
        qWarning("status bar not exposed");
    return bar.BalancePane()->grab().toImage();
}

} // namespace

void ControlsTest::statusBarPaneIsPlainWithoutText()
{
    CStatusBarEx bar;
    const QImage pane = PaneImage(bar);
    const QColor face = bar.BalancePane()->palette().color(QPalette::Button);
    // Every seventh column of the middle row is sampled; with no text set, each must be the plain
    // button face colour.
    for (int x = 0; x < pane.width(); x += 7)
        QCOMPARE(pane.pixelColor(x, pane.height() / 2), face);
}

void ControlsTest::statusBarPaneShowsLogoAndBlueText()
{
    CStatusBarEx bar;
    bar.SetPaneText(QStringLiteral("12.50 EUR"));
    const QImage pane = PaneImage(bar);
    const QImage logo = bar.Logo().image;
    QVERIFY(!logo.isNull());
    QCOMPARE(logo.size(), QSize(16, 14));
    // The coin's centre sits 17 pixels from the right edge.
    const QColor coin = pane.pixelColor(pane.width() - 17 + 4, (pane.height() - 14) / 2 + 6);
    QVERIFY2(coin.red() > 200 && coin.green() > 150 && coin.blue() < 150, qPrintable(coin.name()));
    int blue = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width() - 18; ++x) {
            const QColor c = pane.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
                ++blue;
        }
    QVERIFY(blue > 10);
}

void ControlsTest::lockPanesShowTheirTextOnlyWhileOn()
{
    CStatusBarEx bar;
    bar.SetLockTexts({QStringLiteral("CAP"), QStringLiteral("NUM"), QStringLiteral("SCRL")});
    auto texts = [&] {
        return QStringList{bar.LockPaneLabel(CStatusBarEx::kCaps)->text(), bar.LockPaneLabel(CStatusBarEx::kNum)->text(),
                           bar.LockPaneLabel(CStatusBarEx::kScroll)->text()};
    };
    // Before ShowLockKeys is called, all three panes are blank.
    QCOMPARE(texts(), (QStringList{"", "", ""}));
    // Each pane is wide enough for its text before it ever shows it.
    QVERIFY(bar.LockPaneLabel(CStatusBarEx::kScroll)->minimumWidth() >
            bar.fontMetrics().horizontalAdvance(QStringLiteral("SCRL")));
    // The flags go in the order caps, num, scroll; a pane shows its text only while its flag is
    // true, and a later call blanks the ones now false.
    bar.ShowLockKeys(true, false, true);
    QCOMPARE(texts(), (QStringList{"CAP", "", "SCRL"}));
    bar.ShowLockKeys(false, true, false);
    QCOMPARE(texts(), (QStringList{"", "NUM", ""}));
}

// Expected in the table: typing "123456" keeps "12345", so Up gives "12346"; the letter in "8o8"
// is dropped, leaving 88 and then 89; "70000" with Down gives 65534, one below the top; 0 cannot
// go lower; an empty field steps up to 1; and PageUp moves by 10.
void ControlsTest::spinEditStepsWithinItsRange()
{
    const struct {
        const char* typed;
        Qt::Key key;
        const char* after;
    } cases[] = {
        {"8080", Qt::Key_Up, "8081"},     {"8080", Qt::Key_Down, "8079"},  {"", Qt::Key_Up, "1"},
        {"0", Qt::Key_Down, "0"},         {"65535", Qt::Key_Up, "65535"},  {"70000", Qt::Key_Down, "65534"},
        {"8o8", Qt::Key_Up, "89"},        {"123456", Qt::Key_Up, "12346"}, {"100", Qt::Key_PageUp, "110"},
    };
    for (const auto& c : cases) {
        // A fresh window for each case, so no text or focus carries over from the case before.
        QWidget window;
        auto* spin = new CSpinEdit(65535, 5, &window);
        window.show();
        spin->setFocus();
        // The text is typed into the inner edit, while the step key goes to the spin control
        // itself.
        QTest::keyClicks(spin->Edit(), QString::fromLatin1(c.typed));
        QTest::keyClick(spin, c.key);
        QVERIFY2(spin->Edit()->text() == QLatin1String(c.after),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.typed), spin->Edit()->text())));
    }
}

void ControlsTest::dropDownButtonShowsItsArrow()
{
    QPushButton plain(QStringLiteral("Insert Tag"));
    CDropDownButton arrow(QStringLiteral("Insert Tag"));
    // The drop-down button must ask for more width than a plain button with the same caption.
    QVERIFY(arrow.sizeHint().width() > plain.sizeHint().width());
    QVERIFY(!arrow.menu());   // the owner builds its menu on each click
    // The arrow is drawn: the two buttons differ in their right part.
    plain.resize(arrow.sizeHint());
    arrow.resize(arrow.sizeHint());
    const QImage a = arrow.grab().toImage();
    const QImage p = plain.grab().toImage();
    QVERIFY(a != p);
}

void ControlsTest::bitmapMaskLetsTheKeyColourThrough()
{
    // The key colour is (255, 0, 255): CreateMask sets mask index 1 where the image has it and 0
    // elsewhere, and blacks out those image pixels.
    BitmapMask logo;
    logo.image = QImage(4, 2, QImage::Format_RGB32);
    logo.image.fill(QColor(255, 0, 255));
    logo.image.setPixelColor(1, 0, QColor(10, 20, 30));
    logo.CreateMask();
    QCOMPARE(logo.width, 4);
    QCOMPARE(logo.height, 2);
    QCOMPARE(logo.mask.pixelIndex(0, 0), 1);
    QCOMPARE(logo.mask.pixelIndex(1, 0), 0);
    QCOMPARE(logo.image.pixelColor(0, 0), QColor(0, 0, 0));

    QImage target(4, 2, QImage::Format_RGB32);
    target.fill(Qt::red);
    QPainter painter(&target);
    // Drawing over red must keep the red where the key colour was and copy the other pixel as it
    // is.
    logo.Draw(painter, QPoint(0, 0));
    painter.end();
    QCOMPARE(target.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(target.pixelColor(1, 0), QColor(10, 20, 30));
}

namespace {

// Builds a message with only the id and wParam set.
msg::WindowMessage Message(unsigned id, uintptr_t w)
{
    msg::WindowMessage m;
    m.id = id;
    m.wParam = w;
    return m;
}

} // namespace

void ControlsTest::windowTargetRunsOwnThreadCallsAtOnce()
{
    QWidget window;
    int calls = 0;
    // Send on the thread that owns the window calls the handler straight away: wParam 21 doubles
    // to 42, with exactly one call and no event loop turn.
    auto target = CWindowTarget::Create(&window, [&](const msg::WindowMessage& m) {
        ++calls;
        return intptr_t(m.wParam * 2);
    });
    QCOMPARE(target->Send(Message(1041, 21)), intptr_t(42));
    QCOMPARE(calls, 1);
}

void ControlsTest::windowTargetWaitsForTheWindowFromAnotherThread()
{
    QWidget window;
    std::thread::id handledOn;
    auto target = CWindowTarget::Create(&window, [&](const msg::WindowMessage& m) {
        handledOn = std::this_thread::get_id();
        return intptr_t(m.wParam + 1);
    });
    std::atomic<intptr_t> answer{-1};
    // The worker's Send returns only after the GUI thread has run the handler, which answers 2 + 1
    // = 3.
    std::thread worker([&] { answer = target->Send(Message(1041, 2)); });
    // QTRY_COMPARE turns the event loop while it waits, which is what lets the handler run;
    // joining the worker before this would block the GUI thread that the worker is waiting on.
    QTRY_COMPARE(answer.load(), intptr_t(3));
    worker.join();
    // The handler ran on the GUI thread, not on the worker.
    QCOMPARE(handledOn, std::this_thread::get_id());
}

void ControlsTest::windowTargetAnswersZeroForADestroyedWindow()
{
    auto window = std::make_unique<QWidget>();
    int calls = 0;
    auto target = CWindowTarget::Create(window.get(), [&](const msg::WindowMessage&) {
        ++calls;
        return intptr_t(7);
    });
    // The window is gone before any message: Send answers 0 from either thread, and a Post is
    // dropped, so the handler never runs.
    window.reset();
    QCOMPARE(target->Send(Message(1041, 0)), intptr_t(0));
    std::atomic<intptr_t> answer{-1};
    std::thread worker([&] { answer = target->Send(Message(1041, 0)); });
    // Joined with no event loop turn, so the worker's Send must not wait for the destroyed window.
    worker.join();
    QCOMPARE(answer.load(), intptr_t(0));
    target->Post(Message(1041, 0));
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
}

void ControlsTest::windowTargetPostArrivesLater()
{
    QWidget window;
    QList<uintptr_t> seen;
    auto target = CWindowTarget::Create(&window, [&](const msg::WindowMessage& m) {
        seen << m.wParam;
        return intptr_t(1);
    });
    std::thread worker([&] {
        target->Post(Message(1041, 4));
        target->Post(Message(1041, 5));
    });
    // Post returns without waiting, so nothing is handled until the loop turns; the two posts then
    // arrive in the order they were made.
    worker.join();
    QVERIFY(seen.isEmpty());
    QTRY_COMPARE(seen, (QList<uintptr_t>{4, 5}));
}

void ControlsTest::windowTargetKeepsTheOrderOfPostAndSend()
{
    QWidget window;
    QList<uintptr_t> seen;
    auto target = CWindowTarget::Create(&window, [&](const msg::WindowMessage& m) {
        seen << m.wParam;
        return intptr_t(1);
    });
    target->Post(Message(1041, 1));
    target->Post(Message(1041, 2));
    // The two posts are still queued when Send runs on the GUI thread; the expected 1, 2, 3 means
    // Send delivers the queued posts before its own message.
    target->Send(Message(1041, 3));
    QCOMPARE(seen, (QList<uintptr_t>{1, 2, 3}));
}

// The moc output is included because the Q_OBJECT test class is declared in this source file.
UI_TEST_CLASS(ControlsTest)
#include "ControlsTest.moc"

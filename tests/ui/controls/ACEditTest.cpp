/*
 * Drives the recipient field with real key and mouse events over a database of four contacts.
 * Typing shows the matching rows in a list under the field, keys move the highlight and copy it
 * into the field, and the list hides on each way of leaving. A clicked or chosen row gives its
 * number, and a size dragged with the list's grip is kept, never below its least size. Each test
 * builds its own dialog, so no state carries between tests.
 */
#include "core/db/MessageDb.h"
#include "core/lang/LanguageTable.h"
#include "tests/support/TempDir.h"
#include "ui/controls/ACEdit.h"
#include "ui/controls/ACListWnd.h"

#include "Artifacts.h"
#include "QtTestMain.h"

#include <QDialog>
#include <QSizeGrip>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A dialog holding the recipient field over a real db.db with a few contacts.
struct CompletionWorld {
    // Declared first so it is destroyed last: members go in reverse order, so the dialog and its
    // field go before the database, and the database before its folder is removed.
    testsupport::TempDir dir;
    msg::CLanguageTable language;
    std::unique_ptr<msg::CMessageDb> db;
    QDialog dialog;
    // Both widgets are children of the dialog, which deletes them.
    CACEdit* edit;
    QLineEdit* other;

    CompletionWorld()
    {
        language.LoadLanguageFile(BUILD_BIN_DIR "/lng.txt");
        db = std::make_unique<msg::CMessageDb>(language);
        if (!db->Open((dir.path() / "db.db").string()))
            qFatal("database not opened");
        // Three numbers hold "7946" and the fourth does not; "O''Brien" is how SQL writes a quote
        // inside a string.
        db->Exec("INSERT INTO tblContact(`GSM`, `NAME`, `SURNAME`) VALUES"
                 "('447946000001', 'Sean', 'O''Brien'), ('447946000002', 'Anna', 'Berg'),"
                 "('447946000003', 'Eve', 'Lind'), ('441234567', 'Office', '2');");
        auto* layout = new QVBoxLayout(&dialog);
        edit = new CACEdit(&dialog);
        other = new QLineEdit(&dialog);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->Init(db.get());
        dialog.resize(300, 120);
        dialog.show();
        // Shown, exposed and active, so focus and focus loss behave as they do for a user.
        dialog.activateWindow();
        if (!QTest::qWaitForWindowExposed(&dialog))
            qWarning("dialog not exposed");
        edit->setFocus();
    }
    CACListWnd& List() const { return *edit->List(); }
    void Type(const QString& text) { QTest::keyClicks(edit, text); }
};

} // namespace

class ACEditTest : public QObject {
    Q_OBJECT
private slots:
    void typingShowsTheMatchesUnderTheField();
    void arrowsWrapAndCopyTheRowWithoutANewQuery();
    void pagingKeysAndEnds();
    void returnAndEscapeCloseOnlyAShownList();
    void listHidesOnEveryLeaveCondition_data();
    void listHidesOnEveryLeaveCondition();
    void clickedRowIsTaken();
    void takenSuggestionKeepsItsNumber();
    void draggedSizeIsKept();
    void gripStopsAtTheFieldWidthAndTheLeastHeight();
    void listTakesClicksWhileItsDialogIsModal();
};

void ACEditTest::typingShowsTheMatchesUnderTheField()
{
    CompletionWorld w;
    w.Type(QStringLiteral("7946"));
    QVERIFY(w.List().isVisible());
    QCOMPARE(w.List().Count(), 3);
    QCOMPARE(w.List().GetSelectedText(), QStringLiteral("447946000001  (Sean O'Brien)"));
    // The list opens at the field's bottom-left corner in screen coordinates, as wide as the field
    // and three rows plus 2 high.
    QCOMPARE(w.List().geometry().topLeft(), w.edit->mapToGlobal(QPoint(0, w.edit->height())));
    QCOMPARE(w.List().width(), w.edit->width());
    QCOMPARE(w.List().height(), 3 * CACListWnd::kRowHeight + 2);
    // The field keeps the keyboard.
    QVERIFY(w.edit->hasFocus());
    uitest::SaveScreenshot(w.List(), QStringLiteral("completion-list"));

    w.edit->clear();
    // The surname alone also matches, and only one contact has it.
    w.Type(QStringLiteral("O'Brien"));
    QCOMPARE(w.List().Count(), 1);
    w.edit->clear();
    w.Type(QStringLiteral("nobody"));
    // No match leaves the list hidden rather than empty.
    QVERIFY(!w.List().isVisible());
}

void ACEditTest::arrowsWrapAndCopyTheRowWithoutANewQuery()
{
    CompletionWorld w;
    w.Type(QStringLiteral("7946"));
    // Down with no highlight goes to row 0 and writes that row into the field.
    QTest::keyClick(w.edit, Qt::Key_Down);
    QCOMPARE(w.List().Selected(), 0);
    QCOMPARE(w.edit->text(), QStringLiteral("447946000001  (Sean O'Brien)"));
    // No query ran for the copied text: all three rows are still offered.
    QCOMPARE(w.List().Count(), 3);
    // Up from the first row wraps to the last, and Down from the last wraps back to the first.
    QTest::keyClick(w.edit, Qt::Key_Up);
    QCOMPARE(w.List().Selected(), 2);
    QCOMPARE(w.edit->text(), QStringLiteral("447946000003  (Eve Lind)"));
    QTest::keyClick(w.edit, Qt::Key_Down);
    QCOMPARE(w.List().Selected(), 0);

    // Up with nothing highlighted goes to the last row.
    w.edit->clear();
    w.Type(QStringLiteral("7946"));
    QTest::keyClick(w.edit, Qt::Key_Up);
    QCOMPARE(w.List().Selected(), 2);
    // Typing after a keyboard choice queries the whole new text.
    w.Type(QStringLiteral("x"));
    // The new text matches no contact, so the list hides.
    QVERIFY(!w.List().isVisible());
}

void ACEditTest::pagingKeysAndEnds()
{
    CompletionWorld w;
    w.Type(QStringLiteral("7946"));
    QTest::keyClick(w.edit, Qt::Key_End);
    QCOMPARE(w.List().Selected(), 2);
    QTest::keyClick(w.edit, Qt::Key_Home);
    QCOMPARE(w.List().Selected(), 0);
    // The list shows all three rows, so a page down from row 0 reaches row 2 and a page up returns
    // to 0.
    QTest::keyClick(w.edit, Qt::Key_PageDown);
    QCOMPARE(w.List().Selected(), 2);
    QTest::keyClick(w.edit, Qt::Key_PageUp);
    QCOMPARE(w.List().Selected(), 0);
}

void ACEditTest::returnAndEscapeCloseOnlyAShownList()
{
    CompletionWorld w;
    w.Type(QStringLiteral("7946"));
    QTest::keyClick(w.edit, Qt::Key_Return);
    QVERIFY(!w.List().isVisible());
    QVERIFY(w.dialog.isVisible());
    // Return only closed the list: the dialog was neither accepted nor closed.
    QCOMPARE(w.dialog.result(), int(QDialog::Rejected));

    w.edit->clear();
    w.Type(QStringLiteral("7946"));
    QTest::keyClick(w.edit, Qt::Key_Escape);
    QVERIFY(!w.List().isVisible());
    QVERIFY(w.dialog.isVisible());
    // Escape kept the typed text.
    QCOMPARE(w.edit->text(), QStringLiteral("7946"));
}

void ACEditTest::listHidesOnEveryLeaveCondition_data()
{
    QTest::addColumn<QString>("how");
    // One row for each way the list must hide; the test below performs each one.
    for (const char* how : {"empty text", "focus loss", "dialog moved", "dialog resized", "right click"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void ACEditTest::listHidesOnEveryLeaveCondition()
{
    QFETCH(QString, how);
    CompletionWorld w;
    // "79" matches the three 447946 numbers, so the list opens.
    w.Type(QStringLiteral("79"));
    QVERIFY(w.List().isVisible());
    if (how == QLatin1String("empty text"))
        w.edit->clear();
    else if (how == QLatin1String("focus loss"))
        w.other->setFocus();
    else if (how == QLatin1String("dialog moved"))
        w.dialog.move(w.dialog.pos() + QPoint(30, 20));
    else if (how == QLatin1String("dialog resized"))
        w.dialog.resize(w.dialog.size() + QSize(40, 0));
    else
        QTest::mouseClick(&w.List(), Qt::RightButton, {}, QPoint(20, 5));
    // Polled, because focus changes and window moves or resizes reach the field as later events.
    QTRY_VERIFY(!w.List().isVisible());
    QCOMPARE(w.List().Selected(), -1);
    // Hiding also clears the highlight and scrolls back to the top.
    QCOMPARE(w.List().TopRow(), 0);
}

void ACEditTest::clickedRowIsTaken()
{
    CompletionWorld w;
    w.Type(QStringLiteral("7946"));
    // kRowHeight + 5 down lands in row 1, the second of the three rows: Anna Berg.
    QTest::mouseClick(&w.List(), Qt::LeftButton, {}, QPoint(20, CACListWnd::kRowHeight + 5));
    QVERIFY(!w.List().isVisible());
    QCOMPARE(w.edit->text(), QStringLiteral("447946000002  (Anna Berg)"));
    // TakenNumber is the number part of the taken row, without the name.
    QCOMPARE(w.edit->TakenNumber(), QStringLiteral("447946000002"));
}

void ACEditTest::takenSuggestionKeepsItsNumber()
{
    CompletionWorld w;
    w.Type(QStringLiteral("Office"));
    QTest::keyClick(w.edit, Qt::Key_Down);
    QCOMPARE(w.edit->text(), QStringLiteral("441234567  (Office 2)"));
    QCOMPARE(w.edit->TakenNumber(), QStringLiteral("441234567"));
    // Once the user changes the text it is no suggestion any more.
    w.Type(QStringLiteral("9"));
    QCOMPARE(w.edit->TakenNumber(), QString());
}

void ACEditTest::draggedSizeIsKept()
{
    CompletionWorld w;
    w.Type(QStringLiteral("7946"));
    auto* grip = w.List().findChild<QSizeGrip*>();
    QVERIFY(grip);
    const QSize dragged(w.edit->width() + 40, 100);
    // The resize happens between press and release, as a drag on the grip would make it.
    QTest::mousePress(grip, Qt::LeftButton);
    w.List().resize(dragged);
    QTest::mouseRelease(grip, Qt::LeftButton);
    QCOMPARE(w.List().UserSize(), dragged);
    w.edit->clear();
    w.Type(QStringLiteral("Office"));
    // A new query with fewer rows opens at the dragged size.
    QCOMPARE(w.List().size(), dragged);
}

void ACEditTest::gripStopsAtTheFieldWidthAndTheLeastHeight()
{
    CompletionWorld w;
    w.Type(QStringLiteral("4"));   // four suggestions
    const QSize least = w.List().MinimumListSize();
    QCOMPARE(least.width(), w.edit->width());
    QVERIFY(least.height() >= 2 * w.List().style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    auto* grip = w.List().findChild<QSizeGrip*>();
    QVERIFY(grip);
    // Dragged as small as it goes, the list keeps its least size, also when
    // it opens again.
    QTest::mousePress(grip, Qt::LeftButton);
    // Far below the least size, so the list clamps to it.
    w.List().resize(28, 8);
    QTest::mouseRelease(grip, Qt::LeftButton);
    QCOMPARE(w.List().size(), least);
    w.edit->clear();
    w.Type(QStringLiteral("79"));
    QVERIFY(w.List().width() >= w.edit->width());
    // Reopened for other text, the list is still no narrower than the field and no lower than its
    // least height.
    QVERIFY(w.List().height() >= w.List().MinimumListSize().height());

    // A single suggestion needs no more height than its row.
    w.edit->clear();
    w.Type(QStringLiteral("Office"));
    QCOMPARE(w.List().Count(), 1);
    // With one row, the least height is that row plus 2.
    QCOMPARE(w.List().MinimumListSize().height(), CACListWnd::kRowHeight + 2);
}

void ACEditTest::listTakesClicksWhileItsDialogIsModal()
{
    CompletionWorld w;
    w.dialog.hide();
    // Modality is set while the dialog is hidden, since Qt applies it when a window is shown;
    // hence the hide and show.
    w.dialog.setWindowModality(Qt::ApplicationModal);   // as the composer runs
    w.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    w.edit->setFocus();
    w.Type(QStringLiteral("7946"));
    QVERIFY(w.List().isVisible());
    // A click the way the window system delivers it, not straight to the widget.
    QTest::mouseClick(w.List().windowHandle(), Qt::LeftButton, {}, QPoint(20, CACListWnd::kRowHeight + 5));
    // Polled, because the click is delivered through the event queue.
    QTRY_COMPARE(w.edit->TakenNumber(), QStringLiteral("447946000002"));
}

UI_TEST_CLASS(ACEditTest)
#include "ACEditTest.moc"

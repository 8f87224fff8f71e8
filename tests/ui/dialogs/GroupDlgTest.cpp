/*
 * Drives the group editing dialog and the group deletion dialog through their modal runs, then
 * checks what they return and what ends up in the database. Each test builds its own world: a test
 * database holding two groups, the menu icon table, and an AppObjects that points the dialog at
 * both. A ModalHook stands in for the user. Its callback receives the dialog once the modal run
 * starts, sets text and clicks buttons, and its return value becomes what DoModal returns. A
 * BoxRecorder catches message boxes so that refusals can be checked by their text.
 */
#include "core/db/MessageDb.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/DelGroupDlg.h"
#include "ui/dialogs/GroupDlg.h"

#include "Artifacts.h"
#include "ModalSeams.h"
#include "QtTestMain.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using testsupport::TestDatabase;

namespace {

// Built fresh for each test, so rows written by one test never reach another. The two groups take
// PKIDs 0 and 1 in insertion order, and the tests rely on that: id 0 is Family with comment f, and
// id 1 is Friends with comment fr.
struct GroupWorld {
    TestDatabase database;
    CMenuIconTable icons;
    AppObjects app;

    GroupWorld()
    {
        icons.BuildMenuIconMap(BUILD_BIN_DIR);
        // AppObjects holds pointers into this struct, so the world must outlive each dialog built
        // from it; each test declares the world before the dialog.
        app.language = &database.language();
        app.db = &database.db();
        app.menuIcons = &icons;
        database.db().InsertGroup("Family", "f");
        database.db().InsertGroup("Friends", "fr");
    }
};

} // namespace

class GroupDlgTest : public QObject {
    Q_OBJECT
private slots:
    void saveTable_data();
    void saveTable();
    void editLoadsTheGroup();
    void pasteFollowsTheClipboard();
    void deleteDialogUntouchedKeepsTheContacts();
    void deleteDialogChoiceAndText();
};

void GroupDlgTest::saveTable_data()
{
    // A groupId of -1 opens the dialog for a new group. pkidAfter is what GroupId() reports after
    // the run, and groups is the tblGroup row count afterward.
    QTest::addColumn<int>("groupId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("pkidAfter");
    QTest::addColumn<int>("groups");
    QTest::addColumn<QString>("boxKey");   // the refusal shown, empty for none

    // A new name is accepted and takes the next PKID, 2, which raises the count from 2 to 3. A
    // refused save keeps the id at -1 for a new group, or at the edited id, and the count stays 2.
    QTest::newRow("new") << -1 << "Work" << int(QDialog::Accepted) << 2 << 3 << "";
    QTest::newRow("duplicate") << -1 << "Family" << int(QDialog::Rejected) << -1 << 2
                               << "DLG_GROUP_ERR_TAKEN";
    QTest::newRow("empty") << -1 << "" << int(QDialog::Rejected) << -1 << 2 << "DLG_GROUP_ERR_EMPTY";
    // Saving an edit under its own name is not a clash with itself.
    QTest::newRow("unchanged edit") << 0 << "Family" << int(QDialog::Accepted) << 0 << 2 << "";
    QTest::newRow("rename to taken") << 1 << "Family" << int(QDialog::Rejected) << 1 << 2
                                     << "DLG_GROUP_ERR_TAKEN";
}

void GroupDlgTest::saveTable()
{
    QFETCH(int, groupId);
    QFETCH(QString, name);
    QFETCH(int, result);
    QFETCH(int, pkidAfter);
    QFETCH(int, groups);
    QFETCH(QString, boxKey);

    GroupWorld world;
    uitest::BoxRecorder boxes;
    bool stayedOpen = false;
    QString nameAfterRefusal;
    CGroupDlg dialog(world.app, groupId);
    // If Save was refused, the dialog has not ended, so Cancel ends it after the kept text is
    // recorded. The hook hands back the dialog's result as DoModal's.
    uitest::ModalHook hook([&](QDialog& d) {
        auto& g = static_cast<CGroupDlg&>(d);
        g.NameEdit()->SetText(name);
        g.SaveButton()->click();
        if (!g.IsEnded()) {
            // A refused write leaves the dialog open with the text kept.
            stayedOpen = true;
            nameAfterRefusal = g.NameEdit()->Text();
            g.CancelButton()->click();
        }
        return d.result();
    });
    QCOMPARE(dialog.DoModal(), result);
    QCOMPARE(dialog.GroupId(), pkidAfter);
    QCOMPARE(world.database.db().CountTableRows("tblGroup"), groups);
    if (boxKey.isEmpty()) {
        QVERIFY(boxes.boxes.empty());
        QVERIFY(!stayedOpen);
    } else {
        QCOMPARE(int(boxes.boxes.size()), 1);
        // Only the text before the first % is compared, because the placeholder gets filled in.
        // When there is no %, indexOf gives -1 and left(-1) keeps the whole string.
        const QString expected = LangText(world.database.language(), boxKey);
        QVERIFY2(boxes.boxes[0].text.startsWith(expected.left(expected.indexOf(u'%'))),
                 qPrintable(boxes.boxes[0].text));
        QVERIFY(stayedOpen);
        QCOMPARE(nameAfterRefusal, name);
    }
}

void GroupDlgTest::editLoadsTheGroup()
{
    GroupWorld world;
    CGroupDlg dialog(world.app, 1);
    uitest::ModalHook hook([&](QDialog& d) {
        auto& g = static_cast<CGroupDlg&>(d);
        // On failure QCOMPARE returns from the function it sits in. Wrapping the checks in a void
        // lambda lets them live inside a hook that must return int.
        [&] {
            QCOMPARE(g.windowTitle(), LangText(world.database.language(), "DLG_GROUP_EDIT"));
            QCOMPARE(g.NameEdit()->Text(), QStringLiteral("Friends"));
            QCOMPARE(g.CommentEdit()->Text(), QStringLiteral("fr"));
        }();
        g.show();
        // The screenshot is taken only when the window was actually exposed; the test goes on
        // either way.
        if (QTest::qWaitForWindowExposed(&g))
            uitest::SaveScreenshot(g, QStringLiteral("group_dialog"));
        g.NameEdit()->SetText(QStringLiteral("Best friends"));
        g.SaveButton()->click();
        return d.result();
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Accepted));
    QCOMPARE(dialog.Name(), QStringLiteral("Best friends"));
    // The comment is left as loaded, so only the name changes in the stored row.
    QCOMPARE(world.database.Value("SELECT Name || '/' || Comment FROM tblGroup WHERE PKID = 1"),
             std::string("Best friends/fr"));
}

void GroupDlgTest::pasteFollowsTheClipboard()
{
    GroupWorld world;
    CGroupDlg dialog(world.app, -1);
    uitest::ModalHook hook([&](QDialog& d) {
        auto& g = static_cast<CGroupDlg&>(d);
        [&] {
            QCOMPARE(CommandId(g.PasteAction()), CGroupDlg::kPasteCommand);
            QCOMPARE(g.PasteAction()->text(), QStringLiteral("&Paste"));
            QVERIFY(!g.PasteAction()->icon().isNull());

            // With only an image on the clipboard there is no text, so Paste is expected to be
            // disabled when the menu opens. Its state is worked out again each time ShowPasteMenu
            // runs.
            QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
            g.ShowPasteMenu(QPoint(10, 10));
            QVERIFY(!g.PasteAction()->isEnabled());
            g.PasteMenu()->close();

            QGuiApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
            g.ShowPasteMenu(QPoint(10, 10));
            QVERIFY(g.PasteAction()->isEnabled());
            g.PasteAction()->trigger();
            g.PasteMenu()->close();
            QCOMPARE(g.CommentEdit()->Text(), QStringLiteral("from the clipboard"));
        }();
        // The run closes as Rejected; every check happens inside the hook.
        return int(QDialog::Rejected);
    });
    dialog.DoModal();
}

void GroupDlgTest::deleteDialogUntouchedKeepsTheContacts()
{
    TestDatabase database;
    CDelGroupDlg dialog(database.language(), QStringLiteral("Family"));
    uitest::ModalHook hook([](QDialog& d) {
        static_cast<CDelGroupDlg&>(d).OkButton()->click();
        return d.result();
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Accepted));
    // Left untouched, the dialog reports choice 0; choosing to delete the contacts gives 1.
    QCOMPARE(dialog.Choice(), 0);
}

void GroupDlgTest::deleteDialogChoiceAndText()
{
    TestDatabase database;
    // The name carries markup so the test can show that the message label receives the name
    // exactly as given.
    CDelGroupDlg dialog(database.language(), QStringLiteral("<b>Family</b>"));
    uitest::ModalHook hook([](QDialog& d) {
        auto& g = static_cast<CDelGroupDlg&>(d);
        QTest::mouseClick(g.DeleteContactsButton(), Qt::LeftButton);
        g.OkButton()->click();
        return d.result();
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Accepted));
    QCOMPARE(dialog.Choice(), 1);
    QCOMPARE(dialog.windowTitle(), LangText(database.language(), "DLG_DELGROUP_TITLE"));
    QCOMPARE(dialog.MessageLabel()->text(),
             InsertValues(LangText(database.language(), "MSG_DELETE_GROUP"), {QStringLiteral("<b>Family</b>")}));
}

UI_TEST_CLASS(GroupDlgTest)
#include "GroupDlgTest.moc"

/*
 * Exercises the template dialog's save checks, the loading of an existing row, the adding of new
 * tags and the text field's context menu. World seeds a test database with one template row (PKID
 * 1, named 'Taken') and points the app objects at it. Boxes records every message box raised while
 * it lives, so a failed save can be checked without blocking. Open lets the dialog set itself up
 * through its modal run, then returns it so each test can call its handlers directly.
 */
#include "tests/support/db/TestDatabase.h"
#include "ui/base/LangText.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/InputDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"
#include "ui/dialogs/TemplateDlg.h"

#include "QtTestMain.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// For its lifetime, records the text of each message box and answers Ok so that none blocks; the
// destructor clears the handler so later tests get the default behaviour again.
struct Boxes {
    QStringList texts;
    Boxes()
    {
        CMessageBox::SetHandler([this](const CMessageBox::Request& r) {
            texts << r.text;
            return QMessageBox::Ok;
        });
    }
    ~Boxes() { CMessageBox::SetHandler({}); }
};

// A fresh database holding the single row 'Taken' / 'old text' under PKID 1; app borrows pointers
// to t's language and db, so t must outlive any dialog built from app.
struct World {
    TestDatabase t;
    AppObjects app;
    World()
    {
        t.Exec("INSERT INTO tblTemplates(PKID, NAME, DESCRIPTION) VALUES(1, 'Taken', 'old text')");
        app.language = &t.language();
        app.db = &t.db();
    }
    // Looks a language key up in the test database's language table, so expectations follow the
    // loaded strings rather than fixed text.
    QString Text(const char* key) { return LangText(t.language(), key); }
};

// The dialog prepared as its modal run prepares it.
std::unique_ptr<CTemplateDlg> Open(World& w, std::int64_t pkid)
{
    auto dialog = std::make_unique<CTemplateDlg>(w.app, pkid);
    // The hook returns -1 without running an event loop, so DoModal prepares the dialog and
    // returns at once; clearing the hook afterwards keeps it from catching later modal runs.
    CModal::SetHook([](QDialog&) { return -1; });
    dialog->DoModal();
    CModal::SetHook({});
    return dialog;
}

} // namespace

class TemplateDlgTest : public QObject {
    Q_OBJECT

private slots:
    // pkid 0 opens a new template and 1 edits the seeded row; box names the language key of the
    // expected message, or is empty when the save must succeed. 'taken' saving shows the duplicate
    // check is case-sensitive, and row 1 keeping its own name 'Taken' is not counted as a
    // duplicate.
    void saveChecks_data()
    {
        QTest::addColumn<qint64>("pkid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("box"); // empty: saved
        QTest::newRow("spaces-only name") << qint64(0) << "   " << "text" << "DLG_TEMPL_ERR_NO_NAME";
        QTest::newRow("empty text") << qint64(0) << "Name" << " \n " << "DLG_TEMPL_ERR_NO_CONTENT";
        QTest::newRow("existing name") << qint64(0) << "Taken" << "text" << "DLG_TEMPL_ERR_NAME_EXISTS";
        QTest::newRow("other letter case") << qint64(0) << "taken" << "text" << "";
        QTest::newRow("unchanged name") << qint64(1) << "Taken" << "new text" << "";
    }
    void saveChecks()
    {
        QFETCH(qint64, pkid);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, box);
        World w;
        Boxes boxes;
        auto dialog = Open(w, pkid);
        dialog->NameEdit()->SetText(name);
        dialog->TextEdit()->setPlainText(text);
        dialog->OnSave();
        if (box.isEmpty()) {
            QVERIFY(boxes.texts.isEmpty());
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            // Saved text is compared with the trimmed input, so surrounding blanks and newlines
            // are dropped.
            QCOMPARE(dialog->GetTemplateText(), text.trimmed());
            return;
        }
        QCOMPARE(boxes.texts.size(), 1);
        // Only the part before the first '%' is compared, because the shown message may fill in
        // placeholders; for example, "Name %s exists" is checked as the prefix "Name ".
        QVERIFY(boxes.texts[0].startsWith(w.Text(box.toUtf8().constData()).section(u'%', 0, 0)));
        QVERIFY(!dialog->IsEnded());
        // A refused save leaves only the seeded row in the table.
        QCOMPARE(w.t.Value("SELECT count(*) FROM tblTemplates"), std::string("1"));
    }

    void editingLoadsTheRowAndAGoneRowKeepsTheDialogOpen()
    {
        World w;
        Boxes boxes;
        auto dialog = Open(w, 1);
        QCOMPARE(dialog->windowTitle(), w.Text("DLG_TEMPL_EDIT"));
        QCOMPARE(dialog->NameEdit()->Text(), QStringLiteral("Taken"));
        QCOMPARE(dialog->TextEdit()->toPlainText(), QStringLiteral("old text"));
        // Deleting the row after it has loaded makes the update fail, which must show
        // MSG_INSERT_FAILED and keep both the dialog and the typed text.
        w.t.Exec("DELETE FROM tblTemplates");
        dialog->TextEdit()->setPlainText(QStringLiteral("kept"));
        dialog->OnSave();
        QCOMPARE(boxes.texts, QStringList{w.Text("MSG_INSERT_FAILED")});
        QVERIFY(!dialog->IsEnded());
        QCOMPARE(dialog->TextEdit()->toPlainText(), QStringLiteral("kept"));
    }

    // Each OnNewTag asks for a name through a modal input dialog; the hook types T1, T2, … and
    // accepts. 124 tags after 120 additions means the dialog starts with 4 tags, and each new tag
    // is also written into the text between guillemets.
    void everyNewTagIsInsertedAndOfferedAgain()
    {
        World w;
        auto dialog = Open(w, 0);
        int asked = 0;
        CModal::SetHook([&](QDialog& d) {
            auto& input = static_cast<CInputDlg&>(d);
            input.Edit()->setText(QStringLiteral("T%1").arg(++asked));
            input.accept();
            return input.result();
        });
        for (int i = 0; i < 120; ++i)
            dialog->OnNewTag();
        CModal::SetHook({});
        QCOMPARE(dialog->Tags().size(), 124);
        QVERIFY(dialog->TextEdit()->toPlainText().endsWith(QStringLiteral("\u00ABT119\u00BB\u00ABT120\u00BB")));
        // The 120th new tag can be chosen from the text's menu.
        dialog->TextEdit()->clear();
        // The menu is built from the current tag list, so the 120th tag must appear and, when
        // triggered, insert «T120» into the emptied text.
        QMenu* menu = dialog->BuildTextMenu();
        QAction* last = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("\u00ABT120\u00BB"))
                last = action;
        QVERIFY(last);
        last->trigger();
        QCOMPARE(dialog->TextEdit()->toPlainText(), QStringLiteral("\u00ABT120\u00BB"));
        delete menu;
    }

    // The first tag is the GSM contacts column name in guillemets. Cut and Copy follow the
    // selection when the menu is built, so the menu is rebuilt after selectAll; the caller deletes
    // each menu it gets.
    void textMenuEnablesTheClipboardCommands()
    {
        World w;
        auto dialog = Open(w, 0);
        QCOMPARE(dialog->Tags().first(), QStringLiteral("\u00AB%1\u00BB").arg(w.Text("LV_CONTACTS_GSM")));
        dialog->TextEdit()->setPlainText(QStringLiteral("abc"));
        QMenu* menu = dialog->BuildTextMenu();
        const auto find = [&](const char* key) {
            for (QAction* action : menu->actions())
                if (action->text() == w.Text(key))
                    return action;
            return static_cast<QAction*>(nullptr);
        };
        QVERIFY(!find("Cut")->isEnabled());
        QVERIFY(!find("Copy")->isEnabled());
        delete menu;
        dialog->TextEdit()->selectAll();
        menu = dialog->BuildTextMenu();
        QVERIFY(find("Cut")->isEnabled());
        QVERIFY(find("Copy")->isEnabled());
        delete menu;
    }
};

// Registers the class with the shared Qt test main.
UI_TEST_CLASS(TemplateDlgTest)
#include "TemplateDlgTest.moc"

/*
 * Tests the new-message composer dialog end to end inside a ComposerWorld fixture, which supplies
 * the database, gateway client, language text, message-box log and the Run call that shows the
 * dialog and runs a check against it. Most tests either seed tables through w.data.Exec or build a
 * CNewMsgDlg and queue recipients before Run shows it. The checks then drive the dialog's widgets
 * with real key and mouse events, or call its handlers directly, and compare rows, menus,
 * clipboard text and visibility. The helpers in the anonymous namespace read recipient numbers,
 * select rows and look up menu actions by command id.
 */
#include "core/gateway/TcpIpClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/controls/ACEdit.h"
#include "ui/controls/ACListWnd.h"
#include "ui/controls/EditableListCtrl.h"
#include "ui/controls/InfoStatic.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"
#include "ui/dialogs/NewMsgDlg.h"

#include "Artifacts.h"
#include "ComposerWorld.h"
#include "QtTestMain.h"

#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using testsupport::TestDatabase;

using uitest::ComposerWorld;

namespace {

// Collects the first column of every recipient row, which holds the number, so that one QCOMPARE
// can check both the contents and the order of the whole list.
QStringList Numbers(const CNewMsgDlg& d)
{
    QStringList numbers;
    for (const auto& row : d.RecipientList()->Rows())
        numbers << QString::fromStdString(row.At(0));
    return numbers;
}

// Clears the selection first, so rows picked by an earlier step never add to the rows a test
// expects to act on, and then selects each index as a whole row.
void SelectRows(CNewMsgDlg& d, std::initializer_list<int> rows)
{
    auto* list = d.RecipientList();
    list->clearSelection();
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Returns the first action whose command id matches, or nullptr when there is none; the paste
// check in the right-click test uses that null result as a test for presence.
QAction* ActionOf(QMenu* menu, int id)
{
    for (QAction* action : menu->actions())
        if (CommandId(action) == id)
            return action;
    return nullptr;
}

} // namespace

// Each private slot is one test case; Qt's test runner calls a slot ending in _data before the
// slot of the same name and runs that test once per row it adds.
class NewMsgDlgTest : public QObject {
    Q_OBJECT
private slots:
    void newMessageOpensEmpty();
    void draftSenders_data();
    void draftSenders();
    void draftNumberComesFromItsBareNumber();
    void senderRuleShowsTheCustomSenderEdit();
    void presetQueryAddsItsContacts();
    void typedNumberIsCheckedAndAdded();
    void takenSuggestionAddsItsNumber();
    void returnNeverEndsTheComposer();
    void pastedLinesBecomeRows();
    void deleteKeyRemovesTheSelectedRows();
    void copyPutsTheSelectedRowsOnTheClipboard();
    void listMenuEnableRules_data();
    void listMenuEnableRules();
    void messageEditKeys();
    void tagMenuFollowsTheColumns();
    void rightClickOnTheMessageOpensTheTagMenu();
    void everyTemplateInserts();
    void toButtonShowsBothLoadCommandsDirectly();
    void longNumbersAndCaptionsShowWhole();
};

// A fresh composer has four recipient columns, four sender entries with the first one chosen, no
// custom sender edit, the prompt in the message edit, and a total line of type 2 that counts zero
// recipients.
void NewMsgDlgTest::newMessageOpensEmpty()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        QCOMPARE(d.windowTitle(), w.Text("DLG_MSG_NEW"));
        QCOMPARE(d.RecipientList()->ColumnCount(), 4);
        QCOMPARE(d.RecipientList()->GetColumnCaption(0), w.Text("LV_CONTACTS_GSM"));
        QCOMPARE(d.SenderCombo()->count(), 4);
        QCOMPARE(d.SenderCombo()->currentIndex(), 0);
        QVERIFY(!d.SenderEdit()->isVisible());
        QVERIFY(d.MessageEdit()->IsPromptShown());
        // InsertValues fills the placeholder of the language text, so the expected line for a
        // count of 0 is built the same way the dialog builds it.
        QCOMPARE(d.TotalLine()->text(), InsertValues(w.Text("DLG_MSG_TXT_TOTALRECIPIENTS"), {"0"}));
        QCOMPARE(d.TotalLine()->Type(), 2);
        // Focus only arrives once the dialog's event loop has run, so QTRY_VERIFY keeps polling
        // instead of checking once.
        QTRY_VERIFY(d.RecipientEdit()->hasFocus());
        uitest::SaveScreenshot(d, QStringLiteral("new-message"));
    });
}

// Each row gives the FROM value stored in a draft, the sender combo index expected after loading,
// and whether the custom sender edit shows.
void NewMsgDlgTest::draftSenders_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("custom");
    // Digit-only senders select their matching entry, for example "4479" gives index 1, while
    // "555" matches none and leaves index -1 with the custom edit hidden. Any letter selects the
    // alphanumeric entry at index 3 and puts the stored text in the custom edit.
    QTest::newRow("digits of an entry") << "4479" << 1 << false;
    QTest::newRow("digits of no entry") << "555" << -1 << false;
    QTest::newRow("letters") << "Shop" << 3 << true;
    QTest::newRow("letters and digits") << "Shop24" << 3 << true;
}

void NewMsgDlgTest::draftSenders()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    QFETCH(bool, custom);
    ComposerWorld w;
    // The stored sender is spliced straight into the SQL text, so every row's value is kept free
    // of quote characters.
    w.data.Exec("INSERT INTO tblDraft(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `BATCH`) VALUES('" +
                stored.toStdString() + "', '447946000003', 'Eve Lind', 'Hello', 'spring');");
    // With the trailing argument the dialog opens on the inserted draft, as the DLG_MSG_EDIT title
    // shows, and takes its sender, message and batch from that row.
    w.Run([&](CNewMsgDlg& d) {
        QCOMPARE(d.windowTitle(), w.Text("DLG_MSG_EDIT"));
        QCOMPARE(d.SenderCombo()->currentIndex(), index);
        QCOMPARE(d.SenderEdit()->isVisible(), custom);
        if (custom)
            QCOMPARE(d.SenderEdit()->Text(), stored);
        QCOMPARE(d.MessageEdit()->Text(), QStringLiteral("Hello"));
        QCOMPARE(d.BatchEdit()->Text(), QStringLiteral("spring"));
    }, 1);
}

void NewMsgDlgTest::draftNumberComesFromItsBareNumber()
{
    ComposerWorld w;
    // The display form "Office 2 (441234567)" would give 2441234567.
    w.data.Exec("INSERT INTO tblDraft(`FROM`, `TO`, `CONTACT`, `MESSAGE`) VALUES('Shop', '441234567', 'Office 2', '');");
    // The number comes from TO, and CONTACT "Office 2" is split into name "Office" and surname
    // "2". With a recipient present, the total line changes to type 1.
    w.Run([&](CNewMsgDlg& d) {
        QCOMPARE(Numbers(d), QStringList{"441234567"});
        QCOMPARE(d.RecipientList()->Rows()[0], (msg::RecipientRow{"441234567", "", "Office", "2"}));
        QCOMPARE(d.TotalLine()->Type(), 1);
    }, 1);
}

void NewMsgDlgTest::senderRuleShowsTheCustomSenderEdit()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        // Index 3 is the alphanumeric entry. OnSenderChange is called by hand after each index
        // change, so the check depends on the handler and not on any signal connection.
        d.SenderCombo()->setCurrentIndex(3);
        d.OnSenderChange();
        QVERIFY(d.SenderEdit()->isVisible());
        QTRY_VERIFY(d.SenderEdit()->hasFocus());
        d.SenderCombo()->setCurrentIndex(0);
        d.OnSenderChange();
        QVERIFY(!d.SenderEdit()->isVisible());
    });

    // Before any login there are no senders: the alphanumeric entry is still there.
    ComposerWorld none(std::vector<std::string>{});
    // With no senders in the world and none on the client, only the alphanumeric entry is left. It
    // is the chosen entry, so the custom edit shows without any user action.
    none.client->SetSenderNames({});
    none.Run([&](CNewMsgDlg& d) {
        QCOMPARE(d.SenderCombo()->count(), 1);
        QCOMPARE(d.SenderCombo()->itemText(0), none.Text("Alphanumeric"));
        QVERIFY(d.SenderEdit()->isVisible());
    });
}

void NewMsgDlgTest::presetQueryAddsItsContacts()
{
    ComposerWorld w;
    // The dialog is built before Run so that a preset query and numbers can be queued before it
    // shows.
    CNewMsgDlg dialog(w.app);
    dialog.SetPresetContactQuery("SELECT c.`PKID`, `GSM`, `TITLE`, `NAME`, `SURNAME` FROM tblContact c ORDER BY `GSM`;");
    // "0044 (0)20 7946 0000" becomes 442079460000 and comes first, while "abc" adds nothing. The
    // rows from the query follow in GSM order, each with its title, name and surname.
    dialog.AddRecipientByNumber("0044 (0)20 7946 0000");
    dialog.AddRecipientByNumber("abc");
    w.Run(dialog, [&](CNewMsgDlg& d) {
        QCOMPARE(Numbers(d), (QStringList{"442079460000", "441234567", "447946000001", "447946000003"}));
        QCOMPARE(d.RecipientList()->Rows()[2], (msg::RecipientRow{"447946000001", "Mr", "Sean", "O'Brien"}));
        QCOMPARE(d.TotalLine()->text(), InsertValues(w.Text("DLG_MSG_TXT_TOTALRECIPIENTS"), {"4"}));
    });
}

void NewMsgDlgTest::typedNumberIsCheckedAndAdded()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        // "12ab" fails the number check. Exactly one message box shows the phone-number error, the
        // text stays in the edit for correction, and no row is added.
        d.RecipientEdit()->setText(QStringLiteral("12ab"));
        d.OnAddTypedNumber();
        QCOMPARE(w.boxes, std::vector<QString>{w.Text("DLG_MSG_ERR_PHONENUM")});
        QCOMPARE(d.RecipientEdit()->text(), QStringLiteral("12ab"));
        QCOMPARE(d.RecipientList()->RowCount(), 0);

        // "+44 7946 000003" becomes 447946000003 and is matched to the contact Eve Lind. A
        // successful add clears the edit.
        d.RecipientEdit()->setText(QStringLiteral("+44 7946 000003"));
        d.AddButton()->click();
        QCOMPARE(d.RecipientList()->Rows()[0], (msg::RecipientRow{"447946000003", "Ms", "Eve", "Lind"}));
        QCOMPARE(d.RecipientEdit()->text(), QString());
        // A number of no contact comes with empty name fields.
        d.RecipientEdit()->setText(QStringLiteral("5550100"));
        d.AddButton()->click();
        QCOMPARE(d.RecipientList()->Rows()[1], (msg::RecipientRow{"5550100", "", "", ""}));
        QCOMPARE(d.TotalLine()->text(), InsertValues(w.Text("DLG_MSG_TXT_TOTALRECIPIENTS"), {"2"}));
    });
}

void NewMsgDlgTest::takenSuggestionAddsItsNumber()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        d.RecipientEdit()->setFocus();
        // Typing part of a contact name opens the suggestion list. Down moves onto the first
        // suggestion and writes it into the edit as the number, two spaces, then the contact in
        // parentheses.
        QTest::keyClicks(d.RecipientEdit(), QStringLiteral("Office"));
        QTRY_VERIFY(d.RecipientEdit()->IsListVisible());
        QTest::keyClick(d.RecipientEdit(), Qt::Key_Down);
        QCOMPARE(d.RecipientEdit()->text(), QStringLiteral("441234567  (Office 2)"));
        // Return first closes the list, then adds.
        QTest::keyClick(d.RecipientEdit(), Qt::Key_Return);
        QCOMPARE(d.RecipientList()->RowCount(), 0);
        // The second Return adds only the number part of the suggestion text, and the dialog stays
        // open.
        QTest::keyClick(d.RecipientEdit(), Qt::Key_Return);
        QCOMPARE(Numbers(d), QStringList{"441234567"});
        QVERIFY(d.isVisible());
    });
}

void NewMsgDlgTest::returnNeverEndsTheComposer()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        // Return is pressed on each focused widget, including both buttons and the list. The class
        // name in the failure message shows which widget closed or ended the dialog.
        for (QWidget* field : std::initializer_list<QWidget*>{d.BatchEdit(), d.SenderCombo(), d.CancelButton(),
                                                              d.SendButton(), d.RecipientList()}) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY2(d.isVisible() && !d.IsEnded(), qPrintable(field->metaObject()->className()));
        }
        // No push button may be default or auto-default, because in a Qt dialog Return presses
        // such a button.
        for (QPushButton* button : d.findChildren<QPushButton*>())
            QVERIFY(!button->autoDefault() && !button->isDefault());
    });
}

void NewMsgDlgTest::pastedLinesBecomeRows()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        // The first line holds a number, title, name and surname separated by tabs, and 0044
        // becomes 44. The blank line and the "no number" line add no row, so exactly one row
        // results.
        QGuiApplication::clipboard()->setText(
            QStringLiteral("0044 7946 000009\tDr\tAnna\tBerg\r\n\r\nno number\tMr\tX\tY\r\n"));
        d.RecipientList()->setFocus();
        QTest::keyClick(d.RecipientList(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(d.RecipientList()->RowCount(), 1);
        QCOMPARE(d.RecipientList()->Rows()[0], (msg::RecipientRow{"447946000009", "Dr", "Anna", "Berg"}));
        QCOMPARE(d.TotalLine()->text(), InsertValues(w.Text("DLG_MSG_TXT_TOTALRECIPIENTS"), {"1"}));

        // A paste replaces the selected rows.
        SelectRows(d, {0});
        // With row 0 selected, the two newline-separated numbers replace that row rather than
        // adding to it. OnPaste is called directly here instead of through a key.
        QGuiApplication::clipboard()->setText(QStringLiteral("5550101\n5550102"));
        d.OnPaste();
        QCOMPARE(Numbers(d), (QStringList{"5550101", "5550102"}));
    });
}

void NewMsgDlgTest::deleteKeyRemovesTheSelectedRows()
{
    ComposerWorld w;
    CNewMsgDlg dialog(w.app);
    // Five recipients are queued before the dialog shows, so the rows exist when Run starts.
    for (const char* number : {"5550100", "5550101", "5550102", "5550103", "5550104"})
        dialog.AddRecipientByNumber(number);
    w.Run(dialog, [&](CNewMsgDlg& d) {
        // Selecting rows 1 and 3 removes 5550101 and 5550103. The three rows left keep their
        // order, and the total line drops to 3.
        SelectRows(d, {1, 3});
        d.RecipientList()->setFocus();
        QTest::keyClick(d.RecipientList(), Qt::Key_Delete);
        QCOMPARE(Numbers(d), (QStringList{"5550100", "5550102", "5550104"}));
        QCOMPARE(d.TotalLine()->text(), InsertValues(w.Text("DLG_MSG_TXT_TOTALRECIPIENTS"), {"3"}));
    });
}

void NewMsgDlgTest::copyPutsTheSelectedRowsOnTheClipboard()
{
    ComposerWorld w;
    CNewMsgDlg dialog(w.app);
    for (const char* number : {"447946000001", "5550101", "447946000003"})
        dialog.AddRecipientByNumber(number);
    w.Run(dialog, [&](CNewMsgDlg& d) {
        SelectRows(d, {0, 2});
        d.RecipientList()->setFocus();
        // Copy writes each selected row as its four fields, each followed by a tab, then CRLF;
        // rows 0 and 2 are the two known contacts. The following Ctrl+X removes them both, leaving
        // only 5550101.
        QTest::keyClick(d.RecipientList(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("447946000001\tMr\tSean\tO'Brien\t\r\n447946000003\tMs\tEve\tLind\t\r\n"));
        QTest::keyClick(d.RecipientList(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(Numbers(d), QStringList{"5550101"});
    });
}

void NewMsgDlgTest::listMenuEnableRules_data()
{
    // Each row gives the clipboard text, whether a row is selected, and whether Paste is expected
    // to be enabled.
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("paste");
    // Paste is enabled for an empty clipboard and for tab-separated number lines, and disabled for
    // the fifteen-digit string and for prose. Cut, Copy and Delete follow the selection, and
    // Select All stays enabled throughout.
    QTest::newRow("empty clipboard, nothing selected") << "" << false << true;
    QTest::newRow("number lines, a row selected") << "447946000001\tAnna\r\n" << true << true;
    QTest::newRow("fifteen characters") << "123456789012345" << true << false;
    QTest::newRow("a letter's text") << "Dear customer, thank you" << false << false;
}

void NewMsgDlgTest::listMenuEnableRules()
{
    QFETCH(QString, clipboard);
    QFETCH(bool, selected);
    QFETCH(bool, paste);
    ComposerWorld w;
    CNewMsgDlg dialog(w.app);
    dialog.AddRecipientByNumber("5550100");
    w.Run(dialog, [&](CNewMsgDlg& d) {
        QGuiApplication::clipboard()->setText(clipboard);
        if (selected)
            SelectRows(d, {0});
        // The list menu is opened directly at a global point. Hiding it at the end ensures the
        // next data row doesn't start with a popup still open.
        d.ShowListMenu(d.mapToGlobal(QPoint(20, 20)));
        QMenu* menu = d.ListMenu();
        for (int id : {CNewMsgDlg::kCmdCut, CNewMsgDlg::kCmdCopy, CNewMsgDlg::kCmdDelete})
            QCOMPARE(ActionOf(menu, id)->isEnabled(), selected);
        QCOMPARE(ActionOf(menu, CNewMsgDlg::kCmdPaste)->isEnabled(), paste);
        QVERIFY(ActionOf(menu, CNewMsgDlg::kCmdSelectAll)->isEnabled());
        menu->hide();
    });
}

void NewMsgDlgTest::messageEditKeys()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        // Ctrl+Left and Ctrl+B must leave both the cursor and the text unchanged. Ctrl+A, X, V and
        // Z then select, cut to the clipboard, paste back and undo that paste, which leaves the
        // edit empty.
        CXTextEdit* edit = d.MessageEdit();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClicks(edit, QStringLiteral("hello world"));
        const int end = edit->textCursor().position();
        QTest::keyClick(edit, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(edit->textCursor().position(), end);
        QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(edit->Text(), QStringLiteral("hello world"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("hello world"));
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(edit->Text(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello world"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->Text(), QStringLiteral("hello world"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->Text(), QString());
    });
}

void NewMsgDlgTest::tagMenuFollowsTheColumns()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        auto* list = d.RecipientList();
        // Adding "R&D" at column 4 and T5 to T130 after it makes 131 columns, so the tag menu has
        // 131 items, each being a caption in guillemets. The action text doubles the ampersand so
        // Qt shows it rather than treating it as a mnemonic.
        list->InsertColumnIfNew(QStringLiteral("R&D"), 4, 90);
        for (int i = 5; i < 131; ++i)
            list->InsertColumnIfNew(QStringLiteral("T%1").arg(i), i, 90);
        d.BuildTagMenu();
        QCOMPARE(d.ItemCount(), 131);
        QVERIFY(d.IsTagItem(0));
        QCOMPARE(QString::fromStdU16String(d.ItemText(0)), QStringLiteral("\u00AB%1\u00BB").arg(w.Text("LV_CONTACTS_GSM")));
        QCOMPARE(QString::fromStdU16String(d.ItemText(4)), QStringLiteral("\u00ABR&D\u00BB"));
        QCOMPARE(d.TagMenu()->actions()[4]->text(), QStringLiteral("\u00ABR&&D\u00BB"));
        // Items past the 129th insert as well.
        d.TagMenu()->actions()[130]->trigger();
        QCOMPARE(d.MessageEdit()->Text(), QStringLiteral("\u00ABT130\u00BB"));
        QTRY_VERIFY(d.MessageEdit()->hasFocus());

        // With the message edit focused the edit's own items follow the tags.
        QTextCursor cursor = d.MessageEdit()->textCursor();
        cursor.movePosition(QTextCursor::Start);
        d.MessageEdit()->setTextCursor(cursor);
        QGuiApplication::clipboard()->clear();
        d.BuildTagMenu();
        QCOMPARE(d.ItemCount(), 131 + 4);
        QVERIFY(!d.IsTagItem(131));
        QVERIFY(!d.IsTagItem(132));
        QVERIFY(!ActionOf(d.TagMenu(), CNewMsgDlg::kCmdCut)->isEnabled());
        QVERIFY(!ActionOf(d.TagMenu(), CNewMsgDlg::kCmdCopy)->isEnabled());
        QVERIFY(!ActionOf(d.TagMenu(), CNewMsgDlg::kCmdPaste)->isEnabled());
        // The first tag replaces the selection.
        d.MessageEdit()->selectAll();
        // Item 2 is the name column's tag, and inserting it replaces the whole selected text.
        d.TagMenu()->actions()[2]->trigger();
        QCOMPARE(d.MessageEdit()->Text(), QStringLiteral("\u00AB%1\u00BB").arg(w.Text("LV_CONTACTS_NAME")));
    });
}

void NewMsgDlgTest::rightClickOnTheMessageOpensTheTagMenu()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        // A right click on the viewport focuses the message edit and shows the tag menu: four
        // column tags followed by four of the edit's own items.
        QTest::mouseClick(d.MessageEdit()->viewport(), Qt::RightButton, {}, QPoint(10, 10));
        QTRY_VERIFY(d.TagMenu()->isVisible());
        QVERIFY(d.MessageEdit()->hasFocus());
        // Opened from the message edit, the menu ends with the edit's own items.
        QCOMPARE(d.ItemCount(), 4 + 4);
        QVERIFY(ActionOf(d.TagMenu(), CNewMsgDlg::kCmdPaste));
        d.TagMenu()->hide();
    });
}

void NewMsgDlgTest::everyTemplateInserts()
{
    ComposerWorld w;
    // The recursive query inserts 130 templates with pkids 2, 4, … 260, names T1 to T130 and
    // descriptions "text 1" to "text 130". The updates then rename pkid 2 to "R&D" and pkid 6 to
    // "Select All".
    w.data.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 130) "
                "INSERT INTO tblTemplates(`PKID`, `NAME`, `DESCRIPTION`) SELECT i * 2, 'T' || i, 'text ' || i FROM n;");
    w.data.Exec("UPDATE tblTemplates SET `NAME` = 'R&D' WHERE `PKID` = 2;");
    // A user's name that is also a language key stays as the user wrote it.
    w.data.Exec("UPDATE tblTemplates SET `NAME` = 'Select All' WHERE `PKID` = 6;");
    w.Run([&](CNewMsgDlg& d) {
        d.BuildTemplateMenu();
        QMenu* menu = d.TemplateMenu();
        // The menu holds two leading entries, the first being New Template, then one entry per
        // template in order. Template i therefore sits at index 1 + i, so index 131 is T130 and
        // inserts "text 130".
        QCOMPARE(menu->actions().size(), 2 + 130);
        QCOMPARE(CommandId(menu->actions()[0]), CNewMsgDlg::kCmdNewTemplate);
        QCOMPARE(menu->actions()[2]->text(), QStringLiteral("R&&D"));
        QCOMPARE(menu->actions()[4]->text(), QStringLiteral("Select All"));
        QCOMPARE(menu->actions()[0]->text(), w.Text("Insert New"));
        menu->actions()[2 + 129]->trigger();
        QCOMPARE(d.MessageEdit()->Text(), QStringLiteral("text 130"));
        // A template is read by its pkid, whatever was deleted before it.
        w.data.Exec("DELETE FROM tblTemplates WHERE `PKID` = 4;");
        d.MessageEdit()->selectAll();
        // The menu is not rebuilt after the delete, so index 4 still refers to pkid 6 and inserts
        // "text 3". Selecting all first makes that insertion replace the earlier text.
        menu->actions()[2 + 2]->trigger();
        QCOMPARE(d.MessageEdit()->Text(), QStringLiteral("text 3"));
    });
}

void NewMsgDlgTest::toButtonShowsBothLoadCommandsDirectly()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        // The To button's menu holds exactly two plain actions and no submenus: phonebook first,
        // then data file.
        QMenu* menu = d.RecipientsMenu();
        QCOMPARE(menu->actions().size(), 2);
        for (QAction* action : menu->actions())
            QVERIFY(!action->menu());
        QCOMPARE(CommandId(menu->actions()[0]), CNewMsgDlg::kCmdLoadFromPhonebook);
        QCOMPARE(CommandId(menu->actions()[1]), CNewMsgDlg::kCmdLoadFromDataFile);
        QCOMPARE(menu->actions()[0]->text(), w.Text("Load from phonebook"));
        QCOMPARE(menu->actions()[1]->text(), w.Text("Load from data file"));
    });
}

void NewMsgDlgTest::longNumbersAndCaptionsShowWhole()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        // Fifteen-digit numbers must fit whole in column 0, and every column must be at least as
        // wide as its header caption asks.
        for (const char* number : {"491510000012345", "447946000099999", "4915100000"})
            d.AppendRecipientRow(number, "Mr", "Name", "Surname");
        auto* list = d.RecipientList();
        const QFontMetrics metrics(list->font());
        QVERIFY(list->columnWidth(0) > metrics.horizontalAdvance(QStringLiteral("491510000012345")));
        for (int column = 0; column < list->ColumnCount(); ++column)
            QVERIFY(list->columnWidth(column) >= list->horizontalHeader()->sectionSizeHint(column));
        // The tag button shows its arrow: it is wider than its text asks.
        QVERIFY(d.TagButton()->sizeHint().width() >
                QPushButton(d.TagButton()->text()).sizeHint().width());
        uitest::SaveScreenshot(d, QStringLiteral("composer_long_numbers"));
    });
}

// The test class is declared with Q_OBJECT inside this .cpp file, so the generated moc file has to
// be included after it.
UI_TEST_CLASS(NewMsgDlgTest)
#include "NewMsgDlgTest.moc"

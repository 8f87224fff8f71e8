// The composer's size line and its Save and Send: what the user sees while
// typing, what each check refuses, and the rows written for each recipient.

#include "ui/controls/ACEdit.h"
#include "ui/controls/EditableListCtrl.h"
#include "ui/controls/InfoStatic.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/TemplateDlg.h"

#include "Artifacts.h"
#include "ComposerWorld.h"
#include "QtTestMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using uitest::ComposerWorld;
using Rows = std::vector<std::vector<std::string>>;

namespace {

constexpr int kCustomSender = 3; // the alphanumeric entry of the world's senders

// What a composer did after its write.
struct Hooks {
    // Calls to the send-now and folders-changed callbacks, read by the tests after Run returns.
    int sendNow = 0;
    int foldersChanged = 0;
    // Outbox rows already committed when the send began.
    std::string outboxAtSend;

    // Must be called before Run so both callbacks are installed when Save or Send writes; the
    // send-now callback also checks the owner it is given.
    void Attach(CNewMsgDlg& dialog, ComposerWorld& w)
    {
        dialog.SetSendNow([this, &w, &dialog](QWidget* owner) {
            QCOMPARE(owner, static_cast<QWidget*>(&dialog));
            // A nonzero result means no transaction is open, so the rows were committed before
            // send-now was asked to start.
            QVERIFY(sqlite3_get_autocommit(w.data.handle()));
            outboxAtSend = w.data.Value("SELECT count(*) FROM tblOutbox");
            ++sendNow;
        });
        dialog.SetFoldersChanged([this] { ++foldersChanged; });
    }
};

// Object name of the application's focused widget, or an empty string when nothing has focus;
// QTRY_COMPARE polls it because focus moves through the event loop.
QString FocusName()
{
    const QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QString();
}

// The table name is pasted into the SQL text, so only the fixed table names used in these tests
// are passed.
std::string Count(ComposerWorld& w, const char* table)
{
    return w.data.Value(std::string("SELECT count(*) FROM ") + table);
}

} // namespace

class NewMsgQueueTest : public QObject {
    Q_OBJECT
private slots:
    void sizeLine_data();
    void sizeLine();
    void checksWriteNothing_data();
    void checksWriteNothing();
    void elevenCharacterSenderIsUsed();
    void eachRecipientGetsItsOwnTextCodingAndSize();
    void editedDraftIsReplacedByTheNewRows();
    void refusedRowKeepsTheDraftAndTheDialog();
    void captionCountsEveryThousandRows();
    void sendNowOnlyAfterASendWhileLoggedIn_data();
    void sendNowOnlyAfterASendWhileLoggedIn();
    void newTemplateIsSavedAndInserted();
};

// Each row gives the typed text, the remaining count and part count in the size line, the coding
// shown, and the size line's type. Worked: 160 plain letters fill one GSM7 part exactly and leave
// 0; 161 need two parts and leave 2 × 153 − 161 = 145; 80 euro signs count two septets each and
// also fill 160.
void NewMsgQueueTest::sizeLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QString>("parts");
    QTest::addColumn<QString>("coding");
    QTest::addColumn<int>("type");
    QTest::newRow("empty") << "" << "160" << "1" << "GSM7" << 2;
    QTest::newRow("160 septets") << QString(160, u'a') << "0" << "1" << "GSM7" << 1;
    QTest::newRow("161 septets") << QString(161, u'a') << "145" << "2" << "GSM7" << 1;
    QTest::newRow("80 euro signs") << QString(80, QChar(0x20AC)) << "0" << "1" << "GSM7" << 1;
    // UTF16 parts hold 70 characters; 71 need two parts of 67, leaving 2 × 67 − 71 = 63.
    QTest::newRow("70 cyrillic") << QString(70, QChar(0x0416)) << "0" << "1" << "UTF16" << 1;
    QTest::newRow("71 cyrillic") << QString(71, QChar(0x0416)) << "63" << "2" << "UTF16" << 1;
    // Text containing a tag shows N/A, because its size depends on each recipient's values.
    QTest::newRow("a tag") << "Hi \u00ABName\u00BB" << "N/A" << "N/A" << "N/A" << 0;
    // A lone « with no closing » is counted as plain UTF16 text: six characters leave 70 − 6 = 64.
    QTest::newRow("guillemet and Copy") << "\u00AB Copy" << "64" << "1" << "UTF16" << 1;
}

void NewMsgQueueTest::sizeLine()
{
    QFETCH(QString, text);
    QFETCH(QString, remaining);
    QFETCH(QString, parts);
    QFETCH(QString, coding);
    QFETCH(int, type);
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        // Built from the focused message edit, the menu also holds Cut, Copy
        // and Paste: none of them is a tag.
        d.MessageEdit()->setFocus();
        // Focus arrives through the event loop, so the test waits for it before BuildTagMenu reads
        // the focused edit.
        QTRY_VERIFY(d.MessageEdit()->hasFocus());
        d.BuildTagMenu();
        d.MessageEdit()->insertPlainText(text);
        // Both sides go through InsertValues on the translated template, so the check compares
        // values rather than a hard-coded sentence.
        QCOMPARE(d.SizeLine()->text(), InsertValues(w.Text("DLG_MSG_TXT_SMSINFO"), {remaining, parts}));
        QCOMPARE(d.SizeLine()->Type(), type);
        QCOMPARE(d.CodingLine()->text(), InsertValues(w.Text("DLG_MSG_TXT_CODINGINFO"), {coding}));
    });
}

// Each row sets up one input that the Send checks refuse, with the text key of the box expected,
// its icon, and where focus should land. The custom flag selects the alphanumeric sender entry so
// that the sender text gets checked. The last row passes every check but has empty text, so the
// dialog asks for confirmation and the world answers No.
void NewMsgQueueTest::checksWriteNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("focus"); // object name of the focused field; empty: unchanged
    const int error = int(CMessageBox::Icon::Error);
    const int warning = int(CMessageBox::Icon::Warning);
    const int question = int(CMessageBox::Icon::Question);
    const int none = int(CMessageBox::Icon::None);
    QTest::newRow("no recipients") << "" << false << "" << "Hi" << "DLG_MSG_ERR_NORECIPIENTS" << error << "recipient";
    // A number containing letters is refused with no icon, and focus goes back to the recipient
    // field.
    QTest::newRow("refused typed number") << "12ab" << false << "" << "Hi" << "DLG_MSG_ERR_PHONENUM" << none
                                          << "recipient";
    QTest::newRow("sender empty") << "5550100" << true << "" << "Hi" << "DLG_MSG_ERR_ALPHANUMERICEMPTY" << warning
                                  << "sender";
    QTest::newRow("sender digits") << "5550100" << true << "0123" << "Hi" << "DLG_MSG_ERR_ALPHANUMERIC_NUMERIC"
                                   << warning << "sender";
    // Twelve characters is one more than the eleven that elevenCharacterSenderIsUsed shows are
    // accepted.
    QTest::newRow("sender of 12") << "5550100" << true << "TwelveCharsX" << "Hi"
                                  << "DLG_MSG_ERR_ALPHANUMERIC_TOOBIG" << warning << "sender";
    QTest::newRow("empty text, No") << "5550100" << false << "" << "" << "DLG_MSG_SENDCONFIRMATION" << question << "";
}

void NewMsgQueueTest::checksWriteNothing()
{
    QFETCH(QString, typed);
    QFETCH(bool, custom);
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(QString, box);
    QFETCH(int, icon);
    QFETCH(QString, focus);
    ComposerWorld w;
    // Every box in this test is answered No, which declines the empty-text confirmation.
    w.answer = QMessageBox::No;
    // Logged in, so a Send that got through would also call send-now; the zero totals at the end
    // show that nothing got that far.
    w.client->SetAccount("user", "secret");
    Hooks hooks;
    CNewMsgDlg dialog(w.app);
    hooks.Attach(dialog, w);
    w.Run(dialog, [&](CNewMsgDlg& d) {
        d.RecipientEdit()->setObjectName(QStringLiteral("recipient"));
        d.SenderEdit()->setObjectName(QStringLiteral("sender"));
        if (custom) {
            // Choosing the entry and calling OnSenderChange directly shows the sender edit before
            // its text is set.
            d.SenderCombo()->setCurrentIndex(kCustomSender);
            d.OnSenderChange();
            d.SenderEdit()->SetText(sender);
        }
        d.MessageEdit()->SetText(text);
        d.RecipientEdit()->setText(typed);
        // Focus starts on Save so the test can tell whether the refusal moved it; the confirmation
        // row expects it to stay there.
        d.SaveButton()->setFocus();
        d.SendButton()->click();
        // Exactly one box per row: the first failing check ends the attempt.
        QCOMPARE(w.boxes, std::vector<QString>{w.Text(box.toUtf8().constData())});
        QCOMPARE(int(w.requests[0].icon), icon);
        if (icon == int(CMessageBox::Icon::Question)) {
            QCOMPARE(w.requests[0].buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(w.requests[0].defaultButton, QMessageBox::No);
        }
        if (focus.isEmpty())
            QVERIFY(d.SaveButton()->hasFocus());
        else
            QTRY_COMPARE(FocusName(), focus);
        QVERIFY(!d.IsEnded());
    });
    // Both tables empty and no callbacks: every refusal happens before any database write.
    QCOMPARE(Count(w, "tblOutbox"), "0");
    QCOMPARE(Count(w, "tblDraft"), "0");
    QCOMPARE(hooks.sendNow + hooks.foldersChanged, 0);
}

void NewMsgQueueTest::elevenCharacterSenderIsUsed()
{
    ComposerWorld w;
    // A registered sender that only begins with the entry's words is used as
    // it stands, never swapped for the custom text.
    w.client->SetSenderNames({"Shop", w.data.language().LookupUtf8("Alphanumeric") + " Ltd",
                              w.data.language().LookupUtf8("Alphanumeric")});
    // Entry 2 is the one named exactly by the language's Alphanumeric text, so it shows the sender
    // edit, and the eleven typed characters pass and become the draft's FROM.
    const int result = w.Run([&](CNewMsgDlg& d) {
        d.RecipientEdit()->setText(QStringLiteral("5550100"));
        d.SenderCombo()->setCurrentIndex(2);
        d.OnSenderChange();
        d.SenderEdit()->SetText(QStringLiteral("ElevenChars"));
        d.MessageEdit()->SetText(QStringLiteral("Hi"));
        d.SaveButton()->click();
    });
    // Accepted with no box, so eleven characters is within the limit.
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(w.boxes.empty());

    w.Run([&](CNewMsgDlg& d) {
        d.RecipientEdit()->setText(QStringLiteral("5550101"));
        // Entry 1 only begins with those words, so the edit stays hidden and the entry's own text
        // is written as the sender.
        d.SenderCombo()->setCurrentIndex(1);
        d.OnSenderChange();
        QVERIFY(!d.SenderEdit()->isVisible());
        d.MessageEdit()->SetText(QStringLiteral("Hi"));
        d.SaveButton()->click();
    });
    QCOMPARE(w.data.Rows("SELECT `FROM`, `TO` FROM tblDraft ORDER BY PKID"),
             (Rows{{"ElevenChars", "5550100"}, {w.data.language().LookupUtf8("Alphanumeric") + " Ltd", "5550101"}}));
}

void NewMsgQueueTest::eachRecipientGetsItsOwnTextCodingAndSize()
{
    ComposerWorld w;
    Hooks hooks;
    CNewMsgDlg dialog(w.app);
    hooks.Attach(dialog, w);
    const int result = w.Run(dialog, [&](CNewMsgDlg& d) {
        // A tag column after the four fixed ones; rows that have no value in it substitute an
        // empty string.
        d.RecipientList()->InsertColumnIfNew(QStringLiteral("Town"), 4, 90);
        // The second row has a Cyrillic town, the third only a number, and the fourth a first name
        // that looks like a tag, so the test can show that substituted values are not expanded
        // again.
        d.RecipientList()->AppendRows({{"4911", "Mr", "Ann", "Lee", "Köln"},
                                       {"4922", "", "", "Lee", "Москва"},
                                       {"4933"},
                                       {"4944", "", "«Surname»", "Berg"}});
        d.BuildTagMenu();
        d.MessageEdit()->SetText(QStringLiteral("Hi \u00ABName\u00BB \u00ABSurname\u00BB, \u00ABTown\u00BB"));
        // While the text holds tags, the dialog-wide coding reads 0; each written row gets its own
        // coding.
        QCOMPARE(d.Coding(), 0);
        d.BatchEdit()->SetText(QStringLiteral("spring"));
        uitest::SaveScreenshot(d, QStringLiteral("composer-tags"));
        d.SendButton()->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // Worked sizes: the first message has 16 characters and coding 1. The Cyrillic one has 15
    // characters, coding 2, and size 30, two per character. The third keeps only spaces and the
    // comma, giving 6. The fourth has 19 characters whose « forces coding 2, giving 38. CONTACT
    // joins the first name and surname with a space.
    QCOMPARE(w.data.Rows("SELECT `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH FROM tblOutbox ORDER BY PKID"),
             (Rows{{"Shop", "4911", "Ann Lee", "Hi Ann Lee, Köln", "16", "1", "spring"},
                   {"Shop", "4922", "Lee", "Hi  Lee, Москва", "30", "2", "spring"},
                   {"Shop", "4933", "", "Hi  , ", "6", "1", "spring"},
                   {"Shop", "4944", "«Surname» Berg", "Hi «Surname» Berg, ", "38", "2", "spring"}}));
    // Logged out: the rows wait in the Outbox.
    QCOMPARE(hooks.sendNow, 0);
    // One folders-changed call for the whole write, not one per row.
    QCOMPARE(hooks.foldersChanged, 1);
}

void NewMsgQueueTest::editedDraftIsReplacedByTheNewRows()
{
    ComposerWorld w;
    // Draft 5 is the one being edited; Run's last argument opens the dialog on it, which loads its
    // recipient and text.
    w.data.Exec("INSERT INTO tblDraft(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`) "
                "VALUES(5, 'Shop', '447946000003', 'Eve Lind', 'Hello');");
    const int result = w.Run([&](CNewMsgDlg& d) {
        // A number still in the field is added before the write.
        d.RecipientEdit()->setText(QStringLiteral("5550100"));
        d.SaveButton()->click();
    }, 5);
    QCOMPARE(result, int(QDialog::Accepted));
    // Draft 5 is deleted, and its recipient and the typed number are written as new rows carrying
    // the loaded text; the count of 2 shows that no row keeps key 5.
    QCOMPARE(w.data.Rows("SELECT `TO`, CONTACT, MESSAGE FROM tblDraft WHERE PKID <> 5 ORDER BY PKID"),
             (Rows{{"447946000003", "Eve Lind", "Hello"}, {"5550100", "", "Hello"}}));
    QCOMPARE(Count(w, "tblDraft"), "2");
}

void NewMsgQueueTest::refusedRowKeepsTheDraftAndTheDialog()
{
    ComposerWorld w;
    // The trigger makes the insert for 5550100 abort, so the save fails partway through; draft 5
    // surviving unchanged afterwards shows that the whole write was undone together.
    w.data.Exec("INSERT INTO tblDraft(`PKID`, `FROM`, `TO`, `MESSAGE`) VALUES(5, 'Shop', '447946000003', 'Hello');"
                "CREATE TRIGGER refuse BEFORE INSERT ON tblDraft WHEN NEW.`TO` = '5550100'"
                " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    Hooks hooks;
    CNewMsgDlg dialog(w.app, 5);
    hooks.Attach(dialog, w);
    w.Run(dialog, [&](CNewMsgDlg& d) {
        const QString caption = d.windowTitle();
        d.RecipientEdit()->setText(QStringLiteral("5550100"));
        d.SaveButton()->click();
        QCOMPARE(w.boxes, std::vector<QString>{w.Text("MSG_INSERT_FAILED")});
        QVERIFY(!d.IsEnded());
        // The caption is restored after the failed write, so any progress caption set during it
        // was reset.
        QCOMPARE(d.windowTitle(), caption);
    });
    // The error box was shown after the transaction had ended, not while it still held the
    // database.
    QVERIFY(!w.boxInTransaction);
    QCOMPARE(w.data.Rows("SELECT PKID, `TO`, MESSAGE FROM tblDraft"), (Rows{{"5", "447946000003", "Hello"}}));
    QCOMPARE(hooks.foldersChanged, 0);
}

void NewMsgQueueTest::captionCountsEveryThousandRows()
{
    ComposerWorld w;
    QStringList captions;
    w.Run([&](CNewMsgDlg& d) {
        d.RecipientList()->AppendRows(msg::RecipientRows(1001, msg::RecipientRow{"5550100"}));
        d.MessageEdit()->SetText(QStringLiteral("Hi"));
        const QString caption = d.windowTitle();
        // Connected only after the starting caption is read, so just the captions set during Save
        // are recorded.
        connect(&d, &QWidget::windowTitleChanged, &d, [&](const QString& title) { captions << title; });
        d.SaveButton()->click();
        const QString processing = w.Text("DLG_MSG_PROCESSING");
        // Worked: with 1001 rows, the progress caption is set before row 0 and before row 1000,
        // that is once per thousand rows, and the original caption comes back at the end.
        QCOMPARE(captions, (QStringList{InsertValues(processing, {"0", "1001"}),
                                        InsertValues(processing, {"1000", "1001"}), caption}));
    });
    QCOMPARE(Count(w, "tblDraft"), "1001");
}

void NewMsgQueueTest::sendNowOnlyAfterASendWhileLoggedIn_data()
{
    QTest::addColumn<bool>("send");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("sendNow");
    QTest::newRow("send, logged in") << true << true << 1;
    QTest::newRow("send, logged out") << true << false << 0;
    QTest::newRow("save, logged in") << false << true << 0;
}

void NewMsgQueueTest::sendNowOnlyAfterASendWhileLoggedIn()
{
    QFETCH(bool, send);
    QFETCH(bool, loggedIn);
    QFETCH(int, sendNow);
    ComposerWorld w;
    if (loggedIn)
        w.client->SetAccount("user", "secret");
    Hooks hooks;
    CNewMsgDlg dialog(w.app);
    // Added before Run, the two numbers become two rows in whichever table the write uses.
    dialog.AddRecipientByNumber("447946000001");
    dialog.AddRecipientByNumber("5550100");
    hooks.Attach(dialog, w);
    const int result = w.Run(dialog, [&](CNewMsgDlg& d) {
        d.MessageEdit()->SetText(QStringLiteral("Hi"));
        (send ? d.SendButton() : d.SaveButton())->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // Send writes to the Outbox and Save to Drafts; send-now is called only for Send while logged
    // in, and by then both Outbox rows are committed.
    QCOMPARE(Count(w, send ? "tblOutbox" : "tblDraft"), "2");
    QCOMPARE(hooks.sendNow, sendNow);
    if (sendNow)
        QCOMPARE(hooks.outboxAtSend, "2");
    QCOMPARE(hooks.foldersChanged, 1);
}

void NewMsgQueueTest::newTemplateIsSavedAndInserted()
{
    ComposerWorld w;
    w.Run([&](CNewMsgDlg& d) {
        d.MessageEdit()->SetText(QStringLiteral("Dear "));
        // The cursor goes to the end so the template text is inserted after the existing words.
        d.MessageEdit()->moveCursor(QTextCursor::End);
        d.BuildTemplateMenu();
        // Fills and saves the template dialog that the first template-menu action opens; the
        // spaces around the text are trimmed both in the stored description and in the inserted
        // text.
        w.nested = [](QDialog& dialog) {
            auto& templ = static_cast<CTemplateDlg&>(dialog);
            templ.NameEdit()->SetText(QStringLiteral("Thanks"));
            templ.TextEdit()->SetText(QStringLiteral("  thank you, \u00ABName\u00BB "));
            templ.OnSave();
            return templ.result();
        };
        d.TemplateMenu()->actions()[0]->trigger();
        QCOMPARE(d.MessageEdit()->Text(), QStringLiteral("Dear thank you, \u00ABName\u00BB"));
        // Coding 0 because the inserted text holds a tag.
        QCOMPARE(d.Coding(), 0);
    });
    QCOMPARE(w.data.Rows("SELECT NAME, DESCRIPTION FROM tblTemplates"),
             (Rows{{"Thanks", "thank you, «Name»"}}));
}

UI_TEST_CLASS(NewMsgQueueTest)
#include "NewMsgQueueTest.moc"

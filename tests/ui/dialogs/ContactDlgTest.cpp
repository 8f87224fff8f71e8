/*
 * Drives the contact dialog through its Save path against a test database, then reads back what
 * lands in tblContact. It checks the group bits, the check against numbers other contacts hold,
 * birth dates stored as day counts, and the exact bytes of fields left untouched. Helper structs
 * replace the client's and the core's message-box handlers with recorders that answer from a
 * queue. Other helpers open a dialog through its modal run with a hook that leaves it open, and
 * switch the process locale for one test. Each test seeds rows with AddContacts and AddGroup,
 * builds a ContactDialog, edits its controls, calls Save and then checks the rows with SQL.
 */
#include "core/text/MessageBox.h"
#include "core/text/TextRules.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/LangText.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/ContactDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"

#include "Artifacts.h"
#include "QtTestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>

#include <clocale>
#include <deque>

using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// The client's boxes answered in turn by the test (Ok when none is left);
// the texts and icons asked for are kept.
struct Boxes {
    QStringList texts;
    std::vector<CMessageBox::Icon> icons;
    // Answers are taken front first, one per box, so pushing several answers a run of boxes in the
    // order they are asked.
    std::deque<QMessageBox::StandardButton> answers;
    Boxes()
    {
        // The handler captures this, so the destructor must reset it before the object and its
        // lists are gone.
        CMessageBox::SetHandler([this](const CMessageBox::Request& r) {
            texts << r.text;
            icons.push_back(r.icon);
            if (answers.empty())
                return QMessageBox::Ok;
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    // Resets to an empty handler so that no later box reaches this destroyed recorder's captured
    // pointer.
    ~Boxes() { CMessageBox::SetHandler({}); }
};

// Boxes asked for by the core (the phone-number rule's own message).
struct CoreBoxes {
    QStringList texts;
    msg::MessageBoxHandler previous;
    CoreBoxes()
    {
        // SetMessageBoxHandler hands back the handler it replaces; keeping it in previous lets the
        // destructor put it back rather than leave none.
        previous = msg::SetMessageBoxHandler([this](const std::u16string& text, const std::u16string&, unsigned) {
            texts << QString::fromStdU16String(text);
            // Every core box is answered with OK, so the rule's message never waits for input.
            return msg::kIdOk;
        });
    }
    ~CoreBoxes() { msg::SetMessageBoxHandler(previous); }
};

// A contact dialog prepared as its modal run prepares it, left open for the test.
struct ContactDialog {
    std::unique_ptr<CContactDlg> dialog;

    // group is the caller's group, and the tests pass -1 for none. contactId is the contact to
    // edit, with 0 giving an empty new-contact form. icons maps a group's icon id to its picture.
    ContactDialog(TestDatabase& t, int group, std::int64_t contactId, CContactDlg::GroupIconFn icons = {})
    {
        dialog = std::make_unique<CContactDlg>(t.language(), t.db(), group, contactId);
        dialog->SetGroupIcons(std::move(icons));
        // The hook returns -1 in place of a modal result, so DoModal comes back with the dialog
        // set up and open for the test. The hook is cleared right after, so later DoModal calls in
        // the test are not caught by it.
        CModal::SetHook([](QDialog&) { return -1; });
        dialog->DoModal();
        CModal::SetHook({});
    }
    CContactDlg* operator->() const { return dialog.get(); }

    // Scans the top-level rows for the group pkid kept in column 0's UserRole data; returns
    // nullptr when no row holds it.
    QTreeWidgetItem* Group(qint64 pkid) const
    {
        QTreeWidget* tree = dialog->MembershipTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == pkid)
                return tree->topLevelItem(i);
        return nullptr;
    }
    // Tick and Ticked dereference Group's result, so the group must be in the tree.
    void Tick(qint64 pkid, bool ticked) const { Group(pkid)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked); }
    bool Ticked(qint64 pkid) const { return Group(pkid)->checkState(0) == Qt::Checked; }
    // Clicks Save; true when the dialog closed with IDOK.
    bool Save() const
    {
        // A real mouse click, so the button's click handling runs as it would for a user. A dialog
        // left open after a refusal gives false here.
        QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
        return dialog->IsEnded() && dialog->result() == QDialog::Accepted;
    }
    // Used after a refusal to check that the keyboard focus went back to the number field.
    bool FocusOnMobile() const { return dialog->focusWidget() == dialog->MobileEdit(); }
};

// A group with the given pkid (new groups take the lowest free id, so it is moved there).
void AddGroup(TestDatabase& t, int pkid, const std::string& name, int iconId = 0)
{
    // The INSERT lets the database pick the PKID, and the UPDATE then moves the row found by NAME
    // to the wanted id. Names must therefore be unique within a test. For example, AddGroup(t, 5,
    // "Friends", 2) leaves a row with PKID 5 and ICONID 2.
    t.Exec("INSERT INTO tblGroup(NAME, ICONID) VALUES('" + name + "', " + std::to_string(iconId) + ")");
    t.Exec("UPDATE tblGroup SET PKID = " + std::to_string(pkid) + " WHERE NAME = '" + name + "'");
}

// Two stored contacts: 1 Ann (in group 5, with a birth date) and 2 Bob.
void AddContacts(TestDatabase& t)
{
    // GROUPS 32 is 1 << 5, Ann's membership in group 5. BIRTHDATE 29221 is the day count the
    // dialog shows as 1 January 1980. Bob has a NULL birth date and no groups. The \n in the C++
    // literal is a real line feed before SQL sees it.
    t.Exec("INSERT INTO tblContact(PKID, GSM, TITLE, NAME, SURNAME, EMAIL, COMPANY, COUNTRY, REMARK, BIRTHDATE, "
           "GROUPS, HGROUPS) VALUES(1, '4911111', 'Dr', 'Ann', 'Stone', 'ann@example.com', 'Acme', 'DE', "
           "'line one\nline two', 29221, 32, 0), (2, '4922222', 'mr', 'Bob', '', '', '', '', '', NULL, 0, 0)");
}

// The process's locale as LANG would set it for Qt's and the C library's formatting.
struct ScopedLocale {
    QLocale previousQt;
    // Members are initialised before the constructor body runs, so all three keep the state from
    // before the change; previousQt is the default QLocale at that moment.
    std::string previousC = std::setlocale(LC_ALL, nullptr);
    QByteArray previousLang = qgetenv("LANG");
    explicit ScopedLocale(const char* lang)
    {
        qputenv("LANG", lang);
        std::setlocale(LC_ALL, lang); // may be missing here; Qt's formatting does not need it
        // Qt gets only the part before the dot: "de_DE.UTF-8" becomes QLocale("de_DE").
        QLocale::setDefault(QLocale(QString::fromLatin1(lang).section(QLatin1Char('.'), 0, 0)));
    }
    ~ScopedLocale()
    {
        // Puts back the three settings saved at construction.
        QLocale::setDefault(previousQt);
        std::setlocale(LC_ALL, previousC.c_str());
        qputenv("LANG", previousLang);
    }
};

} // namespace

class ContactDlgTest : public QObject {
    Q_OBJECT

private slots:
    void startUpShowsTheStoredContact()
    {
        TestDatabase t;
        AddContacts(t);
        AddGroup(t, 5, "Friends", 2);
        AddGroup(t, 6, "Outside the strip", 99);
        // Icon ids above 10 give a null icon. Group 6 (icon 99) therefore shows none, while group
        // 5 (icon 2) shows a red 16x16 square.
        const auto icons = [](int iconId) {
            if (iconId > 10)
                return QIcon();
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::red);
            return QIcon(pixmap);
        };
        // No caller's group and contact 1, so the dialog edits Ann.
        ContactDialog d(t, -1, 1, icons);
        QVERIFY(!d->windowTitle().isEmpty());
        QCOMPARE(d->windowTitle(), LangText(t.language(), "DLG_CONTACT_EDIT"));
        QCOMPARE(d->TitleCombo()->currentText(), QStringLiteral("Dr"));
        // The two stored titles, 'Dr' from Ann and 'mr' from Bob, fill the list.
        QCOMPARE(d->TitleCombo()->count(), 2);
        QCOMPARE(d->TitleCombo()->itemText(0), QStringLiteral("Dr")); // sorted without regard to case
        QCOMPARE(d->NameEdit()->Text(), QStringLiteral("Ann"));
        QCOMPARE(d->MobileEdit()->Text(), QStringLiteral("4911111"));
        QCOMPARE(d->RemarkEdit()->toPlainText(), QStringLiteral("line one\nline two"));
        QVERIFY(d->DateCheck()->isChecked());
        // The stored 29221 read back as a date.
        QCOMPARE(d->DateEdit()->date(), QDate(1980, 1, 1));
        QVERIFY(d.Ticked(5));
        QVERIFY(!d.Ticked(6));
        QVERIFY(!d.Group(5)->icon(0).isNull());
        QVERIFY(d.Group(6)->icon(0).isNull());
        // The title field is the one that has the focus once the dialog is set up.
        QCOMPARE(d->focusWidget(), d->TitleCombo());
        d->show();
        QVERIFY(uitest::SaveScreenshot(*d.dialog, QStringLiteral("contact_dialog")));

        // Contact id 0 opens a blank form with the new-contact title, prompts in the empty fields
        // and the date switched off.
        ContactDialog fresh(t, -1, 0);
        QCOMPARE(fresh->windowTitle(), LangText(t.language(), "DLG_CONTACT_NEW"));
        QVERIFY(fresh->TitleCombo()->currentText().isEmpty());
        QVERIFY(fresh->NameEdit()->IsPromptShown());
        QCOMPARE(fresh->NameEdit()->Prompt(), LangText(t.language(), "DLG_CONTACT_PROM_NAME"));
        QVERIFY(fresh->NameEdit()->text().isEmpty());
        QCOMPARE(fresh->RemarkEdit()->placeholderText(), LangText(t.language(), "DLG_CONTACT_PROM_REMARK"));
        QVERIFY(!fresh->DateCheck()->isChecked());
        QVERIFY(!fresh->DateEdit()->isEnabled());
        QVERIFY(fresh.Group(5)->icon(0).isNull()); // no icons given
    }

    // Each row ticks one group and expects its single bit in GROUPS (groups 0 to 63) or HGROUPS
    // (64 and up). 1 << 40 is 1099511627776. Bit 63 read as a signed 64-bit value is
    // -9223372036854775808. Group 70 sets bit 70 - 64 = 6 of HGROUPS, which is 64.
    void membershipSetsTrue64BitBits_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QString>("hgroups");
        QTest::newRow("group 40") << 40 << "1099511627776" << "0";
        QTest::newRow("group 63: the sign bit only") << 63 << "-9223372036854775808" << "0";
        QTest::newRow("group 70") << 70 << "0" << "64";
    }
    void membershipSetsTrue64BitBits()
    {
        QFETCH(int, group);
        QFETCH(QString, groups);
        QFETCH(QString, hgroups);
        TestDatabase t;
        for (int pkid : {40, 63, 70})
            AddGroup(t, pkid, "Group " + std::to_string(pkid));
        ContactDialog d(t, -1, 0);
        // Save needs a number, and '+49 171 555' passes the rule.
        d->MobileEdit()->SetText(QStringLiteral("+49 171 555"));
        d.Tick(group, true);
        QVERIFY(d.Save());
        QVERIFY(!d->ReloadList());
        QCOMPARE(t.Rows("SELECT GROUPS, HGROUPS FROM tblContact"),
                 (Rows{{groups.toStdString(), hgroups.toStdString()}}));

        // The saved contact opened again must tick only the saved group, so the bits read back the
        // way they were written.
        ContactDialog again(t, -1, std::stoll(t.Value("SELECT PKID FROM tblContact")));
        for (int pkid : {40, 63, 70})
            QCOMPARE(again.Ticked(pkid), pkid == group);
    }

    // The caller's group starts ticked. Only unticking it makes the dialog ask its caller to
    // reload the list.
    void theCallersGroup_data()
    {
        QTest::addColumn<bool>("untick");
        QTest::addColumn<bool>("reload");
        QTest::newRow("kept") << false << false;
        QTest::newRow("unticked") << true << true;
    }
    void theCallersGroup()
    {
        QFETCH(bool, untick);
        QFETCH(bool, reload);
        TestDatabase t;
        AddGroup(t, 4, "Four");
        AddGroup(t, 5, "Five");
        ContactDialog d(t, 5, 0);
        QVERIFY(d.Ticked(5));
        QVERIFY(!d.Ticked(4));
        d->MobileEdit()->SetText(QStringLiteral("4955555"));
        if (untick)
            d.Tick(5, false);
        QVERIFY(d.Save());
        QCOMPARE(d->ReloadList(), reload);
        // 32 is 1 << 5, the bit of group 5.
        QCOMPARE(t.Value("SELECT GROUPS FROM tblContact"), untick ? "0" : "32");
    }

    // Typed numbers are put in the rule's form before the check. '+49 22222' becomes 4922222,
    // Bob's number. '0049 (0)11111' becomes 4911111, Ann's own stored number, which is still asked
    // about because it was typed in another form.
    void aNumberAnotherContactHas_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("number");
        QTest::addColumn<Rows>("stored");
        const Rows untouched{{"1", "4911111", "Ann"}, {"2", "4922222", "Bob"}};
        QTest::newRow("Yes overwrites the other contact")
            << "+49 22222" << int(QMessageBox::Yes) << "4922222"
            << Rows{{"1", "4911111", "Ann"}, {"2", "4922222", "Carl"}};
        QTest::newRow("No stays") << "+49 22222" << int(QMessageBox::No) << "4922222" << untouched;
        QTest::newRow("own number in another form, Yes saves the same row")
            << "0049 (0)11111" << int(QMessageBox::Yes) << "4911111"
            << Rows{{"1", "4911111", "Carl"}, {"2", "4922222", "Bob"}};
    }
    void aNumberAnotherContactHas()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, number);
        QFETCH(Rows, stored);
        TestDatabase t;
        AddContacts(t);
        Boxes boxes;
        // One answer for the one question box expected.
        boxes.answers.push_back(QMessageBox::StandardButton(answer));
        // Edits Ann (contact 1), giving her the name Carl and the typed number.
        ContactDialog d(t, -1, 1);
        d->NameEdit()->SetText(QStringLiteral("Carl"));
        d->MobileEdit()->SetText(typed);
        const bool yes = answer == QMessageBox::Yes;
        // Yes saves and closes the dialog. No leaves it open, so Save reports false.
        QCOMPARE(d.Save(), yes);
        QCOMPARE(boxes.texts,
                 QStringList{InsertValues(LangText(t.language(), "DLG_CONTACT_ERR_GSMEXISTS"), {number})});
        QCOMPARE(boxes.icons.front(), CMessageBox::Icon::Question);
        // When the number is Bob's, Yes writes the edit into row 2, which becomes Carl, and leaves
        // row 1 as it was. In the own-number case row 1 is written.
        QCOMPARE(t.Rows("SELECT PKID, GSM, NAME FROM tblContact ORDER BY PKID"), stored);
        QCOMPARE(d->ReloadList(), yes);
        // After No, the number field has the focus with the whole typed text selected.
        if (!yes) {
            QVERIFY(!d->IsEnded());
            QVERIFY(d.FocusOnMobile());
            QCOMPARE(d->MobileEdit()->selectedText(), typed);
        }
    }

    // Bob's stored number is left as it is, so only the surname changes and no question box comes
    // up.
    void theUnchangedOwnNumberIsNotAsked()
    {
        TestDatabase t;
        AddContacts(t);
        Boxes boxes;
        ContactDialog d(t, -1, 2);
        d->SurnameEdit()->SetText(QStringLiteral("Stone"));
        QVERIFY(d.Save());
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(!d->ReloadList());
        QCOMPARE(t.Rows("SELECT PKID, NAME, SURNAME FROM tblContact WHERE PKID = 2"), (Rows{{"2", "Bob", "Stone"}}));
    }

    // 1234 fails the core's phone-number rule. Only the core's own box appears and no client box
    // does. The dialog stays open on the number field and no row is written.
    void aRejectedNumberShowsTheRulesMessageAndStays()
    {
        TestDatabase t;
        CoreBoxes coreBoxes;
        Boxes boxes;
        ContactDialog d(t, -1, 0);
        d->MobileEdit()->SetText(QStringLiteral("1234"));
        QVERIFY(!d.Save());
        QVERIFY(!d->IsEnded());
        QCOMPARE(coreBoxes.texts, QStringList{QString::fromStdU16String(msg::kInvalidPhoneNumberText)});
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(d.FocusOnMobile());
        QCOMPARE(t.Value("SELECT count(*) FROM tblContact"), "0");
    }

    // quote() in the query tells NULL apart from an empty text. An unchecked date stores NULL,
    // while an e-mail field put back on its prompt stores ''.
    void values_data()
    {
        QTest::addColumn<bool>("clearDate");
        QTest::addColumn<bool>("clearEmail");
        QTest::addColumn<Rows>("stored");
        QTest::newRow("cleared date is NULL") << true << false << Rows{{"NULL", "'ann@example.com'"}};
        QTest::newRow("empty e-mail is an empty text") << false << true << Rows{{"29221", "''"}};
    }
    void values()
    {
        QFETCH(bool, clearDate);
        QFETCH(bool, clearEmail);
        QFETCH(Rows, stored);
        TestDatabase t;
        AddContacts(t);
        ContactDialog d(t, -1, 1);
        if (clearDate)
            d->DateCheck()->setChecked(false);
        if (clearEmail)
            d->EmailEdit()->ShowPrompt();
        QVERIFY(d.Save());
        QCOMPARE(t.Rows("SELECT quote(BIRTHDATE), quote(EMAIL) FROM tblContact WHERE PKID = 1"), stored);
    }

    // Day 0 is 30 December 1899, so 29 December 1899 is -1. 29 February 2000 is 36526 (1 January
    // 2000) + 31 + 28 = 36585.
    void aPickedDateIsStoredAsDaysSinceTheEpochOfOleDates()
    {
        TestDatabase t;
        AddContacts(t);
        ContactDialog d(t, -1, 2);
        QVERIFY(!d->DateCheck()->isChecked());
        d->DateCheck()->setChecked(true);
        d->DateEdit()->setDate(QDate(1899, 12, 29));
        QVERIFY(d.Save());
        QCOMPARE(t.Value("SELECT quote(BIRTHDATE) FROM tblContact WHERE PKID = 2"), "-1");

        // Reopened, the date check is already on, so only the date is changed.
        ContactDialog again(t, -1, 2);
        again->DateEdit()->setDate(QDate(2000, 2, 29));
        QVERIFY(again.Save());
        QCOMPARE(t.Value("SELECT quote(BIRTHDATE) FROM tblContact WHERE PKID = 2"), "36585");
    }

    // Stored values with a time part (.75) or a negative day count must come back unchanged after
    // a Save that leaves the date alone. Each value is tried under a German and a US locale, whose
    // date formats differ. The stored -1.25 shows as 29 December 1899.
    void aStoredBirthDateSurvivesAnUntouchedSave_data()
    {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QDate>("shown");
        for (const char* lang : {"de_DE.UTF-8", "en_US.UTF-8"}) {
            QTest::addRow("%s, a day", lang) << QByteArray(lang) << 29221.0 << QDate(1980, 1, 1);
            QTest::addRow("%s, a day with a time", lang) << QByteArray(lang) << 29221.75 << QDate(1980, 1, 1);
            QTest::addRow("%s, before 1900", lang) << QByteArray(lang) << -1.25 << QDate(1899, 12, 29);
            QTest::addRow("%s, 13th of a month", lang) << QByteArray(lang) << 43812.0 << QDate(2019, 12, 13);
        }
    }
    void aStoredBirthDateSurvivesAnUntouchedSave()
    {
        QFETCH(QByteArray, lang);
        QFETCH(double, stored);
        QFETCH(QDate, shown);
        ScopedLocale locale(lang.constData());
        TestDatabase t;
        AddContacts(t);
        // 'g' with 17 significant digits writes the double exactly, so 29221.75 and -1.25 reach
        // the column unrounded.
        t.Exec("UPDATE tblContact SET BIRTHDATE = " + QByteArray::number(stored, 'g', 17).toStdString() +
               " WHERE PKID = 1");
        // quote() gives the stored value's text, which is compared whole after the save.
        const std::string before = t.Value("SELECT quote(BIRTHDATE) FROM tblContact WHERE PKID = 1");
        ContactDialog d(t, -1, 1);
        QVERIFY(d->DateCheck()->isChecked());
        QCOMPARE(d->DateEdit()->date(), shown);
        // The edit's text must show the year under the locale set for the test.
        QVERIFY(d->DateEdit()->text().contains(QString::number(shown.year())));
        d->NameEdit()->SetText(QStringLiteral("Anna"));
        QVERIFY(d.Save());
        QCOMPARE(t.Value("SELECT quote(BIRTHDATE) FROM tblContact WHERE PKID = 1"), before);
    }

    // Bytes are written with CAST(X'...' AS TEXT), so a lone CR, CR LF and a byte that is not
    // valid UTF-8 reach the column unchanged.
    void untouchedTextsKeepTheirStoredBytes_data()
    {
        QTest::addColumn<QByteArray>("stored");   // the note's stored bytes
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("CR kept") << QByteArray("one\rtwo") << false << QByteArray("one\rtwo");
        QTest::newRow("CR LF kept") << QByteArray("one\r\ntwo\r\n") << false << QByteArray("one\r\ntwo\r\n");
        QTest::newRow("no UTF-8 kept") << QByteArray("caf\xe9") << false << QByteArray("caf\xe9");
        // Once edited, the note is saved as the widget holds it. The CR came through as a line
        // break, saved as LF, followed by the typed '!'.
        QTest::newRow("edited: as typed") << QByteArray("one\rtwo") << true << QByteArray("one\ntwo!");
    }
    // A Save that leaves the note (or any text field) as shown stores nothing
    // new in it, whatever the edit made of its line breaks or bytes; the
    // other fields' edits are saved.
    void untouchedTextsKeepTheirStoredBytes()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, edit);
        QFETCH(QByteArray, saved);
        TestDatabase t;
        AddContacts(t);
        t.Exec("UPDATE tblContact SET REMARK = CAST(X'" + stored.toHex().toStdString() +
               "' AS TEXT), COMPANY = CAST(X'" + QByteArray("A\r\nB").toHex().toStdString() + "' AS TEXT) WHERE PKID = 1");
        ContactDialog d(t, -1, 1);
        if (edit) {
            d->RemarkEdit()->moveCursor(QTextCursor::End);
            d->RemarkEdit()->insertPlainText(QStringLiteral("!"));
        }
        d->NameEdit()->SetText(QStringLiteral("Anna"));
        QVERIFY(d.Save());
        // SQLite's hex() gives upper-case digits, hence toUpper on the expected bytes.
        QCOMPARE(t.Value("SELECT hex(REMARK) FROM tblContact WHERE PKID = 1"), saved.toHex().toUpper().toStdString());
        QCOMPARE(t.Value("SELECT hex(COMPANY) FROM tblContact WHERE PKID = 1"),
                 QByteArray("A\r\nB").toHex().toUpper().toStdString());
        // The one field that was edited is saved.
        QCOMPARE(t.Value("SELECT NAME FROM tblContact WHERE PKID = 1"), std::string("Anna"));
    }

    // The last row gives Bob the bare form of Ann's '+'-prefixed number. Putting Ann's number in
    // the rule's form would clash with his and bring up a question.
    void anUneditedSaveChangesNoField_data()
    {
        QTest::addColumn<QString>("stored");   // contact 1's number
        QTest::addColumn<QString>("other");    // another contact's number, or none
        QTest::newRow("plain number") << QStringLiteral("4911111") << QString();
        QTest::newRow("stored with a plus") << QStringLiteral("+359888000001") << QString();
        QTest::newRow("with a plus, another holds the bare number")
            << QStringLiteral("+359888000001") << QStringLiteral("359888000001");
    }
    // Save without an edit writes the row as it was stored: its number is
    // not put in the rule's form, which may even be another contact's.
    void anUneditedSaveChangesNoField()
    {
        QFETCH(QString, stored);
        QFETCH(QString, other);
        TestDatabase t;
        AddContacts(t);
        AddGroup(t, 5, "Five");   // Ann's
        t.Exec("UPDATE tblContact SET GSM = '" + stored.toStdString() + "' WHERE PKID = 1");
        if (!other.isEmpty())
            t.Exec("UPDATE tblContact SET GSM = '" + other.toStdString() + "' WHERE PKID = 2");
        const std::string row = "SELECT quote(GSM), quote(TITLE), quote(NAME), quote(SURNAME), quote(EMAIL), "
                                "quote(COMPANY), quote(COUNTRY), quote(REMARK), quote(BIRTHDATE), GROUPS, HGROUPS "
                                "FROM tblContact ORDER BY PKID";
        // Joins each row's quoted cells with '|' and the rows with line breaks. One QCOMPARE then
        // covers every column and row, and a mismatch prints the whole table.
        auto table = [&] {
            QStringList lines;
            for (const auto& cells : t.Rows(row)) {
                QStringList texts;
                for (const std::string& cell : cells)
                    texts << QString::fromStdString(cell);
                lines << texts.join(QLatin1Char('|'));
            }
            return lines.join(QLatin1Char('\n'));
        };
        const QString before = table();
        // Any question box would be recorded here; none may appear.
        Boxes boxes;
        ContactDialog d(t, -1, 1);
        QVERIFY(d.Save());
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(table(), before);
    }

    // The row is deleted behind the open dialog, so the save finds nothing to write. The failure
    // box appears, the dialog stays open with the typed name, and Bob's row is untouched.
    void aDeletedRowShowsTheFailureAndStays()
    {
        TestDatabase t;
        AddContacts(t);
        Boxes boxes;
        ContactDialog d(t, -1, 1);
        t.Exec("DELETE FROM tblContact WHERE PKID = 1");
        d->NameEdit()->SetText(QStringLiteral("Anna"));
        QVERIFY(!d.Save());
        QVERIFY(!d->IsEnded());
        QCOMPARE(boxes.texts, QStringList{LangText(t.language(), "DLG_CONTACT_ERR_INSERTFAILED")});
        QCOMPARE(d->NameEdit()->Text(), QStringLiteral("Anna"));
        QCOMPARE(t.Rows("SELECT PKID, NAME FROM tblContact"), (Rows{{"2", "Bob"}}));
    }

    // A title typed into the combo's edit field, not picked from its list, is stored. Name and
    // remark left empty are stored as '' rather than NULL.
    void aTypedTitleIsKept()
    {
        TestDatabase t;
        AddContacts(t);
        ContactDialog d(t, -1, 0);
        d->TitleCombo()->setEditText(QStringLiteral("Prof"));
        d->MobileEdit()->SetText(QStringLiteral("4933333"));
        QVERIFY(d.Save());
        QCOMPARE(t.Rows("SELECT TITLE, quote(NAME), quote(REMARK) FROM tblContact WHERE GSM = '4933333'"),
                 (Rows{{"Prof", "''", "''"}}));
    }
};

UI_TEST_CLASS(ContactDlgTest)

#include "ContactDlgTest.moc"

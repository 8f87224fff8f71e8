/*
 * Tests the CSV import wizards: CImportContactsDlg, which writes contacts into the store, and
 * CImportBatchDlgA, which ImportRecipientsFromFile uses to return message recipients. A wizard
 * reads and cuts its file on a worker. The test then maps columns to fields and steps on with
 * Next. The import itself also runs on a worker, so tests wait on Loading or Importing before they
 * check anything. Modal runs, file dialogs and message boxes are replaced by handlers set through
 * static setters, and each helper clears its handler when destroyed so none carries over into the
 * next test. Results are checked in the window title, in the cells, and in rows read back from the
 * test database.
 */
#include "core/lang/LanguageTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/LangText.h"
#include "ui/controls/HeaderCtrlEx.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/dialogs/ImportBatchDlgA.h"
#include "ui/dialogs/ImportContactsDlg.h"
#include "ui/dialogs/ImportFile.h"
#include "ui/dialogs/InputDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"

#include "QtTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QStringEncoder>
#include <QTest>

#include <QTimer>

#include <chrono>
#include <fstream>
#include <thread>

#include <sqlite3.h>

using testsupport::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Message boxes answered by the test; their texts are kept.
struct BoxRecorder {
    QStringList texts;
    BoxRecorder()
    {
        // Answers every box with Ok and keeps its text. The destructor clears the handler again.
        CMessageBox::SetHandler([this](const CMessageBox::Request& r) {
            texts << r.text;
            return QMessageBox::Ok;
        });
    }
    ~BoxRecorder() { CMessageBox::SetHandler({}); }
};

struct ModalDriver {
    // Installs the modal hook for its own lifetime. The hook receives the dialog when DoModal
    // starts, and its return value becomes the result of DoModal.
    explicit ModalDriver(CModal::Hook hook) { CModal::SetHook(std::move(hook)); }
    ~ModalDriver() { CModal::SetHook({}); }
};

// Upper bound in milliseconds for each wait on a worker; qWaitFor keeps processing events while it
// waits.
constexpr int kImportWaitMs = 30000;

// Another program's connection to the store.
struct OtherProgram {
    sqlite3* db = nullptr;
    // Opens a second connection on the same database file. This lets a test hold the store's write
    // lock, with BEGIN IMMEDIATE, while the wizard tries to write.
    explicit OtherProgram(TestDatabase& t) { sqlite3_open(t.path().string().c_str(), &db); }
    ~OtherProgram() { sqlite3_close(db); }
    void Exec(const char* sql) { QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK); }
};

// A contacts wizard over a file's bytes, prepared as the modal run prepares it.
struct ContactsWizard {
    std::unique_ptr<CImportContactsDlg> dialog;

    ContactsWizard(TestDatabase& t, std::string file, int group)
    {
        // The bytes are handed over in memory with an empty path. The unreadable-file test does
        // the reverse: a path and no bytes.
        dialog = std::make_unique<CImportContactsDlg>(t.language(), t.db(), group, msg::CsvSource{{}, std::move(file)});
        // Returning -1 ends the modal run at once and leaves the dialog prepared, with its file
        // read already started. The driver is scoped to the constructor, so tests can install
        // their own hook afterward.
        ModalDriver driver([](QDialog&) { return -1; });
        dialog->DoModal();
        // Blocks until the worker has cut the file, so rows and columns can be checked straight
        // away.
        dialog->WaitForFile();
    }
    CImportContactsDlg& operator*() { return *dialog; }
    CImportContactsDlg* operator->() { return dialog.get(); }
    // Next, and the run it starts on the worker, to its end.
    void Next()
    {
        dialog->OnNextStep();
        // Fails the test if the run has not ended within kImportWaitMs.
        QVERIFY(QTest::qWaitFor([this] { return !dialog->Importing(); }, kImportWaitMs));
    }
};

// Text as a file in UTF-16, with its byte-order mark or without.
QByteArray Utf16File(const QString& text, bool bigEndian, bool mark = true)
{
    QByteArray bytes;
    // When asked for, the mark U+FEFF comes first. Each character is split into its high and low
    // byte. Big-endian writes the high byte first, so the mark becomes FE FF; little-endian gives
    // FF FE.
    for (const QChar c : (mark ? QString(QChar(0xFEFF)) : QString()) + text) {
        const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

// The bytes with a NUL put into each word (in file order), each at an odd
// offset, where little-endian UTF-16 has the NULs of its ASCII characters.
QByteArray WithStrayNuls(QByteArray bytes, const QList<QByteArray>& words)
{
    for (const QByteArray& word : words) {
        // Starts one past the start of the word. A word at offset 4 gives 5, which is odd and
        // kept. A word at offset 5 gives 6, which is moved to 7.
        qsizetype at = bytes.indexOf(word) + 1;
        at += at % 2 == 0 ? 1 : 0;
        bytes.insert(at, '\0');
    }
    return bytes;
}

// The same contacts, as a spreadsheet exports them: TAB between the fields,
// a note over two lines.
const QString kContactsText = QStringLiteral("Имя\tФамилия\tТелефон\tЗаметка\r\n"
                                             "Анна\tИванова\t+7 912 345-67-89\t\"две\r\nстроки\"\r\n"
                                             "Bob\tSmith\t0049 171 2222222\tx\r\n");
// The rows expected in tblContact. Phone numbers are stored as digits only: '+7 912 345-67-89'
// becomes 79123456789 and '0049 171 2222222' becomes 491712222222. The quoted note keeps its CRLF.
const Rows kContactRows = {{"Анна", "Иванова", "79123456789", "две\r\nстроки"},
                           {"Bob", "Smith", "491712222222", "x"}};

} // namespace

class ImportDlgTest : public QObject {
    Q_OBJECT

private slots:
    void byteOrderMarkChoosesUtf8AndSniffingTheDelimiter()
    {
        TestDatabase t;
        // The line has two commas and one semicolon, so comma wins. Comma is index 1 in the
        // delimiter list, and the line splits into three columns.
        ContactsWizard w(t, "\xEF\xBB\xBF" "name,mobile,town;x\nAnn,4912345,Bonn;y\n", -1);
        // The mark alone selects code page 65001, the UTF-8 entry, before anything is picked.
        QCOMPARE(w->CodePageCombo()->currentData().toInt(), 65001);
        QCOMPARE(w->DelimiterCombo()->currentIndex(), 1);
        QCOMPARE(w->ColumnCount(), 3);
        QCOMPARE(w->CellText(0, 0), QStringLiteral("name"));
        // Columns start unmapped and are titled with the <SELECT> text.
        QCOMPARE(w->ColumnTitle(1), LangText(t.language(), "<SELECT>"));
        QCOMPARE(w->RowCount(), 2);
        // Ignoring the first row removes the header from the rows and from the count in the title.
        w->IgnoreBox()->setChecked(true);
        QCOMPARE(w->RowCount(), 1);
        QCOMPARE(w->windowTitle(), InsertValues(LangText(t.language(), "DLG_IMPORT_MSG_N_REC_FOUND"), {"1"}));
    }

    void decodingByCodePage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("expected");
        // In each row, the bytes before ';' form the first field. It is expected to read as the
        // given text once that row's code page is picked.
        QTest::newRow("cyrillic 1251") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2;1") << 1251 << QStringLiteral("Привет");
        QTest::newRow("euro 1252") << QByteArray("\x80;1") << 1252 << QStringLiteral("€");
        QTest::newRow("polish latin 2") << QByteArray("\xB3;1") << 28592 << QStringLiteral("ł");
        QTest::newRow("greek") << QByteArray("\xE1\xE2;1") << 28597 << QStringLiteral("αβ");
        QTest::newRow("utf-8 at the edge") << QByteArray("\xC3\xA4;\xC3\xB6") << 65001 << QStringLiteral("ä");
    }
    void decodingByCodePage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(QString, expected);
        TestDatabase t;
        ContactsWizard w(t, bytes.toStdString(), -1);
        // Unlike a new delimiter, a new code page is checked without waiting for the worker.
        w->CodePageCombo()->setCurrentIndex(w->CodePageCombo()->findData(codePage));
        QCOMPARE(w->CellText(0, 0), expected);
        // A field is decoded on its own: nothing of the first runs into the second.
        if (codePage == 65001)
            QCOMPARE(w->CellText(0, 1), QStringLiteral("ö"));
    }

    void sameContactsInEveryEncodingGiveTheSameRows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage"); // the one the user picks
        // Encodes the same text to Windows-1251 bytes for the rows below.
        QStringEncoder windows1251("windows-1251");
        QTest::newRow("utf-8") << kContactsText.toUtf8() << 65001;
        // Adding a const char* and a QByteArray yields a QByteArray with the mark in front.
        QTest::newRow("utf-8 with its mark") << "\xEF\xBB\xBF" + kContactsText.toUtf8() << 65001;
        QTest::newRow("utf-8 with its mark, 1251 picked") << "\xEF\xBB\xBF" + kContactsText.toUtf8() << 1251;
        QTest::newRow("windows-1251") << QByteArray(windows1251.encode(kContactsText)) << 1251;
        // A stray NUL, or a few, make no UTF-16 of a file of bytes: they are dropped.
        QTest::newRow("utf-8 with a stray NUL") << WithStrayNuls(kContactsText.toUtf8(), {"Bob"}) << 65001;
        QTest::newRow("windows-1251 with a few stray NULs")
            << WithStrayNuls(QByteArray(windows1251.encode(kContactsText)), {"\xD2\xE5\xEB", "Bob", "Smith"})
            << 1251;
        // Blank lines after the mark vanish as in a file without one.
        QTest::newRow("utf-8 with its mark, blank lines before the header")
            << "\xEF\xBB\xBF\r\n\r\n" + kContactsText.toUtf8() << 65001;
        // A UTF-16 file is UTF-16 whatever code page is picked, with its mark or without.
        for (const int codePage : {3, 1251, 28591, 65001}) {
            QTest::addRow("utf-16 le, %d picked", codePage) << Utf16File(kContactsText, false) << codePage;
            QTest::addRow("utf-16 be, %d picked", codePage) << Utf16File(kContactsText, true) << codePage;
        }
        for (const int codePage : {3, 1251}) {
            QTest::addRow("utf-16 le without its mark, %d picked", codePage)
                << Utf16File(kContactsText, false, false) << codePage;
            QTest::addRow("utf-16 be without its mark, %d picked", codePage)
                << Utf16File(kContactsText, true, false) << codePage;
        }
    }
    void sameContactsInEveryEncodingGiveTheSameRows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        TestDatabase t;
        ContactsWizard w(t, bytes.toStdString(), -1);
        // The text has TAB between fields, which is index 2 in the delimiter list, whatever the
        // encoding.
        QCOMPARE(w->DelimiterCombo()->currentIndex(), 2);
        QCOMPARE(w->ColumnCount(), 4);
        // The code page is picked after the cut. For a UTF-8 file with its mark, picking 1251 must
        // still leave the same rows.
        w->CodePageCombo()->setCurrentIndex(w->CodePageCombo()->findData(codePage));
        w->IgnoreBox()->setChecked(true);
        QCOMPARE(w->windowTitle(), InsertValues(LangText(t.language(), "DLG_IMPORT_MSG_N_REC_FOUND"), {"2"}));
        QCOMPARE(w->CellText(0, 0), QStringLiteral("Анна"));
        QCOMPARE(w->CellText(1, 0), QStringLiteral("Bob"));   // shown as stored, without a stray NUL
        const msg::ContactField fields[] = {msg::ContactField::Name, msg::ContactField::Surname,
                                            msg::ContactField::Gsm, msg::ContactField::Remark};
        // Maps the four columns, in file order, to name, surname, number and remark.
        for (int column = 0; column < 4; ++column)
            w->MapColumn(column, w->FieldId(fields[column]));
        w.Next();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(t.Rows("SELECT NAME, SURNAME, GSM, REMARK FROM tblContact ORDER BY PKID"), kContactRows);
        // No stored name, surname or remark contains a NUL character.
        QCOMPARE(t.Value("SELECT count(*) FROM tblContact WHERE instr(NAME || SURNAME || REMARK, char(0)) > 0"),
                 std::string("0"));

        // The same file as the recipients of a message.
        testsupport::TempDir dir;
        // Writes the same bytes to a file, because ImportRecipientsFromFile reads from the path
        // the file dialog handler returns.
        const std::string path = (dir.path() / "list.txt").string();
        std::ofstream(path, std::ios::binary) << bytes.toStdString();
        CFileDialog::SetHandler([&](const CFileDialog::Request&) { return QString::fromStdString(path); });
        ModalDriver driver([&](QDialog& d) {
            auto& r = static_cast<CImportBatchDlgA&>(d);
            r.WaitForFile();
            r.CodePageCombo()->setCurrentIndex(r.CodePageCombo()->findData(codePage));
            r.IgnoreBox()->setChecked(true);
            // kFirstFieldId takes the number; +2 and +3 take the name and surname. +1 is left
            // unmapped and comes out empty in each row.
            r.MapColumn(2, CImportDlg::kFirstFieldId);
            r.MapColumn(0, CImportDlg::kFirstFieldId + 2);
            r.MapColumn(1, CImportDlg::kFirstFieldId + 3);
            // With column 3's field menu open, AddTag makes a new tag 'Note' for it. The menu is
            // hidden before stepping on.
            r.OnHeaderClicked(3);
            r.AddTag(QStringLiteral("Note"));
            r.FieldMenu()->hide();
            r.OnNextStep();
            return r.result();
        });
        const auto imported = ImportRecipientsFromFile(nullptr, t.language());
        CFileDialog::SetHandler({});
        QVERIFY(imported.has_value());
        Rows expected;
        for (const auto& c : kContactRows)
            expected.push_back({c[2], "", c[0], c[1], c[3]});
        QCOMPARE(imported->rows, expected);
    }

    void anotherDelimiterCutsTheLinesAgain()
    {
        TestDatabase t;
        // ";" and "," tie on the first line, so ";" is chosen: after it the
        // quote opens a field that runs on over the break.
        ContactsWizard w(t, "a;b,c\nBob,x;\"y\nAnn,\"hello\"\n", -1);
        // Under ';', the quote joins the two data lines into one row, so there are two rows in
        // all.
        QCOMPARE(w->DelimiterCombo()->currentIndex(), 0);
        QCOMPARE(w->RowCount(), 2);
        w->DelimiterCombo()->setCurrentIndex(1);
        // A new delimiter means the file is cut again on the worker, so WaitForFile is needed
        // before checking.
        QVERIFY(w->Loading()); // cut again on the worker
        w->WaitForFile();
        QCOMPARE(w->RowCount(), 3);
        QCOMPARE(w->ColumnCount(), 2);
        // Under ',', a quote inside a field is kept as text, while a quote that opens a field is
        // removed.
        QCOMPARE(w->CellText(1, 1), QStringLiteral("x;\"y"));
        QCOMPARE(w->CellText(2, 1), QStringLiteral("hello"));
        QCOMPARE(w->windowTitle(), InsertValues(LangText(t.language(), "DLG_IMPORT_MSG_N_REC_FOUND"), {"3"}));
    }

    // The file is read and cut on the worker: meanwhile the wizard's controls
    // are off, Esc does nothing, and the wait cursor shows. A file that
    // cannot be read then is told, and the wizard closes as unreadable.
    void theFileIsReadOnTheWorkerAndAFailedReadIsTold()
    {
        TestDatabase t;
        testsupport::TempDir dir;
        const std::string path = (dir.path() / "c.csv").string();
        std::ofstream(path, std::ios::binary) << "Ann;4911111\n";
        for (const bool readable : {true, false}) {
            BoxRecorder boxes;
            // A path in the same directory that was never written gives the unreadable case.
            const std::string source = readable ? path : (dir.path() / "gone.csv").string();
            CImportContactsDlg w(t.language(), t.db(), -1, msg::CsvSource{source, {}});
            {
                ModalDriver driver([](QDialog&) { return -1; });
                // The driver is scoped so it is cleared before the next pass of the loop.
                w.DoModal();
            }
            QVERIFY(w.Loading());
            QVERIFY(!w.NextButton()->isEnabled() && !w.DelimiterCombo()->isEnabled() && !w.Table()->isEnabled());
            QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
            int finished = 0;
            QObject::connect(&w, &QDialog::finished, [&finished] { ++finished; });
            // Standing in for Esc: reject is ignored while the file is still being read.
            w.reject();
            QCOMPARE(finished, 0);   // Esc: nothing while the file is read
            w.WaitForFile();
            // A failed read closes the wizard by itself and fires finished once; a good read
            // leaves the wizard open.
            QCOMPARE(finished, readable ? 0 : 1);
            QVERIFY(!QApplication::overrideCursor());
            QCOMPARE(w.Unreadable(), !readable);
            if (readable) {
                QVERIFY(w.NextButton()->isEnabled());
                QCOMPARE(w.RowCount(), 1);
                QCOMPARE(w.CellText(0, 1), QStringLiteral("4911111"));
                QVERIFY(boxes.texts.isEmpty());
                continue;
            }
            QCOMPARE(w.result(), int(QDialog::Rejected));
            QCOMPARE(boxes.texts.size(), 1);
            // The box names the path that could not be read.
            QVERIFY(boxes.texts[0].contains(QString::fromStdString(source)));
        }
    }

    void fieldIdsAboveTheRangeDoNothing()
    {
        TestDatabase t;
        // Built directly on in-memory bytes, which ';' cuts into two columns.
        CImportBatchDlgA w(t.language(), msg::CsvSource{{}, "4912345;Ann\n"});
        {
            ModalDriver driver([](QDialog&) { return -1; });
            w.DoModal();
        }
        w.WaitForFile();
        QAction* newTag = nullptr;
        // Finds the New Tag action by the command id stored in its data.
        for (QAction* action : w.FieldMenu()->actions())
            if (action->data().toInt() == CImportBatchDlgA::kNewTagCommand)
                newTag = action;
        QVERIFY(newTag);
        // Four fields and 125 tags take ids 34000 to 34128; a tag past them
        // is refused, and New Tag is off.
        w.OnHeaderClicked(1);
        for (int tag = 0; tag < 125; ++tag) {
            QVERIFY(newTag->isEnabled());
            w.AddTag(QStringLiteral("t%1").arg(tag));
        }
        QVERIFY(!newTag->isEnabled());
        w.AddTag(QStringLiteral("t125"));
        w.FieldMenu()->hide();
        // Each AddTag titled the clicked column with the new tag. Column 1 still showing t124
        // shows that t125 was refused.
        QCOMPARE(w.ColumnTitle(1), QStringLiteral("t124"));
        // Triggers whichever field menu action carries the given id for that column; an id with no
        // action changes nothing.
        const auto pick = [&](int column, int id) {
            w.OnHeaderClicked(column);
            for (QAction* action : w.FieldMenu()->actions())
                if (action->data().toInt() == id)
                    action->trigger();
            w.FieldMenu()->hide();
        };
        pick(0, CImportDlg::kLastFieldId + 1);
        // No action carries an id past kLastFieldId, so column 0 stays unmapped.
        QCOMPARE(w.ColumnTitle(0), LangText(t.language(), "<SELECT>"));
        pick(0, CImportDlg::kLastFieldId - 1);
        // kLastFieldId - 1 is t123, the tag before the last one. Mapping it to column 0 leaves
        // column 1's t124 alone.
        QCOMPARE(w.ColumnTitle(0), QStringLiteral("t123"));
        QCOMPARE(w.ColumnTitle(1), QStringLiteral("t124"));
    }

    void aFieldMapsToOneColumnAndTheNumberIsRequired()
    {
        TestDatabase t;
        BoxRecorder boxes;
        ContactsWizard w(t, "Ann;4912345\n", -1);
        const int name = w->FieldId(msg::ContactField::Name);
        w->MapColumn(0, name);
        w->MapColumn(1, name);
        // Mapping a field that is already in use moves it: column 1 now holds the name, and column
        // 0 goes back to <SELECT>.
        QCOMPARE(w->FindMappedColumn(name), 1);
        QCOMPARE(w->ColumnTitle(0), LangText(t.language(), "<SELECT>"));
        w.Next();
        // With no number mapped, Next stops with a single box naming the number field, and nothing
        // is written.
        QCOMPARE(boxes.texts, QStringList{InsertValues(LangText(t.language(), "DLG_IMPORT_MSG_MARK_N_COL"),
                                                       {LangText(t.language(), "LV_CONTACTS_GSM")})});
        QCOMPARE(t.Value("SELECT count(*) FROM tblContact"), std::string("0"));
    }

    void headerClickOpensTheFieldMenuAndItsCommandsMap()
    {
        TestDatabase t;
        ContactsWizard w(t, "Ann;4912345\n", -1);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
        w->OnHeaderClicked(1);
        // The clicked column is remembered so that the menu's commands act on it.
        QCOMPARE(w->ClickedColumn(), 1);
        QVERIFY(w->FieldMenu()->isVisible());
        // The first action maps the number field; the last action clears the mapping.
        w->FieldMenu()->actions().at(0)->trigger(); // the number
        QCOMPARE(w->ColumnTitle(1), LangText(t.language(), "LV_CONTACTS_GSM"));
        w->FieldMenu()->actions().last()->trigger(); // Clear
        QCOMPARE(w->ColumnTitle(1), LangText(t.language(), "<SELECT>"));
        w->FieldMenu()->hide();
    }

    void headerMarksUnmappedColumnsOnTheMappingPageOnly()
    {
        TestDatabase t;
        // The existing contact makes the file's number a duplicate, so Next below shows the
        // failures page.
        t.Exec("INSERT INTO tblContact(NAME, GSM) VALUES('Old', '4912345')");
        ContactsWizard w(t, "Ann;4912345;Bonn\n", -1);
        QVERIFY(w->Header());
        QCOMPARE(static_cast<QHeaderView*>(w->Header()), w->Table()->horizontalHeader());
        w->MapColumn(1, w->FieldId(msg::ContactField::Gsm));
        w->resize(600, 300);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.dialog.get()));
        // The drop-down mark is drawn while the columns can be mapped.
        QVERIFY(w->Header()->DropDownMark());
        // "<SELECT>" in red over the unmapped columns, the field's name not.
        const QImage header = w->Header()->grab().toImage();
        // Looks for a strongly red pixel anywhere in the column's section of the grabbed header
        // image.
        const auto redIn = [&](int column) {
            const int left = w->Header()->sectionViewportPosition(column);
            for (int x = left; x < left + w->Header()->sectionSize(column); ++x)
                for (int y = 0; y < header.height(); ++y) {
                    const QColor c = header.pixelColor(x, y);
                    if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                        return true;
                }
            return false;
        };
        QVERIFY(redIn(0));
        QVERIFY(!redIn(1));
        QVERIFY(redIn(2));

        // The failed rows: no mark, no menu; back on the mapping page both return.
        w.Next();
        QCOMPARE(w->Page(), 1);
        QVERIFY(!w->Header()->DropDownMark());
        // On the failures page the header shows no titles.
        QCOMPARE(w->ColumnTitle(0), QString());
        w->OnBackStep();
        QVERIFY(w->Header()->DropDownMark());
        w->hide();
    }

    void knownNumberIsShownFirstThenJoinsTheGroupOnNext()
    {
        TestDatabase t;
        t.Exec("INSERT INTO tblContact(NAME, GSM) VALUES('Old', '4912345')");
        // The file's '+49 12345' reduces to 4912345, which is the stored contact's number. 3 is
        // the group the import puts contacts in.
        ContactsWizard w(t, "name;mobile\nAnn;+49 12345\nBob;4955555\n", 3);
        w->IgnoreBox()->setChecked(true);
        w->MapColumn(0, w->FieldId(msg::ContactField::Name));
        w->MapColumn(1, w->FieldId(msg::ContactField::Gsm));
        w.Next();
        QCOMPARE(w->Page(), 1);
        QCOMPARE(w->RowCount(), 1);
        // One of the two data rows failed, and only that row is listed.
        QCOMPARE(w->windowTitle(), InsertValues(LangText(t.language(), "DLG_IMPORT_MSG_X_OF_Y_FAILED"), {"1", "2"}));
        QCOMPARE(w->StatusBar()->currentMessage(),
                 QStringLiteral("%1: '+49 12345' %2")
                     .arg(LangText(t.language(), "LV_CONTACTS_GSM"), LangText(t.language(), "would create duplicate entry.")));
        // In row 0, column 1 (the number) is the one that failed.
        QCOMPARE(w->FailingColumn(0), 1);
        // While the failures are shown nothing is written and nothing is locked.
        t.Exec("INSERT INTO tblInbox(`FROM`, `TO`, MESSAGE) VALUES('+1', 'me', 'meanwhile')");
        QCOMPARE(t.Rows("SELECT NAME, GROUPS FROM tblContact"), (Rows{{"Old", "0"}}));

        // Back returns to the mapping page with the number mapping kept.
        w->OnBackStep();
        QCOMPARE(w->Page(), 0);
        QCOMPARE(t.Value("SELECT count(*) FROM tblInbox"), std::string("1"));
        QCOMPARE(w->ColumnTitle(1), LangText(t.language(), "LV_CONTACTS_GSM"));

        bool refreshed = false;
        w->SetCommittedHandler([&] { refreshed = true; });
        // The first Next shows the same failure again. The second commits: Bob is added, and the
        // stored contact with the matching number joins the group, so both rows end with GROUPS 8
        // and Old keeps its name.
        w.Next();
        QCOMPARE(w->Page(), 1);
        w.Next();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // The committed handler ran after the rows were written.
        QVERIFY(refreshed);
        QCOMPARE(t.Rows("SELECT NAME, GSM, GROUPS FROM tblContact ORDER BY PKID"),
                 (Rows{{"Old", "4912345", "8"}, {"Bob", "4955555", "8"}}));
    }

    void onlyTheHeaderFailingCommitsAtOnce()
    {
        TestDatabase t;
        // The header, the only row that would fail, is ignored, so no failures page appears and
        // Next commits at once.
        ContactsWizard w(t, "mobile\n4912345\n4955555\n", -1);
        w->IgnoreBox()->setChecked(true);
        w->MapColumn(0, w->FieldId(msg::ContactField::Gsm));
        w.Next();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(t.Value("SELECT count(*) FROM tblContact"), std::string("2"));
    }

    void nothingToImportIsSaid_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ignoreFirstRow");
        // Blank lines only: the file yields no columns, so there is nothing to map.
        QTest::newRow("no lines") << QByteArray("\r\n\r\n") << false;
        QTest::newRow("only the header, ignored") << QByteArray("mobile\r\n") << true;
    }
    void nothingToImportIsSaid()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ignoreFirstRow);
        TestDatabase t;
        BoxRecorder boxes;
        ContactsWizard w(t, bytes.toStdString(), -1);
        w->IgnoreBox()->setChecked(ignoreFirstRow);
        // A mapping is possible only when a column exists.
        if (w->ColumnCount() > 0)
            w->MapColumn(0, w->FieldId(msg::ContactField::Gsm));
        w.Next();
        QCOMPARE(boxes.texts, QStringList{LangText(t.language(), "DLG_IMPORT_MSG_NO_DATA")});
        QVERIFY(w->result() != QDialog::Accepted);
    }

    void recipientsFromAFile()
    {
        TestDatabase t;
        testsupport::TempDir dir;
        const std::string path = (dir.path() / "r.csv").string();
        // A lone CR ends the second data row. Its 'bad' number is the one failure, and the town
        // and code columns become tags.
        std::ofstream(path, std::ios::binary) << "mobile;first;town;code\r\n4912345;Ann;Bonn;7\rbad;Bob;Köln;8\n4955555;Cid;Ulm;9\n";
        QString title;
        // Records the title the dialog was asked for and returns the written file.
        CFileDialog::SetHandler([&](const CFileDialog::Request& r) {
            title = r.title;
            return QString::fromStdString(path);
        });
        int runs = 0;
        ModalDriver driver([&](QDialog& d) {
            // The same hook answers the tag name prompt that OnNewTag opens. It replies with
            // padding, which the stored tag name does not keep.
            if (auto* input = qobject_cast<CInputDlg*>(&d)) {
                input->Edit()->setText(QStringLiteral("  Town  "));
                input->accept();
                return input->result();
            }
            auto& w = static_cast<CImportBatchDlgA&>(d);
            w.WaitForFile();
            w.IgnoreBox()->setChecked(true);
            w.MapColumn(0, CImportDlg::kFirstFieldId);
            w.MapColumn(1, CImportDlg::kFirstFieldId + 2);
            w.OnHeaderClicked(2);
            w.OnNewTag(); // "Town" through the input dialog
            w.OnHeaderClicked(3);
            w.AddTag(QStringLiteral("town")); // taken, letter case aside: ignored
            w.AddTag(LangText(t.language(), "LV_CONTACTS_NAME").toUpper()); // a field's text: ignored
            w.AddTag(QStringLiteral("Code"));
            w.FieldMenu()->hide();
            w.OnNextStep(); // one bad number: shown
            ++runs;
            // If no failures page appeared, the result is returned as is. Otherwise Back, then
            // Next shows the failure again, and a second Next finishes.
            if (w.Page() != 1)
                return w.result();
            w.OnBackStep();
            w.OnNextStep();
            w.OnNextStep();
            return w.result();
        });
        const auto imported = ImportRecipientsFromFile(nullptr, t.language());
        CFileDialog::SetHandler({});
        QCOMPARE(title, LangText(t.language(), "Import Recipients"));
        QVERIFY(imported.has_value());
        // The import dialog ran once; the prompt returns before runs is counted.
        QCOMPARE(runs, 1);
        QCOMPARE(imported->tagNames, (std::vector<std::string>{"Town", "Code"}));
        // The bad-number row is left out, and tag values follow the fields in the order the tags
        // were added.
        QCOMPARE(imported->rows, (Rows{{"4912345", "", "Ann", "", "Bonn", "7"}, {"4955555", "", "Cid", "", "Ulm", "9"}}));
    }

    void aWindowsFileWithANoteOverTwoLines()
    {
        TestDatabase t;
        // Windows-1251, ";" between the fields, a note of two lines with quotes in it.
        ContactsWizard w(t,
                         "\xC8\xEC\xFF;\xD2\xE5\xEB\xE5\xF4\xEE\xED;\xC7\xE0\xEC\xE5\xF2\xEA\xE0\r\n"
                         "\xCF\xB8\xF2\xF0;+7 495 123-45-67;\"\xC7\xE0\xEC\xE5\xF2\xEA\xE0, \"\"\xE2\xE0\xE6\xED\xE0\xFF\"\"\r\n"
                         "\xE2\xF2\xEE\xF0\xE0\xFF\"\r\n"
                         "\xC8\xE2\xE0\xED;+7 495 765-43-21;\r\n",
                         -1);
        // The delimiter is ';', index 0.
        QCOMPARE(w->DelimiterCombo()->currentIndex(), 0);
        w->CodePageCombo()->setCurrentIndex(w->CodePageCombo()->findData(1251));
        w->IgnoreBox()->setChecked(true);
        QCOMPARE(w->RowCount(), 2);
        // Inside the quoted note, doubled quotes become single ones and the CRLF stays within one
        // cell.
        QCOMPARE(w->CellText(0, 2), QStringLiteral("Заметка, \"важная\"\r\nвторая"));
        w->MapColumn(0, w->FieldId(msg::ContactField::Name));
        w->MapColumn(1, w->FieldId(msg::ContactField::Gsm));
        w->MapColumn(2, w->FieldId(msg::ContactField::Remark));
        w.Next();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // Numbers are stored as digits only, and the empty third field of the last row is stored
        // as an empty remark.
        QCOMPARE(t.Rows("SELECT NAME, GSM, REMARK FROM tblContact ORDER BY PKID"),
                 (Rows{{"Пётр", "74951234567", "Заметка, \"важная\"\r\nвторая"}, {"Иван", "74957654321", ""}}));
    }

    void birthDatesNotUnderstoodAreToldWhenTheImportEnds()
    {
        TestDatabase t;
        BoxRecorder boxes;
        // Two dates cannot be read, one is valid, and one is empty.
        ContactsWizard w(t, "4911111;1991-01-4x\n4922222;1991-1x-04\n4933333;1991-01-04\n4944444;\n", -1);
        w->MapColumn(0, w->FieldId(msg::ContactField::Gsm));
        w->MapColumn(1, w->FieldId(msg::ContactField::BirthDate));
        w.Next();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // A single box at the end gives the count and the unread values in quotes, joined by ', '.
        // The empty date is not reported.
        QCOMPARE(boxes.texts, QStringList{InsertValues(LangText(t.language(), "DLG_IMPORT_MSG_DATES_LEFT_EMPTY"),
                                                       {"2", "\"1991-01-4x\", \"1991-1x-04\""})});
        // Every placeholder of the message is filled.
        QVERIFY(!boxes.texts[0].contains(QStringLiteral("%1")));
        // Unread and empty dates are stored as NULL; the valid one is stored as an integer.
        QCOMPARE(t.Rows("SELECT GSM, typeof(BIRTHDATE) FROM tblContact ORDER BY PKID"),
                 (Rows{{"4911111", "null"}, {"4922222", "null"}, {"4933333", "integer"}, {"4944444", "null"}}));
    }

    // The rows are written on the worker: with the store's write lock held
    // by another program the wizard goes on painting and taking events, and
    // neither Esc nor a second Next starts anything; the rows land once.
    void theImportWritesOnTheWorkerWhileTheWizardGoesOn()
    {
        TestDatabase t;
        ContactsWizard w(t, "Ann;4911111\nBob;4922222\n", -1);
        w->MapColumn(0, w->FieldId(msg::ContactField::Name));
        w->MapColumn(1, w->FieldId(msg::ContactField::Gsm));
        w->show();
        int committed = 0;
        w->SetCommittedHandler([&] { ++committed; });
        OtherProgram other(t);
        // BEGIN IMMEDIATE takes the write lock on the other connection, so the run cannot write
        // until COMMIT.
        other.Exec("BEGIN IMMEDIATE;");
        QTest::mouseClick(w->NextButton(), Qt::LeftButton);
        QVERIFY(w->Importing());
        QVERIFY(!w->NextButton()->isEnabled() && !w->Table()->isEnabled());
        int ticks = 0;
        QTimer tick;
        // Ten ticks of a 5 ms timer show that the event loop keeps running while the run waits.
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        QVERIFY(QTest::qWaitFor([&] { return ticks >= 10; }, kImportWaitMs));
        // A second click and Esc during the run change nothing.
        QTest::mouseClick(w->NextButton(), Qt::LeftButton);
        QTest::keyClick(w.dialog.get(), Qt::Key_Escape);
        QVERIFY(w->Importing());
        QVERIFY(w->isVisible());
        other.Exec("COMMIT;");
        QVERIFY(QTest::qWaitFor([&] { return !w->Importing(); }, kImportWaitMs));
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // The rows land and the committed handler runs exactly once.
        QCOMPARE(committed, 1);
        QCOMPARE(t.Rows("SELECT NAME, GSM FROM tblContact ORDER BY PKID"),
                 (Rows{{"Ann", "4911111"}, {"Bob", "4922222"}}));
    }

    // A run the store refuses says why, keeps nothing and leaves the wizard
    // on its page to try again.
    void aRefusedImportIsShownAndKeepsNothing()
    {
        TestDatabase t;
        BoxRecorder boxes;
        // The trigger aborts Bob's insert with a message. Ann's row, tried before it, is not kept
        // either: the count stays 0.
        t.Exec("CREATE TRIGGER refuse_bob BEFORE INSERT ON tblContact WHEN NEW.GSM = '4922222' "
               "BEGIN SELECT RAISE(ABORT, 'no room for Bob'); END;");
        ContactsWizard w(t, "Ann;4911111\nBob;4922222\n", -1);
        w->MapColumn(0, w->FieldId(msg::ContactField::Name));
        w->MapColumn(1, w->FieldId(msg::ContactField::Gsm));
        w.Next();
        // The box carries the store's own message.
        QCOMPARE(boxes.texts, QStringList{InsertValues(LangText(t.language(), "DLG_IMPORT_MSG_FAILED"),
                                                       {QStringLiteral("no room for Bob")})});
        QCOMPARE(w->Page(), 0);
        QVERIFY(w->NextButton()->isEnabled());
        // The wizard stays on page 0 with Next enabled, and its result reads Rejected.
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QCOMPARE(t.Value("SELECT count(*) FROM tblContact"), std::string("0"));
    }

    // Closed while its run waits for the store, the wizard waits for the
    // run, which ends whole.
    void aWizardClosedMeanwhileWaitsForItsImport()
    {
        TestDatabase t;
        ContactsWizard w(t, "Ann;4911111\nBob;4922222\n", -1);
        w->MapColumn(0, w->FieldId(msg::ContactField::Name));
        w->MapColumn(1, w->FieldId(msg::ContactField::Gsm));
        OtherProgram other(t);
        other.Exec("BEGIN IMMEDIATE;");
        w->OnNextStep();
        QVERIFY(w->Importing());
        // Commits from a second thread after 300 ms, because the main thread is waiting inside the
        // wizard's destructor in the meantime.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(other.db, "COMMIT;", nullptr, nullptr, nullptr);
        });
        w.dialog.reset();
        release.join();
        // Both rows were written by the time the destructor returned.
        QCOMPARE(t.Value("SELECT count(*) FROM tblContact"), std::string("2"));
    }

    void aLongCellIsShownCutAndImportedWhole()
    {
        TestDatabase t;
        // A note of 1 << 20 = 1048576 bytes, quoted in the file.
        const std::string note(1 << 20, 'n');
        ContactsWizard w(t, "4911111;\"" + note + "\"\n4922222;\xC3\xA4" + std::string(300, 'x') + "\n", -1);
        w->CodePageCombo()->setCurrentIndex(w->CodePageCombo()->findData(65001));
        // The shown cell is cut to 260 characters. The second cell, a two-byte 'ä' plus 300 x,
        // shows 'ä' and 259 x, so the cut counts characters, not bytes.
        QCOMPARE(w->CellText(0, 1), QString(260, QLatin1Char('n')));
        QCOMPARE(w->CellText(1, 1), QStringLiteral("ä") + QString(259, QLatin1Char('x')));
        w->MapColumn(0, w->FieldId(msg::ContactField::Gsm));
        w->MapColumn(1, w->FieldId(msg::ContactField::Remark));
        w.Next();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // The stored remark is the whole note.
        QCOMPARE(t.Value("SELECT REMARK FROM tblContact WHERE GSM = '4911111'"), note);
    }

    void inputDialogKeepsTheTextAsTyped()
    {
        TestDatabase t;
        CInputDlg dialog(t.language(), QString(), QString());
        // An empty title falls back to the DLG_TAG_TITLE text.
        QCOMPARE(dialog.windowTitle(), LangText(t.language(), "DLG_TAG_TITLE"));
        ModalDriver driver([](QDialog& d) {
            d.accept();
            return d.result();
        });
        QCOMPARE(dialog.DoModal(), int(QDialog::Accepted));
        QCOMPARE(dialog.Text(), QString());
        CInputDlg titled(t.language(), QStringLiteral(" a "), QStringLiteral("Tag"));
        QCOMPARE(titled.windowTitle(), QStringLiteral("Tag"));
        QCOMPARE(titled.DoModal(), int(QDialog::Accepted));
        // Surrounding spaces are kept; the dialog does not trim.
        QCOMPARE(titled.Text(), QStringLiteral(" a "));
    }
};

UI_TEST_CLASS(ImportDlgTest)
#include "ImportDlgTest.moc"

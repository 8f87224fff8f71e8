// The folder list and the contact browser read off the window's thread:
// reads that are still running when a newer one is asked for never reach the
// screen, and the list ends showing exactly what the newest read gives.

#include "core/db/MessageDb.h"
#include "core/listread/ListReader.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/LangText.h"
#include "ui/controls/InfoStatic.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/BrowseDlg.h"
#include "ui/dialogs/Modal.h"
#include "ui/views/DlgView.h"
#include "ui/lists/FolderModel.h"
#include "ui/lists/FolderReads.h"

#include "QtTestMain.h"
#include "WaitUntil.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

#include <sqlite3.h>

using testsupport::TestDatabase;

namespace {

// Reads are applied only when they come: the test sees every step.
struct NoWait {
    int before = CFolderReads::WaitMs();
    NoWait() { CFolderReads::SetWaitMs(0); }
    ~NoWait() { CFolderReads::SetWaitMs(before); }
};

struct ReadsWorld {
    TestDatabase database;
    AppObjects app;
    std::unique_ptr<CDlgView> view;
    QList<QStringList> shown;   // the first column of the list at every reset after Watch()

    ReadsWorld()
    {
        CDlgView::ResetSortState();
        // Sent Items: 40 rows, "cat" in 1 of 4, "catalog" in 1 of 8; Inbox: 3 rows.
        database.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                      "INSERT INTO tblSentItems(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
                      "fkStatusId, STATUSTIME) SELECT i, 'Shop ' || (40 - i), '+49' || i, '', CASE WHEN i % 8 = 0 "
                      "THEN 'a catalog' WHEN i % 4 = 0 THEN 'a cat' ELSE 'a dog' END, 8, 1, 'b', 1700000000 + i, 1, "
                      "1700000000 FROM n");
        database.Exec("INSERT INTO tblInbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, ISNEW) VALUES "
                      "(1, 'Inbox A', 'me', 'in', 2, 1, 0), (2, 'Inbox B', 'me', 'in', 2, 1, 0), "
                      "(3, 'Inbox C', 'me', 'in', 2, 1, 0)");
        app.language = &database.language();
        app.db = &database.db();
        view = std::make_unique<CDlgView>(app);
        view->resize(900, 500);
        view->show();
    }

    bool Settled() { return uitest::WaitUntil([this] { return !view->Reading(); }); }
    QStringList Column(int column) const
    {
        QStringList cells;
        for (int r = 0; r < view->Model()->rowCount(); ++r)
            cells << view->Model()->index(r, column).data().toString();
        return cells;
    }
    void Watch()
    {
        QObject::connect(view->Model(), &QAbstractItemModel::modelReset, view.get(),
                         [this] { shown << Column(0); });
    }
    // Holds every list read back, as a write of the program does where the
    // file keeps the rollback journal (in the write-ahead log no lock of
    // another connection would).
    void Lock() { hold.emplace(); }
    void Unlock() { hold.reset(); }
    std::optional<msg::CListReadPause> hold;
    void Type(const QString& text)
    {
        for (int i = 1; i < view->ColumnCombo()->count(); ++i)
            if (view->ColumnCombo()->itemData(i).toInt() == 2)   // the message column
                view->ColumnCombo()->setCurrentIndex(i);
        if (view->SearchBox()->IsPromptShown())
            view->SearchBox()->HidePrompt();
        for (const QChar c : text) {
            view->SearchBox()->setText(view->SearchBox()->Text() + c);
            QTest::qWait(5);
        }
    }
    QString Text(const char* key) { return LangText(database.language(), key); }
    QString Cell(int row, int column) const { return view->Model()->index(row, column).data().toString(); }
};

QStringList Senders(std::initializer_list<int> pkids)
{
    QStringList senders;
    for (int pkid : pkids)
        senders << QStringLiteral("Shop %1").arg(40 - pkid);
    return senders;
}

} // namespace

class ListReadsTest : public QObject {
    Q_OBJECT
private slots:
    void onlyTheLastSearchTypedIsApplied();
    void aFolderSwitchWhileASortReadsShowsTheNewFolder();
    void theSameFolderShownAgainKeepsItsRowsWhileItIsRead();
    void aCommandsFollowUpWaitsForTheListAndGoesWithAnotherFolder();
    void aRefreshGivesTheSelectionBackWhenItsReadIsIn();
    void theBrowsersLastSearchIsAppliedAndOkTakesItsRows();
    void foldersOfCountedRowsAreReadWholeOffTheWindowsThread_data();
    void foldersOfCountedRowsAreReadWholeOffTheWindowsThread();
};

void ListReadsTest::onlyTheLastSearchTypedIsApplied()
{
    NoWait noWait;
    ReadsWorld w;
    w.view->SwitchFolder(msg::FOLDER_SENT_ITEMS, QStringLiteral("Sent Items"));
    QVERIFY(w.Settled());
    QCOMPARE(w.view->Model()->rowCount(), 40);
    const QStringList before = w.Column(0);
    w.Watch();

    w.Lock();
    w.Type(QStringLiteral("catalog"));   // seven reads asked for, the first one waiting for the lock
    QVERIFY(w.view->Reading());
    QCOMPARE(w.view->CountLabel()->text(), w.Text("TXT_LIST_READING"));
    // Meanwhile the list keeps its last result and keeps painting.
    QCOMPARE(w.Column(0), before);
    w.view->List()->viewport()->repaint();
    w.Unlock();

    QVERIFY(w.Settled());
    QStringList catalog = Senders({8, 16, 24, 32, 40});
    catalog.sort();   // the list is sorted by its first column
    QCOMPARE(w.Column(0), catalog);
    // One result reached the list: the last search's (never "c" or "cat").
    QCOMPARE(w.shown, QList<QStringList>{catalog});
    QCOMPARE(w.view->CountLabel()->text(),
             InsertValues(w.Text("TXT_X_OF_Y_ITEMS"), {QStringLiteral("5"), QStringLiteral("40")}));
    // The reads stopped on the way left no error on screen.
    QVERIFY(w.database.boxes().empty());
}

void ListReadsTest::aFolderSwitchWhileASortReadsShowsTheNewFolder()
{
    NoWait noWait;
    ReadsWorld w;
    w.view->SwitchFolder(msg::FOLDER_SENT_ITEMS, QStringLiteral("Sent Items"));
    QVERIFY(w.Settled());
    w.Watch();

    w.Lock();
    w.view->SortByColumn(0);   // the sort's read waits for the lock
    QVERIFY(w.view->Reading());
    w.view->SwitchFolder(msg::FOLDER_INBOX, QStringLiteral("Inbox"));
    w.Unlock();

    QVERIFY(w.Settled());
    const QStringList inbox{QStringLiteral("Inbox A"), QStringLiteral("Inbox B"), QStringLiteral("Inbox C")};
    QCOMPARE(w.Column(0), inbox);
    // Every list shown after the switch was the Inbox's, never Sent Items'.
    for (const QStringList& list : w.shown)
        for (const QString& cell : list)
            QVERIFY2(cell.startsWith(QStringLiteral("Inbox")), qPrintable(cell));
    QCOMPARE(w.view->CountLabel()->text(), InsertValues(w.Text("TXT_X_ITEMS"), {QStringLiteral("3")}));
}

void ListReadsTest::theSameFolderShownAgainKeepsItsRowsWhileItIsRead()
{
    NoWait noWait;
    ReadsWorld w;
    w.view->SwitchFolder(msg::FOLDER_SENT_ITEMS, QStringLiteral("Sent Items"));
    QVERIFY(w.Settled());
    const QStringList before = w.Column(0);
    w.Lock();
    w.view->SwitchFolder(msg::FOLDER_SENT_ITEMS, QStringLiteral("Sent Items"));   // the tree's recount
    QVERIFY(w.view->Reading());
    QCOMPARE(w.Column(0), before);
    w.Unlock();
    QVERIFY(w.Settled());
    QCOMPARE(w.Column(0), before);
}

void ListReadsTest::aCommandsFollowUpWaitsForTheListAndGoesWithAnotherFolder()
{
    NoWait noWait;
    ReadsWorld w;
    w.view->SwitchFolder(msg::FOLDER_SENT_ITEMS, QStringLiteral("Sent Items"));
    QVERIFY(w.Settled());

    w.database.Exec("DELETE FROM tblSentItems WHERE PKID > 10");
    w.Lock();
    w.view->RefreshList();
    int rowsSeen = -1;
    w.view->WhenListed([&] { rowsSeen = w.view->Model()->rowCount(); });
    QCOMPARE(rowsSeen, -1);   // not before the list is read
    w.Unlock();
    QVERIFY(w.Settled());
    QCOMPARE(rowsSeen, 10);

    bool ran = false;
    w.Lock();
    w.view->RefreshList();
    w.view->WhenListed([&] { ran = true; });
    w.view->SwitchFolder(msg::FOLDER_INBOX, QStringLiteral("Inbox"));
    w.Unlock();
    QVERIFY(w.Settled());
    QVERIFY(!ran);   // it was meant for Sent Items
}

void ListReadsTest::aRefreshGivesTheSelectionBackWhenItsReadIsIn()
{
    NoWait noWait;
    ReadsWorld w;
    w.view->SwitchFolder(msg::FOLDER_SENT_ITEMS, QStringLiteral("Sent Items"));
    QVERIFY(w.Settled());
    w.view->SelectRowIds({7, 9});
    w.Lock();
    w.view->RefreshFolder(QStringLiteral("Sent Items"));   // a refresh the service asked for
    QVERIFY(w.view->Reading());
    w.database.Exec("DELETE FROM tblSentItems WHERE PKID = 9");   // while the read waits
    w.Unlock();
    QVERIFY(w.Settled());
    QCOMPARE(w.view->Model()->rowCount(), 39);
    QList<std::int64_t> selected;
    for (int row : w.view->SelectedRows())
        selected << w.view->CurrentQuery()->RowId(row);
    QCOMPARE(selected, QList<std::int64_t>{7});   // the row still there stays selected
}

void ListReadsTest::theBrowsersLastSearchIsAppliedAndOkTakesItsRows()
{
    NoWait noWait;
    TestDatabase database;
    database.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                  "INSERT INTO tblContact(PKID, GSM, NAME, SURNAME) SELECT i, '+' || (1000 + i), 'N' || i, 'S' FROM n");
    CBrowseDlg::ResetSortState();
    CBrowseDlg dialog(database.language(), database.db());
    CModal::SetHook([](QDialog& shown) {
        shown.show();
        return -1;
    });
    dialog.DoModal();   // prepared as its modal run prepares it, and left open
    CModal::SetHook({});
    QVERIFY(uitest::WaitUntil([&] { return !dialog.Reading(); }));
    QCOMPARE(dialog.Model()->rowCount(), 300);
    QList<int> counts;
    QObject::connect(dialog.Model(), &QAbstractItemModel::modelReset, &dialog,
                     [&] { counts << dialog.Model()->rowCount(); });

    std::optional<msg::CListReadPause> hold(std::in_place);
    for (const QString& text : {QStringLiteral("N"), QStringLiteral("N2"), QStringLiteral("N29")})
        dialog.SearchEdit()->setText(text);
    QVERIFY(dialog.Reading());
    QCOMPARE(dialog.Model()->rowCount(), 300);   // the last result stays meanwhile
    hold.reset();
    QVERIFY(uitest::WaitUntil([&] { return !dialog.Reading(); }));

    // N29 and N290 to N299: only the last search reached the list.
    QCOMPARE(dialog.Model()->rowCount(), 11);
    for (int count : counts)
        QCOMPARE(count, 11);
    QVERIFY(database.boxes().empty());
    dialog.List()->selectAll();
    dialog.accept();
    // Every row: the statement of the searched list, whose rows are these.
    std::vector<std::string> chosen;
    for (const auto& row : database.Rows(dialog.SelectionQuery()))
        chosen.push_back(row.at(0));
    QCOMPARE(chosen, (std::vector<std::string>{"29", "290", "291", "292", "293", "294", "295", "296", "297", "298",
                                               "299"}));
}

namespace {

// The statements the window's own connection runs while it lives.
struct MainStatements {
    sqlite3* db;
    QStringList texts;
    explicit MainStatements(sqlite3* connection) : db(connection)
    {
        sqlite3_trace_v2(
            db, SQLITE_TRACE_STMT,
            [](unsigned, void* self, void*, void* sql) {
                static_cast<MainStatements*>(self)->texts << QString::fromUtf8(static_cast<const char*>(sql));
                return 0;
            },
            this);
    }
    ~MainStatements() { sqlite3_trace_v2(db, 0, nullptr, nullptr); }
};

} // namespace

void ListReadsTest::foldersOfCountedRowsAreReadWholeOffTheWindowsThread_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("sortColumn");   // sorted by it after the first read; -1 none
    QTest::addColumn<QList<QStringList>>("rows");   // the first two columns, in list order
    // Friends (0) and Far (64) count bit 0 of either word, Work (1) bit 1.
    QTest::newRow("groups") << int(msg::FOLDER_GROUPS) << 1
                            << QList<QStringList>{{"Friends", "3"}, {"Work", "1"}, {"Far", "2"}};
    QTest::newRow("phone book") << int(msg::FOLDER_PHONEBOOK) << -1
                                << QList<QStringList>{{"Contacts", "4"}, {"Groups", "3"}};
}

void ListReadsTest::foldersOfCountedRowsAreReadWholeOffTheWindowsThread()
{
    QFETCH(int, kind);
    QFETCH(int, sortColumn);
    QFETCH(QList<QStringList>, rows);
    ReadsWorld w;
    // A new group takes the lowest free id: Far is moved to 64 after.
    w.database.Exec("INSERT INTO tblGroup(Name) VALUES ('Friends'), ('Work'), ('Far');"
                    "UPDATE tblGroup SET PKID = 64 WHERE Name = 'Far';"
                    "INSERT INTO tblContact(GSM, GROUPS, HGROUPS) VALUES ('+1', 1, 1), ('+2', 3, 0), "
                    "('+3', 1, 0), ('+4', 0, 1);");
    QCOMPARE(w.database.Value("SELECT count(*) FROM tblContact WHERE GROUPS & 1"), std::string("3"));
    const MainStatements main(w.database.db().Handle());
    w.view->SwitchFolder(kind, QStringLiteral("x"));
    QVERIFY(w.Settled());
    if (sortColumn >= 0) {
        w.view->SortByColumn(sortColumn);   // Members, ascending
        QVERIFY(w.Settled());
        std::sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) { return a[1] < b[1]; });
    }
    QList<QStringList> shown;
    for (int r = 0; r < w.view->Model()->rowCount(); ++r)
        shown << QStringList{w.Cell(r, 0), w.Cell(r, 1)};
    QCOMPARE(shown, rows);
    // Each row counts members or messages: the window's connection read none of them.
    for (const QString& text : main.texts)
        QVERIFY2(!text.contains(QStringLiteral("VWGROUPS")) && !text.contains(QStringLiteral("VWPHONEBOOK")),
                 qPrintable(text));
}

UI_TEST_CLASS(ListReadsTest)
#include "ListReadsTest.moc"

/*
 * Tests the folder list view CDlgView against a real test database. Each test builds a ViewWorld,
 * fills tables with SQL, switches the view to a folder kind and checks what the model, toolbar,
 * search combos, count label, sort state, colours, mark-read timer and export produce. Sort state
 * lives in static members of CDlgView, so each world resets it first to keep tests independent. A
 * few tests call free functions directly: GroupSwatches, GroupIconColour and
 * RemoveUnsetPaymentsCentre. The class registers itself with UI_TEST_CLASS, so the shared main
 * runs it with the other window tests.
 */
#include "core/db/MessageDb.h"
#include "core/export/ExportTable.h"
#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/Colorref.h"
#include "ui/controls/InfoStatic.h"
#include "ui/controls/XEdit.h"
#include "ui/views/DlgView.h"
#include "ui/views/FolderColumns.h"
#include "ui/lists/FolderModel.h"
#include "ui/views/GroupSwatchDelegate.h"

#include "Artifacts.h"
#include "QtTestMain.h"
#include "ui/lists/CommandRun.h"
#include "ui/views/FolderCommands.h"

#include "WaitUntil.h"

#include <QComboBox>
#include <QFile>

#include <filesystem>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QHelpEvent>
#include <QToolTip>

using testsupport::TestDatabase;

namespace {

// A list view over a real database with the project's language texts.
struct ViewWorld {
    // Declared before app and view, so it is destroyed after them; app holds raw pointers into it
    // and the view reads through app.
    TestDatabase database;
    AppObjects app;
    // Declared last, so it is destroyed first, while the database and app it points into still
    // exist.
    std::unique_ptr<CDlgView> view;
    // Counts calls of the tree hook set below; the mark-read test expects exactly one per message
    // marked.
    int treeRefreshes = 0;

    ViewWorld()
    {
        // Sort column and direction are read through static calls (CDlgView::ListSortColumn()), so
        // a sort left by an earlier test would otherwise carry into this one.
        CDlgView::ResetSortState();
        app.language = &database.language();
        app.db = &database.db();
        view = std::make_unique<CDlgView>(app);
        // The 900-pixel width leaves room for the caption; the narrow-view test measures from this
        // size.
        view->resize(900, 500);
        view->show();
        // The tree re-shows the selected folder after it counts again.
        view->SetHooks({[this] {
                            ++treeRefreshes;
                            // Re-switching to the view's own current folder is the same-kind path:
                            // it keeps the sort and clears the search. This matters for the
                            // mark-read test, where the selection must survive this refresh.
                            view->SwitchFolder(view->CurrentFolder(), QStringLiteral("again"));
                        },
                        {}});
    }

    // Expected texts come from the database's language table by key, so the tests do not depend on
    // one language's wording.
    QString Text(const char* key) { return LangText(database.language(), key); }
    QString Cell(int row, int column) const
    {
        // The display text at that cell of the view's model, as the list shows it.
        return view->Model()->index(row, column).data().toString();
    }
    // `column` is matched against each combo item's data, not its index; if no item carries it,
    // the combo keeps its current item. `mode` indexes the match combo: 0 finds the words
    // anywhere, 1 matches the beginning.
    void Search(int column, int mode, const QString& text)
    {
        // Item 0 ("search in") carries 0 as well: the columns follow it.
        for (int i = 1; i < view->ColumnCombo()->count(); ++i)
            if (view->ColumnCombo()->itemData(i).toInt() == column)
                view->ColumnCombo()->setCurrentIndex(i);
        view->MatchCombo()->setCurrentIndex(mode);
        // The prompt must be hidden before typing, since text shown as a prompt is not taken as a
        // search (see searchPromptRefreshesNothing).
        view->SearchBox()->HidePrompt();
        view->SearchBox()->setText(text);
    }
};

// Command ids of the toolbar, left to right. A widget action (such as a tool button carrying a
// menu) reports the command id of its button's default action, or -1 if its widget is not a tool
// button.
QList<int> ToolbarIds(CDlgView& view)
{
    QList<int> ids;
    for (QAction* action : view.ToolBar()->actions()) {
        if (auto* widgetAction = qobject_cast<QWidgetAction*>(action)) {
            auto* button = qobject_cast<QToolButton*>(widgetAction->defaultWidget());
            ids << (button ? CommandId(button->defaultAction()) : -1);
        } else {
            ids << CommandId(action);
        }
    }
    return ids;
}

// Header texts of every model column, in column order.
QStringList Headers(CDlgView& view)
{
    QStringList headers;
    for (int c = 0; c < view.Model()->columnCount(); ++c)
        headers << view.Model()->headerData(c, Qt::Horizontal).toString();
    return headers;
}

// GROUPS and HGROUPS are two sets of group bits: GROUPS holds groups 0 to 63 and HGROUPS holds 64
// onward, bit 0 of HGROUPS being group 64. So Anna (1, 1) is in Friends and Far, Bert and Carl
// only in Friends, Abe (2) only in Work, and Dora in none.
void FillContacts(TestDatabase& d)
{
    // New groups take the lowest free id: Friends 0, Work 1, then the group moved to 64.
    d.Exec("INSERT INTO tblGroup(Name, IconId) VALUES ('Friends', 2)");
    d.Exec("INSERT INTO tblGroup(Name, IconId) VALUES ('Work', 9)");
    d.Exec("INSERT INTO tblGroup(Name, IconId) VALUES ('Far', 4)");
    // Moving Far to id 64 puts it in the second set, so its membership is bit 0 of HGROUPS.
    d.Exec("UPDATE tblGroup SET PKID = 64 WHERE Name = 'Far'");
    d.Exec("INSERT INTO tblContact(PKID, GSM, NAME, SURNAME, GROUPS, HGROUPS) VALUES "
           "(1, '+1', 'Anna', 'X', 1, 1), (2, '+2', 'Bert', 'Y', 1, 0), (3, '+3', 'Carl', 'Z', 1, 0), "
           "(4, '+4', 'Abe', 'W', 2, 0), (5, '+5', 'Dora', 'V', 0, 0)");
}

} // namespace

// Qt Test runs the private slots in the order they are declared.
class DlgViewTest : public QObject {
    Q_OBJECT
private slots:
    void switchShowsTheFolderOfEachKind_data();
    void switchShowsTheFolderOfEachKind();
    void sameKindKeepsTheSortAndClearsTheSearch();
    void searchWithoutAColumnAddsNothing();
    void searchForTwoWordsInAGroupFolder();
    void searchTextIsMatchedLiterally();
    void searchPromptRefreshesNothing();
    void headerClicksSortAscendingThenDescending();
    void groupsColumnSortsByBothSets();
    void countLabelSaysShownOfTotal();
    void countOfAMillionRowsShowsWhole();
    void sentStatusColoursAndUnreadBold();
    void swatchesForGroupsZeroAndSixtyFour();
    void pkidAndRowAgreeAtTheEndOfALongFolder();
    void markReadAfterTheDelayOnlyForTheArmedMessage();
    void narrowViewHidesTheCaption();
    void exportStatementCarriesTheSearch();
    void paymentsCentreGoesWhenItsAddressIsUnset();
    void exportWritesTheRowsTheSearchShows();
    void tipShowsTheTextOfACutCellOnly();
};

// One row per folder kind. It gives the expected column count, the language key of the first
// header, the toolbar's command ids in order, the number of search-combo items and the query id
// that QueryOfKind must return. Messaging and phonebook show the groups query with two columns and
// no toolbar.
void DlgViewTest::switchShowsTheFolderOfEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("firstHeader");
    QTest::addColumn<QList<int>>("toolbar");
    QTest::addColumn<int>("searchItems");   // the first item plus the searchable columns
    QTest::addColumn<int>("query");
    QTest::newRow("messaging") << 0 << 2 << "LV_MESSAGING_NAME" << QList<int>{} << 2 << int(QUERY_GROUPS);
    QTest::newRow("inbox") << 1 << 6 << "LV_INBOX_FROM" << QList<int>{39005, 39004, 35044, 35043} << 5
                           << int(QUERY_INBOX);
    QTest::newRow("sent") << 2 << 9 << "LV_SENT_ITEMS_FROM" << QList<int>{35000, 35001, 35051, 35044, 35043} << 7
                          << int(QUERY_SENT_ITEMS);
    QTest::newRow("templates") << 3 << 3 << "LV_TEMPLATES_NAME"
                               << QList<int>{35051, 35046, 35045, 35044, 35043} << 2 << int(QUERY_TEMPLATES);
    QTest::newRow("drafts") << 4 << 7 << "LV_DRAFTS_FROM" << QList<int>{1005, 35046, 35044, 35043} << 6
                            << int(QUERY_DRAFTS);
    QTest::newRow("outbox") << 5 << 7 << "LV_OUTBOX_FROM" << QList<int>{35052, 35043} << 6 << int(QUERY_OUTBOX);
    QTest::newRow("deleted") << 6 << 7 << "LV_DELETED_ITEMS_FROM" << QList<int>{32878, 35043} << 6
                             << int(QUERY_DELETED_ITEMS);
    QTest::newRow("schedule") << 7 << 7 << "LV_SCHEDULE_FROM" << QList<int>{35052, 35043} << 6
                              << int(QUERY_SCHEDULE);
    QTest::newRow("phonebook") << 8 << 2 << "LV_PHONEBOOK_NAME" << QList<int>{} << 2 << int(QUERY_GROUPS);
    QTest::newRow("contacts") << 9 << 10 << "LV_CONTACTS_GSM" << QList<int>{35051, 35046, 35049, 35044, 35043}
                              << 10 << int(QUERY_CONTACTS);
    QTest::newRow("groups") << 10 << 4 << "LV_GROUPS_NAME"
                            << QList<int>{35051, 35053, 35056, 35044, 35045, 35046, 35054, 35043} << 2
                            << int(QUERY_GROUPS);
    // A group-member kind: same columns and search as Contacts, but its toolbar differs from the
    // plain Contacts list in one command.
    QTest::newRow("members of 70") << 81 << 10 << "LV_CONTACTS_GSM"
                                   << QList<int>{35051, 35046, 35044, 35055, 35043} << 10 << int(QUERY_CONTACTS);
}

void DlgViewTest::switchShowsTheFolderOfEachKind()
{
    QFETCH(int, kind);
    QFETCH(int, columns);
    QFETCH(QString, firstHeader);
    QFETCH(QList<int>, toolbar);
    QFETCH(int, searchItems);
    QFETCH(int, query);
    // A fresh world for each data row, so nothing from another kind's switch is left in the view.
    ViewWorld w;
    w.view->SwitchFolder(kind, QStringLiteral("Caption"));
    QCOMPARE(w.view->CurrentFolder(), kind);
    QCOMPARE(w.view->Model()->columnCount(), columns);
    QCOMPARE(Headers(*w.view).front(), w.Text(firstHeader.toUtf8().constData()));
    QCOMPARE(ToolbarIds(*w.view), toolbar);
    QCOMPARE(w.view->ColumnCombo()->count(), searchItems);
    QCOMPARE(w.view->ColumnCombo()->currentIndex(), 0);
    QCOMPARE(w.view->MatchCombo()->count(), 3);
    QCOMPARE(QueryOfKind(kind), query);
    QCOMPARE(w.view->CaptionLabel()->text(), QStringLiteral("Caption"));
    // Nothing is selected right after a switch, so every plain action must be disabled; widget
    // actions are exempt because their state lives on the embedded button.
    for (QAction* action : w.view->ToolBar()->actions())
        QVERIFY(!action->isEnabled() || qobject_cast<QWidgetAction*>(action));
    if (kind == msg::FOLDER_CONTACTS) {
        QToolButton* button = w.view->GroupMembershipButton();
        QVERIFY(button);
        // The group-membership button opens its menu on press, and that menu is the one the view
        // exposes.
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(button->menu(), w.view->GroupMembershipMenu());
    }
    // The file name carries the kind number, so each data row leaves its own picture.
    uitest::SaveScreenshot(*w.view, QStringLiteral("list-view-kind-%1").arg(kind));
}

void DlgViewTest::sameKindKeepsTheSortAndClearsTheSearch()
{
    {
        // Re-shown after every count of the tree: the old buttons do not pile up.
        ViewWorld w;
        // Thirty switches that alternate kinds; i = 29 is odd, so the view ends on Contacts.
        for (int i = 0; i < 30; ++i)
            w.view->SwitchFolder(i % 2 ? msg::FOLDER_CONTACTS : msg::FOLDER_GROUPS, QStringLiteral("x"));
        // Gives the event loop a turn, so widgets left for later deletion by the switches are gone
        // before they are counted.
        QTest::qWait(1);
        QCOMPARE(w.view->findChildren<QToolButton*>().size(), qsizetype(5 + 1));   // Contacts' and the extension's
        // Direct child actions must also stay at five, not grow with each switch.
        QCOMPARE(w.view->findChildren<QAction*>(Qt::FindDirectChildrenOnly).size(), qsizetype(5));
    }
    ViewWorld w;
    // One outbox row whose MESSAGE is 'x', so the search below finds exactly it.
    w.database.Exec("INSERT INTO tblOutbox(`FROM`, `TO`, MESSAGE, SIZE, CODING) VALUES ('A', '+1', 'x', 1, 1)");
    w.view->SwitchFolder(msg::FOLDER_OUTBOX, QStringLiteral("Outbox"));
    w.view->SortByColumn(2);
    // A second sort on the same column flips it to descending.
    w.view->SortByColumn(2);   // descending
    w.Search(2, 0, QStringLiteral("x"));
    QCOMPARE(w.view->Model()->rowCount(), 1);
    // Same kind again. Column 2 of the outbox is MESSAGE, so the kept descending sort shows up as
    // ORDER BY `MESSAGE` DESC, while the search is reset to the prompt and combo item 0.
    w.view->SwitchFolder(msg::FOLDER_OUTBOX, QStringLiteral("Outbox"));
    QCOMPARE(CDlgView::ListSortColumn(), 2);
    QVERIFY(!CDlgView::ListSortAscending());
    QCOMPARE(w.view->List()->horizontalHeader()->sortIndicatorSection(), 2);
    QVERIFY(w.view->SearchBox()->IsPromptShown());
    QCOMPARE(w.view->ColumnCombo()->currentIndex(), 0);
    QCOMPARE(w.view->CurrentQuery()->OrderClause(), std::string("ORDER BY `MESSAGE` DESC "));

    // Switching to a different kind drops the sort entirely: column -1, no ORDER BY and no header
    // indicator.
    w.view->SwitchFolder(msg::FOLDER_INBOX, QStringLiteral("Inbox"));   // another kind
    QCOMPARE(CDlgView::ListSortColumn(), -1);
    QVERIFY(w.view->CurrentQuery()->OrderClause().empty());
    QVERIFY(!w.view->List()->horizontalHeader()->isSortIndicatorShown());
}

void DlgViewTest::searchWithoutAColumnAddsNothing()
{
    ViewWorld w;
    FillContacts(w.database);
    w.view->SwitchFolder(msg::FOLDER_CONTACTS, QStringLiteral("Contacts"));
    // Text is typed, but the column combo stays on item 0 ("search in"), which names no column.
    w.view->SearchBox()->HidePrompt();
    w.view->SearchBox()->setText(QStringLiteral("Anna"));
    std::string statement = "SELECT 1";
    // With no column chosen, BuildSearchFilter leaves the statement untouched and all five
    // contacts stay listed.
    w.view->BuildSearchFilter(statement);
    QCOMPARE(statement, std::string("SELECT 1"));
    QCOMPARE(w.view->Model()->rowCount(), 5);
}

void DlgViewTest::searchForTwoWordsInAGroupFolder()
{
    ViewWorld w;
    FillContacts(w.database);
    // KindOfGroup(0) gives the folder of Friends' members: Anna, Bert and Carl.
    w.view->SwitchFolder(msg::KindOfGroup(0), QStringLiteral("Friends"));
    QCOMPARE(w.view->Model()->rowCount(), 3);   // Anna, Bert, Carl
    w.Search(2, 0, QStringLiteral("a b"));
    // Members of group 0 whose name holds "a" or "b": not Abe (group 1), not Dora (no group).
    QStringList names;
    for (int r = 0; r < w.view->Model()->rowCount(); ++r)
        names << w.Cell(r, 2);
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Anna"), QStringLiteral("Bert"), QStringLiteral("Carl")}));
    // In begin-with mode each word is matched at the start of the name: Anna starts with "a" and
    // Bert with "b", but Carl starts with neither.
    w.Search(2, 1, QStringLiteral("a b"));   // begins with
    QCOMPARE(w.view->Model()->rowCount(), 2);  // Anna, Bert (LIKE ignores the case)
    // The total in the label is the folder's unsearched count (3), not the whole contact table.
    QCOMPARE(w.view->CountLabel()->text(),
             InsertValues(w.Text("TXT_X_OF_Y_ITEMS"), {QStringLiteral("2"), QStringLiteral("3")}));
}

void DlgViewTest::searchTextIsMatchedLiterally()
{
    ViewWorld w;
    // The stored name holds an apostrophe, double quotes and a semicolon, so each search text
    // below tests one of them as plain characters.
    w.database.Exec("INSERT INTO tblContact(PKID, GSM, NAME) VALUES (1, '+1', 'O''Hara \"Q\"; x'), (2, '+2', 'Bo')");
    w.view->SwitchFolder(msg::FOLDER_CONTACTS, QStringLiteral("Contacts"));
    for (const QString& text : {QStringLiteral("'Hara"), QStringLiteral("\"Q\";"),
                                QStringLiteral("x'); DROP TABLE tblContact; --")}) {
        w.Search(2, 0, text);
        // The last text is shaped like a second SQL statement; it matches no name, and the count
        // below shows the table still holds both rows.
        const int expected = text.startsWith(QLatin1Char('x')) ? 0 : 1;
        QCOMPARE(w.view->Model()->rowCount(), expected);
    }
    QCOMPARE(w.database.Value("SELECT count(*) FROM tblContact"), std::string("2"));
    // Column 0 is GSM. "+_" matches both "+1" and "+2", because the underscore still acts as a
    // wildcard for one character after the quoting.
    w.Search(0, 1, QStringLiteral("+_"));   // "_" stays the one-character wildcard
    QCOMPARE(w.view->Model()->rowCount(), 2);
}

void DlgViewTest::searchPromptRefreshesNothing()
{
    ViewWorld w;
    w.database.Exec("INSERT INTO tblTemplates(NAME, DESCRIPTION) VALUES ('a', 'b')");
    w.view->SwitchFolder(msg::FOLDER_TEMPLATES, QStringLiteral("Templates"));
    QCOMPARE(w.view->Model()->rowCount(), 1);
    // Added after the switch, so it shows only once the list is read again; the row count
    // therefore reveals whether a step re-read the list.
    w.database.Exec("INSERT INTO tblTemplates(NAME, DESCRIPTION) VALUES ('c', 'd')");
    w.view->ColumnCombo()->setCurrentIndex(1);
    w.view->SearchBox()->ShowPrompt();   // the prompt's words are no search
    QCOMPARE(w.view->Model()->rowCount(), 1);
    w.view->SearchBox()->HidePrompt();   // the box takes the focus: still nothing typed
    QCOMPARE(w.view->Model()->rowCount(), 1);
    w.view->SearchBox()->setText(QStringLiteral("c"));   // typing
    QCOMPARE(w.view->Model()->rowCount(), 1);
    QCOMPARE(w.Cell(0, 0), QStringLiteral("c"));
    // Clearing the text re-reads the list without a filter, which brings in the row inserted after
    // the switch.
    w.view->SearchBox()->setText(QString());   // the empty text shows everything
    QCOMPARE(w.view->Model()->rowCount(), 2);
}

void DlgViewTest::headerClicksSortAscendingThenDescending()
{
    ViewWorld w;
    w.database.Exec("INSERT INTO tblTemplates(PKID, NAME, DESCRIPTION) VALUES (1, 'b', 'z'), (2, 'a', 'y'), "
                    "(3, 'c', 'y')");
    w.view->SwitchFolder(msg::FOLDER_TEMPLATES, QStringLiteral("Templates"));
    // A real click 5 pixels into header section 1 (DESCRIPTION) must sort the same way as
    // SortByColumn.
    QTest::mouseClick(w.view->List()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(w.view->List()->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    QCOMPARE(CDlgView::ListSortColumn(), 1);
    QVERIFY(CDlgView::ListSortAscending());
    QCOMPARE(w.Cell(0, 1), QStringLiteral("y"));
    // 'a' (pkid 2) and 'c' (pkid 3) share 'y', so the lower row id comes first.
    QCOMPARE(w.Cell(0, 0), QStringLiteral("a"));   // ties by row id
    QCOMPARE(w.Cell(1, 0), QStringLiteral("c"));
    w.view->SortByColumn(1);
    QVERIFY(!CDlgView::ListSortAscending());
    QCOMPARE(w.Cell(0, 1), QStringLiteral("z"));
    QCOMPARE(w.view->List()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    w.view->SortByColumn(0);
    QVERIFY(CDlgView::ListSortAscending());
    QCOMPARE(w.Cell(0, 0), QStringLiteral("a"));
    // Cells of the sorted column carry a background; the next check shows that cells of other
    // columns carry none.
    QCOMPARE(w.view->Model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
             ColorFromColorref(0xF5F5F5));
    QVERIFY(!w.view->Model()->index(0, 1).data(Qt::BackgroundRole).isValid());
}

void DlgViewTest::groupsColumnSortsByBothSets()
{
    ViewWorld w;
    FillContacts(w.database);
    w.view->SwitchFolder(msg::FOLDER_CONTACTS, QStringLiteral("Contacts"));
    // The groups column has no single key, so it sorts by the second set, then the first.
    w.view->SortByColumn(CFolderModel::kGroupsColumn);
    QCOMPARE(w.view->CurrentQuery()->OrderClause(), std::string("ORDER BY HGROUPS ASC, GROUPS ASC "));
    // HGROUPS 0 first (GROUPS 0, 1, 1, 2 with ties by pkid), then Anna with HGROUPS 1.
    QStringList numbers;
    for (int r = 0; r < 5; ++r)
        numbers << w.Cell(r, 0);
    QCOMPARE(numbers, (QStringList{"+5", "+2", "+3", "+4", "+1"}));
}

void DlgViewTest::countLabelSaysShownOfTotal()
{
    ViewWorld w;
    // A recursive CTE inserts twelve templates, name1 to name12, in one statement.
    w.database.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
                    "INSERT INTO tblTemplates(NAME, DESCRIPTION) SELECT 'name' || i, 'text' FROM n");
    w.view->SwitchFolder(msg::FOLDER_TEMPLATES, QStringLiteral("Templates"));
    // Without a search the label shows only the total; with a search it shows "shown of total".
    QCOMPARE(w.view->CountLabel()->text(), InsertValues(w.Text("TXT_X_ITEMS"), {QStringLiteral("12")}));
    QCOMPARE(w.view->CountLabel()->Type(), 3);
    w.Search(0, 0, QStringLiteral("nothing like it"));
    QCOMPARE(w.view->CountLabel()->text(),
             InsertValues(w.Text("TXT_X_OF_Y_ITEMS"), {QStringLiteral("0"), QStringLiteral("12")}));
}

void DlgViewTest::countOfAMillionRowsShowsWhole()
{
    ViewWorld w;
    // A million rows make the "1 of 1000000" text long enough to test the label's width.
    w.database.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                    "INSERT INTO tblTemplates(NAME, DESCRIPTION) SELECT 'name' || i, 'text' FROM n");
    w.view->SwitchFolder(msg::FOLDER_TEMPLATES, QStringLiteral("Templates"));
    w.Search(0, 0, QStringLiteral("name1000000"));
    CInfoStatic* count = w.view->CountLabel();
    QCOMPARE(count->text(), InsertValues(w.Text("TXT_X_OF_Y_ITEMS"), {QStringLiteral("1"), QStringLiteral("1000000")}));
    // The whole text fits, and the label keeps clear of the combo beside it.
    QVERIFY(count->width() >= count->sizeHint().width());
    QVERIFY(count->geometry().right() < w.view->ColumnCombo()->geometry().left());
    QVERIFY(w.view->CaptionLabel()->isVisible());
    uitest::SaveScreenshot(*w.view, QStringLiteral("list_million_rows"));
    // A short count gives the band its usual width back.
    w.Search(0, 0, QString());
    w.view->SearchBox()->clear();
    w.view->SwitchFolder(msg::FOLDER_INBOX, QStringLiteral("Inbox"));
    // After a short count the label goes back to the width the band normally gives it.
    QCOMPARE(count->width(), 126);
}

void DlgViewTest::sentStatusColoursAndUnreadBold()
{
    ViewWorld w;
    // Four sent rows, in pkid order, with status ids 0, 2, 1 and 4; column 3 shows the status.
    w.database.Exec("INSERT INTO tblSentItems(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, fkStatusId) VALUES "
                    "(1, 'S', '+1', 'a', 1, 1, 0), (2, 'S', '+2', 'b', 1, 1, 2), (3, 'S', '+3', 'c', 1, 1, 1), "
                    "(4, 'S', '+4', 'd', 1, 1, 4)");
    w.view->SwitchFolder(msg::FOLDER_SENT_ITEMS, QStringLiteral("Sent"));
    auto colour = [&](int row, int column) {
        return w.view->Model()->index(row, column).data(Qt::ForegroundRole).value<QBrush>().color();
    };
    QCOMPARE(colour(0, 3), ColorFromColorref(0x999999));   // submitted
    QCOMPARE(colour(1, 3), ColorFromColorref(0xCC6600));   // sent
    QCOMPARE(colour(2, 3), ColorFromColorref(0xCC6600));   // delivered
    QCOMPARE(colour(3, 3), ColorFromColorref(0x0000FF));   // not sent
    // In row 0 the first two columns take the status colour as well, while the message column
    // stays black.
    QCOMPARE(colour(0, 0), ColorFromColorref(0xCC6600));
    QCOMPARE(colour(0, 1), ColorFromColorref(0xCC6600));
    QCOMPARE(colour(0, 2), ColorFromColorref(0x000000));
    // Only the status column is bold in the sent folder.
    QVERIFY(w.view->Model()->index(0, 3).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!w.view->Model()->index(0, 2).data(Qt::FontRole).value<QFont>().bold());

    w.database.Exec("INSERT INTO tblInbox(PKID, `FROM`, MESSAGE, SIZE, CODING, ISNEW) VALUES "
                    "(1, '+1', 'new', 1, 1, 1), (2, '+2', 'old', 1, 1, 0)");
    w.view->SwitchFolder(msg::FOLDER_INBOX, QStringLiteral("Inbox"));
    // In the inbox, boldness follows ISNEW: the new message is bold and the read one is not.
    QVERIFY(w.view->Model()->index(0, 2).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!w.view->Model()->index(1, 2).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(colour(0, 1), ColorFromColorref(0x000000));
}

void DlgViewTest::swatchesForGroupsZeroAndSixtyFour()
{
    // A pure call: a 100x20 cell with one bit in each set gives group 0 and group 64. Each swatch
    // is inset 2 pixels and is 13x16; the second starts at 102 + 13 + 4 = 119.
    const auto swatches = GroupSwatches(QRect(100, 10, 100, 20), 1, 1);
    QCOMPARE(swatches.size(), std::size_t(2));
    QCOMPARE(swatches[0].group, 0);
    QCOMPARE(swatches[0].rect, QRect(102, 12, 13, 16));
    QCOMPARE(swatches[1].group, 64);
    QCOMPARE(swatches[1].rect, QRect(119, 12, 13, 16));
    // Bit 63 of a negative number is group 63; swatches stop at the column's edge.
    const auto high = GroupSwatches(QRect(0, 0, 20, 10), 0x8000000000000001ull, 0);
    QCOMPARE(high.size(), std::size_t(2));
    QCOMPARE(high[1].group, 63);
    QCOMPARE(high[1].rect.right(), 19);
    // Icon ids 9 and -1 get the same colour as icon 0.
    QCOMPARE(GroupIconColour(9), GroupIconColour(0));
    QCOMPARE(GroupIconColour(-1), GroupIconColour(0));
    QCOMPARE(GroupIconColour(2), ColorFromColorref(0x00FF00));

    ViewWorld w;
    FillContacts(w.database);
    w.view->SwitchFolder(msg::FOLDER_CONTACTS, QStringLiteral("Contacts"));
    const QModelIndex anna = w.view->Model()->index(0, CFolderModel::kGroupsColumn);
    // The groups cell has no display text; its two sets come through GroupsRole as strings.
    QCOMPARE(anna.data().toString(), QString());
    QCOMPARE(anna.data(CFolderModel::GroupsRole).toList(), (QVariantList{QStringLiteral("1"), QStringLiteral("1")}));
    // Painted: the swatch of group 0 (icon 2, green) in the groups column.
    w.view->List()->scrollTo(anna);
    const QRect cell = w.view->List()->visualRect(anna);
    const QImage shot = w.view->List()->viewport()->grab().toImage();
    // x + 8 falls inside the first swatch (pixels 2 to 14 of the cell) and x + 25 inside the
    // second (19 to 31). The second is Far, group 64 with icon 4.
    QCOMPARE(QColor(shot.pixel(cell.left() + 8, cell.center().y())), ColorFromColorref(0x00FF00));
    QCOMPARE(QColor(shot.pixel(cell.left() + 25, cell.center().y())), ColorFromColorref(0x800080));
    uitest::SaveScreenshot(*w.view, QStringLiteral("list-view-contacts"));

    // The tree's colour change: the column is painted with the new colour.
    QCOMPARE(w.database.db().SetGroupIcon(0, 5), 1);
    // Repaints from the new icon without a folder switch; the same pixel now shows icon 5's
    // colour.
    w.view->RedrawGroupColumn();
    const QImage after = w.view->List()->viewport()->grab().toImage();
    QCOMPARE(QColor(after.pixel(cell.left() + 8, cell.center().y())), ColorFromColorref(0xFF00FF));
}

void DlgViewTest::pkidAndRowAgreeAtTheEndOfALongFolder()
{
    ViewWorld w;
    // Ten thousand outbox rows with the same FROM, and TO set to "+" plus the insertion order.
    w.database.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                    "INSERT INTO tblOutbox(`FROM`, `TO`, MESSAGE, SIZE, CODING) "
                    "SELECT 'Same', '+' || i, 'm' || i, 1, 1 FROM n");
    w.view->SwitchFolder(msg::FOLDER_OUTBOX, QStringLiteral("Outbox"));
    // Sorting on column 0 gives every row the same key, so the order rests entirely on the
    // tie-break.
    w.view->SortByColumn(0);   // one key for every row
    QCOMPARE(w.view->Model()->rowCount(), 10000);
    // Scrolling to the bottom makes the list fetch the rows at the far end; the short wait lets
    // that happen.
    w.view->List()->scrollToBottom();
    QTest::qWait(20);
    msg::CFolderQuery* query = w.view->CurrentQuery();
    // Both ends and the middle, in mixed order. Row r must hold TO "+(r+1)", so display order
    // equals insertion order, and the row's cell and pkid must agree.
    for (const int row : {9999, 5000, 0, 7777}) {
        QCOMPARE(query->GetCellText(row, 0, true), query->GetRowPkid(row));
        QCOMPARE(w.Cell(row, 1), QStringLiteral("+%1").arg(row + 1));
    }
}

void DlgViewTest::markReadAfterTheDelayOnlyForTheArmedMessage()
{
    ViewWorld w;
    w.database.Exec("INSERT INTO tblInbox(PKID, `FROM`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) VALUES "
                    "(10, '+1', 'a', 1, 1, 100, 1), (11, '+2', 'b', 1, 1, 200, 1), (12, '+3', 'c', 1, 1, 300, 1)");
    w.view->SwitchFolder(msg::FOLDER_INBOX, QStringLiteral("Inbox"));
    QTableView* list = w.view->List();

    // Alone for the whole delay: read, and still selected after the refresh.
    list->selectRow(1);
    // Selecting exactly one row arms the timer with that row's pkid (11), not with its row number.
    QVERIFY(w.view->MarkReadArmed());
    QCOMPARE(w.view->ArmedPkid(), std::int64_t(11));
    QTest::qWait(CDlgView::kMarkReadMs + 300);
    QCOMPARE(w.database.Value("SELECT ISNEW FROM tblInbox WHERE PKID = 11"), std::string("0"));
    // Marking calls the tree hook once, and the hook re-shows the folder; the selection must
    // survive that.
    QCOMPARE(w.treeRefreshes, 1);
    QCOMPARE(w.view->SelectedRows(), QList<int>{1});

    // Two rows before the delay ends: nothing.
    list->selectRow(0);
    QVERIFY(w.view->MarkReadArmed());
    list->selectionModel()->select(w.view->Model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Adding a second row to the selection disarms the timer, so neither 10 nor 12 is marked (11
    // was marked already).
    QVERIFY(!w.view->MarkReadArmed());
    QTest::qWait(CDlgView::kMarkReadMs + 300);
    QCOMPARE(w.database.Value("SELECT count(*) FROM tblInbox WHERE ISNEW = 1"), std::string("2"));

    // A message arrives above the armed one: the armed message is marked, not
    // the one that took its row, and the new one is not selected.
    list->selectRow(0);   // pkid 10
    w.database.Exec("INSERT INTO tblInbox(PKID, `FROM`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) VALUES "
                    "(5, '+0', 'new', 1, 1, 50, 1)");
    // The new message (pkid 5) lands in row 0, pushing pkid 10 down to row 1.
    w.view->RefreshList();
    list->selectRow(1);   // the same message, now one row down
    // Reselecting the same message at its new row keeps the armed pkid at 10.
    QCOMPARE(w.view->ArmedPkid(), std::int64_t(10));
    QTest::qWait(CDlgView::kMarkReadMs + 300);
    QCOMPARE(w.database.Value("SELECT ISNEW FROM tblInbox WHERE PKID = 10"), std::string("0"));
    QCOMPARE(w.database.Value("SELECT ISNEW FROM tblInbox WHERE PKID = 5"), std::string("1"));
    QCOMPARE(w.view->SelectedRows(), QList<int>{1});
    // Row 1 is still pkid 10 after the marking refresh, so the row that was selected is the same
    // message.
    QCOMPARE(w.view->CurrentQuery()->RowId(1), std::int64_t(10));
}

void DlgViewTest::narrowViewHidesTheCaption()
{
    ViewWorld w;
    w.view->SwitchFolder(msg::FOLDER_SENT_ITEMS, QStringLiteral("Sent Items"));
    QVERIFY(w.view->CaptionLabel()->isVisible());
    QCOMPARE(w.view->List()->geometry().top(), CDlgView::kBandHeight);
    // The search box ends 6 pixels from the view's right edge.
    QCOMPARE(w.view->SearchBox()->geometry().right(), w.view->width() - 6);
    // `controls` is the width taken from the count label to the right edge. The caption is hidden
    // with 49 spare pixels beyond 8, and shown again with 60.
    const int controls = w.view->width() - w.view->CountLabel()->x();
    w.view->resize(controls + 8 + 49, 400);
    QVERIFY(!w.view->CaptionLabel()->isVisible());
    w.view->resize(controls + 8 + 60, 400);
    QVERIFY(w.view->CaptionLabel()->isVisible());
}

void DlgViewTest::exportStatementCarriesTheSearch()
{
    ViewWorld w;
    FillContacts(w.database);
    w.view->SwitchFolder(msg::FOLDER_CONTACTS, QStringLiteral("Contacts"));
    w.view->SortByColumn(2);
    w.Search(2, 0, QStringLiteral("nn"));
    // false gives the statement for the columns as shown, which includes TXTBIRTHDATE; true gives
    // the raw one, without it. Both carry the search's LIKE but no ORDER BY, even though a sort is
    // set.
    const std::string shown = w.view->GetExportSql(false);
    const std::string raw = w.view->GetExportSql(true);
    QVERIFY(shown.find("`NAME` LIKE '%nn%'") != std::string::npos);
    QVERIFY(shown.find("ORDER BY") == std::string::npos);
    QVERIFY(shown.find("TXTBIRTHDATE") != std::string::npos);
    QVERIFY(raw.find("TXTBIRTHDATE") == std::string::npos);
    // Only "Anna" holds "nn", so the shown statement returns one row.
    QCOMPARE(w.database.Rows(shown).size(), std::size_t(1));   // Anna
}

void DlgViewTest::paymentsCentreGoesWhenItsAddressIsUnset()
{
    for (const bool set : {true, false}) {
        // The language table is given as key-tab-value lines; one run sets the payments address
        // and the other leaves it out.
        TestDatabase database(set ? "STR_PAYMENT_CENTER\thttps://pay.example\n" : "OTHER\tx\n");
        QMenuBar bar;
        QMenu* file = bar.addMenu(QStringLiteral("File"));
        QAction* message = file->addAction(QStringLiteral("Message"));
        QAction* pay = file->addAction(QStringLiteral("Payments Centre"));
        SetCommandId(pay, 32884);
        QAction* exit = file->addAction(QStringLiteral("Exit"));
        SetCommandId(exit, 57665);
        // The call finds the payments entry by its command id: it is removed only when the address
        // is unset, and the exit entry and the entry without an id stay.
        RemoveUnsetPaymentsCentre(&bar, database.language());
        QCOMPARE(file->actions().contains(pay), set);
        QVERIFY(file->actions().contains(exit));
        QVERIFY(file->actions().contains(message));
    }
}

void DlgViewTest::exportWritesTheRowsTheSearchShows()
{
    ViewWorld w;
    FillContacts(w.database);
    w.view->SwitchFolder(msg::FOLDER_CONTACTS, QStringLiteral("Contacts"));
    w.Search(2, 1, QStringLiteral("b"));   // names that begin with "b": Bert
    const std::filesystem::path file = w.database.folder() / "contacts.csv";
    // The save-file hook returns the test's path instead of asking; it is cleared again after the
    // export, so it does not outlive this test.
    msg::SetExportDialogs({[&](const msg::SaveFileRequest&) { return file.string(); }, {}});
    w.view->ExportShownFolder();
    // Waits for the running command, because the export returns before the file is written.
    w.view->Commands()->Running()->Wait();   // the file is written on the store worker
    msg::SetExportDialogs({});
    QFile out(QString::fromStdString(file.string()));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(out.readAll());
    QVERIFY(text.contains(QStringLiteral("Bert")));
    QVERIFY(!text.contains(QStringLiteral("Anna")));
}

void DlgViewTest::tipShowsTheTextOfACutCellOnly()
{
    ViewWorld w;
    const QString longText = QStringLiteral("a message far longer than its column is wide, so it is cut short");
    w.database.Exec("INSERT INTO tblOutbox(`FROM`, `TO`, MESSAGE, SIZE, CODING) VALUES ('S', '+1', '" +
                    longText.toStdString() + "', 1, 1)");
    w.view->SwitchFolder(msg::FOLDER_OUTBOX, QStringLiteral("Outbox"));
    QTableView* list = w.view->List();
    auto tipOf = [&](int column) -> QString {
        // Any earlier tip is hidden first and awaited, so a tip seen afterwards must come from
        // this call. "tip stayed" makes the comparison fail with a readable value.
        QToolTip::hideText();   // hides after a short delay
        if (!uitest::WaitUntil([] { return !QToolTip::isVisible(); }, 5000))
            return QStringLiteral("tip stayed");
        const QModelIndex index = w.view->Model()->index(0, column);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(index);
        const QPoint at = option.rect.center();
        QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        // A tooltip help event at the cell's centre goes straight to the delegate, which decides
        // whether the cell's text is cut.
        list->itemDelegate()->helpEvent(&event, list, option, index);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // At 60 pixels the message is cut, so the tip shows the whole text; at 1000 it fits and no tip
    // shows.
    list->setColumnWidth(2, 60);
    QCOMPARE(tipOf(2), longText);
    list->setColumnWidth(2, 1000);
    QCOMPARE(tipOf(2), QString());
    QCOMPARE(tipOf(0), QString());   // "S" fits
}

// Registers the class with the shared test main; the moc include below compiles the meta-object of
// this Q_OBJECT class, which is defined in a .cpp file.
UI_TEST_CLASS(DlgViewTest)
#include "DlgViewTest.moc"

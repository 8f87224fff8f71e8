/*
 * Qt Test cases drive the contact browser dialog, and the composer's use of it, against a
 * throwaway database. AddPhoneBook seeds groups and contacts. Browser builds a dialog, lets its
 * modal run prepare it without blocking, then shows it. Its helpers read the listed pkids, click
 * headers and rows, and check the statement OK leaves behind. The sort column and direction are
 * static and outlive each dialog, so init resets them before every case; the sort test relies on
 * that carry-over between two browsers in one case. Composer cases run inside
 * uitest::ComposerWorld, whose nested hook answers the dialogs the composer opens.
 */
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/controls/EditableListCtrl.h"
#include "ui/controls/InfoStatic.h"
#include "ui/dialogs/BrowseDlg.h"
#include "ui/dialogs/Modal.h"
#include "ui/dialogs/NewMsgDlg.h"
#include "ui/lists/CommandRun.h"
#include "ui/lists/FolderModel.h"

#include "Artifacts.h"
#include "ComposerWorld.h"
#include "QtTestMain.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <set>

using testsupport::TestDatabase;
using Pkids = QList<qint64>;

namespace {

// Three groups (ids 0, 1, 2: colour 2, a colour outside the strip, a negative
// one) and five contacts; 1 and 3 are in group 0.
void AddPhoneBook(TestDatabase& t)
{
    t.Exec("INSERT INTO tblGroup(NAME, ICONID) VALUES('Friends', 2)");
    t.Exec("INSERT INTO tblGroup(NAME, ICONID) VALUES('Work', 99)");
    t.Exec("INSERT INTO tblGroup(NAME, ICONID) VALUES('Odd', -1)");
    // The quotes are set up for the search cases: 'O''Brien' stores a single quote, O"Brien a
    // literal double quote, and contact 4's name holds statement text, so a search can show it
    // matches these only literally. Contact 5 has every text empty, so it sorts first by name or
    // surname.
    t.Exec("INSERT INTO tblContact(PKID, GSM, TITLE, NAME, SURNAME, REMARK, GROUPS, HGROUPS) VALUES "
           "(1, '4911111', 'Mr', 'Sean', 'O''Brien', '', 1, 0), (2, '4922222', 'Mr', 'Liam', 'O\"Brien', '', 0, 0), "
           "(3, '4933333', 'Ms', 'Ann', 'Stone', '', 1, 0), (4, '4944444', '', 'Bobby'') OR 1=1 --', 'Tables', "
           "'', 0, 0), (5, '4955555', '', '', '', '', 0, 0)");
}

// A browser prepared as its modal run prepares it, then shown for the test.
struct Browser {
    // Owned here so the dialog is destroyed when the Browser leaves scope; the sort test relies on
    // this to open a second browser.
    std::unique_ptr<CBrowseDlg> dialog;

    explicit Browser(TestDatabase& t)
    {
        dialog = std::make_unique<CBrowseDlg>(t.language(), t.db());
        // A hook returning -1 makes DoModal return at once instead of running a loop. It is
        // cleared straight after, so dialogs opened later are not swallowed.
        CModal::SetHook([](QDialog&) { return -1; });
        dialog->DoModal();
        CModal::SetHook({});
        // Shown and exposed, so mouse clicks, header positions and viewport grabs all act on a
        // laid-out window.
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get()))
            qWarning("browser not exposed");
    }
    CBrowseDlg* operator->() const { return dialog.get(); }

    // The pkids the list shows, top to bottom.
    Pkids Listed() const
    {
        Pkids pkids;
        // Model rows are mapped to pkids through the query's RowId, so the result follows the
        // list's current sort and filter.
        for (int r = 0; r < dialog->Model()->rowCount(); ++r)
            pkids << dialog->Query().RowId(r);
        return pkids;
    }
    QTreeWidgetItem* Node(int index) const
    {
        // An index of -1 means the contacts root; any other index is the group child at that
        // position under the root.
        return index < 0 ? dialog->Tree()->topLevelItem(0) : dialog->Tree()->topLevelItem(0)->child(index);
    }
    void Search(const QString& text) const
    {
        // Cleared first so the new text replaces the old instead of extending it. keyClicks then
        // types the text one character at a time, as a user would.
        dialog->SearchEdit()->clear();
        QTest::keyClicks(dialog->SearchEdit(), text);
    }
    void ClickHeader(int column) const
    {
        QHeaderView* header = dialog->List()->horizontalHeader();
        // Clicks 5 px inside the column's left edge, at half the header's height, so the click
        // lands on that section even when it is narrow.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    QPoint RowPoint(int row) const
    {
        QTableView* list = dialog->List();
        // Picks a point 5 px into column 2 and 3 px below the row's top, which is inside the row
        // whatever the column widths are.
        return QPoint(list->columnViewportPosition(2) + 5, list->rowViewportPosition(row) + 3);
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::mouseClick(dialog->List()->viewport(), Qt::LeftButton, modifiers, RowPoint(row));
    }
    // Closed with IDOK, and the statement's rows are exactly these contacts,
    // in pkid order as SQL gives them. With every row chosen the statement
    // names the list's own statement instead of its ids.
    void ExpectOkWith(const Pkids& pkids, TestDatabase& t, bool whole = false) const
    {
        QVERIFY(dialog->IsEnded());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        const std::string& sql = dialog->SelectionQuery();
        if (pkids.isEmpty()) {
            QCOMPARE(sql, std::string());
            return;
        }
        QStringList ids;
        for (qint64 pkid : pkids)
            ids << QString::number(pkid);
        // The expected prefix is the contacts folder's formatted template followed by "where pkid
        // in(". For example, rows {1,4,3} must give exactly that prefix plus "1,4,3)".
        const std::string start = msg::FormatSqlTemplate(msg::FolderSqlTemplate(msg::SQL_CONTACTS)) + "where pkid in(";
        // With whole set, only the start of the statement is checked: the id list is replaced by a
        // nested SELECT.
        if (whole)
            QVERIFY(sql.starts_with(start + "SELECT "));
        else
            QCOMPARE(sql, start + ids.join(',').toStdString() + ")");
        std::vector<qint64> read;
        // Runs the statement on the test database and takes column 0 of each row as its pkid.
        for (const auto& row : t.Rows(sql))
            read.push_back(std::stoll(row.at(0)));
        std::vector<qint64> inPkidOrder(pkids.begin(), pkids.end());
        // The ids are sorted because SQL returns rows in pkid order whatever order they were
        // chosen in; {1,4,3} must read back as 1,3,4.
        std::sort(inPkidOrder.begin(), inPkidOrder.end());
        QCOMPARE(read, inPkidOrder);
    }
};

// A double click as the window system gives it: a click, then the double
// click in place of the second press, then its release.
void DoubleClick(QWidget* widget, QPoint at)
{
    // The first click selects or clears at that point before the double click arrives, which is
    // how the "cleared" case below loses its selection.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

QAction* FindCommand(QMenu* menu, int id)
{
    for (QAction* action : menu->actions()) {
        // The search is depth-first through submenus and returns the first action whose command id
        // matches, or null if none does.
        if (CommandId(action) == id)
            return action;
        if (action->menu())
            if (QAction* found = FindCommand(action->menu(), id))
                return found;
    }
    return nullptr;
}

} // namespace

// Q_OBJECT in a .cpp file needs the moc output included at the end, as done after the test class
// macro.
class BrowseDlgTest : public QObject {
    Q_OBJECT

private slots:
    // The sort state is static and is changed by header clicks, so it is reset to start every case
    // from the same state.
    void init() { CBrowseDlg::ResetSortState(); }

    void startUpShowsTheGroupTreeAndAllContacts()
    {
        TestDatabase t;
        AddPhoneBook(t);
        Browser b(t);
        QCOMPARE(b->windowTitle(), LangText(t.language(), "DLG_BROWSE_TITLE"));
        QVERIFY(!b->windowTitle().isEmpty());
        QCOMPARE(b->OkButton()->text(), LangText(t.language(), "DLG_BROWSE_BTN_OK"));
        QCOMPARE(b->CancelButton()->text(), LangText(t.language(), "DLG_BROWSE_BTN_CANCEL"));
        // The first QLabel child found is taken to be the search caption.
        QVERIFY(b->findChild<QLabel*>()->text() == LangText(t.language(), "DLG_BROWSE_LBL_SEARCHTEXTS"));
        QCOMPARE(b->focusWidget(), b->SearchEdit());

        QTreeWidget* tree = b->Tree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = b.Node(-1);
        QCOMPARE(root->text(0), LangText(t.language(), "TV_CONTACTS"));
        // The root's UserRole holds the contacts folder kind. Each group child holds KindOfGroup
        // of its position, checked in the loop below.
        QCOMPARE(root->data(0, Qt::UserRole).toInt(), int(msg::FOLDER_CONTACTS));
        QVERIFY(!root->icon(0).isNull());
        QVERIFY(root->isExpanded());
        QCOMPARE(root->childCount(), 3);
        const QStringList names{"Friends", "Work", "Odd"};
        for (int g = 0; g < 3; ++g) {
            QCOMPARE(b.Node(g)->text(0), names[g]);
            QCOMPARE(b.Node(g)->data(0, Qt::UserRole).toInt(), msg::KindOfGroup(g));
        }
        QVERIFY(!b.Node(0)->icon(0).isNull());
        QVERIFY(b.Node(1)->icon(0).isNull());   // colour 99 lies outside the strip
        QVERIFY(b.Node(2)->icon(0).isNull());   // and so does -1

        // At start the list is unsorted, so rows come in pkid order and no sort indicator is
        // shown.
        QCOMPARE(b.Listed(), (Pkids{1, 2, 3, 4, 5}));
        QTableView* list = b->List();
        QHeaderView* header = list->horizontalHeader();
        QVERIFY(header->sectionsMovable());
        QVERIFY(!header->isSortIndicatorShown());
        const QStringList keys{"LV_CONTACTS_GSM", "LV_CONTACTS_TITLE", "LV_CONTACTS_NAME", "LV_CONTACTS_SURNAME",
                               "LV_CONTACTS_REMARK"};
        const QList<int> widths{80, 40, 80, 120, 120};
        QCOMPARE(b->Model()->columnCount(), 5);
        for (int c = 0; c < 5; ++c) {
            const QString title = LangText(t.language(), keys[c]);
            QCOMPARE(b->Model()->headerData(c, Qt::Horizontal).toString(), title);
            // At least the given width; wider where the title needs it whole.
            QVERIFY(header->sectionSize(c) >= widths[c]);
            QVERIFY2(header->sectionSize(c) > header->fontMetrics().horizontalAdvance(title), qPrintable(title));
        }
        // A mobile number of any length shows whole.
        QVERIFY(header->sectionSize(0) > list->fontMetrics().horizontalAdvance(QStringLiteral("+000000000000000")));
        // List column N shows the statement's column N + 1.
        QCOMPARE(b->Model()->index(0, 0).data().toString(), QStringLiteral("4911111"));
        QCOMPARE(b->Model()->index(0, 1).data().toString(), QStringLiteral("Mr"));
        QCOMPARE(b->Model()->index(0, 3).data().toString(), QStringLiteral("O'Brien"));

        // Even rows tinted 0xFFDEC8 (a COLORREF: blue FF, green DE, red C8), odd rows not.
        const QImage shot = list->viewport()->grab().toImage();
        const int x = std::min(list->columnViewportPosition(4) + header->sectionSize(4), list->viewport()->width()) - 4;
        const auto colourOfRow = [&](int row) {
            return QColor(shot.pixel(x * shot.devicePixelRatio(),
                                     (list->rowViewportPosition(row) + list->rowHeight(row) / 2) *
                                         shot.devicePixelRatio()));
        };
        QCOMPARE(colourOfRow(0), QColor(0xC8, 0xDE, 0xFF));
        QCOMPARE(colourOfRow(2), QColor(0xC8, 0xDE, 0xFF));
        QVERIFY(colourOfRow(1) != QColor(0xC8, 0xDE, 0xFF));
        // Saves the shown dialog as a named screenshot artifact.
        QVERIFY(uitest::SaveScreenshot(*b.dialog, QStringLiteral("contact_browser")));
    }

    void groupChangeShowsItsMembersAndTheSearchNarrowsThem()
    {
        TestDatabase t;
        AddPhoneBook(t);
        Browser b(t);
        // Changing the current tree item re-queries the list; the query's kind becomes that
        // group's kind.
        b->Tree()->setCurrentItem(b.Node(0));
        QCOMPARE(b->Query().Kind(), msg::KindOfGroup(0));
        QCOMPARE(b.Listed(), (Pkids{1, 3}));
        // "ONE" finds "Stone", so the match ignores case and matches inside the text.
        b.Search(QStringLiteral("ONE"));   // Stone, in the group
        QCOMPARE(b.Listed(), (Pkids{3}));
        b.Search(QStringLiteral("Brien"));   // Liam O"Brien is no friend
        QCOMPARE(b.Listed(), (Pkids{1}));
        b->Tree()->setCurrentItem(b.Node(-1));
        QCOMPARE(b.Listed(), (Pkids{1, 2}));   // the search stays, over all contacts
        b->Tree()->setCurrentItem(b.Node(1));
        // Work has no members, so the list is empty.
        QCOMPARE(b.Listed(), Pkids{});
    }

    void searchTextMatchesLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pkids>("pkids");
        QTest::newRow("double quote") << QStringLiteral("O\"Brien") << Pkids{2};
        QTest::newRow("single quote") << QStringLiteral("O'Brien") << Pkids{1};
        // % and _ act as wildcards: "%" matches everything, and "O_Brien" matches both O'Brien and
        // O"Brien. Quotes and statement text match only the contact that literally contains them.
        QTest::newRow("percent: any text") << QStringLiteral("%") << Pkids{1, 2, 3, 4, 5};
        QTest::newRow("underscore: any character") << QStringLiteral("O_Brien") << Pkids{1, 2};
        QTest::newRow("statement text") << QStringLiteral("') OR 1=1 --") << Pkids{4};
        // "444" matches only contact 4's number 4944444, so the search also covers the number
        // column.
        QTest::newRow("number") << QStringLiteral("444") << Pkids{4};
        QTest::newRow("no match") << QStringLiteral("zzz") << Pkids{};
    }
    void searchTextMatchesLiterally()
    {
        QFETCH(QString, text);
        QFETCH(Pkids, pkids);
        TestDatabase t;
        AddPhoneBook(t);
        Browser b(t);
        b.Search(text);
        QCOMPARE(b->SearchEdit()->text(), text);
        QCOMPARE(b.Listed(), pkids);
        // An empty search lists every contact again.
        b.Search(QString());
        QCOMPARE(b.Listed(), (Pkids{1, 2, 3, 4, 5}));
    }

    void headerClicksToggleTheSharedSortState()
    {
        TestDatabase t;
        AddPhoneBook(t);
        {
            Browser b(t);
            QHeaderView* header = b->List()->horizontalHeader();
            // The state starts on the number column, ascending: its first click reverses.
            b.ClickHeader(0);
            // ORDER BY uses 1-based statement columns, and list column N is statement column N+1.
            // So list column 0 sorts by 2, and list column 2 sorts by 4.
            QCOMPARE(b->Query().OrderClause(), std::string("ORDER BY 2 DESC "));
            QCOMPARE(b.Listed(), (Pkids{5, 4, 3, 2, 1}));
            QVERIFY(header->isSortIndicatorShown());
            QCOMPARE(header->sortIndicatorSection(), 0);
            QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

            b.ClickHeader(2);   // another column: ascending
            QCOMPARE(b->Query().OrderClause(), std::string("ORDER BY 4 ASC"));
            // The empty name sorts first, so pkid 5 leads.
            QCOMPARE(b.Listed(), (Pkids{5, 3, 4, 2, 1}));   // '', Ann, Bobby, Liam, Sean
            QCOMPARE(header->sortIndicatorSection(), 2);
            QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
            b.ClickHeader(2);   // the same again: reversed
            QCOMPARE(b.Listed(), (Pkids{1, 2, 4, 3, 5}));
            QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        }
        // The first browser is gone, but the static state still holds column 2, descending.
        QCOMPARE(CBrowseDlg::SortColumn(), 2);
        QVERIFY(!CBrowseDlg::SortAscending());
        // Another browser carries on from that state.
        Browser next(t);
        // A new browser opens unsorted. Its first click on column 2 flips the stored descending
        // order to ascending.
        QCOMPARE(next.Listed(), (Pkids{1, 2, 3, 4, 5}));   // it opens unsorted
        next.ClickHeader(2);
        QCOMPARE(next->Query().OrderClause(), std::string("ORDER BY 4 ASC"));
        QCOMPARE(next.Listed(), (Pkids{5, 3, 4, 2, 1}));
    }

    void ctrlASelectsEveryRow()
    {
        TestDatabase t;
        AddPhoneBook(t);
        Browser b(t);
        // Sorting by surname makes list order differ from pkid order, so the whole-list statement
        // is checked independently of row order.
        b.ClickHeader(3);   // by surname: list order is not pkid order
        QCOMPARE(b.Listed(), (Pkids{5, 2, 1, 3, 4}));   // '' < O"Brien < O'Brien < Stone < Tables
        b->List()->setFocus();
        QTest::keyClick(b->List(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(b->List()->selectionModel()->selectedRows().size(), 5);
        b->OkButton()->click();
        // With every row selected, whole=true: the statement refers to the list's own statement,
        // not to five ids.
        b.ExpectOkWith({5, 2, 1, 3, 4}, t, true);
    }

    void okBuildsTheStatementOfTheSelectedRowsInListOrder()
    {
        TestDatabase t;
        AddPhoneBook(t);
        Browser b(t);
        b.ClickHeader(2);
        b.ClickHeader(2);   // names descending: Sean 1, Liam 2, Bobby 4, Ann 3, '' 5
        QCOMPARE(b.Listed(), (Pkids{1, 2, 4, 3, 5}));
        // The plain click selects Ann (pkid 3). The Ctrl-clicks add Sean (1) and Bobby (4), so the
        // ids come in list order 1,4,3.
        b.ClickRow(3);
        b.ClickRow(0, Qt::ControlModifier);
        b.ClickRow(2, Qt::ControlModifier);
        QCOMPARE(b->List()->selectionModel()->selectedRows().size(), 3);
        b->OkButton()->click();
        b.ExpectOkWith({1, 4, 3}, t);
    }

    void okWithNoRowGivesAnEmptyStatement()
    {
        TestDatabase t;
        AddPhoneBook(t);
        Browser b(t);
        QVERIFY(!b->List()->selectionModel()->hasSelection());
        // Return in the search box triggers the default OK button with nothing selected, which
        // gives an empty statement.
        QTest::keyClick(b->SearchEdit(), Qt::Key_Return);   // OK is the default button
        b.ExpectOkWith({}, t);

        // Cancel gives Rejected and an empty statement even though a row was selected.
        Browser cancelled(t);
        cancelled.ClickRow(1);
        cancelled->CancelButton()->click();
        QVERIFY(cancelled->IsEnded());
        QCOMPARE(cancelled->result(), int(QDialog::Rejected));
        QCOMPARE(cancelled->SelectionQuery(), std::string());
    }

    void doubleClickEndsWithIdok()
    {
        TestDatabase t;
        AddPhoneBook(t);
        // On a row: that row.
        Browser onRow(t);
        // The double click on row 1 selects Liam and accepts, giving pkid 2.
        DoubleClick(onRow->List()->viewport(), onRow.RowPoint(1));
        onRow.ExpectOkWith({2}, t);

        // On the empty space below the rows: the selection as it stands.
        Browser below(t);
        below.ClickRow(0);
        below.ClickRow(3, Qt::ControlModifier);
        QTableView* list = below->List();
        // This point is 20 px below the last row. The two checks confirm it is still inside the
        // viewport and on no row.
        const QPoint empty(list->columnViewportPosition(1) + 5, list->rowViewportPosition(4) + list->rowHeight(4) + 20);
        QVERIFY(empty.y() < list->viewport()->height());
        QVERIFY(!list->indexAt(empty).isValid());
        // Only the double-click event is sent, with no press before it, so the selection of rows 0
        // and 3 (pkids 1 and 4) survives.
        QMouseEvent dblClick(QEvent::MouseButtonDblClick, empty, list->viewport()->mapToGlobal(empty), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &dblClick);
        below.ExpectOkWith({1, 4}, t);

        // A real double click there: the first click clears the selection first.
        Browser cleared(t);
        cleared.ClickRow(2);
        DoubleClick(cleared->List()->viewport(), empty);
        cleared.ExpectOkWith({}, t);
    }

    void listPagesAScreenfulPlusOneFollowingTheTopRow()
    {
        TestDatabase t;
        // Inserts 1000 contacts; contact i has pkid i and name "Name i".
        t.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
               "INSERT INTO tblContact(PKID, GSM, NAME, SURNAME, GROUPS, HGROUPS) "
               "SELECT i, '49' || (1000000 + i), 'Name ' || i, 'Surname', 0, 0 FROM n");
        Browser b(t);
        QCOMPARE(b->Model()->rowCount(), 1000);
        msg::CFolderQuery& query = b->Query();
        // The query holds one page: RowsPerPage() rows plus one, starting at RowsFirst.
        QCOMPARE(query.RowsSize(), b->RowsPerPage() + 1);
        QCOMPARE(query.RowsFirst(), 0);
        QTableView* list = b->List();
        // Scrolling row 500 to the top moves the page start to 500. The rows from 500 through 500
        // + RowsPerPage() are then in the page.
        list->scrollTo(b->Model()->index(500, 0), QAbstractItemView::PositionAtTop);
        QCOMPARE(list->rowAt(0), 500);
        QCOMPARE(query.RowsFirst(), 500);
        QCOMPARE(query.RowsSize(), b->RowsPerPage() + 1);
        QVERIFY(query.InPage(500));
        QVERIFY(query.InPage(500 + b->RowsPerPage()));
        // Row 500 is pkid 501, so its name column reads "Name 501".
        QCOMPARE(b->Model()->index(500, 2).data().toString(), QStringLiteral("Name 501"));
        // A taller list: the page grows with it.
        const int before = b->RowsPerPage();
        b->resize(b->width(), b->height() + 200);
        // QTRY_VERIFY waits because the relayout after resize happens in the event loop.
        QTRY_VERIFY(b->RowsPerPage() > before);
        QCOMPARE(query.RowsSize(), b->RowsPerPage() + 1);
    }

    void composerLoadFromPhonebookAddsTheBrowsedContacts()
    {
        uitest::ComposerWorld w;
        bool browsed = false;
        int round = 0;
        // The hook answers every dialog the composer opens and rejects anything that is not a
        // browser. Rounds: 1 searches and accepts Sean, 2 selects all then cancels, 3 accepts with
        // nothing selected.
        w.nested = [&](QDialog& d) {
            auto* browser = qobject_cast<CBrowseDlg*>(&d);
            if (!browser)
                return int(QDialog::Rejected);
            browsed = true;
            ++round;
            d.show();
            if (round == 1) {
                QTest::keyClicks(browser->SearchEdit(), QStringLiteral("O'Brien"));
                QTableView* list = browser->List();
                // Row 0 of the filtered list is Sean O'Brien, the only O'Brien in ComposerWorld's
                // contacts.
                list->selectionModel()->select(list->model()->index(0, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
                browser->OkButton()->click();
            } else if (round == 2) {
                browser->List()->selectAll();
                browser->CancelButton()->click();
            } else {
                browser->OkButton()->click();   // nothing selected
            }
            d.hide();
            return d.result();
        };
        w.Run([&](CNewMsgDlg& d) {
            QAction* load = FindCommand(d.RecipientsMenu(), CNewMsgDlg::kCmdLoadFromPhonebook);
            QVERIFY(load);
            load->trigger();
            QVERIFY(browsed);
            // The chosen contacts are read on the store worker, so the case waits for that read
            // before checking the list.
            d.ContactsRead()->Wait();   // read on the store worker
            QVERIFY(d.isEnabled());
            QCOMPARE(d.RecipientList()->RowCount(), 1);
            QCOMPARE(d.RecipientList()->Rows()[0], (msg::RecipientRow{"447946000001", "Mr", "Sean", "O'Brien"}));
            QCOMPARE(d.TotalLine()->text(), InsertValues(w.Text("DLG_MSG_TXT_TOTALRECIPIENTS"), {"1"}));
            load->trigger();   // cancelled
            load->trigger();   // OK without a row
            // Neither the cancelled browse nor the empty OK adds a recipient, so the count stays
            // 1.
            QCOMPARE(round, 3);
            QCOMPARE(d.RecipientList()->RowCount(), 1);
        });
    }

    // Every row selected: the column header never sees them (its repaint
    // would ask the selection about every column, walking every row).
    void headersKeepOutOfTheRowsSelected_data()
    {
        // The bool chooses the browser's list or the composer's recipient list for the same check.
        QTest::addColumn<bool>("browser");
        QTest::newRow("contact browser, as the folder list") << true;
        QTest::newRow("composer's recipients") << false;
    }
    void headersKeepOutOfTheRowsSelected()
    {
        QFETCH(bool, browser);
        uitest::ComposerWorld w;
        auto check = [](QTableView* list) {
            list->selectAll();
            for (int row = 0; row < 3; ++row)
                QVERIFY(list->selectionModel()->isSelected(list->model()->index(row, 0)));
            QHeaderView* header = list->horizontalHeader();
            // The header must have its own selection model, and it stays empty even when every row
            // is selected.
            QVERIFY(header->selectionModel() != list->selectionModel());
            QVERIFY(!header->selectionModel()->hasSelection());
            QVERIFY(!header->grab().isNull());
        };
        if (browser) {
            Browser b(w.data);
            // Waits up to 30 s for the browser's read to finish, so selectAll covers the loaded
            // rows.
            QVERIFY(QTest::qWaitFor([&] { return !b->Reading(); }, 30000));
            check(b->List());
            return;
        }
        w.Run([&](CNewMsgDlg& d) {
            // Three rows are added, which is what the check's row loop expects.
            d.RecipientList()->AppendRows({{"4911111", "", "", ""}, {"4922222", "", "", ""}, {"4933333", "", "", ""}});
            check(d.RecipientList());
        });
    }

    // Closed while it reads the chosen contacts, the composer waits neither
    // for the rest of the read nor for the freeing of the rows read so far.
    void composerClosedWhileItReadsThePhoneBookWaitsForNothing()
    {
        uitest::ComposerWorld w;
        auto composer = std::make_unique<CNewMsgDlg>(w.app, -1);
        composer->show();
        // Rows without end, until it is stopped.
        composer->LoadBrowsedContacts("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                      "SELECT i, '44' || i, '', 'Name', 'Surname' FROM n WHERE i % 100 = 0");
        QVERIFY(composer->ContactsRead()->Busy());
        QTest::qWait(100);
        // The read is checked twice, 100 ms apart, to show it is still running when the composer
        // is destroyed.
        QVERIFY(composer->ContactsRead()->Busy());
        QElapsedTimer closing;
        closing.start();
        composer.reset();
        // Destroying the composer must take under 5 s; the elapsed time is printed on failure.
        QVERIFY2(closing.elapsed() < 5000, qPrintable(QString::number(closing.elapsed())));
    }

    // OK with every row selected before the list has its length: the list
    // grows to its length in steps, the window's turns between them, and OK
    // answers once every row is listed, with every row.
    void okWithEveryRowWaitsForTheListToGrowInSteps()
    {
        TestDatabase t;
        // Inserts 120000 contacts, enough for the list to grow in several steps.
        t.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120000) "
               "INSERT INTO tblContact(PKID, GSM, NAME) SELECT i, '49' || i, 'N' || i FROM n;");
        CBrowseDlg browser(t.language(), t.db());
        int steps = 0, largestStep = 0;
        // Connected before DoModal, so every insertion batch is counted; largestStep records the
        // biggest single batch.
        connect(browser.Model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            ++steps;
            largestStep = std::max(largestStep, last - first + 1);
        });
        // Uses the same non-blocking modal preparation as Browser, but on a stack dialog, so the
        // signal is already connected.
        CModal::SetHook([](QDialog&) { return -1; });
        browser.DoModal();
        CModal::SetHook({});
        browser.show();
        QVERIFY(QTest::qWaitFor([&] { return browser.Model()->rowCount() > 0; }, 30000));
        browser.List()->selectAll();
        // Accepts as soon as the first rows arrive; IsEnded then only turns true once every row is
        // listed.
        browser.accept();
        QVERIFY(QTest::qWaitFor([&] { return browser.IsEnded(); }, 60000));
        QCOMPARE(browser.result(), int(QDialog::Accepted));
        QCOMPARE(browser.Model()->rowCount(), 120000);
        // At least three steps and no batch over 50000 rows show that the window got turns between
        // steps.
        QVERIFY(steps >= 3);
        QVERIFY(largestStep <= 50000);
        // Wrapping the statement in a count confirms it selects all 120000 contacts.
        QCOMPARE(t.Value("SELECT count(*) FROM (" + browser.SelectionQuery() + ")"), std::string("120000"));
    }
};

UI_TEST_CLASS(BrowseDlgTest)
#include "BrowseDlgTest.moc"

// The frame's real tree and list while the service's reports arrive (one
// every read interval): the shown folder is read again under its new
// counter, and what the user set in it stays.

#include "core/pipe/PipeProtocol.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "ui/base/WindowTarget.h"
#include "ui/controls/InfoStatic.h"
#include "ui/controls/XEdit.h"
#include "ui/frame/MainFrame.h"
#include "ui/views/DlgView.h"
#include "ui/lists/FolderModel.h"
#include "ui/views/TreeViewEx.h"

#include "GatewayWorld.h"
#include "ModalSeams.h"
#include "QtTestMain.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kToColumn = 1;
constexpr int kMessageColumn = 2;
constexpr int kBeginsWith = 1;

struct RefreshWorld : uitest::GatewayWorld {
    uitest::BoxRecorder boxes;
    std::unique_ptr<CMainFrame> frame;
    CDlgView* view = nullptr;

    RefreshWorld()
    {
        CDlgView::ResetSortState();   // as the program starts
        database.Exec("INSERT INTO tblSentItems(PKID, `TO`, MESSAGE, fkStatusId) VALUES"
                      " (1, '+491', 'bring milk', 0), (2, '+492', 'bread run', 0),"
                      " (3, '+493', 'call mum', 0), (4, '+494', 'brush teeth', 0);");
        frame = std::make_unique<CMainFrame>(app);
        view = dynamic_cast<CDlgView*>(frame->FolderPane());
    }
    // A refresh report of the service, as its pipe delivers it.
    void ServiceReport()
    {
        frame->Service().Target()->Send(msg::WindowMessage{msg::WM_SEND_REFRESH, 0, 0, {}, {}});
    }
    std::vector<std::int64_t> ShownIds()
    {
        std::vector<std::int64_t> ids;
        for (int r = 0; r < view->Model()->rowCount(); ++r)
            ids.push_back(view->CurrentQuery()->RowId(r));
        return ids;
    }
    std::vector<std::int64_t> SelectedIds()
    {
        std::vector<std::int64_t> ids;
        for (int r : view->SelectedRows())
            ids.push_back(view->CurrentQuery()->RowId(r));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    void SearchIn(int column, int match)
    {
        for (int i = 1; i < view->ColumnCombo()->count(); ++i)
            if (view->ColumnCombo()->itemData(i).toInt() == column)
                view->ColumnCombo()->setCurrentIndex(i);
        view->MatchCombo()->setCurrentIndex(match);
        view->SearchBox()->HidePrompt();
    }
};

} // namespace

class FrameRefreshTest : public QObject {
    Q_OBJECT
private slots:
    void serviceReportsKeepSearchSortAndSelection();
    void anotherFolderStillStartsAfresh();
};

void FrameRefreshTest::serviceReportsKeepSearchSortAndSelection()
{
    RefreshWorld w;
    QVERIFY(w.view);
    CTreeViewEx& tree = *w.frame->TreeView();
    QCOMPARE(tree.SelectedKind(), int(msg::FOLDER_SENT_ITEMS));
    // Sorted by recipient, descending; searched for messages that begin with
    // what is typed; two rows selected, the second one current.
    w.view->SortByColumn(kToColumn);
    w.view->SortByColumn(kToColumn);
    w.SearchIn(kMessageColumn, kBeginsWith);
    QTest::keyClicks(w.view->SearchBox(), QStringLiteral("b"));
    QCOMPARE(w.ShownIds(), (std::vector<std::int64_t>{4, 2, 1}));
    w.view->SelectRowIds({2, 4});
    w.view->List()->selectionModel()->setCurrentIndex(w.view->Model()->index(1, 0), QItemSelectionModel::NoUpdate);

    // While the user types on, the service files new messages and reports
    // after each of its reads.
    w.database.Exec("INSERT INTO tblSentItems(PKID, `TO`, MESSAGE, fkStatusId) VALUES (5, '+495', 'brand new', 3);");
    w.ServiceReport();
    QTest::keyClicks(w.view->SearchBox(), QStringLiteral("r"));
    w.database.Exec("INSERT INTO tblSentItems(PKID, `TO`, MESSAGE, fkStatusId) VALUES (6, '+496', 'other', 3);");
    w.ServiceReport();
    w.ServiceReport();

    // The new rows that match are listed, in the user's order.
    QCOMPARE(w.ShownIds(), (std::vector<std::int64_t>{5, 4, 2, 1}));
    QCOMPARE(w.view->SearchBox()->Text(), QStringLiteral("br"));
    QVERIFY(!w.view->SearchBox()->IsPromptShown());
    QCOMPARE(w.view->ColumnCombo()->currentData().toInt(), kMessageColumn);
    QCOMPARE(w.view->MatchCombo()->currentIndex(), kBeginsWith);
    QCOMPARE(CDlgView::ListSortColumn(), kToColumn);
    QVERIFY(!CDlgView::ListSortAscending());
    QCOMPARE(w.view->List()->horizontalHeader()->sortIndicatorSection(), kToColumn);
    QCOMPARE(w.view->List()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(w.SelectedIds(), (std::vector<std::int64_t>{2, 4}));
    QCOMPARE(w.view->CurrentQuery()->RowId(w.view->List()->selectionModel()->currentIndex().row()), std::int64_t(2));
    // The caption and the count follow the store: two sent messages wait
    // for their reports.
    QTreeWidgetItem* sent = tree.FindItemByData(msg::FOLDER_SENT_ITEMS);
    QVERIFY2(sent->text(0).endsWith(QStringLiteral("(4/6)")), qPrintable(sent->text(0)));
    QCOMPARE(w.view->CaptionLabel()->text(), sent->text(0));
    QCOMPARE(w.view->CountLabel()->text(), w.Text("TXT_X_OF_Y_ITEMS")
                                               .replace(QStringLiteral("%1"), QStringLiteral("4"))
                                               .replace(QStringLiteral("%2"), QStringLiteral("6")));
    QVERIFY(w.boxes.boxes.empty());
}

void FrameRefreshTest::anotherFolderStillStartsAfresh()
{
    RefreshWorld w;
    CTreeViewEx& tree = *w.frame->TreeView();
    w.view->SortByColumn(kToColumn);
    w.SearchIn(kMessageColumn, kBeginsWith);
    QTest::keyClicks(w.view->SearchBox(), QStringLiteral("b"));
    // The user picks another folder, then comes back: both start afresh.
    tree.SelectFolder(msg::FOLDER_DRAFTS);
    QVERIFY(w.view->SearchBox()->IsPromptShown());
    QCOMPARE(CDlgView::ListSortColumn(), -1);
    tree.SelectFolder(msg::FOLDER_SENT_ITEMS);
    QCOMPARE(w.view->CurrentFolder(), int(msg::FOLDER_SENT_ITEMS));
    QVERIFY(w.view->SearchBox()->IsPromptShown());
    QCOMPARE(w.ShownIds().size(), size_t(4));
}

UI_TEST_CLASS(FrameRefreshTest)
#include "FrameRefreshTest.moc"

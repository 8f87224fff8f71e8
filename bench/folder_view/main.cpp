// The folder list view at scale: Inbox and Sent Items of 1,000,000 and of
// 1,000 rows, shown by the real view on the offscreen platform. Measured, as
// the median of several rounds:
//   - first paint (switch to the folder and paint the list),
//   - sort by a text column and by a time column,
//   - a search typed into the box,
// each against the bare SQLite statement that lists the pkids in the same
// order (the least any list of that order costs); and a jump to the middle and
// to the end of the list (scroll and paint), against the same jump at 1,000
// rows. Every measurement checks that the list shows the rows it should.
//
// The search sorted by time is also measured against the same search
// unsorted, and every folder's search sorted by each of its columns against
// its unsorted search (SortedSearch.h). `bench_folder_view view` runs the
// view's part only, `bench_folder_view searches` the searches' table only.

#include "bench/Measure.h"
#include "bench/folder_view/SortedSearch.h"
#include "core/db/MessageDb.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/lists/FolderReads.h"
#include "ui/controls/XEdit.h"
#include "ui/views/DlgView.h"
#include "ui/lists/FolderModel.h"

#include <QApplication>
#include <QComboBox>
#include <QTableView>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kBig = 1000000;
constexpr int kSmall = 1000;

double MedianMs(const std::function<void()>& before, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        if (before)
            before();
        const auto start = bench::Clock::now();
        run();
        times.push_back(bench::Ms(start));
    }
    return bench::Median(times);
}

// A run that did not do its work ends the program: its times would mean nothing.
void Check(bool ok, const char* what)
{
    if (!bench::Check(ok, what))
        std::exit(1);
}

// Steps the statement to its end; the number of pkids it listed.
int BareIds(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK, sql.c_str());
    int rows = 0;
    std::int64_t sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        sum += sqlite3_column_int64(statement, 0);
        ++rows;
    }
    sqlite3_finalize(statement);
    Check(sum > 0 || rows == 0, "bare statement read its ids");
    return rows;
}

struct Folder {
    int kind;
    const char* name;
    const char* view;            // the database view behind the folder
    int textColumn;              // list column sorted as text
    const char* textKey;
    int timeColumn;              // list column sorted by time
    const char* timeKey;
    int messageColumn;           // list column searched
};

constexpr Folder kFolders[] = {
    {msg::FOLDER_INBOX, "Inbox", "vwi", 0, "`TXTFROM`", 4, "`RECEIVEDTIME`", 2},
    {msg::FOLDER_SENT_ITEMS, "Sent Items", "vwsi", 0, "`TXTFROM`", 5, "`SENTTIME`", 2},
};

void Fill(testsupport::TestDatabase& d, int rows)
{
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(rows) + ") ";
    // Senders and texts vary so the sort and the search have work to do;
    // every tenth message holds the searched word.
    d.Exec("BEGIN; " + n +
           "INSERT INTO tblInbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) "
           "SELECT '+49' || ((i * 7919) % 1000003), 'me', CASE WHEN i % 3 = 0 THEN 'Name ' || (i % 977) ELSE '' "
           "END, 'message ' || i || CASE WHEN i % 10 = 0 THEN ' invoice' ELSE ' text' END, 20, 1, "
           "1700000000 + (i * 104729) % 1000003, i % 2 FROM n; COMMIT;");
    d.Exec("BEGIN; " + n +
           "INSERT INTO tblSentItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, fkStatusId, "
           "STATUSTIME) SELECT 'Shop ' || (i % 13), '+49' || ((i * 7919) % 1000003), '', 'message ' || i || "
           "CASE WHEN i % 10 = 0 THEN ' invoice' ELSE ' text' END, 20, 1, 'b', "
           "1700000000 + (i * 104729) % 1000003, i % 4, 1700000000 + i FROM n; COMMIT;");
}

struct Result {
    double firstPaint = 0, textSort = 0, timeSort = 0, search = 0, searchUnsorted = 0, middle = 0, end = 0;
    double bareFirst = 0, bareText = 0, bareTime = 0, bareSearch = 0;
};

void Paint(CDlgView& view)
{
    view.List()->viewport()->repaint();
    QApplication::processEvents();
}

void Search(CDlgView& view, int column, const QString& text)
{
    for (int i = 1; i < view.ColumnCombo()->count(); ++i)
        if (view.ColumnCombo()->itemData(i).toInt() == column)
            view.ColumnCombo()->setCurrentIndex(i);
    if (view.SearchBox()->IsPromptShown())
        view.SearchBox()->HidePrompt();
    view.SearchBox()->setText(text);
}

Result Measure(testsupport::TestDatabase& d, const Folder& f, int rows)
{
    AppObjects app;
    app.language = &d.language();
    app.db = &d.db();
    CDlgView view(app);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    sqlite3* db = d.handle();
    const std::string v = f.view;
    Result r;
    auto shows = [&](int expected) {
        Check(view.Model()->rowCount() == expected, "row count");
        Check(!view.Model()->index(view.Model()->rowCount() - 1, 2).data().toString().isEmpty(), "last row");
    };

    r.firstPaint = MedianMs([] { CDlgView::ResetSortState(-1, false); },
                            [&] {
                                view.SwitchFolder(f.kind, QString::fromUtf8(f.name));
                                Paint(view);
                            });
    shows(rows);
    r.bareFirst = MedianMs({}, [&] { Check(BareIds(db, "SELECT PKID FROM " + v + " ORDER BY PKID") == rows, "ids"); });

    r.textSort = MedianMs({}, [&] {
        view.SortByColumn(f.textColumn);
        Paint(view);
    });
    shows(rows);
    r.bareText = MedianMs({}, [&] {
        Check(BareIds(db, "SELECT PKID FROM " + v + " ORDER BY " + f.textKey + ", PKID") == rows, "ids");
    });
    r.timeSort = MedianMs({}, [&] {
        view.SortByColumn(f.timeColumn);
        Paint(view);
    });
    shows(rows);
    r.bareTime = MedianMs({}, [&] {
        Check(BareIds(db, "SELECT PKID FROM " + v + " ORDER BY " + f.timeKey + ", PKID") == rows, "ids");
    });

    QTableView* list = view.List();
    auto jump = [&](int row) {
        return MedianMs([&] { list->scrollToTop(); Paint(view); },
                        [&] {
                            list->scrollTo(view.Model()->index(row, 0), QAbstractItemView::PositionAtTop);
                            Paint(view);
                        });
    };
    r.middle = jump(rows / 2);
    Check(view.CurrentQuery()->InPage(rows / 2), "middle page loaded");
    r.end = jump(rows - 1);
    Check(view.CurrentQuery()->InPage(rows - 1), "end page loaded");

    int round = 0;
    r.search = MedianMs({}, [&] {
        // The same word, typed anew each round.
        Search(view, f.messageColumn, round++ % 2 ? QStringLiteral("invoice") : QStringLiteral("invoice "));
        Paint(view);
    });
    shows(rows / 10);
    std::vector<std::int64_t> sortedIds;
    view.CurrentQuery()->AppendRowIds(0, rows / 10 - 1, sortedIds);
    std::sort(sortedIds.begin(), sortedIds.end());
    view.ShowUnsorted();
    r.searchUnsorted = MedianMs({}, [&] {
        Search(view, f.messageColumn, round++ % 2 ? QStringLiteral("invoice") : QStringLiteral("invoice "));
        Paint(view);
    });
    shows(rows / 10);
    std::vector<std::int64_t> unsortedIds;
    view.CurrentQuery()->AppendRowIds(0, rows / 10 - 1, unsortedIds);
    Check(std::is_sorted(unsortedIds.begin(), unsortedIds.end()), "the unsorted search lists by row id");
    Check(unsortedIds == sortedIds, "the sorted search lists the unsorted search's rows");
    // Filtered, the rows kept are sorted: a walk of the time's index would
    // look every row up (see core/query/OrderClause.h).
    r.bareSearch = MedianMs({}, [&] {
        Check(BareIds(db, "SELECT PKID FROM " + v + " WHERE `MESSAGE` LIKE '%invoice%' ORDER BY +" + f.timeKey +
                              ", PKID") == rows / 10,
              "ids");
    });
    return r;
}

double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);   // each line as it is measured, also into a file
    const std::string part = argc > 1 ? argv[1] : "";
    if (part == "searches") {
        bench::MeasureSortedSearches(kBig, kRounds);
        return 0;
    }
    // The whole cost of each read, as the window waited for it before lists
    // were read off its thread (bench_window_stall measures the pauses).
    CFolderReads::SetWaitMs(600000);
    CFolderReads::SetWaitWhole(true);
    std::printf("building Inbox and Sent Items of 1,000,000 and 1,000 rows...\n");
    testsupport::TestDatabase big;
    testsupport::TestDatabase small;
    Fill(big, kBig);
    Fill(small, kSmall);

    std::printf("\nmedian of %d rounds, milliseconds; ratios: view / bare pkid statement, and 1M / 1k\n", kRounds);
    for (const Folder& f : kFolders) {
        const Result b = Measure(big, f, kBig);
        const Result s = Measure(small, f, kSmall);
        std::printf("\n%s %12s %10s %12s %10s %10s %10s\n", f.name, "view 1M", "bare 1M", "view 1k", "bare 1k",
                    "1M/bare", "1k/bare");
        auto row = [](const char* name, double v1, double b1, double v2, double b2) {
            std::printf("  %-20s %10.2f %10.2f %12.3f %10.3f %10.2f %10.2f\n", name, v1, b1, v2, b2, Ratio(v1, b1),
                        Ratio(v2, b2));
        };
        row("first paint", b.firstPaint, b.bareFirst, s.firstPaint, s.bareFirst);
        row("sort by text", b.textSort, b.bareText, s.textSort, s.bareText);
        row("sort by time", b.timeSort, b.bareTime, s.timeSort, s.bareTime);
        row("search, time sort", b.search, b.bareSearch, s.search, s.bareSearch);
        std::printf("  %-20s %10.2f %23.3f %10s %10.2f (1M sorted / unsorted)\n", "search unsorted", b.searchUnsorted,
                    s.searchUnsorted, "", Ratio(b.search, b.searchUnsorted));
        std::printf("  %-20s %10.3f %23.3f %10s %10.2f (1M/1k)\n", "jump to the middle", b.middle, s.middle, "",
                    Ratio(b.middle, s.middle));
        std::printf("  %-20s %10.3f %23.3f %10s %10.2f (1M/1k)\n", "jump to the end", b.end, s.end, "",
                    Ratio(b.end, s.end));
    }
    if (part != "view")
        bench::MeasureSortedSearches(kBig, kRounds);
    return 0;
}

// The contact browser at scale: a phone book of 1,000,000 and one of 1,000
// contacts, shown by the real dialog on the offscreen platform. Measured, as
// the median of several rounds:
//   - opening (the dialog prepared, shown and painted) and a jump to the
//     middle of the list (scroll and paint), 1,000,000 against 1,000; opening
//     also against the bare statement that lists the pkids;
//   - a search keystroke on 1,000,000 (the list read again and painted)
//     against the bare count and page statements of that search;
//   - OK with 100,000 rows selected (one block, and 1,000 blocks) against
//     the same work done bare: the chosen positions' pkids taken from the
//     list-order ids the dialog keeps and joined into the statement's list
//     (the pkids OK built are checked against the phone book's own order).
// Every measurement checks that the dialog shows, or built, what it should.

#include "bench/Measure.h"
#include "core/query/ContactBrowseSql.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/lists/FolderReads.h"
#include "ui/dialogs/BrowseDlg.h"
#include "ui/dialogs/Modal.h"
#include "ui/lists/FolderModel.h"

#include <QApplication>
#include <QItemSelection>
#include <QLineEdit>
#include <QTableView>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kBig = 1000000;
constexpr int kSmall = 1000;
constexpr int kSelected = 100000;

double Measure(const std::function<void()>& before, const std::function<void()>& run)
{
    return bench::MedianMs(kRounds, before, run);
}

// Column 0 of every row of the statement.
std::vector<std::int64_t> BareIds(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    bench::Require(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK, sql.c_str());
    std::vector<std::int64_t> ids;
    while (sqlite3_step(statement) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return ids;
}

// Every cell of every row of the statement, as the page of a list reads them.
int BareRows(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    bench::Require(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK, sql.c_str());
    int rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
        ++rows;
    }
    sqlite3_finalize(statement);
    bench::Require(rows == 0 || bytes > 0, "bare statement read its cells");
    return rows;
}

// Contacts 1 to `rows`: names in an order that is not the pkid order; every
// tenth surname is the searched one.
void Fill(testsupport::TestDatabase& d, int rows)
{
    d.Exec("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(rows) +
           ") INSERT INTO tblContact(PKID, GSM, TITLE, NAME, SURNAME, REMARK, GROUPS, HGROUPS) "
           "SELECT i, '49' || (170000000 + i), 'Mr', 'Name ' || printf('%07d', (i * 7919) % 1000003), "
           "CASE WHEN i % 10 = 0 THEN 'Smith' ELSE 'Jones' END, 'remark ' || i, 0, 0 FROM n; COMMIT;");
}

void Paint(CBrowseDlg& dialog)
{
    dialog.List()->viewport()->repaint();
    QApplication::processEvents();
}

// The list grows to its length in steps, one per turn of the event loop.
void Grown(CBrowseDlg& dialog)
{
    while (dialog.Reading())
        QApplication::processEvents();
}

// The dialog prepared as its modal run prepares it, shown and painted, its
// list grown to its length, and left open.
std::unique_ptr<CBrowseDlg> Open(testsupport::TestDatabase& d)
{
    auto dialog = std::make_unique<CBrowseDlg>(d.language(), d.db());
    dialog->resize(800, 600);
    CModal::SetHook([](QDialog& shown) {
        shown.show();
        Paint(static_cast<CBrowseDlg&>(shown));
        return -1;
    });
    dialog->DoModal();
    CModal::SetHook({});
    Grown(*dialog);
    return dialog;
}

void CheckShows(CBrowseDlg& dialog, int rows)
{
    bench::Require(dialog.Model()->rowCount() == rows, "row count");
    const int top = std::max(dialog.List()->rowAt(0), 0);
    bench::Require(!dialog.Model()->index(top, 2).data().toString().isEmpty(), "top row shown");
}

struct OpenJump {
    double open = 0, middle = 0;
};

OpenJump MeasureOpenJump(testsupport::TestDatabase& d, int rows)
{
    OpenJump r;
    std::unique_ptr<CBrowseDlg> dialog;
    r.open = Measure([&] { dialog.reset(); }, [&] { dialog = Open(d); });
    CheckShows(*dialog, rows);
    QTableView* list = dialog->List();
    const int middle = rows / 2;
    r.middle = Measure(
        [&] {
            list->scrollToTop();
            Paint(*dialog);
        },
        [&] {
            list->scrollTo(dialog->Model()->index(middle, 0), QAbstractItemView::PositionAtTop);
            Paint(*dialog);
        });
    bench::Require(dialog->Query().InPage(middle), "middle page loaded");
    bench::Require(dialog->Model()->index(middle, 0).data().toString() ==
              QString::fromStdString("49" + std::to_string(170000000 + dialog->Query().RowId(middle))),
          "middle row shown");
    return r;
}

// The pkids of a built selection statement, in its order.
std::vector<std::int64_t> PkidsOfStatement(const std::string& sql)
{
    std::vector<std::int64_t> ids;
    const auto open = sql.find("in(");
    if (open == std::string::npos)
        return ids;
    const char* p = sql.c_str() + open + 3;
    while (*p && *p != ')') {
        char* end = nullptr;
        ids.push_back(std::strtoll(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
    }
    return ids;
}

void ReportOpenJump(testsupport::TestDatabase& big, testsupport::TestDatabase& small)
{
    const OpenJump b = MeasureOpenJump(big, kBig);
    const OpenJump s = MeasureOpenJump(small, kSmall);
    const double bare = Measure({}, [&] {
        bench::Require(BareIds(big.handle(), "SELECT PKID FROM tblContact ORDER BY PKID").size() == kBig, "ids");
    });
    std::printf("\n  %-34s %10s %10s %10s\n", "", "1M", "1k", "1M/1k");
    std::printf("  %-34s %10.2f %10.2f %10.2f\n", "open (prepare, show, paint)", b.open, s.open,
                bench::Ratio(b.open, s.open));
    std::printf("  %-34s %10.3f %10.3f %10.2f\n", "jump to the middle", b.middle, s.middle,
                bench::Ratio(b.middle, s.middle));
    std::printf("  %-34s %10.2f %10s %10.2f (open 1M / bare pkid list 1M)\n", "bare pkid list", bare, "",
                bench::Ratio(b.open, bare));
}

// A keystroke in the search box of the big phone book.
void ReportSearch(CBrowseDlg& dialog, sqlite3* db)
{
    int round = 0;
    const double search = Measure({}, [&] {
        // Each round a changed text that finds the same contacts.
        dialog.SearchEdit()->setText(round++ % 2 ? QStringLiteral("mith") : QStringLiteral("Smith"));
        Grown(dialog);
        Paint(dialog);
    });
    CheckShows(dialog, kBig / 10);
    std::string count = msg::FolderCountSql(msg::FOLDER_CONTACTS);
    std::string page = msg::FormatSqlTemplate(msg::FolderSqlTemplate(msg::SQL_CONTACTS));
    msg::AppendContactSearch(count, "mith");
    msg::AppendContactSearch(page, "mith");
    const int pageRows = dialog.RowsPerPage() + 1;
    page += " LIMIT 0, " + std::to_string(pageRows);
    const double bare = Measure({}, [&] {
        const std::vector<std::int64_t> counted = BareIds(db, count);
        bench::Require(counted.size() == 1 && counted[0] == kBig / 10, "bare count");
        bench::Require(BareRows(db, page) == pageRows, "bare page");
    });
    std::printf("\n  %-34s %10.2f\n  %-34s %10.2f\n  %-34s %10.2f\n", "search keystroke on 1M", search,
                "bare count and page statements", bare, "ratio", bench::Ratio(search, bare));
}

// OK with the rows selected, against the same work done bare: from the ids
// of the first `span` rows in list order, as the dialog keeps them, the pkids
// of the positions `keep` takes joined into the statement's pkid list.
void ReportOk(CBrowseDlg& dialog, sqlite3* db, const char* name, const QItemSelection& rows, int span,
              const std::function<bool(std::size_t)>& keep)
{
    dialog.List()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    const double ok = Measure({}, [&] {
        dialog.accept();
        bench::Require(dialog.result() == QDialog::Accepted, "ended with IDOK");
    });
    std::vector<std::int64_t> kept;
    dialog.Query().AppendRowIds(0, span - 1, kept);
    std::string list;
    const double bare = Measure({}, [&] {
        list = "in(";
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (keep(i)) {
                if (list.size() > 3)
                    list += ',';
                list += std::to_string(kept[i]);
            }
        list += ')';
    });
    // What both must give: the chosen rows' pkids in the phone book's order.
    const std::vector<std::int64_t> listed =
        BareIds(db, "SELECT PKID FROM tblContact ORDER BY `NAME` ASC, PKID LIMIT " + std::to_string(span));
    std::vector<std::int64_t> expected;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (keep(i))
            expected.push_back(listed[i]);
    bench::Require(expected.size() == kSelected, "100,000 rows selected");
    bench::Require(PkidsOfStatement(dialog.SelectionQuery()) == expected, "OK built their pkids in list order");
    bench::Require(PkidsOfStatement(list) == expected, "the bare list holds the same pkids");
    bench::Require(BareRows(db, dialog.SelectionQuery()) == kSelected, "the statement reads those contacts");
    std::printf("  %-34s %10.2f %10.2f %10.2f\n", name, ok, bare, bench::Ratio(ok, bare));
}

void ReportOks(CBrowseDlg& dialog, sqlite3* db)
{
    dialog.SearchEdit()->clear();
    CBrowseDlg::ResetSortState(-1, true);
    dialog.SortByColumn(2);   // by name: list order is not pkid order
    Grown(dialog);
    Paint(dialog);
    CheckShows(dialog, kBig);
    const QAbstractItemModel* model = dialog.Model();
    const int lastColumn = model->columnCount() - 1;
    std::printf("\n  %-34s %10s %10s %10s\n", "OK with 100,000 rows selected", "OK", "bare", "ratio");
    ReportOk(dialog, db, "the first 100,000 rows",
             QItemSelection(model->index(0, 0), model->index(kSelected - 1, lastColumn)), kSelected,
             [](std::size_t) { return true; });
    // 1,000 blocks of 100 rows with 100 rows between them, as Ctrl and Shift
    // clicks make them.
    constexpr int kBlock = 100;
    QItemSelection blocks;
    for (int row = 0; row < 2 * kSelected; row += 2 * kBlock)
        blocks.select(model->index(row, 0), model->index(row + kBlock - 1, lastColumn));
    ReportOk(dialog, db, "1,000 blocks in 200,000 rows", blocks, 2 * kSelected,
             [](std::size_t i) { return (i / kBlock) % 2 == 0; });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The whole cost of each read, as the window waited for it before lists
    // were read off its thread (bench_window_stall measures the pauses).
    CFolderReads::SetWaitMs(600000);
    CFolderReads::SetWaitWhole(true);
    std::printf("building phone books of 1,000,000 and 1,000 contacts...\n");
    testsupport::TestDatabase big;
    testsupport::TestDatabase small;
    Fill(big, kBig);
    Fill(small, kSmall);

    std::printf("\nmedian of %d rounds, milliseconds\n", kRounds);
    ReportOpenJump(big, small);
    std::unique_ptr<CBrowseDlg> dialog = Open(big);
    ReportSearch(*dialog, big.handle());
    ReportOks(*dialog, big.handle());
    return 0;
}

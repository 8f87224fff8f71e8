// The recipient list of the composer at scale, each against a baseline run
// in the same process (medians of several rounds):
// - pasting 1,000,000 lines through the composer against 100,000 lines
//   (linear work: the ratio should stay near 10, at most 12);
// - the first paint and a jump to the middle at 1,000,000 rows against the
//   same at 1,000 rows (at most 2x);
// - a header-click sort of 1,000,000 rows against std::sort of the same
//   texts (at most 2x).
// Every step checks that its work was really done.

#include "ui/base/AppObjects.h"
#include "ui/controls/EditableListCtrl.h"
#include "ui/controls/RecipientModel.h"
#include "ui/dialogs/NewMsgDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPixmap>
#include <QScrollBar>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// prepare runs outside the clock in every round; the result is the median in milliseconds, index
// rounds / 2 after sorting, so rounds must be at least one.
double MedianMs(int rounds, const std::function<void()>& prepare, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Set by any failed Check and never cleared, so main fails if any step's work was wrong; ratios
// over their limit only print OVER.
bool failed = false;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "CHECK FAILED: %s\n", what);
        failed = true;
    }
}

void Report(const char* what, double measured, double baseline, double limit)
{
    const double ratio = measured / baseline;
    std::printf("%-52s %10.2f ms / %10.2f ms = %6.2fx (limit %.0fx)%s\n", what, measured, baseline, ratio, limit,
                ratio <= limit ? "" : "  OVER");
}

std::string RandomWord(std::mt19937& random)
{
    // Values 0 to 25 give uppercase letters, 26 to 51 lowercase: 27 gives 'b'.
    std::uniform_int_distribution<int> letter(0, 51);
    std::string word(8, ' ');
    for (char& c : word) {
        const int l = letter(random);
        c = static_cast<char>(l < 26 ? 'A' + l : 'a' + l - 26);
    }
    return word;
}

// Each line is a number, Mr, a random word and Smith, tab-separated and ending in CRLF, about 35
// bytes, so 40 per line are reserved.
QString PasteText(int lines, std::mt19937& random)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 40);
    for (int i = 0; i < lines; ++i)
        text += "+44 7946 " + std::to_string(100000 + i) + "\tMr\t" + RandomWord(random) + "\tSmith\r\n";
    return QString::fromStdString(text);
}

// Numbers are unique per row and names random, so sorting by column 2 has real work to do.
msg::RecipientRows Rows(int count, std::mt19937& random)
{
    msg::RecipientRows rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(msg::RecipientRow{"4479" + std::to_string(1000000 + i), "Ms", RandomWord(random), "Lind"});
    return rows;
}

// Four columns at indices 0 to 3, each 90 wide, in the order of the row fields.
void AddColumns(CEditableListCtrl& list)
{
    int column = 0;
    for (const char* caption : {"GSM", "Title", "Name", "Surname"})
        list.InsertColumnIfNew(QString::fromLatin1(caption), column++, 90);
}

double PasteMs(int lines, std::mt19937& random)
{
    const QString text = PasteText(lines, random);
    // Held outside the lambdas so that the checks after MedianMs read the last round's dialog.
    std::unique_ptr<CNewMsgDlg> dialog;
    const double ms = MedianMs(
        5,
        [&] {
            // Every round starts from a heap handed back to the system, so
            // neither size reuses pages the round before it touched.
            dialog.reset();
            malloc_trim(0);
            // A new dialog and fresh clipboard text each round, so every paste starts from an
            // empty list.
            dialog = std::make_unique<CNewMsgDlg>(AppObjects{});
            AddColumns(*dialog->RecipientList());
            QGuiApplication::clipboard()->setText(text);
        },
        [&] { dialog->OnPaste(); });
    Check(dialog->RecipientList()->RowCount() == lines, "every pasted line became a row");
    // Column 3 of the last row must be "Smith", the fourth field of each pasted line.
    Check(dialog->RecipientList()->Rows().back().At(3) == "Smith", "pasted fields were kept");
    return ms;
}

struct PaintTimes {
    double firstPaint = 0;
    double jump = 0;
};

PaintTimes PaintMs(int count, std::mt19937& random)
{
    PaintTimes times;
    const msg::RecipientRows rows = Rows(count, random);
    std::unique_ptr<CEditableListCtrl> list;
    // The canvas matches the list's size; rendering the viewport into it forces a full paint
    // offscreen.
    QPixmap canvas(500, 400);
    times.firstPaint = MedianMs(
        5,
        [&] {
            list = std::make_unique<CEditableListCtrl>();
            AddColumns(*list);
            list->resize(500, 400);
            // Rows are appended in prepare, so only showing and painting are timed.
            list->AppendRows(rows);
        },
        [&] {
            list->show();
            // Lets the show and its layout take effect before the viewport is rendered.
            QCoreApplication::processEvents();
            list->viewport()->render(&canvas);
        });
    Check(list->RowCount() == count, "all rows are in the list");
    const QModelIndex middle = list->model()->index(count / 2, 2);
    times.jump = MedianMs(
        5, [&] { list->scrollToTop(); list->viewport()->render(&canvas); },
        [&] {
            list->scrollTo(middle, QAbstractItemView::PositionAtCenter);
            list->viewport()->render(&canvas);
        });
    // The row under the viewport's center must lie within two rows of count / 2.
    Check(list->indexAt(list->viewport()->rect().center()).row() >= count / 2 - 2 &&
              list->indexAt(list->viewport()->rect().center()).row() <= count / 2 + 2,
          "the middle row is on screen");
    return times;
}

void SortBench(int count, std::mt19937& random)
{
    const msg::RecipientRows rows = Rows(count, random);
    std::vector<std::string> texts;
    const double bare = MedianMs(
        3,
        [&] {
            // The texts are rebuilt each round because std::sort leaves them sorted, and a sorted
            // input would time a different case.
            texts.clear();
            for (const auto& row : rows)
                texts.push_back(row.At(2));
        },
        [&] { std::sort(texts.begin(), texts.end()); });
    Check(std::is_sorted(texts.begin(), texts.end()), "baseline sorted");

    CEditableListCtrl list;
    AddColumns(list);
    const double sorted = MedianMs(
        3,
        [&] {
            list.Model().Clear();
            list.AppendRows(rows);
            // The list is refilled and the sort state set again before each click, so every round
            // begins the same way.
            CEditableListCtrl::SetSortState(0, true);
        },
        [&] { list.OnHeaderClick(2); });
    const auto& result = list.Rows();
    Check(std::is_sorted(result.begin(), result.end(),
                         [](const msg::RecipientRow& a, const msg::RecipientRow& b) { return a.At(2) < b.At(2); }),
          "the list is sorted by the clicked column");
    Check(result.size() == rows.size(), "no row lost in the sort");
    Report("sort 1,000,000 rows / std::sort of their texts", sorted, bare, 2);
}

} // namespace

int main(int argc, char** argv)
{
    // Falls back to offscreen when no platform is set, so the bench runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A fixed seed gives the same words on every run.
    std::mt19937 random(42);

    // The larger paste runs first; each call draws from the same generator, so the two sizes get
    // different words.
    const double paste1M = PasteMs(1000000, random);
    const double paste100k = PasteMs(100000, random);
    Report("paste 1,000,000 lines / 100,000 lines", paste1M, paste100k, 12);

    const PaintTimes big = PaintMs(1000000, random);
    const PaintTimes small = PaintMs(1000, random);
    Report("first paint at 1,000,000 rows / at 1,000 rows", big.firstPaint, small.firstPaint, 2);
    Report("jump to the middle at 1,000,000 rows / at 1,000 rows", big.jump, small.jump, 2);

    SortBench(1000000, random);
    return failed ? EXIT_FAILURE : EXIT_SUCCESS;
}

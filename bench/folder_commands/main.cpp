// The folder list commands at scale: Delete in Sent Items, Mark As Read in
// the Inbox and Move to Drafts in the Outbox, each on a folder of 1,000,000
// rows, run by the real list view beside the real folder tree (wired to it as
// the main window wires them, so a command ends with the tree's counters and
// the folder shown again), on the offscreen platform, with
//   - 100,000 rows chosen in 100 ranges spread over the list,
//   - every row chosen (Ctrl+A),
//   - every row of a search chosen (a third of the folder),
// against the bare store statement with the same condition (what the store
// runs for that selection, in one transaction), in the same run. Each round
// starts from a copy of a prepared file on disk, where the client keeps its
// own; the median of the rounds is shown, and every round checks that the
// rows it should change did change.
//
// The schema indexes nearly every column, so moving a whole folder of a
// million rows takes seconds in the store itself: three rounds run for
// several minutes. The ratios are what counts; the command's own share is
// the selection's ids, the tree's counters and the list read again afterwards.
// A command is timed from its start until the user has it done: its store
// work has ended on the command worker and the folder is shown again.

#include "bench/Measure.h"
#include "core/db/MessageDb.h"
#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSelection.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/lists/CommandRun.h"
#include "ui/lists/FolderReads.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/views/DlgView.h"
#include "ui/views/FolderColumns.h"
#include "ui/views/FolderCommands.h"
#include "ui/lists/FolderModel.h"
#include "ui/views/TreeViewEx.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Rounds per measurement; the first argument may ask for more.
int gRounds = 3;
constexpr int kRows = 1000000;
constexpr int kRanges = 100;
constexpr int kRangeRows = 1000;   // 100 ranges of 1,000: 100,000 rows
constexpr int kSearchedRows = kRows / 3;

namespace fs = std::filesystem;

void Check(bool ok, const char* what)
{
    if (!bench::Check(ok, what))
        std::exit(1);
}

enum Selection { kHundredThousand, kEveryRow, kEverySearchedRow };
const char* const kSelectionNames[] = {"100,000 rows", "every row", "every row of a search"};

struct Command {
    const char* name;
    int kind;
    int command;
    const char* table;   // the folder's table, filled in its prepared file
    // The bare statements of the store for a WHERE clause or a pkid list.
    std::function<std::string(const msg::CFolderSelection&)> bare;
    // Rows the check counts after the change, and how many it expects.
    std::string (*checkSql)();
};

std::string RemainingSent() { return "SELECT count(*) FROM tblSentItems"; }
std::string ReadInbox() { return "SELECT count(*) FROM tblInbox WHERE ISNEW = 0"; }
std::string RemainingOutbox() { return "SELECT count(*) FROM tblOutbox"; }

const Command kCommands[] = {
    {"Delete (Sent Items)", msg::FOLDER_SENT_ITEMS, CFolderCommands::kDelete, "tblSentItems",
     [](const msg::CFolderSelection& s) {
         const std::string clause = s.WhereClause();
         return "BEGIN; INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
                "`BATCH`, `DELETEDTIME`, `ORIGIN`, `TIME`, `STATUSTIME`, `FKSTATUSID`) SELECT `PKID`, `FROM`, "
                "`TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, strftime('%s','now'), 4, `SENTTIME`, "
                "`STATUSTIME`, `FKSTATUSID` FROM TBLSENTITEMS " + clause + "; DELETE FROM TBLSENTITEMS " + clause +
                "; COMMIT;";
     },
     RemainingSent},
    {"Mark As Read (Inbox)", msg::FOLDER_INBOX, CFolderCommands::kMarkRead, "tblInbox",
     [](const msg::CFolderSelection& s) {
         return "UPDATE tblInbox SET isNew=0 WHERE pkid in( " + s.PkidList() + " );";
     },
     ReadInbox},
    {"Move to Drafts (Outbox)", msg::FOLDER_OUTBOX, CFolderCommands::kMoveToDrafts, "tblOutbox",
     [](const msg::CFolderSelection& s) {
         const std::string clause = s.WhereClause();
         return "BEGIN; INSERT INTO tblDraft SELECT NULL, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
                "`BATCH`, strftime('%s','now'), 1 FROM tblOutbox " + clause + "; DELETE FROM tblOutbox " + clause +
                "; COMMIT;";
     },
     RemainingOutbox},
};

// A file with the schema and one folder of kRows rows; every third message
// holds the searched word.
void Prepare(const fs::path& file, const Command& c)
{
    const fs::path made = testsupport::MakeDatabaseFile(file.parent_path());
    fs::rename(made, file);
    msg::CLanguageTable language;
    testsupport::LoadProjectLanguage(language);
    msg::CMessageDb db(language);
    Check(db.Open(file.string()), "prepared file opens");
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(kRows) + ") ";
    const std::string text = "'message ' || i || CASE WHEN i % 3 = 0 THEN ' promo' ELSE ' text' END";
    std::string fill;
    if (std::strcmp(c.table, "tblInbox") == 0)
        fill = "INSERT INTO tblInbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) SELECT '+49' "
               "|| ((i * 7919) % 1000003), 'me', '', " + text + ", 20, 1, 1700000000 + i, 1 FROM n";
    else if (std::strcmp(c.table, "tblSentItems") == 0)
        fill = "INSERT INTO tblSentItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, fkStatusId, "
               "STATUSTIME) SELECT 'Shop', '+49' || ((i * 7919) % 1000003), '', " + text +
               ", 20, 1, 'b', 1700000000 + i, 1, 1700000000 + i FROM n";
    else
        fill = "INSERT INTO tblOutbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, ISNEW) "
               "SELECT 'Shop', '+49' || ((i * 7919) % 1000003), '', " + text + ", 20, 1, 'b', 1700000000 + i, 1 "
               "FROM n";
    Check(db.Exec("BEGIN; " + n + fill + "; COMMIT;") == 0, "prepared rows inserted");
}

// The rows of a fresh copy of the prepared file, opened as the client opens it.
struct Round {
    msg::CLanguageTable& language;
    fs::path file;
    msg::CMessageDb db;

    Round(msg::CLanguageTable& lang, const fs::path& prepared, const fs::path& work) : language(lang), file(work), db(lang)
    {
        fs::copy_file(prepared, work, fs::copy_options::overwrite_existing);
        Check(db.Open(work.string()), "work file opens");
    }
    long long Count(const std::string& sql)
    {
        const msg::DbRows rows = db.QueryRows(sql);
        return rows.empty() || rows[0].empty() ? -1 : std::atoll(rows[0][0].c_str());
    }
};

void SearchMessages(CDlgView& view, int kind)
{
    int column = -1;
    int c = 0;
    for (const FolderColumn& f : FolderColumns(kind)) {
        if (f.searchName && std::strstr(f.searchName, "MESSAGE"))
            column = c;
        ++c;
    }
    Check(column >= 0, "the folder searches its messages");
    for (int i = 1; i < view.ColumnCombo()->count(); ++i)
        if (view.ColumnCombo()->itemData(i).toInt() == column)
            view.ColumnCombo()->setCurrentIndex(i);
    view.SearchBox()->HidePrompt();
    view.SearchBox()->setText(QStringLiteral("promo"));
}

void Choose(CDlgView& view, Selection selection)
{
    QTableView* list = view.List();
    if (selection != kHundredThousand) {
        list->selectAll();
        return;
    }
    QItemSelection chosen;
    const int rows = view.Model()->rowCount();
    const int step = rows / kRanges;
    const int lastColumn = view.Model()->columnCount() - 1;
    for (int r = 0; r < kRanges; ++r)
        chosen.select(view.Model()->index(r * step, 0), view.Model()->index(r * step + kRangeRows - 1, lastColumn));
    list->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
}

int ChosenRows(Selection selection)
{
    return selection == kHundredThousand ? kRanges * kRangeRows : selection == kEveryRow ? kRows : kSearchedRows;
}

long long Expected(const Command& c, Selection selection)
{
    const int chosen = ChosenRows(selection);
    return c.command == CFolderCommands::kMarkRead ? chosen : kRows - chosen;
}

// A private folder in the system's temporary folder, on disk as the
// client's database is; removed at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string name = (fs::temp_directory_path() / "bench_folder_commands.XXXXXX").string();
        Check(mkdtemp(name.data()) != nullptr, "scratch folder made");
        path_ = name;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// The command's store work ends on its worker after Run has returned: the
// user waits until its ending has run and the folder is shown again.
void WaitForCommand(CDlgView& view)
{
    if (CCommandRun* run = view.Commands()->Running())
        run->Wait();
    QElapsedTimer waited;
    waited.start();
    while (view.Reading() && waited.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    Check(!view.Reading(), "the folder was read again after the command");
}

struct Timing {
    double command = 0;
    double bare = 0;
};

Timing Measure(msg::CLanguageTable& language, const fs::path& prepared, const fs::path& work, const Command& c,
               Selection selection)
{
    AppObjects app;
    app.language = &language;
    std::vector<double> commandTimes;
    std::vector<double> bareTimes;
    std::string bareSql;
    for (int round = 0; round < gRounds; ++round) {
        {
            Round r(language, prepared, work);
            app.db = &r.db;
            // The tree and the list wired as the main window wires them.
            CTreeViewEx tree(app, false);
            CDlgView view(app);
            CDlgView::Hooks hooks;
            ConnectTreeHooks(hooks, tree);
            view.SetHooks(std::move(hooks));
            tree.SetFolderPane(&view);
            view.resize(900, 600);
            CDlgView::ResetSortState(-1, false);
            tree.SelectFolder(c.kind);
            Check(view.CurrentQuery() && view.CurrentQuery()->Kind() == c.kind, "the tree shows the folder");
            if (selection == kEverySearchedRow)
                SearchMessages(view, c.kind);
            Check(view.Model()->rowCount() == (selection == kEverySearchedRow ? kSearchedRows : kRows),
                  "the folder shows its rows");
            Choose(view, selection);
            const msg::CFolderSelection chosen = view.Commands()->GetSelectedIds(false);
            Check(chosen.Count() == ChosenRows(selection), "the selection holds the chosen rows");
            if (bareSql.empty())
                bareSql = c.bare(chosen);
            const auto start = bench::Clock::now();
            view.Commands()->Run(c.command);
            WaitForCommand(view);
            commandTimes.push_back(bench::Ms(start));
            Check(r.Count(c.checkSql()) == Expected(c, selection), "the command changed the chosen rows");
            app.db = nullptr;
        }
        {
            Round r(language, prepared, work);
            const auto start = bench::Clock::now();
            Check(r.db.Exec(bareSql) == 0, "the bare statement ran");
            bareTimes.push_back(bench::Ms(start));
            Check(r.Count(c.checkSql()) == Expected(c, selection), "the bare statement changed the chosen rows");
        }
    }
    return {bench::Median(commandTimes), bench::Median(bareTimes)};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1)
        gRounds = std::max(std::atoi(argv[1]), 1);
    QApplication application(argc, argv);
    // The whole cost of each read, as the window waited for it before lists
    // were read off its thread (bench_window_stall measures the pauses).
    CFolderReads::SetWaitMs(600000);
    CFolderReads::SetWaitWhole(true);
    // Delete asks first: the bench answers Yes.
    CMessageBox::SetHandler([](const CMessageBox::Request&) { return QMessageBox::Yes; });
    msg::CLanguageTable language;
    testsupport::LoadProjectLanguage(language);
    ScratchDir dir;

    std::printf("median of %d rounds, milliseconds; the command (selection, store operation, the tree's counters\n"
                "and the list read again, list unsorted) against the bare store statement with the same condition\n\n",
                gRounds);
    std::printf("%-26s %-24s %12s %12s %8s\n", "command", "selection", "command", "bare", "ratio");
    for (const Command& c : kCommands) {
        const fs::path prepared = dir / (std::string(c.table) + ".db");
        Prepare(prepared, c);
        for (const Selection s : {kHundredThousand, kEveryRow, kEverySearchedRow}) {
            const Timing t = Measure(language, prepared, dir / "work.db", c, s);
            std::printf("%-26s %-24s %12.1f %12.1f %8.2f\n", c.name, kSelectionNames[s], t.command, t.bare,
                        t.bare > 0 ? t.command / t.bare : 0.0);
            std::fflush(stdout);
        }
        fs::remove(prepared);
    }
    return 0;
}

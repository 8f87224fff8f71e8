// The window's pauses with folders of 1,000,000 rows. The real folder tree
// and list view (and the contact browser) run on the offscreen platform over
// Sent Items, Inbox and Contacts of 1,000,000 rows, and over the same of
// 1,000 rows. A 5 ms timer ticks on the window's thread; for each action the
// bench takes the longest gap between two ticks (how long the window could
// not paint or take a key) and the time until the list shows its final
// result, as the median of several rounds:
//   - opening each folder (a click in the tree: counters, then the list),
//   - sorting by each column of Sent Items and Inbox,
//   - a 7-character search typed 60 ms apart (also while sorted by To),
//   - a folder click's counters alone, and the minute's poll check,
//   - the contact browser's open (first screen, then all ids), OK with every
//     row selected at once after the open, and a search in it,
//   - the list commands on many rows: Export All to CSV and to HTML, Delete
//     of 100,000 selected Sent Items, Mark As Read of 100,000 Inbox rows,
//     and the phone book's OK with every contact until the composer lists
//     them (with its peak memory),
//   - the import's open of a 50 MB file until the wizard shows its lines, a
//     change of its delimiter, and a worker command's start and end (its
//     store opened and closed), each against the same on the window's thread.
// Every list action runs twice: with the reads off the window's thread (as
// the program runs) and with the window waiting for each read (as before),
// the honest baseline of the final time; a command's baseline is the same
// work done on the window's thread, as the command did it before. Every
// action checks that the list (or the file, or the composer) ends showing
// what it should. The summary takes every line printed.
//
// The poll's filing (inbox and delivery reports, on a thread of their own as
// the pulls file) and the window's own template save, counters and page read
// are timed while a Delete All of the 1M Inbox rows runs on its own thread,
// against the same beside that command written in one transaction.
//
// Usage: bench_window_stall [rounds [browser|counters|filing|wal|commands|fileread]] (3 rounds
// by default; a part's name measures that part alone).

#include "bench/Measure.h"
#include "core/compose/ComposeQueries.h"
#include "core/db/MessageDb.h"
#include "core/export/ExportTable.h"
#include "core/gateway/PollFiling.h"
#include "core/listread/ListReader.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "tests/support/db/TestDatabase.h"
#include "ui/base/MenuIconTable.h"
#include "ui/controls/EditableListCtrl.h"
#include "ui/controls/XEdit.h"
#include "core/csv/ContactImport.h"
#include "core/csv/CsvFile.h"
#include "core/csv/CsvText.h"
#include "core/query/FolderSql.h"
#include "ui/dialogs/BrowseDlg.h"
#include "ui/dialogs/CodePageDecoder.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/dialogs/ImportContactsDlg.h"
#include "ui/dialogs/ImportFile.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"
#include "ui/dialogs/NewMsgDlg.h"
#include "ui/lists/CommandRun.h"
#include "ui/views/DlgView.h"
#include "ui/views/FolderCommands.h"
#include "ui/lists/FolderModel.h"
#include "ui/lists/FolderReads.h"
#include "ui/views/TreeViewEx.h"

#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBig = 1000000;
constexpr int kSmall = 1000;
constexpr int kTickMs = 5;
constexpr int kKeyGapMs = 60;
constexpr int kWaitedForMs = 600000;   // the window waits for every read
int g_rounds = 3;

// Gaps between the ticks of a 5 ms timer on the window's thread.
class TickProbe {
public:
    TickProbe()
    {
        timer_.setInterval(kTickMs);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
    }
    void Start()
    {
        longest_ = 0;
        last_ = clock_.nsecsElapsed();
        timer_.start();
    }
    // The longest gap, counting the one still open.
    double Stop()
    {
        timer_.stop();
        longest_ = std::max(longest_, clock_.nsecsElapsed() - last_);
        return static_cast<double>(longest_) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

TickProbe* g_probe = nullptr;

// Lets the event loop run until `done` holds; false after 120 s. The loop
// sleeps between events as the program's own does (a tick wakes it to look
// again), so it takes no processor from the reader's thread.
bool RunUntil(const std::function<bool()>& done)
{
    QTimer wake;
    wake.start(kTickMs);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 120000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void Idle(int ms)
{
    QElapsedTimer t;
    t.start();
    RunUntil([&] { return t.elapsed() >= ms; });
}

struct Sample {
    double gap = 0;     // longest pause of the window, ms
    double final = 0;   // until the list shows its final result, ms
};

struct Samples {
    std::vector<double> gaps, finals;
    void Add(const Sample& s)
    {
        gaps.push_back(s.gap);
        finals.push_back(s.final);
    }
    Sample Median() const { return {bench::Median(gaps), bench::Median(finals)}; }
};

// Runs `act` (which starts the action and may pump events itself), then lets
// the loop run until `settled`; the window's longest pause and the time.
Sample Time(const std::function<void()>& act, const std::function<bool()>& settled)
{
    g_probe->Start();
    const auto start = bench::Clock::now();
    act();
    bench::Require(RunUntil(settled), "the list settles");
    Sample s;
    s.final = bench::Ms(start);
    s.gap = g_probe->Stop();
    return s;
}

void FillMessages(testsupport::TestDatabase& d, int rows)
{
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(rows) + ") ";
    // Every tenth message holds "invoice"; senders, numbers and times vary so
    // each sort has work to do.
    d.Exec("BEGIN; " + n +
           "INSERT INTO tblInbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) "
           "SELECT '+49' || ((i * 7919) % 1000003), 'me', CASE WHEN i % 3 = 0 THEN 'Name ' || (i % 977) ELSE '' "
           "END, 'message ' || i || CASE WHEN i % 10 = 0 THEN ' invoice' ELSE ' text' END, 20 + i % 50, 1 + i % 2, "
           "1700000000 + (i * 104729) % 1000003, i % 2 FROM n; COMMIT;");
    d.Exec("BEGIN; " + n +
           "INSERT INTO tblSentItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, fkStatusId, "
           "STATUSTIME) SELECT 'Shop ' || (i % 13), '+49' || ((i * 7919) % 1000003), CASE WHEN i % 4 = 0 THEN "
           "'Name ' || (i % 977) ELSE '' END, 'message ' || i || CASE WHEN i % 10 = 0 THEN ' invoice' ELSE ' text' "
           "END, 20 + i % 50, 1 + i % 2, 'b' || (i % 17), 1700000000 + (i * 104729) % 1000003, i % 4, "
           "1700000000 + i FROM n; COMMIT;");
    d.Exec("BEGIN; " + n +
           "INSERT INTO tblContact(PKID, GSM, TITLE, NAME, SURNAME, REMARK, GROUPS, HGROUPS) "
           "SELECT i, '49' || (170000000 + i), 'Mr', 'Name ' || printf('%07d', (i * 7919) % 1000003), "
           "CASE WHEN i % 10 = 0 THEN 'Smith' ELSE 'Jones' END, 'remark ' || i, 0, 0 FROM n; COMMIT;");
}

// The tree and the list as the main window joins them.
struct Window {
    AppObjects app;
    std::unique_ptr<CDlgView> view;
    std::unique_ptr<CTreeViewEx> tree;

    explicit Window(testsupport::TestDatabase& d)
    {
        app.language = &d.language();
        app.db = &d.db();
        view = std::make_unique<CDlgView>(app);
        tree = std::make_unique<CTreeViewEx>(app);
        CDlgView::Hooks hooks;
        ConnectTreeHooks(hooks, *tree);
        view->SetHooks(std::move(hooks));
        tree->SetFolderPane(view.get());
        tree->resize(250, 700);
        view->resize(1000, 700);
        tree->show();
        view->show();
        tree->SelectFolder(msg::FOLDER_SENT_ITEMS);
        tree->ReloadGroupNodes();
        Settle();
    }
    bool Settled() const { return !view->Reading(); }
    void Settle() { bench::Require(RunUntil([this] { return Settled(); }), "first folder shown"); }
    // Settled and showing `rows` rows with the top row's cells read.
    bool Shows(int rows) const
    {
        if (!Settled() || view->Model()->rowCount() != rows)
            return false;
        const int top = std::max(view->List()->rowAt(0), 0);
        return rows == 0 || !view->Model()->index(top, 1).data().toString().isEmpty();
    }
    void ChooseSearchColumn(int column)
    {
        for (int i = 1; i < view->ColumnCombo()->count(); ++i)
            if (view->ColumnCombo()->itemData(i).toInt() == column)
                view->ColumnCombo()->setCurrentIndex(i);
        if (view->SearchBox()->IsPromptShown())
            view->SearchBox()->HidePrompt();
    }
    // Types the word a key at a time, `gap` ms apart, as a person would.
    void Type(const QString& word)
    {
        for (int i = 0; i < word.size(); ++i) {
            if (i > 0)
                Idle(kKeyGapMs);
            view->SearchBox()->setText(word.left(i + 1));
        }
    }
};

struct Row {
    std::string name;
    Sample big, small, bigWaited;
    bool gapOnWindow = true;   // false: the time is another thread's, no pause of the window
    bool hasBaseline = true;   // false: nothing to compare the final time with
};

std::vector<Row> g_rows;

// One action measured at both sizes, and at 1M with the window waiting too.
void Measure(const std::string& name, Window& big, Window& small,
             const std::function<void(Window&)>& before, const std::function<void(Window&)>& act,
             const std::function<bool(Window&)>& settled)
{
    Row row{name, {}, {}, {}};
    auto once = [&](Window& w, int waitMs) {
        CFolderReads::SetWaitMs(waitMs);
        CFolderReads::SetWaitWhole(waitMs == kWaitedForMs);
        if (before)
            before(w);
        w.Settle();
        Idle(20);
        return Time([&] { act(w); }, [&] { return settled(w); });
    };
    const int normal = CFolderReads::WaitMs();
    Samples big1, small1, waited;
    for (int r = 0; r < g_rounds; ++r) {
        // The two ways take turns going first, so neither reads a cache the
        // other warmed more often.
        if (r % 2 == 0) {
            big1.Add(once(big, normal));
            waited.Add(once(big, kWaitedForMs));
        } else {
            waited.Add(once(big, kWaitedForMs));
            big1.Add(once(big, normal));
        }
        small1.Add(once(small, normal));
    }
    CFolderReads::SetWaitMs(normal);
    CFolderReads::SetWaitWhole(false);
    row.big = big1.Median();
    row.small = small1.Median();
    row.bigWaited = waited.Median();
    g_rows.push_back(row);
    std::printf("  %-34s gap %7.1f / %6.1f ms   final %8.1f / %7.1f ms   waited-for 1M: gap %7.1f final %8.1f\n",
                name.c_str(), row.big.gap, row.small.gap, row.big.final, row.small.final, row.bigWaited.gap,
                row.bigWaited.final);
    std::fflush(stdout);
}

void SelectNode(Window& w, int kind)
{
    w.tree->setCurrentItem(w.tree->FindItemByData(kind));
}

void MeasureList(Window& big, Window& small)
{
    struct FolderCase {
        int kind;
        const char* name;
        int columns;
        int toColumn;
        int messageColumn;
    };
    const FolderCase folders[] = {
        {msg::FOLDER_SENT_ITEMS, "Sent Items", 9, 1, 2},
        {msg::FOLDER_INBOX, "Inbox", 6, 1, 2},
        {msg::FOLDER_CONTACTS, "Contacts", 10, -1, -1},
    };
    for (const FolderCase& f : folders) {
        // The list alone (the tree's counters left out): from another folder.
        Measure(std::string("open ") + f.name + " (list alone)", big, small,
                [&](Window& w) { w.view->SwitchFolder(msg::FOLDER_TEMPLATES, QStringLiteral("Templates")); },
                [&](Window& w) { w.view->SwitchFolder(f.kind, QString::fromUtf8(f.name)); },
                [&, kind = f.kind](Window& w) {
                    return w.view->CurrentFolder() == kind && w.Shows(&w == &big ? kBig : kSmall);
                });
    }
    for (const FolderCase& f : folders) {
        // Open: from another folder, a click on this one.
        Measure(std::string("open ") + f.name, big, small,
                [&](Window& w) { SelectNode(w, msg::FOLDER_TEMPLATES); },
                [&](Window& w) { SelectNode(w, f.kind); },
                [&, kind = f.kind](Window& w) {
                    return w.view->CurrentFolder() == kind &&
                           w.Shows(&w == &big ? kBig : kSmall);
                });
    }
    for (const FolderCase& f : folders) {
        if (f.messageColumn < 0)
            continue;
        for (int column = 0; column < f.columns; ++column) {
            Measure(std::string("sort ") + f.name + " by column " + std::to_string(column), big, small,
                    [&, kind = f.kind](Window& w) {
                        if (w.view->CurrentFolder() != kind)
                            SelectNode(w, kind);
                        // Every round sorts ascending (the sort is one for
                        // the program: a click on the same column would turn it).
                        CDlgView::ResetSortState(-1, false);
                    },
                    [column](Window& w) { w.view->SortByColumn(column); },
                    [&](Window& w) { return w.Shows(&w == &big ? kBig : kSmall); });
        }
    }
    for (const FolderCase& f : folders) {
        if (f.messageColumn < 0)
            continue;
        for (bool byTo : {false, true}) {
            Measure(std::string("search 'invoice' in ") + f.name + (byTo ? ", sorted by To" : ""), big, small,
                    [&, kind = f.kind, byTo](Window& w) {
                        SelectNode(w, msg::FOLDER_TEMPLATES);
                        w.Settle();
                        SelectNode(w, kind);
                        w.Settle();
                        if (byTo)
                            w.view->SortByColumn(f.toColumn);
                        w.Settle();
                        w.ChooseSearchColumn(f.messageColumn);
                    },
                    [](Window& w) { w.Type(QStringLiteral("invoice")); },
                    [&](Window& w) { return w.Shows((&w == &big ? kBig : kSmall) / 10); });
        }
    }
}

void MeasureCounters(testsupport::TestDatabase& bigDb, testsupport::TestDatabase& smallDb)
{
    auto counters = [](testsupport::TestDatabase& d) {
        return bench::MedianMs(g_rounds, {}, [&] {
            std::vector<msg::CMessageDb::TreeCounter> c;
            bench::Require(d.db().ReadTreeCounters(c) && !c.empty(), "counters read");
        });
    };
    // The poll asks whether a sent message waits for its report; the report
    // pull's own thread asks it, on a connection of its own.
    auto poll = [](testsupport::TestDatabase& d) {
        auto own = d.db().OpenForWorker();
        bench::Require(own != nullptr, "worker connection");
        return bench::MedianMs(g_rounds, {}, [&] { bench::Require(own->HasPendingItems(), "pending found"); });
    };
    const double cb = counters(bigDb), cs = counters(smallDb), pb = poll(bigDb), ps = poll(smallDb);
    std::printf("  %-34s %8.2f / %7.2f ms   1M/1k %6.1f   (on the window's thread)\n", "folder click: tree counters",
                cb, cs, bench::Ratio(cb, cs));
    std::printf("  %-34s %8.2f / %7.2f ms   1M/1k %6.1f   (on the report pull's thread)\n",
                "minute's poll: pending check", pb, ps, bench::Ratio(pb, ps));
    // The counters hold the window for as long as they take; the poll's
    // check holds another thread.
    g_rows.push_back({"folder click: tree counters", {cb, cb}, {cs, cs}, {}, true, false});
    g_rows.push_back({"minute's poll: pending check", {pb, pb}, {ps, ps}, {}, false, false});
}

// ---- The poll's filing and the window's own work beside a long command ----

// Every wait measured while a Delete All of the 1M Inbox rows runs on a
// thread of its own, as the command worker runs it.
struct BesideCommand {
    std::vector<double> inbox, reports, templates, counters, page;
    int refused = 0;   // writes that did not land (waited out the busy wait)
    int rounds = 0;    // samples taken while the command ran
    double commandMs = 0;
};

// The command's move as it was before the store wrote long changes in
// short transactions: one transaction over every row.
const char* const kDeleteInboxAtOnce =
    "BEGIN IMMEDIATE; INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
    "`CREATEDTIME`, `DELETEDTIME`, `ORIGIN`) SELECT `PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
    "`RECEIVEDTIME`, strftime('%s','now'), 1 FROM TBLINBOX; DELETE FROM TBLINBOX; COMMIT;";

double Longest(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Puts the Inbox back after a part deleted all of it (untimed): the rows,
// without what `samples` (SQL) names of the part's own writes. A restored
// message comes back read: half of them are new again, as built, so the
// Mark As Read measured after it has rows to mark.
void PutInboxBack(testsupport::TestDatabase& d, std::int64_t rows, const std::string& samples)
{
    bench::Require(d.db().RestoreDeletedItems(std::string()) == rows, "rows put back");
    d.Exec(samples + " UPDATE tblInbox SET ISNEW = PKID % 2;");
}

BesideCommand DeleteAllBeside(testsupport::TestDatabase& d, bool atOnce)
{
    BesideCommand b;
    const int rows = std::stoi(d.Value("SELECT count(*) FROM tblInbox"));
    std::atomic<bool> done{false};
    int moved = 0;
    const auto start = bench::Clock::now();
    std::thread command([&] {
        auto store = d.db().OpenForWorker();
        if (atOnce)
            moved = store->Exec(kDeleteInboxAtOnce) == 0 ? rows : 0;
        else
            moved = store->MoveToDeletedItems("", msg::FOLDER_INBOX);
        done = true;
    });
    msg::CPollFiling filing(d.db());
    const std::string reply = "{\"inboxMessages\":[{\"from\":\"4915100001\",\"to\":\"4917000000\","
                              "\"dataCoding\":\"0\",\"messageText\":\"polled\"}]}";
    const std::string report = "<dlr messageid=\"APPID:4\" sentdate=\"2024/03/01 10:00:00\" "
                               "donedate=\"2024/03/01 10:01:40\" status=\"DELIVERED\" err=\"000\"/>";
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (done)
            break;
        ++b.rounds;
        // The pulls file on threads of their own; the window meanwhile
        // saves a template, reads the counters and a page.
        int pullRefused = 0;
        std::thread pull([&] {
            auto at = bench::Clock::now();
            pullRefused += filing.FileInbox(reply) != msg::PollFiled::Filed;
            b.inbox.push_back(bench::Ms(at));
            at = bench::Clock::now();
            pullRefused += filing.FileReports(report) != msg::PollFiled::Filed;
            b.reports.push_back(bench::Ms(at));
        });
        auto at = bench::Clock::now();
        msg::TemplateRecord record{"beside " + std::to_string(b.rounds), "text"};
        b.refused += d.db().SaveTemplate(0, record, "") != msg::TemplateSave::Saved;
        b.templates.push_back(bench::Ms(at));
        at = bench::Clock::now();
        std::vector<msg::CMessageDb::TreeCounter> counters;
        bench::Require(d.db().ReadTreeCounters(counters), "counters read");
        b.counters.push_back(bench::Ms(at));
        at = bench::Clock::now();
        bench::Require(d.db().QueryRows("SELECT * FROM vwsi ORDER BY PKID LIMIT 40").size() == 40, "page read");
        b.page.push_back(bench::Ms(at));
        pull.join();
        b.refused += pullRefused;
    }
    command.join();
    b.commandMs = bench::Ms(start);
    std::printf("    %s: command %.0f ms, %d samples; longest inbox %.1f, reports %.1f, template %.1f, counters %.1f, "
                "page %.1f ms; %d writes did not land\n",
                atOnce ? "one transaction" : "short transactions", b.commandMs, b.rounds, Longest(b.inbox),
                Longest(b.reports), Longest(b.templates), Longest(b.counters), Longest(b.page), b.refused);
    std::fflush(stdout);
    bench::Require(moved == rows, "every Inbox row moved");
    bench::Require(b.rounds > 0, "samples taken while the command ran");
    PutInboxBack(d, rows, "DELETE FROM tblInbox WHERE MESSAGE = 'polled'; "
                          "DELETE FROM tblTemplates WHERE NAME LIKE 'beside %';");
    return b;
}

void MeasurePollBesideCommand(testsupport::TestDatabase& bigDb)
{
    std::printf("\nbeside Delete All of 1,000,000 Inbox rows on a thread of its own: median / longest wait, ms;\n"
                "short transactions (as now) against one transaction (as before)\n");
    std::vector<BesideCommand> now, before;
    for (int r = 0; r < g_rounds; ++r) {
        now.push_back(DeleteAllBeside(bigDb, false));
        before.push_back(DeleteAllBeside(bigDb, true));
    }
    auto line = [&](const char* name, std::vector<double> BesideCommand::*field, bool window) {
        std::vector<double> a, b;
        for (const auto& x : now)
            a.insert(a.end(), (x.*field).begin(), (x.*field).end());
        for (const auto& x : before)
            b.insert(b.end(), (x.*field).begin(), (x.*field).end());
        std::printf("  %-34s %7.1f / %7.1f   before %7.1f / %7.1f   longest now/before %6.3f\n", name,
                    bench::Median(a), Longest(a), bench::Median(b), Longest(b), bench::Ratio(Longest(a), Longest(b)));
        g_rows.push_back({std::string("beside Delete All: ") + name, {Longest(a), 0}, {}, {}, window, false});
    };
    line("inbox filing (pull's thread)", &BesideCommand::inbox, false);
    line("report filing (pull's thread)", &BesideCommand::reports, false);
    line("template save (window)", &BesideCommand::templates, true);
    line("tree counters (window)", &BesideCommand::counters, true);
    line("a page of Sent Items (window)", &BesideCommand::page, true);
    std::vector<double> nowMs, beforeMs;
    int refusedNow = 0, refusedBefore = 0;
    for (const auto& x : now) {
        nowMs.push_back(x.commandMs);
        refusedNow += x.refused;
    }
    for (const auto& x : before) {
        beforeMs.push_back(x.commandMs);
        refusedBefore += x.refused;
    }
    std::printf("  %-34s %7.0f ms   before %7.0f ms   ratio %5.2f\n", "the command itself", bench::Median(nowMs),
                bench::Median(beforeMs), bench::Ratio(bench::Median(nowMs), bench::Median(beforeMs)));
    std::printf("  writes that did not land: %d now, %d before\n", refusedNow, refusedBefore);
    std::fflush(stdout);
}

// ---- The write-ahead log beside a long command and a reader ----

// How large db.db-wal grows while Delete All of the 1M Inbox rows runs on a
// worker and readers hold a read transaction throughout, and how large it is
// once the command has ended. Two kinds of reader: two connections that each
// read for 300 ms and start again, staggered, so a read is open at every
// moment (as the list reader and a browser reading again and again), and one
// read held from before the command until after it (a snapshot pinned for
// the whole command: no log can be copied back past it).
struct WalSizes {
    double largestMb = 0;
    double afterCommandMb = 0;
    double afterReadersMb = 0;
    double saveMs = 0;   // the window's first save once the readers let go
};

double FileMb(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<double>(size) / (1 << 20);
}

WalSizes WalBesideReaders(testsupport::TestDatabase& d, bool pinned)
{
    const std::filesystem::path wal = d.path().string() + "-wal";
    const int rows = std::stoi(d.Value("SELECT count(*) FROM tblInbox"));
    // The log as the building of the folders left it is none of the command's.
    d.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
    std::atomic<bool> commandDone{false};
    std::atomic<bool> readersDone{false};
    std::atomic<double> largest{0};
    std::thread watch([&] {
        while (!readersDone) {
            largest = std::max(largest.load(), FileMb(wal));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    auto read = [&](int offsetMs) {
        sqlite3* db = nullptr;
        bench::Require(sqlite3_open_v2(d.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
                       "reader opens");
        std::this_thread::sleep_for(std::chrono::milliseconds(offsetMs));
        do {
            bench::Require(sqlite3_exec(db, "BEGIN; SELECT count(*) FROM tblSentItems;", nullptr, nullptr, nullptr) ==
                               SQLITE_OK,
                           "reader reads");
            if (pinned) {
                while (!commandDone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        } while (!commandDone);
        sqlite3_close(db);
    };
    std::thread first(read, 0);
    std::thread second(read, 150);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int moved = 0;
    std::thread command([&] {
        auto store = d.db().OpenForWorker();
        moved = store->MoveToDeletedItems("", msg::FOLDER_INBOX);
    });
    command.join();
    WalSizes sizes;
    sizes.afterCommandMb = FileMb(wal);
    commandDone = true;
    first.join();
    second.join();
    // Once the readers have let go: a save of the window (which leaves a
    // large log to the workers), then two filings of the poll, as its next
    // minutes would (the first copies the log back, the second starts it over).
    const auto saveStart = bench::Clock::now();
    msg::TemplateRecord record{"after the readers", "text"};
    bench::Require(d.db().SaveTemplate(0, record, "") == msg::TemplateSave::Saved, "a write after the readers");
    sizes.saveMs = bench::Ms(saveStart);
    msg::CPollFiling filing(d.db());
    for (int i = 0; i < 2; ++i)
        bench::Require(filing.FileInbox("{\"inboxMessages\":[{\"from\":\"4915100001\",\"to\":\"4917000000\","
                                        "\"dataCoding\":\"0\",\"messageText\":\"after the readers\"}]}") ==
                           msg::PollFiled::Filed,
                       "a filing after the readers");
    sizes.afterReadersMb = FileMb(wal);
    readersDone = true;
    watch.join();
    sizes.largestMb = largest;
    bench::Require(moved == rows, "every Inbox row moved");
    PutInboxBack(d, rows, "DELETE FROM tblTemplates WHERE NAME = 'after the readers'; "
                          "DELETE FROM tblInbox WHERE MESSAGE = 'after the readers';");
    return sizes;
}

void MeasureWalBesideReaders(testsupport::TestDatabase& bigDb)
{
    std::printf("\ndb.db-wal beside Delete All of 1,000,000 Inbox rows on the worker, readers reading throughout;\n"
                "largest while it ran, once it ended, once the readers let go and the poll filed twice; aim <= 64 MB\n");
    for (const bool pinned : {false, true}) {
        const WalSizes s = WalBesideReaders(bigDb, pinned);
        std::printf("  %-44s largest %7.1f MB, after the command %7.1f MB, after the readers %7.1f MB  %s\n"
                    "  %-44s the window's first save after the readers %.1f ms\n",
                    pinned ? "one read held through the whole command" : "reads of 300 ms, one open at every moment",
                    s.largestMb, s.afterCommandMb, s.afterReadersMb, s.largestMb <= 64 ? "ok" : "OVER 64 MB", "",
                    s.saveMs);
        std::fflush(stdout);
    }
}

// ---- Commands on many rows ----

long ProcKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// The peak memory counts from here on (Linux: 5 into clear_refs).
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void SelectFirstRows(Window& w, int n)
{
    const QItemSelection rows(w.view->Model()->index(0, 0),
                              w.view->Model()->index(n - 1, w.view->Model()->columnCount() - 1));
    w.view->List()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

bool CommandEnded(Window& w)
{
    return !w.view->Commands()->Busy() && w.Settled();
}

// One command at both sizes on the worker, and at 1M as the window did it
// before (`baseline`); `reset` (untimed) puts the folder back after each.
void MeasureCommand(const std::string& name, Window& big, Window& small, const std::function<void(Window&)>& before,
                    const std::function<void(Window&)>& act, const std::function<void(Window&)>& baseline,
                    const std::function<bool(Window&)>& settled, const std::function<void(Window&)>& reset)
{
    auto once = [&](Window& w, const std::function<void(Window&)>& run) {
        before(w);
        w.Settle();
        Idle(20);
        const Sample s = Time([&] { run(w); }, [&] { return settled(w); });
        reset(w);
        w.Settle();
        return s;
    };
    Samples big1, small1, waited;
    for (int r = 0; r < g_rounds; ++r) {
        if (r % 2 == 0) {
            big1.Add(once(big, act));
            waited.Add(once(big, baseline));
        } else {
            waited.Add(once(big, baseline));
            big1.Add(once(big, act));
        }
        small1.Add(once(small, act));
    }
    Row row{name, big1.Median(), small1.Median(), waited.Median()};
    g_rows.push_back(row);
    std::printf("  %-34s gap %7.1f / %6.1f ms   final %8.1f / %7.1f ms   on the window's thread 1M: gap %7.1f "
                "final %8.1f\n",
                name.c_str(), row.big.gap, row.small.gap, row.big.final, row.small.final, row.bigWaited.gap,
                row.bigWaited.final);
    std::fflush(stdout);
}

int Rows(Window& w)
{
    return static_cast<int>(std::stoll(
        w.app.db->QueryRows("SELECT count(*) FROM tblSentItems").at(0).at(0)));
}

void MeasureExports(Window& big, Window& small)
{
    for (const char* extension : {"csv", "html"}) {
        std::filesystem::path file;
        auto written = [&](Window& w) {
            std::ifstream in(file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string mark = std::string(extension) == "csv" ? "\n" : "<tr";
            std::size_t n = 0;
            for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
                ++n;
            return static_cast<int>(n) == Rows(w) + 1;
        };
        MeasureCommand(
            std::string("Export All, ") + extension, big, small,
            [&](Window& w) {
                SelectNode(w, msg::FOLDER_SENT_ITEMS);
                file = std::filesystem::path(w.app.db->Path()).parent_path() / (std::string("all.") + extension);
                msg::SetExportDialogs({[&](const msg::SaveFileRequest&) { return file.string(); }, {}});
            },
            [](Window& w) { w.view->ExportShownFolder(); },
            [](Window& w) {
                msg::ExportView(w.app.db->Handle(), w.view->GetExportSql(false), msg::FOLDER_SENT_ITEMS, "",
                                *w.app.language);
            },
            [](Window& w) { return CommandEnded(w); },
            [&](Window& w) {
                bench::Require(written(w), "every row exported");
                std::filesystem::remove(file);
                msg::SetExportDialogs({});
            });
    }
}

void MeasureRowCommands(Window& big, Window& small)
{
    CMessageBox::SetHandler([](const CMessageBox::Request&) { return QMessageBox::Yes; });
    auto chosen = [&](Window& w) { return (&w == &big ? kBig : kSmall) / 10; };
    int before = 0;
    MeasureCommand(
        "Delete of 100,000 selected rows", big, small,
        [&](Window& w) {
            SelectNode(w, msg::FOLDER_SENT_ITEMS);
            w.Settle();
            before = w.view->Model()->rowCount();
            SelectFirstRows(w, chosen(w));
        },
        [](Window& w) { w.view->Commands()->Run(CFolderCommands::kDelete); },
        [](Window& w) {
            // As the command did it before: the store's move on the window's
            // thread, then the list and the counters read again.
            const msg::CFolderSelection selection = w.view->Commands()->GetSelectedIds(false);
            w.app.db->MoveToDeletedItems(selection.WhereClause(), msg::FOLDER_SENT_ITEMS);
            w.view->RefreshList();
            w.view->RefreshTreeCounters();
        },
        [&](Window& w) { return CommandEnded(w) && w.Shows(before - chosen(w)); },
        [&](Window& w) {
            bench::Require(Rows(w) == before - chosen(w), "rows deleted");
            bench::Require(w.app.db->RestoreDeletedItems(std::string()) == chosen(w), "rows put back");
            w.view->RefreshList();
        });
    auto read = [](Window& w) {
        return std::stoi(w.app.db->QueryRows("SELECT count(*) FROM tblInbox WHERE ISNEW = 0").at(0).at(0));
    };
    int readBefore = 0;
    MeasureCommand(
        "Mark As Read of 100,000 rows", big, small,
        [&](Window& w) {
            SelectNode(w, msg::FOLDER_INBOX);
            w.Settle();
            readBefore = read(w);
            SelectFirstRows(w, chosen(w));
        },
        [](Window& w) { w.view->Commands()->Run(CFolderCommands::kMarkRead); },
        [](Window& w) {
            const msg::CFolderSelection selection = w.view->Commands()->GetSelectedIds(false);
            w.app.db->SetInboxIsNew(selection.PkidList(), 0);
            w.view->RefreshTreeCounters();
        },
        [](Window& w) { return CommandEnded(w); },
        [&](Window& w) {
            bench::Require(read(w) > readBefore, "rows marked");
            w.app.db->Exec("UPDATE tblInbox SET ISNEW = PKID % 2 WHERE ISNEW <> PKID % 2");
            w.view->RefreshTreeCounters();
        });
    CMessageBox::SetHandler({});
}

// The phone book's OK with every contact, until the composer lists them:
// on the worker, and read on the window's thread as before (the baseline).
// Also the peak memory from the OK on, over what the process held before it.
struct ComposerRun {
    Sample time;
    double heldMb = 0, peakMb = 0;
};

ComposerRun BrowseIntoComposer(testsupport::TestDatabase& d, int rows, bool onWindow)
{
    AppObjects app;
    app.language = &d.language();
    app.db = &d.db();
    CBrowseDlg::ResetSortState();
    auto composer = std::make_unique<CNewMsgDlg>(app, -1);
    composer->show();
    QAction* load = nullptr;
    for (QAction* action : composer->RecipientsMenu()->actions())
        if (CommandId(action) == CNewMsgDlg::kCmdLoadFromPhonebook)
            load = action;
    bench::Require(load != nullptr, "the phone book's command");
    ComposerRun run;
    bench::Clock::time_point start;
    CModal::SetHook([&](QDialog& shown) {
        auto* browser = qobject_cast<CBrowseDlg*>(&shown);
        bench::Require(browser != nullptr, "the phone book opens");
        browser->resize(800, 600);
        shown.show();
        bench::Require(RunUntil([&] { return !browser->Reading() && browser->Model()->rowCount() == rows; }),
                       "phone book read");
        browser->List()->selectAll();
        Idle(20);
        run.heldMb = static_cast<double>(ProcKb("VmRSS:")) / 1024;
        ResetPeak();
        g_probe->Start();
        start = bench::Clock::now();
        browser->accept();
        shown.hide();
        if (!onWindow)
            return shown.result();   // the composer reads the chosen contacts on its worker
        // As the composer did it before: read on the window's thread.
        composer->RecipientList()->AppendRows(msg::ReadContactRecipients(d.db(), browser->SelectionQuery()));
        return int(QDialog::Rejected);
    });
    load->trigger();
    CModal::SetHook({});
    bench::Require(RunUntil([&] {
                       return !composer->LoadingContacts() && composer->RecipientList()->RowCount() == rows;
                   }),
                   "every contact listed in the composer");
    run.time.final = bench::Ms(start);
    run.time.gap = g_probe->Stop();
    run.peakMb = static_cast<double>(ProcKb("VmHWM:")) / 1024;
    composer.reset();
    return run;
}

void MeasureBrowserIntoComposer(testsupport::TestDatabase& bigDb, testsupport::TestDatabase& smallDb)
{
    Samples big, small, waited;
    std::vector<double> held, peak, heldWaited, peakWaited;
    for (int r = 0; r < g_rounds; ++r) {
        for (const bool onWindow : {r % 2 != 0, r % 2 == 0}) {
            const ComposerRun run = BrowseIntoComposer(bigDb, kBig, onWindow);
            (onWindow ? waited : big).Add(run.time);
            (onWindow ? heldWaited : held).push_back(run.heldMb);
            (onWindow ? peakWaited : peak).push_back(run.peakMb);
        }
        small.Add(BrowseIntoComposer(smallDb, kSmall, false).time);
    }
    Row row{"browser OK, all, into the composer", big.Median(), small.Median(), waited.Median()};
    g_rows.push_back(row);
    std::printf("  %-34s gap %7.1f / %6.1f ms   final %8.1f / %7.1f ms   on the window's thread 1M: gap %7.1f "
                "final %8.1f\n",
                row.name.c_str(), row.big.gap, row.small.gap, row.big.final, row.small.final, row.bigWaited.gap,
                row.bigWaited.final);
    std::printf("  %-34s memory at 1M: %.0f MB held before the OK, peak %.0f MB after it (read on the window's "
                "thread: %.0f -> %.0f MB)\n",
                "", bench::Median(held), bench::Median(peak), bench::Median(heldWaited), bench::Median(peakWaited));
    std::fflush(stdout);
}

// ---- Contact browser ----

std::unique_ptr<CBrowseDlg> OpenBrowser(testsupport::TestDatabase& d)
{
    auto dialog = std::make_unique<CBrowseDlg>(d.language(), d.db());
    dialog->resize(800, 600);
    CModal::SetHook([](QDialog& shown) {
        shown.show();
        return -1;
    });
    dialog->DoModal();
    CModal::SetHook({});
    return dialog;
}

bool BrowserShowsTop(CBrowseDlg& dialog, int rows)
{
    return dialog.Model()->rowCount() == rows && !dialog.Model()->index(0, 0).data().toString().isEmpty();
}

struct BrowserTimes {
    Samples firstScreen, counted, ids, ok, search;
};

bool TopShown(CBrowseDlg& dialog)
{
    return dialog.Model()->rowCount() > 0 && !dialog.Model()->index(0, 0).data().toString().isEmpty();
}

BrowserTimes MeasureBrowser(testsupport::TestDatabase& d, int rows)
{
    BrowserTimes t;
    for (int r = 0; r < g_rounds; ++r) {
        CBrowseDlg::ResetSortState();
        std::unique_ptr<CBrowseDlg> dialog;
        // Open: until the first screen shows, then until the list has its
        // length, then until every id is in.
        t.firstScreen.Add(Time([&] { dialog = OpenBrowser(d); }, [&] { return TopShown(*dialog); }));
        // The window's longest pause in each step after the first screen.
        const auto start = bench::Clock::now();
        g_probe->Start();
        bench::Require(RunUntil([&] { return dialog->Model()->rowCount() == rows; }), "counted");
        t.counted.Add({g_probe->Stop(), t.firstScreen.finals.back() + bench::Ms(start)});
        g_probe->Start();
        bench::Require(RunUntil([&] { return !dialog->Reading(); }), "ids read");
        t.ids.Add({g_probe->Stop(), t.firstScreen.finals.back() + bench::Ms(start)});
        bench::Require(BrowserShowsTop(*dialog, rows), "all rows listed");
        dialog.reset();

        // OK with every row selected as soon as the first screen shows (before
        // the list's length is known): it waits for the ids and takes every row.
        dialog = OpenBrowser(d);
        bench::Require(RunUntil([&] { return TopShown(*dialog); }), "first screen");
        t.ok.Add(Time(
            [&] {
                dialog->List()->selectAll();
                dialog->accept();
            },
            [&] { return !dialog->SelectionQuery().empty(); }));
        // Every row: the statement of the whole list, whose rows are counted.
        const std::string& chosen = dialog->SelectionQuery();
        const msg::DbRows counted = d.db().QueryRows("SELECT count(*) FROM (" + chosen + ")");
        bench::Require(!counted.empty() && std::stoi(counted[0][0]) == rows, "OK took every row");
        dialog.reset();

        dialog = OpenBrowser(d);
        bench::Require(RunUntil([&] { return !dialog->Reading(); }), "opened");
        t.search.Add(Time([&] { dialog->SearchEdit()->setText(QStringLiteral("Smith")); },
                          [&] { return !dialog->Reading() && BrowserShowsTop(*dialog, rows / 10); }));
    }
    return t;
}

void ReportBrowser(testsupport::TestDatabase& bigDb, testsupport::TestDatabase& smallDb)
{
    const BrowserTimes b = MeasureBrowser(bigDb, kBig);
    const BrowserTimes s = MeasureBrowser(smallDb, kSmall);
    auto line = [](const char* name, const Samples& big, const Samples& small) {
        const Sample mb = big.Median(), ms = small.Median();
        std::printf("  %-34s gap %7.1f / %6.1f ms   final %8.1f / %7.1f ms   1M/1k %6.2f\n", name, mb.gap, ms.gap,
                    mb.final, ms.final, bench::Ratio(mb.final, ms.final));
        g_rows.push_back({name, mb, ms, {}, true, false});
    };
    line("browser open: first screen", b.firstScreen, s.firstScreen);
    line("browser open: length counted", b.counted, s.counted);
    line("browser open: all ids in", b.ids, s.ids);
    line("browser OK, all selected at once", b.ok, s.ok);
    line("browser search 'Smith'", b.search, s.search);
}

// ---- The contact import ----

// A file of `rows` contacts: name;number;remark. A remark of `remarkBytes`
// makes the file tens of megabytes.
std::string ContactsCsv(int rows, int remarkBytes)
{
    const std::string remark(static_cast<std::size_t>(remarkBytes), 'r');
    std::string text;
    text.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(remarkBytes + 32));
    for (int i = 0; i < rows; ++i)
        text += "Name " + std::to_string(i) + ";49" + std::to_string(150000000 + i) + ";" + remark + "\r\n";
    return text;
}

int ContactCount(testsupport::TestDatabase& d)
{
    return std::stoi(d.db().QueryRows("SELECT count(*) FROM tblContact").at(0).at(0));
}

// One import of the file into an empty book: by the wizard (its worker), or
// as the wizard did before, on the window's thread (the baseline).
Sample ImportOnce(testsupport::TestDatabase& d, const std::string& bytes, int rows, bool onWindow)
{
    d.db().Exec("DELETE FROM tblContact;");
    CImportContactsDlg dialog(d.language(), d.db(), -1, msg::CsvSource{{}, bytes});
    CModal::SetHook([](QDialog& shown) {
        shown.show();
        return -1;
    });
    dialog.DoModal();
    CModal::SetHook({});
    dialog.WaitForFile();
    dialog.MapColumn(0, dialog.FieldId(msg::ContactField::Name));
    dialog.MapColumn(1, dialog.FieldId(msg::ContactField::Gsm));
    dialog.MapColumn(2, dialog.FieldId(msg::ContactField::Remark));
    Idle(20);
    Sample s;
    if (onWindow) {
        const msg::CCsvFile file(bytes);
        CCodePageDecoder decoder(dialog.Decoder().CodePage());
        msg::ContactImportOptions options;
        options.columns = {{0, msg::ContactField::Name}, {1, msg::ContactField::Gsm}, {2, msg::ContactField::Remark}};
        options.separators = std::string(file.Separators());
        options.toUtf8 = [&decoder](std::string_view raw) { return decoder.ToUtf8(raw); };
        s = Time([&] { bench::Require(msg::ImportContacts(d.db().Handle(), file.Lines(), options, false).committed,
                                      "imported on the window's thread"); },
                 [] { return true; });
    } else {
        s = Time([&] { dialog.OnNextStep(); }, [&] { return !dialog.Importing(); });
        bench::Require(dialog.result() == QDialog::Accepted, "the wizard ended");
    }
    bench::Require(ContactCount(d) == rows, "every contact imported");
    return s;
}

void MeasureImport()
{
    struct Case {
        const char* name;
        int rows;
        int remarkBytes;
    };
    const Case cases[] = {{"contact import, 100,000 rows", 100000, 8},
                          {"contact import, a 50 MB file", 100000, 500}};
    testsupport::TestDatabase d;
    d.db().SetWriteGuard(msg::ListReadPauseGuard());
    for (const Case& c : cases) {
        const std::string bytes = ContactsCsv(c.rows, c.remarkBytes);
        Samples worker, window;
        for (int r = 0; r < g_rounds; ++r) {
            for (const bool onWindow : {r % 2 != 0, r % 2 == 0})
                (onWindow ? window : worker).Add(ImportOnce(d, bytes, c.rows, onWindow));
        }
        Row row{c.name, worker.Median(), {}, window.Median(), true, false};
        g_rows.push_back(row);
        std::printf("  %-34s %.0f MB: gap %7.1f ms, ends after %8.1f ms; on the window's thread: gap %7.1f ms\n",
                    c.name, static_cast<double>(bytes.size()) / 1e6, row.big.gap, row.big.final, row.bigWaited.gap);
        std::fflush(stdout);
    }
}

// ---- Groups of a phone book of 1,000,000 contacts ----

// The member count as the Groups folder counted it before: by pairs of both
// words, a look-up of each contact in the table.
const char* kOldGroupsView =
    "CREATE TEMP VIEW old_groups AS SELECT g.`PKID` AS `PKID`, g.`Name` AS `Name`, COALESCE(sum(c.n), 0) AS `Members` "
    "FROM tblGroup g LEFT JOIN (SELECT `GROUPS` AS gr, `HGROUPS` AS hgr, count(*) AS n FROM tblContact GROUP BY "
    "`GROUPS`, `HGROUPS`) c ON (CASE WHEN g.`PKID` < 64 THEN c.gr ELSE c.hgr END) & (1 << (g.`PKID` % 64)) "
    "GROUP BY g.`PKID` ORDER BY sum(c.n);";

constexpr int kGroupCount = 40;

void FillGroups(testsupport::TestDatabase& d)
{
    d.Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19) "
           "INSERT INTO tblGroup(PKID, Name) SELECT i, 'Group ' || i FROM n UNION ALL SELECT 64 + i, 'High ' || i "
           "FROM n;");
    d.Exec("UPDATE tblContact SET GROUPS = (1 << (PKID % 20)) | (1 << (PKID % 7)), "
           "HGROUPS = CASE WHEN PKID % 3 = 0 THEN 1 << (PKID % 20) ELSE 0 END;");
}

void MeasureGroups(testsupport::TestDatabase& bigDb, testsupport::TestDatabase& smallDb)
{
    FillGroups(bigDb);
    FillGroups(smallDb);
    Window big(bigDb);
    Window small(smallDb);
    auto groupsShown = [](Window& w) {
        return w.view->CurrentFolder() == msg::FOLDER_GROUPS && w.Settled() &&
               w.view->Model()->rowCount() == kGroupCount &&
               !w.view->Model()->index(0, 1).data().toString().isEmpty();
    };
    Measure("open Groups (list alone)", big, small,
            [](Window& w) { w.view->SwitchFolder(msg::FOLDER_TEMPLATES, QStringLiteral("Templates")); },
            [](Window& w) { w.view->SwitchFolder(msg::FOLDER_GROUPS, QStringLiteral("Groups")); }, groupsShown);
    Measure("open Groups", big, small, [](Window& w) { SelectNode(w, msg::FOLDER_TEMPLATES); },
            [](Window& w) { SelectNode(w, msg::FOLDER_GROUPS); }, groupsShown);
    Measure("sort Groups by members", big, small,
            [](Window& w) {
                if (w.view->CurrentFolder() != msg::FOLDER_GROUPS)
                    SelectNode(w, msg::FOLDER_GROUPS);
                CDlgView::ResetSortState(-1, false);
            },
            [](Window& w) { w.view->SortByColumn(1); }, groupsShown);
    const double nodes = bench::MedianMs(g_rounds, {}, [&] { big.tree->ReloadGroupNodes(); });
    bench::Require(big.tree->GroupsNode()->childCount() == kGroupCount, "group nodes listed");
    g_rows.push_back({"tree: the group nodes read", {nodes, nodes}, {}, {}, true, false});
    std::printf("  %-34s %8.2f ms at 1M contacts (on the window's thread)\n", "tree: the group nodes read", nodes);
    // The two plans of the member count side by side, on one connection.
    bigDb.Exec(kOldGroupsView);
    auto counted = [&](const char* view) {
        return bench::MedianMs(g_rounds, {}, [&] {
            const msg::DbRows rows =
                bigDb.db().QueryRows(std::string("SELECT sum(Members) FROM ") + view);
            bench::Require(!rows.empty() && std::stoll(rows[0][0]) > 1000000, "members counted");
        });
    };
    const double before = counted("old_groups"), now = counted("VWGROUPS");
    std::printf("  %-34s %8.1f ms by pairs of both words (before), %6.1f ms by each word's index: %.2fx\n",
                "Groups' members counted at 1M", before, now, bench::Ratio(now, before));
    std::fflush(stdout);
}

// ---- A million rows selected ----

// The longest gap of the window while `act` runs and the events it leaves
// are handled (the repaints a key or a dialog causes).
double GapOf(const std::function<void()>& act)
{
    g_probe->Start();
    act();
    Idle(100);
    return g_probe->Stop();
}

void MeasureSelection(Window& big)
{
    SelectNode(big, msg::FOLDER_SENT_ITEMS);
    big.Settle();
    QTableView* list = big.view->List();
    QHeaderView* header = list->horizontalHeader();
    QItemSelectionModel* own = header->selectionModel();
    struct Times {
        std::vector<double> ctrlA, header, window;
    };
    auto round = [&](bool shared, Times& t) {
        // Shared: the header asks the list's selection, as it did before.
        header->setSelectionModel(shared ? list->selectionModel() : own);
        list->clearSelection();
        Idle(20);
        t.ctrlA.push_back(GapOf([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
            QApplication::sendEvent(list, &press);
        }));
        bench::Require(list->selectionModel()->selection().size() == 1 &&
                           list->selectionModel()->isRowSelected(kBig - 1, {}),
                       "every row selected");
        const auto start = bench::Clock::now();
        bench::Require(!header->grab().isNull(), "header painted");
        t.header.push_back(bench::Ms(start));
        // A dialog (the Save dialog, the composer) opened or closed over the
        // window: the window paints again whole, its header with it.
        const auto whole = bench::Clock::now();
        bench::Require(!big.view->grab().isNull(), "window painted");
        t.window.push_back(bench::Ms(whole));
    };
    Times now, before;
    for (int r = 0; r < g_rounds; ++r) {
        round(r % 2 != 0, r % 2 != 0 ? before : now);
        round(r % 2 == 0, r % 2 == 0 ? before : now);
    }
    header->setSelectionModel(own);
    list->clearSelection();
    auto line = [](const char* name, const std::vector<double>& now, const std::vector<double>& before) {
        const double n = bench::Median(now), b = bench::Median(before);
        g_rows.push_back({name, {n, n}, {}, {b, b}, true, false});
        std::printf("  %-34s %8.1f ms; header asking the selection (before): %8.1f ms\n", name, n, b);
    };
    line("Ctrl+A at 1M: the window's gap", now.ctrlA, before.ctrlA);
    line("header repaint, 1M selected", now.header, before.header);
    line("window repaint, 1M selected", now.window, before.window);
    std::fflush(stdout);
}

// ---- The composer closed while it reads the phone book ----

std::string AllContactsQuery()
{
    return msg::FormatSqlTemplate(msg::FolderSqlTemplate(msg::SQL_CONTACTS));
}

void MeasureComposerClose(testsupport::TestDatabase& bigDb)
{
    AppObjects app;
    app.language = &bigDb.language();
    app.db = &bigDb.db();
    std::vector<double> midRead, midReadBefore, loaded, loadedBefore;
    for (int r = 0; r < g_rounds; ++r) {
        // Closed 100 ms into the read of every contact.
        auto composer = std::make_unique<CNewMsgDlg>(app, -1);
        composer->show();
        composer->LoadBrowsedContacts(AllContactsQuery());
        Idle(100);
        bench::Require(composer->ContactsRead()->Busy(), "still reading");
        midRead.push_back(GapOf([&] { composer.reset(); }));
        // As before: the close waits for the read, then frees its rows here.
        {
            auto run = std::make_unique<CCommandRun>();
            auto rows = std::make_shared<msg::RecipientRows>();
            const std::string query = AllContactsQuery();
            run->Start(bigDb.db(), false, [rows, query](msg::CMessageDb* store) {
                *rows = msg::ReadContactRecipients(*store, query);
            }, [rows] {});
            Idle(100);
            midReadBefore.push_back(GapOf([&] {
                run.reset();
                rows.reset();
            }));
        }
        // Closed holding every contact.
        composer = std::make_unique<CNewMsgDlg>(app, -1);
        composer->show();
        composer->LoadBrowsedContacts(AllContactsQuery());
        bench::Require(RunUntil([&] { return !composer->LoadingContacts(); }), "contacts read and listed");
        bench::Require(composer->RecipientList()->RowCount() == kBig, "every contact listed");
        loaded.push_back(GapOf([&] { composer.reset(); }));
        msg::RecipientRows rows = msg::ReadContactRecipients(bigDb.db(), AllContactsQuery());
        loadedBefore.push_back(GapOf([&] { msg::RecipientRows().swap(rows); }));
    }
    auto line = [](const char* name, const std::vector<double>& now, const std::vector<double>& before) {
        const double n = bench::Median(now), b = bench::Median(before);
        g_rows.push_back({name, {n, n}, {}, {b, b}, true, false});
        std::printf("  %-34s gap %8.1f ms; before (waited and freed here): %8.1f ms\n", name, n, b);
    };
    line("composer closed mid-read of 1M", midRead, midReadBefore);
    line("composer closed holding 1M", loaded, loadedBefore);
    std::fflush(stdout);
}

// ---- The contact browser's growth ----

void MeasureBrowserGrowth(testsupport::TestDatabase& bigDb)
{
    std::vector<double> steps, oneStep;
    for (int r = 0; r < g_rounds; ++r) {
        for (const bool inOne : {r % 2 != 0, r % 2 == 0}) {
            CBrowseDlg::SetGrowStepRows(inOne ? kBig : 0);
            std::unique_ptr<CBrowseDlg> dialog = OpenBrowser(bigDb);
            bench::Require(RunUntil([&] { return TopShown(*dialog); }), "first screen");
            const Sample s = Time(
                [&] {
                    dialog->List()->selectAll();
                    dialog->accept();
                },
                [&] { return dialog->IsEnded(); });
            bench::Require(dialog->Model()->rowCount() == kBig, "every row listed");
            (inOne ? oneStep : steps).push_back(s.gap);
        }
    }
    CBrowseDlg::SetGrowStepRows(0);
    const double n = bench::Median(steps), b = bench::Median(oneStep);
    g_rows.push_back({"browser OK, all: growth in steps", {n, n}, {}, {b, b}, true, false});
    std::printf("  %-34s gap %8.1f ms; grown in one step (before): %8.1f ms\n", "browser OK, all: growth in steps",
                n, b);
    std::fflush(stdout);
}

// ---- The import's file read and a worker command's two ends ----

// From the file dialog's Open until the wizard shows every line of a 50 MB
// file (as the program runs: read, decoded and cut on the wizard's worker),
// and a change of its delimiter (cut again there); against the same read and
// cut on the window's thread, as the import did it before.
void MeasureImportFileRead(testsupport::TestDatabase& d)
{
    constexpr int kRows = 300000;
    const std::filesystem::path path = d.path().parent_path() / "big-import.csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << ContactsCsv(kRows, 140);
    }
    const double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    CFileDialog::SetHandler([&](const CFileDialog::Request&) { return QString::fromStdString(path.string()); });
    std::vector<double> open, openFinal, delimiter, before;
    for (int r = 0; r < g_rounds; ++r) {
        double openGap = 0, openMs = 0, delimiterGap = 0;
        bench::Clock::time_point start;
        CModal::SetHook([&](QDialog& shown) {
            auto& wizard = static_cast<CImportContactsDlg&>(shown);
            shown.show();
            bench::Require(RunUntil([&] { return !wizard.Loading(); }), "the file read");
            openMs = bench::Ms(start);
            openGap = g_probe->Stop();
            bench::Require(wizard.RowCount() == kRows && wizard.ColumnCount() == 3, "every line shown");
            delimiterGap = GapOf([&] {
                wizard.DelimiterCombo()->setCurrentIndex(1);
                bench::Require(RunUntil([&] { return !wizard.Loading(); }), "cut again");
            });
            bench::Require(wizard.ColumnCount() == 1, "cut for the other delimiter");
            return int(QDialog::Rejected);
        });
        g_probe->Start();
        start = bench::Clock::now();
        ImportContactsCsv(nullptr, d.language(), d.db(), -1);
        CModal::SetHook({});
        open.push_back(openGap);
        openFinal.push_back(openMs);
        delimiter.push_back(delimiterGap);
        // As before: read, decoded and cut where the file dialog returned.
        before.push_back(GapOf([&] {
            std::string bytes, error;
            bench::Require(msg::ReadWholeFile(path.string(), bytes, error), "read");
            const msg::CCsvFile file(std::move(bytes));
            bench::Require(file.Lines().size() == static_cast<std::size_t>(kRows), "cut");
        }));
    }
    CFileDialog::SetHandler({});
    std::filesystem::remove(path);
    const double o = bench::Median(open), f = bench::Median(openFinal), c = bench::Median(delimiter),
                 b = bench::Median(before);
    g_rows.push_back({"import: open a 50 MB file", {o, f}, {}, {b, b}, true, false});
    g_rows.push_back({"import: another delimiter, 50 MB", {c, c}, {}, {b, b}, true, false});
    std::printf("  %-34s %.0f MB, %d lines: gap %7.1f ms, shown after %7.1f ms; read and cut on the window's "
                "thread (before): gap %7.1f ms (%.2fx)\n",
                "import: open a 50 MB file", mb, kRows, o, f, b, bench::Ratio(o, b));
    std::printf("  %-34s gap %7.1f ms\n", "import: another delimiter, 50 MB", c);
    std::fflush(stdout);
}

// A command's start and end on the worker (its store opened and closed
// there) over the store of a million rows, against its store opened and
// closed on the window's thread as before; with a job that only reads and
// one that writes (a change the store refuses: no rows).
void MeasureCommandEnds(testsupport::TestDatabase& bigDb)
{
    for (const bool writes : {false, true}) {
        std::vector<double> now, before;
        for (int r = 0; r < g_rounds; ++r) {
            CCommandRun run;
            bool opened = false;
            now.push_back(Time(
                              [&] {
                                  run.Start(bigDb.db(), writes,
                                            [&opened, writes](msg::CMessageDb* store) {
                                                opened = store != nullptr;
                                                if (store && writes)
                                                    store->Exec("UPDATE tblInbox SET ISNEW = ISNEW WHERE 0;");
                                            },
                                            [] {});
                              },
                              [&] { return !run.Busy(); })
                              .gap);
            bench::Require(opened, "the worker's store opened");
            before.push_back(GapOf([&] {
                auto store = bigDb.db().OpenForWorker();
                bench::Require(store != nullptr, "store opened");
                if (writes)
                    store->Exec("UPDATE tblInbox SET ISNEW = ISNEW WHERE 0;");
            }));
        }
        const double n = bench::Median(now), b = bench::Median(before);
        const std::string name = writes ? "command start and end, writing" : "command start and end, reading";
        g_rows.push_back({name, {n, n}, {}, {b, b}, true, false});
        std::printf("  %-34s gap %7.1f ms; store opened and closed on the window's thread (before): %7.1f ms\n",
                    name.c_str(), n, b);
    }
    std::fflush(stdout);
}

void Summary()
{
    if (g_rows.empty())
        return;
    double worstGap = 0, worstRatio = 0;
    std::string gapAt, ratioAt;
    int gaps = 0, ratios = 0;
    std::vector<std::string> over;
    for (const Row& r : g_rows) {
        if (r.gapOnWindow) {
            ++gaps;
            if (r.big.gap > worstGap) {
                worstGap = r.big.gap;
                gapAt = r.name;
            }
            if (r.big.gap > 50)
                over.push_back(r.name + ": gap " + std::to_string(static_cast<int>(r.big.gap + 0.5)) + " ms");
        }
        if (r.hasBaseline) {
            ++ratios;
            const double ratio = bench::Ratio(r.big.final, r.bigWaited.final);
            if (ratio > worstRatio) {
                worstRatio = ratio;
                ratioAt = r.name;
            }
            if (ratio > 1.2)
                over.push_back(r.name + ": final / baseline " + std::to_string(ratio).substr(0, 4));
        }
    }
    std::printf("\n  summary of all %zu lines (%d hold the window's thread, %d have a baseline)\n", g_rows.size(), gaps,
                ratios);
    std::printf("  longest window gap at 1M: %.1f ms (%s); aim <= 50 ms\n", worstGap, gapAt.c_str());
    std::printf("  worst final time / baseline at 1M (the window waiting for each read, or doing the command's\n"
                "  work itself): %.2f (%s); aim <= 1.2\n",
                worstRatio, ratioAt.c_str());
    if (over.empty())
        std::printf("  every line within its aims\n");
    for (const std::string& line : over)
        std::printf("  over its aim: %s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc > 1)
        g_rounds = std::max(1, std::atoi(argv[1]));
    // A second argument measures one part alone: "browser" or "counters".
    const std::string part = argc > 2 ? argv[2] : "";
    TickProbe probe;
    g_probe = &probe;
    std::printf("building Sent Items, Inbox and Contacts of 1,000,000 and of 1,000 rows...\n");
    std::fflush(stdout);
    testsupport::TestDatabase big;
    testsupport::TestDatabase small;
    FillMessages(big, kBig);
    FillMessages(small, kSmall);
    // As the client's store: its writes pause the list readers.
    big.db().SetWriteGuard(msg::ListReadPauseGuard());
    small.db().SetWriteGuard(msg::ListReadPauseGuard());

    std::printf("\nmedian of %d rounds; each line: 1M / 1k, and 1M with the window waiting for every read\n",
                g_rounds);
    if (part.empty()) {
        Window bigWindow(big);
        Window smallWindow(small);
        MeasureList(bigWindow, smallWindow);
    }
    if (part.empty() || part == "counters")
        MeasureCounters(big, small);
    if (part.empty() || part == "browser")
        ReportBrowser(big, small);
    if (part.empty() || part == "filing")
        MeasurePollBesideCommand(big);
    if (part.empty() || part == "wal")
        MeasureWalBesideReaders(big);
    if (part.empty() || part == "import") {
        std::printf("\nthe contact import: on the worker, and on the window's thread as before\n");
        MeasureImport();
    }
    if (part.empty() || part == "selection") {
        std::printf("\na million rows selected, the composer's close and the browser's growth\n");
        {
            Window bigWindow(big);
            MeasureSelection(bigWindow);
        }
        MeasureComposerClose(big);
        MeasureBrowserGrowth(big);
    }
    if (part.empty() || part == "commands") {
        std::printf("\ncommands on many rows: worker at 1M / 1k, and the same work on the window's thread at 1M\n");
        Window bigWindow(big);
        Window smallWindow(small);
        MeasureExports(bigWindow, smallWindow);
        MeasureRowCommands(bigWindow, smallWindow);
        MeasureBrowserIntoComposer(big, small);
    }
    if (part.empty() || part == "fileread") {
        std::printf("\nthe import's file read and a worker command's two ends\n");
        MeasureImportFileRead(big);
        MeasureCommandEnds(big);
    }
    if (part.empty() || part == "groups") {
        std::printf("\nGroups over 1,000,000 / 1,000 contacts in groups\n");
        MeasureGroups(big, small);
    }
    Summary();
    return 0;
}

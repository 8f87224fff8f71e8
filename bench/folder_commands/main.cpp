// The long commands of the folder list and the tree at 1,000,000 rows, run
// as the window runs them: on the command worker (CStoreWorker, a store of
// its own), with the ids the list held written there first (CChosenIds)
// where the command acts on chosen rows:
//   - Delete in Sent Items, Move to Drafts in the Outbox, Mark As Read in
//     the Inbox, on every row (Ctrl+A) and on 100,000 of them (100 runs of
//     1,000 spread over the folder);
//   - Empty Deleted Items and Delete All of the Inbox (the tree's commands,
//     on the whole folder), and the same on 100,000 chosen rows (Delete in
//     Deleted Items, Delete in the Inbox).
// Each against the same command written as one transaction, as the store
// wrote it before its long changes let other writers in (the floor), on the
// same worker, the same ids, a copy of the same file, in the same run. For
// each: the median time of the rounds, the ratio, and the bytes each wrote
// to the disk (/proc/self/io write_bytes: the log, the copy back into the
// file, temporary files), with the checks ratio <= 1.5 and bytes <= 3x.
// Every round checks that the rows it should change did change, and no
// others.
//
// The folders are filled as scattered as a real one: phone numbers in no
// order, so each index ordered by number has rows of every part of the
// folder on every page.
//
// Usage: bench_folder_commands [rounds [name]] (3 rounds by default; a name
// measures only the commands whose name holds it). A plain program: run
// it by hand, ctest never does. Five to eight minutes at 3 rounds.

#include "bench/Measure.h"
#include "core/db/MessageDb.h"
#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "core/worker/ChosenIds.h"
#include "core/worker/StoreWorker.h"
#include "tests/support/db/TestDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

int gRounds = 3;
constexpr int kRows = 1000000;
constexpr int kRuns = 100;
constexpr int kRunRows = 1000;   // 100 runs of 1,000: 100,000 rows

std::int64_t WrittenBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value)
        if (key == "write_bytes:")
            return value;
    return -1;
}

enum class Folder { Sent, Outbox, Inbox, Deleted };

const char* TableOf(Folder f)
{
    switch (f) {
    case Folder::Sent: return "tblSentItems";
    case Folder::Outbox: return "tblOutbox";
    case Folder::Inbox: return "tblInbox";
    case Folder::Deleted: return "tblDeletedItems";
    }
    return "";
}

// The folder's rows: scattered numbers, every third message a promotion.
std::string FillSql(Folder f)
{
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(kRows) + ") ";
    const std::string text = "'message ' || i || CASE WHEN i % 3 = 0 THEN ' promo' ELSE ' text' END";
    const std::string number = "'+49' || ((i * 7919) % 1000003)";
    switch (f) {
    case Folder::Inbox:
        return n + "INSERT INTO tblInbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) SELECT " +
               number + ", 'me', '', " + text + ", 20, 1, 1700000000 + i, 1 FROM n";
    case Folder::Sent:
        return n + "INSERT INTO tblSentItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
                   "fkStatusId, STATUSTIME) SELECT 'Shop', " + number + ", '', " + text +
               ", 20, 1, 'b', 1700000000 + i, 1, 1700000000 + i FROM n";
    case Folder::Outbox:
        return n + "INSERT INTO tblOutbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, ISNEW) "
                   "SELECT 'Shop', " + number + ", '', " + text + ", 20, 1, 'b', 1700000000 + i, 1 FROM n";
    case Folder::Deleted:
        return n + "INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, "
                   "DELETEDTIME, ORIGIN, TIME, STATUSTIME, fkStatusId) SELECT i, 'Shop', " + number + ", '', " +
               text + ", 20, 1, 'b', 1700000000 + i, 4, 1700000000 + i, 1700000000 + i, 1 FROM n";
    }
    return {};
}

// The old one-transaction statements of the store for a clause.
std::string DeleteSentAtOnce(const std::string& clause)
{
    return "BEGIN IMMEDIATE; INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, "
           "`CODING`, `BATCH`, `DELETEDTIME`, `ORIGIN`, `TIME`, `STATUSTIME`, `FKSTATUSID`) SELECT `PKID`, `FROM`, "
           "`TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, strftime('%s','now'), 4, `SENTTIME`, "
           "`STATUSTIME`, `FKSTATUSID` FROM TBLSENTITEMS " + clause + "; DELETE FROM TBLSENTITEMS " + clause +
           "; COMMIT;";
}

std::string DeleteInboxAtOnce(const std::string& clause)
{
    return "BEGIN IMMEDIATE; INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, "
           "`CODING`, `CREATEDTIME`, `DELETEDTIME`, `ORIGIN`) SELECT `PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, "
           "`SIZE`, `CODING`, `RECEIVEDTIME`, strftime('%s','now'), 1 FROM TBLINBOX " + clause +
           "; DELETE FROM TBLINBOX " + clause + "; COMMIT;";
}

std::string MoveToDraftsAtOnce(const std::string& clause)
{
    return "BEGIN IMMEDIATE; INSERT INTO tblDraft SELECT NULL, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, "
           "`CODING`, `BATCH`, strftime('%s','now'), 1 FROM tblOutbox " + clause +
           "; DELETE FROM tblOutbox " + clause + "; COMMIT;";
}

std::string PurgeAtOnce(const std::string& clause)
{
    return "DELETE FROM TBLDELETEDITEMS " + clause + ";";
}

std::string MarkReadAtOnce(const std::string& list)
{
    return "UPDATE tblInbox SET isNew=0 WHERE pkid in( " + list + " );";
}

struct Command {
    const char* name;
    Folder folder;
    bool tree;   // the tree's command on the whole folder (no chosen ids)
    bool onEvery;     // measured on every row
    bool onHundred;   // measured on 100,000 chosen rows
    std::function<void(msg::CMessageDb&)> run;
    std::function<std::string()> atOnce;
    // The rows the folder keeps, and those Deleted Items or Drafts gained,
    // after it, for `chosen` rows changed.
    const char* left;
    long long (*leftAfter)(long long chosen);
    const char* gained;
};

long long Fewer(long long chosen) { return kRows - chosen; }
long long Marked(long long chosen) { return chosen; }

std::string Where() { return msg::CChosenIds::WhereClause(); }

const std::vector<Command>& Commands()
{
    using msg::CMessageDb;
    static const std::vector<Command> commands{
        {"Delete (Sent Items)", Folder::Sent, false, true, true,
         [](CMessageDb& s) { s.MoveToDeletedItems(Where(), msg::FOLDER_SENT_ITEMS); },
         [] { return DeleteSentAtOnce(Where()); }, "SELECT count(*) FROM tblSentItems", Fewer,
         "SELECT count(*) FROM tblDeletedItems"},
        {"Move to Drafts (Outbox)", Folder::Outbox, false, true, true,
         [](CMessageDb& s) { s.MoveToDrafts(Where(), msg::FOLDER_OUTBOX); },
         [] { return MoveToDraftsAtOnce(Where()); }, "SELECT count(*) FROM tblOutbox", Fewer,
         "SELECT count(*) FROM tblDraft"},
        {"Mark As Read (Inbox)", Folder::Inbox, false, true, true,
         [](CMessageDb& s) { s.SetInboxIsNew(msg::CChosenIds::List(), 0); },
         [] { return MarkReadAtOnce(msg::CChosenIds::List()); }, "SELECT count(*) FROM tblInbox WHERE ISNEW = 0",
         Marked, nullptr},
        {"Empty Deleted Items", Folder::Deleted, true, true, false,
         [](CMessageDb& s) { s.MoveToDeletedItems(std::string(), msg::FOLDER_DELETED_ITEMS); },
         [] { return PurgeAtOnce(std::string()); }, "SELECT count(*) FROM tblDeletedItems", Fewer, nullptr},
        {"Delete in Deleted Items", Folder::Deleted, false, true, true,
         [](CMessageDb& s) { s.MoveToDeletedItems(Where(), msg::FOLDER_DELETED_ITEMS); },
         [] { return PurgeAtOnce(Where()); }, "SELECT count(*) FROM tblDeletedItems", Fewer, nullptr},
        {"Delete All (Inbox)", Folder::Inbox, true, true, false,
         [](CMessageDb& s) { s.MoveToDeletedItems(std::string(), msg::FOLDER_INBOX); },
         [] { return DeleteInboxAtOnce(std::string()); }, "SELECT count(*) FROM tblInbox", Fewer,
         "SELECT count(*) FROM tblDeletedItems"},
        {"Delete (Inbox)", Folder::Inbox, false, false, true,
         [](CMessageDb& s) { s.MoveToDeletedItems(Where(), msg::FOLDER_INBOX); },
         [] { return DeleteInboxAtOnce(Where()); }, "SELECT count(*) FROM tblInbox", Fewer,
         "SELECT count(*) FROM tblDeletedItems"},
    };
    return commands;
}

// A private folder in the system's temporary folder, on disk as the
// client's database is; removed at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string name = (fs::temp_directory_path() / "bench_folder_commands.XXXXXX").string();
        bench::Require(mkdtemp(name.data()) != nullptr, "scratch folder made");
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

void Prepare(msg::CLanguageTable& language, const fs::path& file, Folder f)
{
    const fs::path made = testsupport::MakeDatabaseFile(file.parent_path());
    fs::rename(made, file);
    msg::CMessageDb db(language);
    bench::Require(db.Open(file.string()), "prepared file opens");
    bench::Require(db.Exec("BEGIN; " + FillSql(f) + "; COMMIT; PRAGMA wal_checkpoint(TRUNCATE);") == 0,
                   "prepared rows inserted");
}

long long Count(msg::CMessageDb& db, const char* sql)
{
    const msg::DbRows rows = db.QueryRows(sql);
    return rows.empty() || rows[0].empty() ? -1 : std::atoll(rows[0][0].c_str());
}

struct Sample {
    double ms = 0;
    double bytes = 0;
};

// One run of the command (or of its floor) on a fresh copy of the file.
Sample RunOnce(msg::CLanguageTable& language, const fs::path& prepared, const fs::path& work, const Command& c,
               const std::vector<std::int64_t>& ids, bool floor)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(work.string() + suffix);
    fs::copy_file(prepared, work);
    msg::CMessageDb main(language);
    bench::Require(main.Open(work.string()), "work file opens");
    const long long gainedBefore = c.gained ? Count(main, c.gained) : 0;
    bool ran = false;
    msg::CStoreWorker worker([] {});
    const std::int64_t bytesBefore = WrittenBytes();
    const auto start = bench::Clock::now();
    bench::Require(worker.Start(main, true,
                                [&](msg::CMessageDb* store) {
                                    if (!store)
                                        return;
                                    const bool chosen = !c.tree;
                                    std::unique_ptr<msg::CChosenIds> written;
                                    if (chosen) {
                                        written = std::make_unique<msg::CChosenIds>(*store, ids);
                                        if (!written->Ready())
                                            return;
                                    }
                                    if (floor) {
                                        ran = store->Exec(c.atOnce()) == 0;
                                    } else {
                                        c.run(*store);
                                        ran = store->LastError().empty();
                                    }
                                }),
                   "the worker starts");
    worker.Join();
    const Sample s{bench::Ms(start), static_cast<double>(WrittenBytes() - bytesBefore)};
    bench::Require(ran, "the command ran");
    const long long chosen = static_cast<long long>(ids.size());
    bench::Require(Count(main, c.left) == c.leftAfter(chosen), "the chosen rows changed, and no others");
    if (c.gained)
        bench::Require(Count(main, c.gained) == gainedBefore + chosen, "the rows moved arrived whole");
    return s;
}

std::vector<std::int64_t> ChosenIds(bool every)
{
    std::vector<std::int64_t> ids;
    if (every) {
        for (std::int64_t id = 1; id <= kRows; ++id)
            ids.push_back(id);
        return ids;
    }
    const int step = kRows / kRuns;
    for (int r = 0; r < kRuns; ++r)
        for (int i = 0; i < kRunRows; ++i)
            ids.push_back(static_cast<std::int64_t>(r) * step + i + 1);
    return ids;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        gRounds = std::max(std::atoi(argv[1]), 1);
    // A second argument measures only the commands whose name holds it.
    const std::string only = argc > 2 ? argv[2] : "";
    msg::CLanguageTable language;
    testsupport::LoadProjectLanguage(language);
    ScratchDir dir;
    std::printf("median of %d rounds at %d rows; the command on the command worker against the same command as\n"
                "one transaction (the floor); bytes written to the disk for each\n\n",
                gRounds, kRows);
    std::printf("%-26s %-13s %10s %10s %6s %9s %9s %6s  %s\n", "command", "rows", "ms", "floor ms", "ratio", "MB",
                "floor MB", "bytes", "checks");
    std::fflush(stdout);
    int failed = 0;
    const auto whole = bench::Clock::now();
    for (const Folder f : {Folder::Sent, Folder::Outbox, Folder::Inbox, Folder::Deleted}) {
        const fs::path prepared = dir / (std::string(TableOf(f)) + ".db");
        bool any = false;
        for (const Command& c : Commands())
            any = any || (c.folder == f && std::string(c.name).find(only) != std::string::npos);
        if (!any)
            continue;
        Prepare(language, prepared, f);
        for (const Command& c : Commands()) {
            if (c.folder != f || std::string(c.name).find(only) == std::string::npos)
                continue;
            // A tree command acts on the whole folder; its 100,000 rows are
            // the list's Delete of as many chosen rows, on a line of its own.
            for (const bool every : {true, false}) {
                if (!(every ? c.onEvery : c.onHundred))
                    continue;
                const std::vector<std::int64_t> ids = ChosenIds(every);
                std::vector<double> ms, floorMs, mb, floorMb;
                for (int r = 0; r < gRounds; ++r) {
                    // Alternating, so neither always runs on a warmer machine.
                    for (const bool floor : {r % 2 == 1, r % 2 == 0}) {
                        const Sample s = RunOnce(language, prepared, dir / "work.db", c, ids, floor);
                        (floor ? floorMs : ms).push_back(s.ms);
                        (floor ? floorMb : mb).push_back(s.bytes / 1e6);
                    }
                }
                const double t = bench::Median(ms), ft = bench::Median(floorMs);
                const double b = bench::Median(mb), fb = bench::Median(floorMb);
                const double ratio = bench::Ratio(t, ft), bytes = bench::Ratio(b, fb);
                const bool ok = ratio <= 1.5 && bytes <= 3.0;
                failed += ok ? 0 : 1;
                std::printf("%-26s %-13s %10.0f %10.0f %6.2f %9.0f %9.0f %6.2f  %s\n", c.name,
                            every ? "every row" : "100,000", t, ft, ratio, b, fb, bytes,
                            ok ? "ok" : (ratio > 1.5 ? "TIME OVER 1.5x" : "BYTES OVER 3x"));
                std::fflush(stdout);
            }
        }
        fs::remove(prepared);
    }
    std::printf("\nwhole bench: %.0f s; %d line(s) over their aims (time <= 1.5x, bytes <= 3x the floor)\n",
                bench::Ms(whole) / 1000, failed);
    return failed == 0 ? 0 : 1;
}

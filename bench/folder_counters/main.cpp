// The folder tree's counters and the poll's pending look-up at scale: a file
// with 1,000,000 rows each in the Inbox, Sent Items and the Outbox against
// one with 1,000 of each, on disk and opened as the client opens them. Median
// of several rounds, milliseconds:
//   - the counter read the tree runs at every folder click and after every
//     change (CMessageDb::ReadTreeCounters, on the kept counts), against the
//     same labels counted from the folders, as the counter views did before
//     the counts were kept (on a copy of the file made as it was then);
//   - the poll's look-up of a sent message waiting for its report
//     (CMessageDb::HasPendingItems, one index search), against the count of
//     VWPENDINGITEMS the poll ran before, on the copy without the index;
//   - what keeping the counts costs the writes: filing 1,000 sent items and
//     moving 10,000 of them to Deleted Items, against the same statements on
//     the copy without the counting triggers;
//   - the first opening of a file made before the counts were kept (which
//     counts the folders once), against opening a file that has them.
// Every round checks that it read or wrote what it should; the query plans
// of both counter reads and both pending look-ups are printed.

#include "bench/Measure.h"
#include "core/db/MessageDb.h"
#include "core/db/SqlFunctions.h"
#include "core/lang/LanguageTable.h"
#include "tests/support/db/TestDatabase.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr int kOpenRounds = 3;
constexpr int kBig = 1000000;
constexpr int kSmall = 1000;
constexpr int kFiled = 1000;
constexpr int kMoved = 10000;

// The counter statement as the views computed it before the counts were
// kept: every counted folder counted, every other folder listed row by row.
const char* const kCountingCounters =
    "SELECT 1 AS ID, n > 0 AS BOLD, translate('TV_INBOX') || CASE WHEN n > 0 THEN '(' || n || ')' ELSE '' END "
    "  FROM (SELECT count(*) AS n FROM tblInbox WHERE `ISNEW` = 1) "
    "UNION SELECT 2, Sent > Delivered, translate('TV_SENT_ITEMS') || CASE WHEN Sent > Delivered "
    "  THEN '(' || Delivered || '/' || Sent || ')' ELSE '' END "
    "  FROM (SELECT count(*) AS Sent, count(CASE WHEN `fkStatusId` IN (0, 1, 2) THEN 1 END) AS Delivered "
    "        FROM tblSentItems) "
    "UNION SELECT 3, 0, translate('TV_TEMPLATES') FROM tblTemplates "
    "UNION SELECT 4, 0, translate('TV_DRAFTS') FROM tblDraft "
    "UNION SELECT 5, n > 0, translate('TV_OUTBOX') || CASE WHEN n > 0 THEN '(' || n || ')' ELSE '' END "
    "  FROM (SELECT count(*) AS n FROM tblOutbox) "
    "UNION SELECT 6, 0, translate('TV_DELETED_ITEMS') FROM tblDeletedItems "
    "UNION SELECT 7, 0, translate('TV_SCHEDULE') FROM tblSchedule";
const char* const kKeptCounters = "SELECT ID, BOLD, LABEL FROM VWTREECOUNTER";
const char* const kPendingLookUp = "SELECT EXISTS (SELECT 1 FROM VWPENDINGITEMS)";
const char* const kPendingCount = "SELECT count(*) FROM VWPENDINGITEMS";

// What a file of the program before the kept counts lacks.
const char* const kWithoutKeptCounts =
    "DROP TRIGGER trg_inbox_count_ai; DROP TRIGGER trg_inbox_count_ad; DROP TRIGGER trg_inbox_count_au;"
    "DROP TRIGGER trg_sent_count_ai; DROP TRIGGER trg_sent_count_ad; DROP TRIGGER trg_sent_count_au;"
    "DROP TRIGGER trg_outbox_count_ai; DROP TRIGGER trg_outbox_count_ad;"
    "DROP VIEW VWTREECOUNTER; DROP VIEW VW_SI_COUNTER; DROP TABLE tblFolderCounts;"
    "DROP INDEX IDX_SENTITEMS_PENDING;";

using Rows = std::vector<std::vector<std::string>>;

// A plain connection with the program's SQL functions, which runs no schema:
// the copy made as an older program left it stays so.
class Connection {
public:
    Connection(const fs::path& file, const msg::CLanguageTable& language)
    {
        bench::Require(sqlite3_open(file.c_str(), &db_) == SQLITE_OK, "file opens");
        bench::Require(msg::RegisterSqlFunctions(db_, language) == SQLITE_OK, "functions registered");
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return db_; }
    void Exec(const std::string& sql)
    {
        bench::Require(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sql.c_str());
    }
    Rows Read(const std::string& sql) const
    {
        sqlite3_stmt* statement = nullptr;
        bench::Require(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK, sql.c_str());
        Rows rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            rows.emplace_back();
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                rows.back().push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

std::string Numbers(int rows)
{
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
           ") ";
}

// The file the client has: every folder of `rows` rows; half the Inbox is
// new, a fifth of Sent Items waits for its report and two fifths are failed.
void Fill(const fs::path& file, const msg::CLanguageTable& language, int rows)
{
    msg::CMessageDb db(language);
    bench::Require(db.Open(file.string()) && db.SchemaReady(), "file made");
    const std::string n = Numbers(rows);
    const std::string text = "'message ' || i || ' text'";
    bench::Require(
        db.Exec("BEGIN;" + n +
                "INSERT INTO tblInbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) "
                "SELECT '+49' || ((i * 7919) % 1000003), 'me', '', " + text + ", 20, 1, 1700000000 + i, i % 2 "
                "FROM n;" + n +
                "INSERT INTO tblSentItems(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, "
                "fkStatusId, STATUSTIME) SELECT 'Shop', '+49' || ((i * 7919) % 1000003), '', " + text +
                ", 20, 1, 'b', 1700000000 + i, i % 5, 1700000000 + i FROM n;" + n +
                "INSERT INTO tblOutbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, CREATEDTIME, ISNEW) "
                "SELECT 'Shop', '+49' || ((i * 7919) % 1000003), '', " + text + ", 20, 1, 'b', 1700000000 + i, 1 "
                "FROM n; COMMIT;") == SQLITE_OK,
        "folders filled");
}

struct Files {
    fs::path current;   // opened by the program: counts kept
    fs::path older;     // as a program before the kept counts left it
};

Files Make(const fs::path& dir, const msg::CLanguageTable& language, int rows)
{
    Files files{dir / ("current-" + std::to_string(rows) + ".db"), dir / ("older-" + std::to_string(rows) + ".db")};
    Fill(files.current, language, rows);
    fs::copy_file(files.current, files.older, fs::copy_options::overwrite_existing);
    Connection(files.older, language).Exec(kWithoutKeptCounts);
    return files;
}

struct Reads {
    double keptCounters = 0, countingCounters = 0, pendingLookUp = 0, pendingCount = 0;
};

Reads MeasureReads(const Files& files, const msg::CLanguageTable& language)
{
    msg::CMessageDb db(language);
    bench::Require(db.Open(files.current.string()), "current file opens");
    Connection older(files.older, language);
    Reads r;
    std::vector<msg::CMessageDb::TreeCounter> counters;
    r.keptCounters = bench::MedianMs(kRounds, {}, [&] { bench::Require(db.ReadTreeCounters(counters), "counters"); });
    Rows counted;
    r.countingCounters = bench::MedianMs(kRounds, {}, [&] { counted = older.Read(kCountingCounters); });
    // Both give the same labels in the same order.
    bench::Require(counted.size() == counters.size(), "as many counters both ways");
    for (std::size_t i = 0; i < counted.size(); ++i)
        bench::Require(counted[i][0] == std::to_string(counters[i].folderKind) && counted[i][2] == counters[i].label,
                       "the same labels both ways");
    bool pending = false;
    r.pendingLookUp = bench::MedianMs(kRounds, {}, [&] { pending = db.HasPendingItems(); });
    bench::Require(pending, "a sent message waits");
    Rows count;
    r.pendingCount = bench::MedianMs(kRounds, {}, [&] { count = older.Read(kPendingCount); });
    bench::Require(!count.empty() && std::atoi(count[0][0].c_str()) > 0, "sent messages wait");
    return r;
}

struct Writes {
    double filedKept = 0, filedWithout = 0, movedKept = 0, movedWithout = 0;
};

// Each round files new rows and moves other rows, the same on both files.
std::string FileSentItems(int round)
{
    const long long first = 2000000LL + static_cast<long long>(round) * kFiled;
    return "BEGIN;" + Numbers(kFiled) +
           "INSERT INTO tblSentItems(PKID, `FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, BATCH, SENTTIME, fkStatusId, "
           "STATUSTIME) SELECT " + std::to_string(first) + " + i, 'Shop', '+49' || i, '', 'filed ' || i, 20, 1, 'b', "
           "1800000000, 0, 1800000000 FROM n; COMMIT;";
}

std::string MoveSentItems(int round)
{
    const std::string where =
        " WHERE PKID BETWEEN " + std::to_string(1 + round * kMoved) + " AND " + std::to_string((round + 1) * kMoved);
    return "BEGIN; INSERT INTO tblDeletedItems(`FKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, "
           "`BATCH`, `DELETEDTIME`, `ORIGIN`, `TIME`, `STATUSTIME`, `FKSTATUSID`) SELECT `PKID`, `FROM`, `TO`, "
           "`CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, strftime('%s','now'), 4, `SENTTIME`, `STATUSTIME`, "
           "`FKSTATUSID` FROM tblSentItems" + where + "; DELETE FROM tblSentItems" + where + "; COMMIT;";
}

double MeasureWrite(Connection& c, std::string (*statement)(int))
{
    int round = 0;
    return bench::MedianMs(kRounds, {}, [&] { c.Exec(statement(round++)); });
}

Writes MeasureWrites(const Files& files, const msg::CLanguageTable& language, int rows)
{
    Connection kept(files.current, language);
    Connection without(files.older, language);
    Writes w;
    w.filedKept = MeasureWrite(kept, FileSentItems);
    w.filedWithout = MeasureWrite(without, FileSentItems);
    w.movedKept = MeasureWrite(kept, MoveSentItems);
    w.movedWithout = MeasureWrite(without, MoveSentItems);
    const std::string expected = std::to_string(rows + kRounds * (kFiled - kMoved));
    for (Connection* c : {&kept, &without})
        bench::Require(c->Read("SELECT count(*) FROM tblSentItems")[0][0] == expected, "filed and moved");
    bench::Require(kept.Read("SELECT TOTAL FROM tblFolderCounts WHERE ID = 2")[0][0] == expected, "kept count");
    return w;
}

struct Opening {
    double older = 0, current = 0;
};

Opening MeasureOpening(const Files& files, const fs::path& dir, const msg::CLanguageTable& language)
{
    const fs::path work = dir / "opened.db";
    Opening o;
    o.older = bench::MedianMs(
        kOpenRounds, [&] { fs::copy_file(files.older, work, fs::copy_options::overwrite_existing); },
        [&] {
            msg::CMessageDb db(language);
            bench::Require(db.Open(work.string()) && db.SchemaReady(), "older file opened");
        });
    bench::Require(Connection(work, language).Read("SELECT count(*) FROM tblFolderCounts")[0][0] == "3",
                   "the older file got its counts");
    o.current = bench::MedianMs(kOpenRounds, {}, [&] {
        msg::CMessageDb db(language);
        bench::Require(db.Open(files.current.string()) && db.SchemaReady(), "current file opened");
    });
    fs::remove(work);
    return o;
}

void PrintPlan(const char* name, const Connection& c, const std::string& sql)
{
    std::printf("\n  %s\n", name);
    for (const auto& line : c.Read("EXPLAIN QUERY PLAN " + sql))
        std::printf("    %s\n", line.back().c_str());
}

void Row(const char* name, double big, double small)
{
    std::printf("  %-44s %12.3f %12.3f %10.1f\n", name, big, small, bench::Ratio(big, small));
}

// A private folder in the system's temporary folder, on disk as the client's
// file is; removed at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string name = (fs::temp_directory_path() / "bench_folder_counters.XXXXXX").string();
        bench::Require(::mkdtemp(name.data()) != nullptr, "scratch folder made");
        path_ = name;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

} // namespace

int main()
{
    msg::CLanguageTable language;
    testsupport::LoadProjectLanguage(language);
    ScratchDir dir;
    std::printf("building files with 1,000,000 and 1,000 rows in the Inbox, Sent Items and the Outbox...\n");
    const Files big = Make(dir.Path(), language, kBig);
    const Files small = Make(dir.Path(), language, kSmall);

    {
        Connection current(big.current, language);
        Connection older(big.older, language);
        std::printf("\nquery plans at 1,000,000 rows");
        PrintPlan("counters, kept counts (VWTREECOUNTER):", current, kKeptCounters);
        PrintPlan("counters, counted as before:", older, kCountingCounters);
        PrintPlan("pending look-up (the poll's report pull):", current, kPendingLookUp);
        PrintPlan("pending count as before, without the index:", older, kPendingCount);
    }

    const Reads rb = MeasureReads(big, language);
    const Reads rs = MeasureReads(small, language);
    std::printf("\nmedian of %d rounds, milliseconds\n", kRounds);
    std::printf("  %-44s %12s %12s %10s\n", "", "1,000,000", "1,000", "1M/1k");
    Row("tree counters, kept counts", rb.keptCounters, rs.keptCounters);
    Row("tree counters, counted as before", rb.countingCounters, rs.countingCounters);
    Row("pending look-up, index search", rb.pendingLookUp, rs.pendingLookUp);
    Row("pending count as before, no index", rb.pendingCount, rs.pendingCount);
    std::printf("  %-44s %12.1f %12.1f\n", "counted before / kept now",
                bench::Ratio(rb.countingCounters, rb.keptCounters), bench::Ratio(rs.countingCounters, rs.keptCounters));

    const Writes w = MeasureWrites(big, language, kBig);
    std::printf("\nwrites on the 1,000,000-row file, median of %d rounds, milliseconds\n", kRounds);
    std::printf("  %-44s %12s %12s %10s\n", "", "kept counts", "without", "ratio");
    std::printf("  %-44s %12.2f %12.2f %10.2f\n", "filing 1,000 sent items", w.filedKept, w.filedWithout,
                bench::Ratio(w.filedKept, w.filedWithout));
    std::printf("  %-44s %12.2f %12.2f %10.2f\n", "moving 10,000 sent items to Deleted Items", w.movedKept,
                w.movedWithout, bench::Ratio(w.movedKept, w.movedWithout));

    const Opening ob = MeasureOpening(big, dir.Path(), language);
    std::printf("\nopening the 1,000,000-row file, median of %d rounds, milliseconds\n", kOpenRounds);
    std::printf("  %-44s %12.1f\n  %-44s %12.1f\n  %-44s %12.1f\n", "first opening of an older file (counts once)",
                ob.older, "opening a file that keeps its counts", ob.current, "ratio",
                bench::Ratio(ob.older, ob.current));
    return 0;
}

// Folder paging at scale: for a folder of 1,000,000 rows and one of 1,000
// rows, the time of the folder query to list its ordered ids (its count) and
// to bring one screenful (50 rows) at the top, the middle and the end, sorted
// by a text column, also with a search filter; beside it the same read done
// bare: the folder's page statement prepared, the same 50 ids bound, every
// cell read, straight on SQLite. Prints the ratios 1M/1k and query/bare (what
// the query adds to the read of a screenful). Last, the ordered ids of the big
// folder read on a connection opened as the program opens its connections
// (without SQLite's per-call mutex) against one opened serialized.

#include "bench/Measure.h"
#include "core/db/ConnectionFlags.h"
#include "core/db/MessageDb.h"
#include "core/db/SqlFunctions.h"
#include "core/lang/LanguageTable.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "core/query/SqlQuote.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kScreen = 50;
constexpr int kRepeats = 5;

double MedianMs(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = bench::Clock::now();
        run();
        times.push_back(bench::Ms(start));
    }
    return bench::Median(times);
}

class Search : public msg::CFilterProducer {
public:
    std::string word;
    void BuildSearchFilter(std::string& statement) override
    {
        if (word.empty())
            return;
        statement += statement.find(" WHERE ") != std::string::npos ? " AND (" : " WHERE (";
        statement += "`MESSAGE` LIKE " + msg::QuoteSqlText("%" + word + "%") + ")";
    }
};

struct Folder {
    std::filesystem::path file;
    msg::CLanguageTable language;
    msg::CMessageDb db{language};
    int rows = 0;
};

void Fill(Folder& folder, int rows)
{
    folder.rows = rows;
    if (!folder.db.Open(folder.file.string())) {
        std::fprintf(stderr, "cannot open %s\n", folder.file.c_str());
        std::exit(1);
    }
    // Senders and texts vary so the sort and the search have work to do;
    // every tenth message holds the searched word.
    const std::string sql =
        "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
        ") INSERT INTO tblInbox(`FROM`, `TO`, CONTACT, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) "
        "SELECT '+49' || ((i * 7919) % 1000003), 'me', CASE WHEN i % 3 = 0 THEN 'Name ' || (i % 977) ELSE '' END, "
        "'message ' || i || CASE WHEN i % 10 = 0 THEN ' invoice' ELSE ' text' END, 20, 1, 1700000000 + i, i % 2 "
        "FROM n; COMMIT;";
    if (folder.db.Exec(sql) != SQLITE_OK) {
        std::fprintf(stderr, "cannot fill the folder\n");
        std::exit(1);
    }
}

struct Timing {
    double count = 0, top = 0, middle = 0, end = 0, searchCount = 0, searchPage = 0;
    double bareTop = 0, bareMiddle = 0, bareEnd = 0;
};

void ReadScreen(msg::CFolderQuery& query, int first)
{
    // The query reads the page by the ids of its rows.
    query.LoadPageAt(first);
    std::size_t bytes = 0;
    for (int r = first; r < first + kScreen; ++r)
        for (int c = 0; c < query.RowsPage().Columns(); ++c)
            bytes += query.GetCellText(r, c, false).size();
    bench::Check(bytes > 0, "the screen shows its rows");
}

void BareScreen(sqlite3* db, const std::string& sql, const std::vector<std::int64_t>& ids)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    for (std::size_t i = 0; i < ids.size(); ++i)
        sqlite3_bind_int64(statement, static_cast<int>(i + 1), ids[i]);
    std::size_t bytes = 0;
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
    }
    sqlite3_finalize(statement);
    bench::Check(rows == kScreen && bytes > 0, "the bare statement brought the screen's rows");
}

Timing Measure(Folder& folder)
{
    Search search;
    msg::CFolderQuery query(folder.db.Handle(), msg::FOLDER_INBOX, msg::SQL_INBOX, &search);
    query.SetOrderClause("ORDER BY `TXTFROM` ASC ");
    const int middle = folder.rows / 2;
    const int last = folder.rows - kScreen;
    Timing t;
    t.count = MedianMs([&] { query.LoadOrder(); });
    query.SetRowsPage(0, kScreen);
    t.top = MedianMs([&] { ReadScreen(query, 0); });
    t.middle = MedianMs([&] { ReadScreen(query, middle); });
    t.end = MedianMs([&] { ReadScreen(query, last); });

    // The same screenfuls by the same ids, which the query keeps in order.
    auto idsAt = [&](int first) {
        std::vector<std::int64_t> ids;
        query.AppendRowIds(first, first + kScreen - 1, ids);
        return ids;
    };
    const std::string pageSql = query.BuildPageSql(kScreen);
    const auto topIds = idsAt(0), middleIds = idsAt(middle), endIds = idsAt(last);
    t.bareTop = MedianMs([&] { BareScreen(folder.db.Handle(), pageSql, topIds); });
    t.bareMiddle = MedianMs([&] { BareScreen(folder.db.Handle(), pageSql, middleIds); });
    t.bareEnd = MedianMs([&] { BareScreen(folder.db.Handle(), pageSql, endIds); });

    search.word = "invoice";
    t.searchCount = MedianMs([&] { query.LoadOrder(); });
    t.searchPage = MedianMs([&] { ReadScreen(query, query.RowCount() / 2); });
    return t;
}

double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

// The ordered ids of the folder on a connection of its own opened with these
// flags: SQLite's per-call mutex is the only difference.
double OrderedIdsOn(const Folder& folder, int flags)
{
    sqlite3* db = nullptr;
    bench::Require(sqlite3_open_v2(folder.file.c_str(), &db, flags, nullptr) == SQLITE_OK, "connection opens");
    bench::Require(msg::RegisterSqlFunctions(db, folder.language) == SQLITE_OK, "functions registered");
    double ms = 0;
    {
        msg::CFolderQuery query(db, msg::FOLDER_INBOX, msg::SQL_INBOX, nullptr);
        query.SetOrderClause("ORDER BY `TXTFROM` ASC ");
        ms = MedianMs([&] { bench::Require(query.LoadOrder(), "ids read"); });
        bench::Require(query.RowCount() == folder.rows, "every id read");
    }
    sqlite3_close(db);
    return ms;
}

} // namespace

int main()
{
    char templ[] = "/tmp/bench-folder-paging-XXXXXX";
    if (!::mkdtemp(templ)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = templ;
    Folder big, small;
    big.file = dir / "big.db";
    small.file = dir / "small.db";
    std::printf("building folders of 1,000,000 and 1,000 rows...\n");
    Fill(big, 1000000);
    Fill(small, 1000);

    const Timing b = Measure(big);
    const Timing s = Measure(small);

    std::printf("\nmedian of %d runs, milliseconds; screenful = %d rows sorted by sender\n", kRepeats, kScreen);
    std::printf("%-26s %12s %12s %10s\n", "", "1,000,000", "1,000", "1M/1k");
    auto row = [](const char* name, double big, double small) {
        std::printf("%-26s %12.3f %12.3f %10.1f\n", name, big, small, Ratio(big, small));
    };
    row("ordered ids (count)", b.count, s.count);
    row("screen at top", b.top, s.top);
    row("screen in the middle", b.middle, s.middle);
    row("screen at the end", b.end, s.end);
    row("ordered ids with search", b.searchCount, s.searchCount);
    row("screen with search", b.searchPage, s.searchPage);
    row("bare statement, top", b.bareTop, s.bareTop);
    row("bare statement, middle", b.bareMiddle, s.bareMiddle);
    row("bare statement, end", b.bareEnd, s.bareEnd);

    std::printf("\nquery/bare read of the same ids (1.0: the query adds nothing to the read of a screen)\n");
    std::printf("%-26s %12.2f %12.2f\n", "top", Ratio(b.top, b.bareTop), Ratio(s.top, s.bareTop));
    std::printf("%-26s %12.2f %12.2f\n", "middle", Ratio(b.middle, b.bareMiddle), Ratio(s.middle, s.bareMiddle));
    std::printf("%-26s %12.2f %12.2f\n", "end", Ratio(b.end, b.bareEnd), Ratio(s.end, s.bareEnd));
    std::printf("\nend/top at 1,000,000 rows: %.1f (1.0 = a page costs the same at any depth)\n",
                Ratio(b.end, b.top));

    const double oneThread = OrderedIdsOn(big, msg::kOneThreadReadWrite);
    const double serialized = OrderedIdsOn(big, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
    std::printf("\nordered ids at 1,000,000 rows by connection, milliseconds\n");
    std::printf("%-26s %12.3f\n%-26s %12.3f\n%-26s %12.2f\n", "without per-call mutex", oneThread,
                "serialized", serialized, "serialized/without", Ratio(serialized, oneThread));

    big.db.Close();
    small.db.Close();
    std::filesystem::remove_all(dir);
    return 0;
}

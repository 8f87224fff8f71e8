// The folder search at scale: an Inbox of 1,000,000 messages, a third of them
// Cyrillic, searched by its message column as the folder list does (the
// ordered ids with the search clause). Each search runs on the store's
// connection, whose LIKE folds case in every script, and on a second
// connection to the same file with the same SQL functions but SQLite's own
// LIKE: the same statement, the same file, only LIKE differs. Median of rounds; every run
// checks it listed rows, and for ASCII words that both list the same number.

#include "bench/Measure.h"
#include "core/db/MessageDb.h"
#include "core/db/SqlFunctions.h"
#include "core/query/FilterProducer.h"
#include "core/query/FolderKind.h"
#include "core/query/FolderQuery.h"
#include "core/query/FolderSql.h"
#include "core/query/SearchFilter.h"
#include "tests/support/db/TestDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 11;

struct SearchProducer : msg::CFilterProducer {
    std::string text;
    void BuildSearchFilter(std::string& statement) override
    {
        msg::AppendSearchClause(statement, "`MESSAGE`", msg::SEARCH_CONTAINS, text);
    }
};

void Fill(testsupport::TestDatabase& d)
{
    d.Exec("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kRows) +
           ") INSERT INTO tblInbox(`FROM`, `TO`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) "
           "SELECT '+49' || ((i * 7919) % 1000003), 'me', "
           "CASE WHEN i % 3 = 0 THEN 'Привет, это сообщение ' ELSE 'Hello, this is message ' END || i || "
           "CASE WHEN i % 10 = 0 THEN ' Invoice' WHEN i % 7 = 0 THEN ' Счёт' ELSE ' text' END, "
           "20, 1, 1700000000 + i, 0 FROM n; COMMIT;");
}

struct Timed {
    std::vector<double> ms;
    int rows = 0;
};

// One round of the search on the connection: the ordered ids read again.
void Round(msg::CFolderQuery& query, Timed& timed)
{
    query.ForgetOrder();
    const auto start = bench::Clock::now();
    bench::Require(query.LoadOrder(), "the search statement ran");
    timed.ms.push_back(bench::Ms(start));
    timed.rows = query.RowCount();
}

// The rounds of the two connections alternate, so a load that comes and goes
// on the machine falls on both alike.
std::pair<Timed, Timed> Search(sqlite3* folding, sqlite3* builtIn, const char* word)
{
    SearchProducer producer;
    producer.text = word;
    msg::CFolderQuery foldingQuery(folding, msg::FOLDER_INBOX, msg::SQL_INBOX, &producer);
    msg::CFolderQuery builtInQuery(builtIn, msg::FOLDER_INBOX, msg::SQL_INBOX, &producer);
    std::pair<Timed, Timed> timed;
    for (int round = 0; round < kRounds; ++round) {
        Round(foldingQuery, timed.first);
        Round(builtInQuery, timed.second);
    }
    return timed;
}

} // namespace

int main()
{
    testsupport::TestDatabase store;
    Fill(store);
    // The baseline: a connection to the same file with the store's SQL
    // functions but SQLite's own LIKE.
    sqlite3* plain = nullptr;
    bench::Require(sqlite3_open_v2(store.path().c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                       msg::RegisterSqlFunctions(plain, store.language()) == SQLITE_OK,
                   "a second connection opened");

    std::printf("folder search over %d Inbox messages, median of %d rounds\n", kRows, kRounds);
    std::printf("%-12s %12s %12s %8s %12s %12s\n", "word", "folding ms", "built-in ms", "ratio", "folding rows",
                "built-in rows");
    bool ok = true;
    double worst = 0;
    for (const char* word : {"invoice", "INVOICE", "m_ss_ge", "zzz", "сообщение", "СЧЁТ"}) {
        const auto [folding, builtIn] = Search(store.handle(), plain, word);
        const double foldingMs = bench::Median(folding.ms);
        const double builtInMs = bench::Median(builtIn.ms);
        const double ratio = bench::Ratio(foldingMs, builtInMs);
        worst = std::max(worst, ratio);
        std::printf("%-12s %12.1f %12.1f %8.2f %12d %12d\n", word, foldingMs, builtInMs, ratio, folding.rows,
                    builtIn.rows);
        const std::string text = word;
        const bool ascii =
            std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            ok &= bench::Check(folding.rows == builtIn.rows, "ASCII words list the same rows");
        if (text != "zzz")
            ok &= bench::Check(folding.rows > 0, "the search listed rows");
    }
    std::printf("worst ratio %.2f (aim: at most 1.30)\n", worst);
    sqlite3_close(plain);
    return ok ? 0 : 1;
}

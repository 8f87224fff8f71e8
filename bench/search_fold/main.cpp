// The folder search at scale: an Inbox of 1,000,000 messages, a third of them
// Cyrillic, searched by its message column as the folder list does (the
// ordered ids with the search clause). Each search runs on the store's
// connection, whose LIKE folds case in every script, and on a second
// connection of the store where SQLite's own LIKE is put back: the same
// statement, the same file, only LIKE differs. Median of rounds; every run
// checks it listed rows, and for ASCII words that both list the same number.

#include "bench/Measure.h"
#include "core/db/MessageDb.h"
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

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 7;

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
    double ms = 0;
    int rows = 0;
};

Timed Search(sqlite3* db, const char* word)
{
    SearchProducer producer;
    producer.text = word;
    msg::CFolderQuery query(db, msg::FOLDER_INBOX, msg::SQL_INBOX, &producer);
    Timed timed;
    timed.ms = bench::MedianMs(kRounds, [&] { query.ForgetOrder(); }, [&] {
        bench::Require(query.LoadOrder(), "the search statement ran");
        timed.rows = query.RowCount();
    });
    return timed;
}

} // namespace

int main()
{
    testsupport::TestDatabase store;
    Fill(store);
    const std::unique_ptr<msg::CMessageDb> plain = store.db().OpenForWorker();
    bench::Require(plain != nullptr, "a second connection opened");
    // Removing the application's LIKE lets SQLite find its own again.
    for (int arguments : {2, 3})
        bench::Require(sqlite3_create_function_v2(plain->Handle(), "like", arguments, SQLITE_UTF8, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr) == SQLITE_OK,
                       "SQLite's own LIKE put back");

    std::printf("folder search over %d Inbox messages, median of %d rounds\n", kRows, kRounds);
    std::printf("%-10s %12s %12s %8s %12s %12s\n", "word", "folding ms", "built-in ms", "ratio", "folding rows",
                "built-in rows");
    bool ok = true;
    double worst = 0;
    for (const char* word : {"invoice", "INVOICE", "m_ss_ge", "zzz", "сообщение", "СЧЁТ"}) {
        const Timed folding = Search(store.handle(), word);
        const Timed builtIn = Search(plain->Handle(), word);
        const double ratio = bench::Ratio(folding.ms, builtIn.ms);
        worst = std::max(worst, ratio);
        std::printf("%-10s %12.1f %12.1f %8.2f %12d %12d\n", word, folding.ms, builtIn.ms, ratio, folding.rows,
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
    return ok ? 0 : 1;
}

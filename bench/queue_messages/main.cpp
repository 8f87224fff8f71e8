// Queuing at scale: 100,000 recipients written to the Outbox by the composer's
// writer, with a text holding two tags and with a plain text, against a bare
// prepared INSERT of the same final rows in one transaction (texts filled and
// measured beforehand, outside the clock). Medians of five rounds; prints the
// ratios and checks that every row arrived with the text it should have.

#include "core/compose/QueueMessages.h"
#include "core/db/MessageDb.h"
#include "core/db/Statement.h"
#include "core/db/Transaction.h"
#include "core/lang/LanguageTable.h"
#include "core/text/SmsCoding.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Rows = msg::RecipientRows;
// Both the bare INSERT and the writer put this many rows into the Outbox in each round, so their
// medians compare equal work.
constexpr int kRecipients = 100000;
constexpr int kRounds = 5;

// One Outbox row as the writer must leave it: the number from column 0, the contact as columns 2
// and 3 joined by a space, the text with its tags filled in, and the size and coding worked out
// from that text's UTF-16 units.
struct FinalRow {
    std::string to, contact, text;
    int size = 0;
    int coding = 0;
};

// Takes the vector by value so that sorting leaves the caller's times in round order; with five
// rounds it returns the third smallest, index 2.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The rows the writer must produce, made without it.
std::vector<FinalRow> Expected(const Rows& rows, bool tagged)
{
    std::vector<FinalRow> out;
    out.reserve(rows.size());
    for (const auto& r : rows) {
        FinalRow f;
        f.to = r.At(0);
        f.contact = r.At(2) + ' ' + r.At(3);
        // The tagged text takes column 2 for «Name» and column 4 for «Town», the same columns the
        // writer's tags name; row 0 gives "Dear Name0, your parcel waits in Москва."
        f.text = tagged ? "Dear " + r.At(2) + ", your parcel waits in " + r.At(4) + "." : "Your parcel waits.";
        const std::u16string units = platform::Utf8ToUtf16(f.text);
        // Coding and size are worked out per row from that row's own text, because every tenth row
        // carries a Cyrillic town and so its text holds other characters than the rest.
        f.coding = msg::DetectCoding(nullptr, units);
        f.size = msg::MessageSize(units, f.coding);
        out.push_back(std::move(f));
    }
    return out;
}

double Bare(sqlite3* db, const std::vector<FinalRow>& rows)
{
    // The clock starts before the transaction and the Prepare, so the baseline pays for them as
    // the writer's call does.
    const auto start = Clock::now();
    msg::CTransaction transaction(db);
    msg::CStatement insert;
    insert.Prepare(db, "INSERT INTO tblOutbox(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`,"
                       " `CREATEDTIME`, `ISNEW`) VALUES(?, ?, ?, ?, ?, ?, ?, strftime('%s','now'), 1)");
    // FROM and BATCH are the same for every row and are bound once; the loop binds only the
    // columns that change.
    insert.BindText(1, "Shop");
    insert.BindText(7, "b");
    for (const FinalRow& r : rows) {
        insert.BindText(2, r.to);
        insert.BindText(3, r.contact);
        insert.BindText(4, r.text);
        insert.BindInt64(5, r.size);
        insert.BindInt64(6, r.coding);
        // Reset after each Step lets the one prepared statement run again for the next row.
        insert.Step();
        insert.Reset();
    }
    insert.Finalize();
    transaction.Commit();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Writer(sqlite3* db, const Rows& rows, bool tagged)
{
    msg::QueueRequest request;
    request.toOutbox = true;
    request.sender = "Shop";
    request.batch = "b";
    request.rows = &rows;
    // The tags pair a column index with the tag's text, 2 with «Name» and 4 with «Town», matching
    // what Expected fills in.
    request.message = tagged ? "Dear «Name», your parcel waits in «Town»." : "Your parcel waits.";
    if (tagged)
        request.tags = {{2, "«Name»"}, {4, "«Town»"}};
    // The clock starts after the request is built, so only QueueMessages is timed.
    const auto start = Clock::now();
    const msg::QueueResult result = msg::QueueMessages(db, request);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // A failed write is only printed and its time still counted; the Check that follows marks the
    // round as failed.
    if (!result.ok() || result.written != rows.size())
        std::fprintf(stderr, "the writer failed: %s\n", result.error.c_str());
    return ms;
}

bool Check(msg::CMessageDb& db, const std::vector<FinalRow>& expected)
{
    msg::CStatement read;
    // ORDER BY PKID reads the rows in insert order, which must match the expected rows one by one.
    read.Prepare(db.Handle(), "SELECT `TO`, CONTACT, MESSAGE, SIZE, CODING FROM tblOutbox ORDER BY PKID");
    std::size_t i = 0;
    while (read.Step() == SQLITE_ROW) {
        // A row beyond the expected count fails here; too few rows fail at the final count.
        if (i >= expected.size())
            return false;
        const FinalRow& e = expected[i++];
        if (read.ColumnText(0) != e.to || read.ColumnText(1) != e.contact || read.ColumnText(2) != e.text ||
            read.ColumnInt64(3) != e.size || read.ColumnInt64(4) != e.coding)
            return false;
    }
    return i == expected.size();
}

} // namespace

int main()
{
    // mkdtemp replaces the XXXXXX in place, so templ then names the created directory.
    char templ[] = "/tmp/bench-queue-XXXXXX";
    if (!::mkdtemp(templ)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = templ;
    msg::CLanguageTable language;
    msg::CMessageDb db(language);
    if (!db.Open((dir / "db.db").string()))
        return 1;
    Rows rows;
    rows.reserve(kRecipients);
    // Columns are number, an empty field, name, surname, town; rows with i % 10 == 0 get Москва,
    // others "Town k" with k = i % 97, so i = 5 gives "Town 5" and i = 100 gives Москва.
    for (int i = 0; i < kRecipients; ++i)
        rows.push_back({"49" + std::to_string(100000000 + i), "", "Name" + std::to_string(i),
                        "Surname" + std::to_string(i), i % 10 == 0 ? "Москва" : "Town " + std::to_string(i % 97)});

    int failures = 0;
    for (const bool tagged : {true, false}) {
        const std::vector<FinalRow> expected = Expected(rows, tagged);
        std::vector<double> bare, writer;
        for (int round = 0; round < kRounds; ++round) {
            // The table is emptied before each run so that Check sees only that run's rows; bare
            // and writer alternate within a round.
            db.Exec("DELETE FROM tblOutbox");
            bare.push_back(Bare(db.Handle(), expected));
            failures += Check(db, expected) ? 0 : 1;
            db.Exec("DELETE FROM tblOutbox");
            writer.push_back(Writer(db.Handle(), rows, tagged));
            failures += Check(db, expected) ? 0 : 1;
        }
        // The aims of 2.0 and 1.3 are only printed; the exit status depends on the row checks
        // alone.
        const double ratio = Median(writer) / Median(bare);
        std::printf("%-12s %d recipients: writer %.1f ms, bare insert %.1f ms (medians of %d): %.2fx (aim <= %.1fx)\n",
                    tagged ? "two tags" : "no tags", kRecipients, Median(writer), Median(bare), kRounds, ratio,
                    tagged ? 2.0 : 1.3);
    }
    std::filesystem::remove_all(dir);
    if (failures) {
        std::fprintf(stderr, "%d rounds wrote rows other than expected\n", failures);
        return 1;
    }
    return 0;
}

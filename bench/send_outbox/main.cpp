// Sends the Outbox through the fake gateway, which runs in a process of its
// own so that the measured process holds only the send. For 100,000 and
// 1,000,000 rows (40 texts, as the composer writes them: one run of rows per
// text) it runs 5 rounds and prints the median and spread of messages per
// second and the time per 1000-row batch, checks the tables after every round
// (Outbox empty, Sent Items full), prints the peak resident memory of the
// sending process (taken after the first round's send, before the floor below
// holds its lists of ids), and measures two baselines in the same run:
// - the filing floor: each round also moves the same rows, batch by batch in
//   the send's order, from the Outbox to Sent Items with nothing but one
//   INSERT ... SELECT and one DELETE per batch in one transaction, on the same
//   file on disk with the store's journal and sync settings and the schema's
//   indexes. This is what SQLite itself costs; the send's ratio to it is its
//   own work (selection, the check before each batch, result parse, the
//   results kept on disk before each filing) above
//   that. The ratio is printed of the medians and as the median of each
//   round's own pair, which the machine's load drifts less.
// - the bare exchange: the same request bytes posted again with no database
//   work (no selection, no request building, no filing).
// A plain program: run it by hand, ctest never does.

#include "core/gateway/TcpIpClient.h"
#include "core/gateway/WorkerResult.h"
#include "core/gateway/Workers.h"
#include "core/send/KeptResults.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

long PeakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The gateway's process: serves until its command pipe closes; on "d" it
// writes the raw send requests it has recorded to `dump` and clears them.
void RunGateway(int portOut, int commands, const std::filesystem::path& dump)
{
    testsupport::FakeGateway gateway;
    const uint16_t port = gateway.Port();
    (void)!::write(portOut, &port, sizeof port);
    char c;
    while (::read(commands, &c, 1) == 1) {
        if (c == 'd') {
            std::ofstream out(dump, std::ios::binary | std::ios::trunc);
            for (const auto& r : gateway.RequestsTo(testsupport::kSendPath)) {
                const uint64_t size = r.raw.size();
                out.write(reinterpret_cast<const char*>(&size), sizeof size);
                out.write(r.raw.data(), static_cast<std::streamsize>(size));
            }
        }
        gateway.ClearRecords();
        (void)!::write(portOut, &c, 1);
    }
}

std::vector<std::string> ReadDump(const std::filesystem::path& dump)
{
    std::vector<std::string> requests;
    std::ifstream in(dump, std::ios::binary);
    uint64_t size = 0;
    while (in.read(reinterpret_cast<char*>(&size), sizeof size)) {
        std::string r(size, '\0');
        in.read(r.data(), static_cast<std::streamsize>(size));
        requests.push_back(std::move(r));
    }
    return requests;
}

// The window of the send: answers as the client's window does (go on with
// the next batch) and keeps only counts, so that the memory measured is the
// send's own and not a record of every status text of a million rows.
class CountingWindow : public msg::IMessageTarget {
public:
    intptr_t Send(const msg::WindowMessage& message) override
    {
        Count(message);
        return message.id == msg::WM_WORKERRESULT && message.wParam == msg::WR_BATCH_NEXT ? 0 : 1;
    }
    void Post(msg::WindowMessage message) override { Count(message); }

    long Batches() const { return batches_; }
    void Clear() { batches_ = 0; }

private:
    void Count(const msg::WindowMessage& message)
    {
        if (message.id == msg::WM_WORKERRESULT && message.wParam == msg::WR_BATCH_NEXT)
            ++batches_;
    }

    std::atomic<long> batches_{0};
};

struct Spread {
    double median, low, high;
};

Spread Of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The Outbox's rows in batches of 1000, in the order the send takes them,
// each a JSON list of ids; read before the floor's clock starts.
std::vector<std::string> BatchIds(sqlite3* db)
{
    std::vector<std::string> batches;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT pkId FROM tblOutbox ORDER BY message, pkId;", -1, &select, nullptr);
    int inBatch = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        if (inBatch == 0)
            batches.emplace_back("[");
        else
            batches.back() += ',';
        batches.back() += std::to_string(sqlite3_column_int64(select, 0));
        if (++inBatch == 1000) {
            batches.back() += ']';
            inBatch = 0;
        }
    }
    if (inBatch != 0)
        batches.back() += ']';
    sqlite3_finalize(select);
    return batches;
}

// The floor: each batch's rows copied to Sent Items and deleted from the
// Outbox in one transaction, nothing else. Seconds for all batches.
double FileFloor(sqlite3* db, const std::vector<std::string>& batches)
{
    sqlite3_stmt* copy = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblSentItems(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
                       "`SENTTIME`, `FKSTATUSID`, `STATUSTIME`) SELECT `PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, "
                       "`SIZE`, `CODING`, `BATCH`, strftime('%s','now'), 0, strftime('%s','now') FROM tblOutbox "
                       "WHERE pkId IN (SELECT value FROM json_each(?1));",
                       -1, &copy, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM tblOutbox WHERE pkId IN (SELECT value FROM json_each(?1));", -1, &remove,
                       nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& ids : batches) {
        Exec(db, "BEGIN IMMEDIATE;");
        for (sqlite3_stmt* s : {copy, remove}) {
            sqlite3_bind_text(s, 1, ids.data(), static_cast<int>(ids.size()), SQLITE_STATIC);
            if (sqlite3_step(s) != SQLITE_DONE)
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
            sqlite3_reset(s);
        }
        Exec(db, "COMMIT;");
    }
    const double s = Seconds(std::chrono::steady_clock::now() - t0);
    sqlite3_finalize(copy);
    sqlite3_finalize(remove);
    return s;
}

// One size, in a process of its own; 0 when every round filed every row.
int RunSize(int rows, uint16_t port, int commands, int answers, const std::filesystem::path& dump)
{
    testsupport::IsolatedUserDirs dirs;
    std::filesystem::create_directories(dirs.config() / "Messenger");
    std::ofstream(dirs.config() / "Messenger" / "messenger.conf")
        << "gateway_host = gateway.test\nconnect_host = 127.0.0.1\nport = " << port << "\n";
    testsupport::TestDatabase store;
    msg::CTcpIpClient client(store.language(), nullptr, msg::LoadConfig(), {});
    client.SetAccount("bench", "secret");
    client.SetClientAppId("AbCdEfGhIjKlMnOpQrSt-_");
    auto window = std::make_shared<CountingWindow>();
    client.SetStatusWindow(window);

    const std::string fill =
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(rows)
        + ") INSERT INTO tblOutbox(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, `CREATEDTIME`, "
          "`ISNEW`) SELECT 'Shop', '49151' || printf('%07d', i), 'Contact ' || i, 'Dear customer, campaign ' || "
          "((i - 1) / " + std::to_string(rows / 40) + ") || ' has started.', 40, 1, 'B', 0, 1 FROM k;";
    const int batches = (rows + 999) / 1000;
    const auto tablesHold = [&](const std::string& outbox, const std::string& sent) {
        return store.Value("SELECT count(*) FROM tblOutbox") == outbox
               && store.Value("SELECT count(*) FROM tblSentItems") == sent;
    };
    std::vector<double> rates, batchMs, floorMs, ratios;
    long sendPeakKb = 0;
    bool checked = true;
    for (int round = 0; round < kRounds; ++round) {
        store.Exec("DELETE FROM tblSentItems; DELETE FROM tblOutbox;");
        store.Exec(fill);
        window->Clear();
        const auto t0 = std::chrono::steady_clock::now();
        const int filed = msg::SendOutboxThread(client, store.db());
        const double s = Seconds(std::chrono::steady_clock::now() - t0);
        rates.push_back(filed / s);
        batchMs.push_back(s * 1000 / batches);
        // Every batch's results were kept on disk and, once filed, let go.
        const auto kept = msg::CKeptResults::FileOf(store.path());
        checked = checked && filed == rows && window->Batches() == batches && tablesHold("0", std::to_string(rows))
                  && std::filesystem::exists(kept) && std::filesystem::file_size(kept) == 0;
        if (round == 0)
            sendPeakKb = PeakRssKb();

        // The floor on the same file, rounds interleaved with the send's so
        // that both meet the same load of the machine.
        store.Exec("DELETE FROM tblSentItems;");
        store.Exec(fill);
        const auto ids = BatchIds(store.handle());
        floorMs.push_back(FileFloor(store.handle(), ids) * 1000 / batches);
        ratios.push_back(batchMs.back() / floorMs.back());   // the round's own pair
        checked = checked && static_cast<int>(ids.size()) == batches && tablesHold("0", std::to_string(rows));
        char c = round == kRounds - 1 ? 'd' : 'c';
        (void)!::write(commands, &c, 1);
        (void)!::read(answers, &c, 1);
    }
    const long peakKb = sendPeakKb;

    const auto requests = ReadDump(dump);
    std::vector<double> baseRates;
    std::size_t posted = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& raw : requests) {
            msg::CRequestText request;
            request.Append(raw);
            msg::GatewayReply reply;
            posted += client.Exchange(request, nullptr, reply) ? 1 : 0;
        }
        baseRates.push_back(rows / Seconds(std::chrono::steady_clock::now() - t0));
        char c = 'c';
        (void)!::write(commands, &c, 1);
        (void)!::read(answers, &c, 1);
    }
    const Spread send = Of(rates), base = Of(baseRates), perBatch = Of(batchMs), floor = Of(floorMs),
                 ratio = Of(ratios);
    std::printf("%8d rows: send %.0f messages/s (%.0f..%.0f), %.2f ms per batch (%.2f..%.2f); "
                "filing floor %.2f ms per batch (%.2f..%.2f), send/floor %.2f (per round %.2f, %.2f..%.2f); "
                "bare exchange %.0f messages/s (%.0f..%.0f), %.2f ms per batch, exchange/send %.2f; "
                "peak RSS %ld kB, tables %s; store: journal %s, synchronous %s\n",
                rows, send.median, send.low, send.high, perBatch.median, perBatch.low, perBatch.high, floor.median,
                floor.low, floor.high, perBatch.median / floor.median, ratio.median, ratio.low, ratio.high, base.median, base.low, base.high,
                1000.0 / base.median * 1000, base.median / send.median, peakKb, checked ? "checked" : "WRONG",
                store.Value("PRAGMA journal_mode").c_str(), store.Value("PRAGMA synchronous").c_str());
    std::fflush(stdout);
    return checked && posted == requests.size() * kRounds ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes = {100000, 1000000};
    if (argc > 1)
        sizes = {std::atoi(argv[1])};
    testsupport::TempDir dir;
    const auto dump = dir / "requests.bin";
    int toGateway[2], fromGateway[2];
    if (::pipe(toGateway) != 0 || ::pipe(fromGateway) != 0)
        return 2;
    const pid_t gateway = ::fork();
    if (gateway == 0) {
        ::close(toGateway[1]);
        RunGateway(fromGateway[1], toGateway[0], dump);
        ::_exit(0);
    }
    ::close(toGateway[0]);
    uint16_t port = 0;
    if (::read(fromGateway[0], &port, sizeof port) != sizeof port)
        return 2;
    int result = 0;
    for (const int rows : sizes) {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(RunSize(rows, port, toGateway[1], fromGateway[0], dump));
        int status = 0;
        ::waitpid(child, &status, 0);
        result |= WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    ::close(toGateway[1]);
    ::waitpid(gateway, nullptr, 0);
    return result;
}

// Sends 100,000 Outbox rows (100 batches) through the fake gateway and prints
// messages per second (the rows are 40 texts of 2,500 recipients each, as the
// composer writes them: one run of rows per text);
// messages per second; then posts the same 100 requests again with no
// database work (no selection, no request building, no filing) as the
// baseline of the bare exchange, and prints the ratio of the two.

#include "core/gateway/TcpIpClient.h"
#include "core/gateway/TrafficLog.h"
#include "core/gateway/WorkerResult.h"
#include "core/gateway/Workers.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 100000;

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main()
{
    testsupport::IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    gateway.WriteConfig(dirs.config());
    testsupport::TestDatabase store;
    store.Exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(kRows)
               + ") INSERT INTO tblOutbox(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
                 "`CREATEDTIME`, `ISNEW`) SELECT 'Shop', '49151' || printf('%07d', i), 'Contact ' || i, "
                 "'Dear customer, campaign ' || ((i - 1) / 2500) || ' has started.', 40, 1, 'B', 0, 1 FROM k;");

    msg::CTrafficLog log(dirs.data() / "log.log");
    msg::CTcpIpClient client(store.language(), &log, msg::LoadConfig(), {});
    client.SetAccount("bench", "secret");
    client.SetClientAppId("AbCdEfGhIjKlMnOpQrSt-_");
    auto window = std::make_shared<testsupport::RecordingTarget>();
    window->SetAnswer([](const msg::WindowMessage& m) -> intptr_t { return m.wParam == msg::WR_BATCH_NEXT ? 0 : 1; });
    client.SetStatusWindow(window);

    const auto t0 = std::chrono::steady_clock::now();
    const int filed = msg::SendOutboxThread(client, store.db());
    const double sendSeconds = Seconds(std::chrono::steady_clock::now() - t0);

    const auto requests = gateway.RequestsTo(testsupport::kSendPath);
    gateway.ClearRecords();
    const auto t1 = std::chrono::steady_clock::now();
    std::size_t posted = 0;
    for (const auto& r : requests) {
        msg::CRequestText request;
        request.Append(r.raw);
        msg::GatewayReply reply;
        posted += client.Exchange(request, window, reply) ? 1 : 0;
    }
    const double baseSeconds = Seconds(std::chrono::steady_clock::now() - t1);

    std::printf("send_outbox: %d rows filed in %zu requests, %.3f s, %.0f messages/s\n", filed, requests.size(),
                sendSeconds, filed / sendSeconds);
    std::printf("baseline:    %zu requests posted with no database work, %.3f s, %.0f messages/s\n", posted,
                baseSeconds, kRows / baseSeconds);
    std::printf("ratio:       %.2f (send time / baseline time)\n", sendSeconds / baseSeconds);
    return filed == kRows && posted == requests.size() ? 0 : 1;
}

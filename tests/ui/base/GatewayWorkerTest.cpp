// A gateway job on a worker: the window's thread goes on handling events,
// Finished comes on that thread, and Cancel ends a held exchange.

#include "core/gateway/TcpIpClient.h"
#include "core/lang/LanguageTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "ui/base/GatewayWorker.h"

#include "QtTestMain.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

class GatewayWorkerTest : public QObject {
    Q_OBJECT
private slots:
    void jobRunsOffTheWindowThreadAndCancelEndsIt();
};

void GatewayWorkerTest::jobRunsOffTheWindowThreadAndCancelEndsIt()
{
    testsupport::IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    testsupport::ReplyShape held;
    held.delay = std::chrono::minutes(5);
    gateway.SetShape(testsupport::kCommandPath, held);
    msg::CLanguageTable texts;
    testsupport::LoadProjectLanguage(texts);
    msg::MessengerConfig config;
    config.connectHost = "127.0.0.1";
    config.port = gateway.Port();
    config.idleTimeoutMs = 300000;
    msg::CTcpIpClient client(texts, nullptr, config, msg::ProxySettings{});
    client.SetAccount("anna", "pw");

    CGatewayWorker worker(client);
    QSignalSpy finished(&worker, &CGatewayWorker::Finished);
    std::atomic<bool> offThread{false};
    QVERIFY(worker.Start([&] {
        offThread = QThread::currentThread() != qApp->thread();
        return client.RequestCredits(nullptr) + 10;
    }));
    QVERIFY(worker.IsRunning());
    QVERIFY(!worker.Start([] { return 0; }));   // one job at a time

    // The window's thread keeps handling events while the exchange waits.
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(gateway.Requests().size() == 1, 10000);
    QTRY_VERIFY(ticks >= 3);
    QVERIFY(worker.IsRunning());
    QVERIFY(finished.isEmpty());

    worker.Cancel();
    QVERIFY(!worker.IsRunning());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toInt(), 10);   // the credit was not read
    QVERIFY(offThread.load());
    QVERIFY(!client.IsBusy());

    // The worker takes the next job once the last one has ended.
    QVERIFY(worker.Start([] { return 7; }));
    worker.Wait();
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished[1][0].toInt(), 7);
}

UI_TEST_CLASS(GatewayWorkerTest)
#include "GatewayWorkerTest.moc"

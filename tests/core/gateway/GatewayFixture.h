#pragma once
// Shared set-up of the gateway tests: isolated user folders, a fake gateway
// that messenger.conf points at, the project's language texts, a traffic log
// and a client on them.

#include "core/gateway/TcpIpClient.h"
#include "core/gateway/TrafficLog.h"
#include "core/gateway/WorkerResult.h"
#include "core/lang/LanguageTable.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gwtest {

inline const std::string kUser = "user 1";
inline const std::string kPassword = "p&ss w\xC3\xB6rd+9";          // p&ss wörd+9
inline const std::string kPasswordOnWire = "p%26ss%20w%C3%B6rd%2B9";
// Inside the send document: XML-escaped once, then percent-encoded.
inline const std::string kPasswordInDocument = "p%26amp%3Bss%20w%C3%B6rd%2B9";
inline const std::string kAppId = "AbCdEfGhIjKlMnOpQrSt-_";
inline const std::string kGatewayHost = "gateway.test";
inline const std::string kUserAgent = "User-Agent: Quelvix Messenger/2.3.0.545\r\n";

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::LoadProjectLanguage(texts);
        gateway.WriteConfig(dirs.config(), kGatewayHost, extraConfig);
        log = std::make_unique<msg::CTrafficLog>(dirs.data() / "log.log");
        client = MakeClient();
        client->SetAccount(kUser, kPassword);
        client->SetClientAppId(kAppId);
    }

    std::unique_ptr<msg::CTcpIpClient> MakeClient(const msg::ProxySettings& proxy = {})
    {
        return std::make_unique<msg::CTcpIpClient>(texts, log.get(), msg::LoadConfig(), proxy);
    }

    // Status texts the target received, in order.
    static std::vector<std::u16string> StatusTexts(const testsupport::RecordingTarget& target)
    {
        std::vector<std::u16string> out;
        for (const auto& m : target.MessagesWithId(msg::WM_WORKERRESULT))
            if (m.wParam == msg::WR_STATUS_TEXT)
                out.push_back(m.text);
        return out;
    }

    std::u16string Text(const char16_t* key) const { return texts.LookupText(key); }

    std::string extraConfig;
    testsupport::IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    msg::CLanguageTable texts;
    std::unique_ptr<msg::CTrafficLog> log;
    std::unique_ptr<msg::CTcpIpClient> client;
    std::shared_ptr<testsupport::RecordingTarget> window = std::make_shared<testsupport::RecordingTarget>();
};

// The send worker's set-up: the client's status window is the progress
// dialog, which lets every batch go, and a store with an Outbox.
class SendWorkerTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        client->SetStatusWindow(window);
        // The progress dialog answers 1 to everything but a batch it lets go.
        window->SetAnswer([](const msg::WindowMessage& m) -> intptr_t { return m.wParam == msg::WR_BATCH_NEXT ? 0 : 1; });
    }

    // n rows: `texts` texts in turn, two senders, coding 1.
    void AddRows(int n, int texts = 3)
    {
        store.Exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(n)
                   + ") INSERT INTO tblOutbox(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
                     "`CREATEDTIME`, `ISNEW`) SELECT CASE i % 2 WHEN 0 THEN 'ACME' ELSE 'Shop' END, "
                     "'49151' || printf('%07d', i), 'Contact ' || i, 'Text ' || (i % " + std::to_string(texts)
                   + "), 6, 1, 'B1', 0, 1 FROM k;");
    }

    int Count(const char* table) { return std::stoi(store.Value(std::string("SELECT count(*) FROM ") + table)); }

    std::vector<msg::WindowMessage> Reports() const
    {
        std::vector<msg::WindowMessage> out;
        for (const auto& m : window->MessagesWithId(msg::WM_WORKERRESULT))
            if (m.wParam != msg::WR_STATUS_TEXT)
                out.push_back(m);
        return out;
    }

    testsupport::TestDatabase store;
};

} // namespace gwtest

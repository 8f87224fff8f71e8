#pragma once
// What a window needs to talk to the fake gateway: private user folders, the
// fake, a real database and a gateway client pointed at the fake, bundled as
// the application's objects.

#include "core/gateway/TcpIpClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "ui/base/AppObjects.h"
#include "ui/base/LangText.h"

#include <memory>

namespace uitest {

struct GatewayWorld {
    testsupport::IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    testsupport::TestDatabase database;
    std::unique_ptr<msg::CTcpIpClient> client;
    AppObjects app;

    explicit GatewayWorld(int idleTimeoutMs = 5000)
    {
        msg::MessengerConfig config;
        config.connectHost = "127.0.0.1";
        config.port = gateway.Port();
        config.gatewayHost = "gateway.test";
        config.connectTimeoutMs = 5000;
        config.idleTimeoutMs = idleTimeoutMs;
        client = std::make_unique<msg::CTcpIpClient>(database.language(), nullptr, config, msg::ProxySettings{});
        app.language = &database.language();
        app.db = &database.db();
        app.gateway = client.get();
    }

    QString Text(const char* key) { return LangText(database.language(), key); }
};

} // namespace uitest

#pragma once
// What the service-control and schedule-dialog tests share: one set of ODBC
// data sources for the whole program (unixODBC reads its configuration once
// per process), private user folders, a client database and gateway client,
// and recorded message boxes.

#include "core/gateway/TcpIpClient.h"
#include "core/settings/AppSettings.h"
#include "platform/registry/RegistryKey.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"
#include "ui/app/AppObjects.h"
#include "ui/app/LangText.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"

#include <QStringList>

#include <filesystem>
#include <memory>
#include <string>

namespace servicetest {

// A name of 100 bytes: one more than the settings record holds.
inline const std::string kLongDsn = std::string(100, 'L');

struct DataSources {
    testsupport::TempDir files;
    testsupport::OdbcSources sources;

    DataSources()
    {
        const auto shop = files / "shop.db";
        testsupport::ExecOnFile(shop, "CREATE TABLE q (f TEXT, t TEXT, m TEXT);"
                                      "INSERT INTO q VALUES ('Shop', '+4917012345678', 'Your order is ready');");
        sources.AddSqliteSource("Shop", shop);
        sources.AddSqliteSource("Sales", files / "sales.db");
        sources.AddSqliteSource("Sales2", files / "sales2.db");
        sources.AddSqliteSource("orders", files / "orders.db");
        // A folder that does not exist: the driver cannot make the file.
        sources.AddSqliteSource("Broken", files / "missing" / "folder" / "broken.db");
        sources.AddSqliteSource(kLongDsn, files / "long.db");
    }
};

// Made before any test lists data sources or starts the service.
inline DataSources& Sources()
{
    static DataSources sources;
    return sources;
}

class ModalHook {
public:
    explicit ModalHook(CModal::Hook hook) { CModal::SetHook(std::move(hook)); }
    ~ModalHook() { CModal::SetHook({}); }
};

// Message boxes answered with OK and kept.
class Boxes {
public:
    Boxes()
    {
        CMessageBox::SetHandler([this](const CMessageBox::Request& r) {
            texts_ << r.text;
            return QMessageBox::Ok;
        });
    }
    ~Boxes() { CMessageBox::SetHandler({}); }
    const QStringList& Texts() const { return texts_; }
    void Clear() { texts_.clear(); }

private:
    QStringList texts_;
};

inline std::string StoredRecord()
{
    auto key = platform::RegistryKey::OpenOrCreate(msg::kAppSettingsKey);
    std::string bytes;
    if (key)
        key->QueryValue(msg::kAppSettingsValue, bytes);
    return bytes;
}

// A logged-in client with its database, in folders of its own.
struct ClientWorld {
    testsupport::IsolatedUserDirs dirs;
    testsupport::TestDatabase database;
    std::unique_ptr<msg::CTcpIpClient> client;
    AppObjects app;
    Boxes boxes;

    ClientWorld()
    {
        Sources();
        msg::MessengerConfig config;
        config.connectHost = "127.0.0.1";
        client = std::make_unique<msg::CTcpIpClient>(database.language(), nullptr, config,
                                                     msg::ProxySettings{});
        client->SetAccount("jane", "Pa55-Secret");
        client->SetClientAppId("Qm9vb3Rz");
        app.language = &database.language();
        app.db = &database.db();
        app.gateway = client.get();
    }

    QString Text(const char* key) { return LangText(database.language(), key); }
};

} // namespace servicetest

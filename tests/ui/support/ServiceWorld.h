#pragma once
// What the service-control, schedule-dialog and frame tests share: one set
// of ODBC data sources for the whole program (unixODBC reads its
// configuration once per process), private user folders, a client database
// and gateway client, recorded message boxes, and the real qx-service
// (QX_SERVICE_PROGRAM) installed under those folders.

#include "core/gateway/TcpIpClient.h"
#include "core/settings/AppSettings.h"
#include "platform/paths/Xdg.h"
#include "platform/registry/RegistryKey.h"
#include "platform/svc/ServiceManager.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"
#include "ui/base/AppObjects.h"
#include "ui/base/LangText.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"
#include "ui/frame/ServiceControl.h"

#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace servicetest {

constexpr int kWaitMs = 30000;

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
    // Where the service writes its log: the client's data folder.
    std::filesystem::path ServiceLogPath()
    {
        return platform::DataHome() / database.language().LookupUtf8("STR_MANUFACTURER") / "Messenger" /
               "qx-service.log";
    }
    // A box of a failure the service reported: its text, then where the
    // service's log tells why.
    QString ServiceBox(const char* key)
    {
        return Text(key) + QStringLiteral("\n") +
               InsertValues(Text("SVC_SEE_LOG"), {QString::fromStdString(ServiceLogPath().string())});
    }
};

// The real qx-service under this test's folders; never left running.
struct ServiceRig {
    ClientWorld world;
    QWidget window;
    std::filesystem::path logPath;

    ServiceRig()
    {
        // Where the service logs: the client's data folder, which is the
        // client's to make.
        logPath = world.ServiceLogPath();
        std::filesystem::create_directories(logPath.parent_path());
    }

    ~ServiceRig()
    {
        if (auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess)) {
            if (auto service = manager->OpenService(CServiceControl::kServiceName, platform::kServiceAllAccess)) {
                platform::ServiceStatus status;
                service->Control(platform::kServiceControlStop, status, kWaitMs);
            }
        }
    }

    bool Install()
    {
        QProcess program;
        program.start(QStringLiteral(QX_SERVICE_PROGRAM), {QStringLiteral("-install")});
        return program.waitForFinished(kWaitMs) &&
               program.readAllStandardOutput() == QByteArrayLiteral("Service installed!\n");
    }

    std::string Log() const { return testsupport::ReadFileBytes(logPath); }

    // Waits until the service's log holds the text after `from`.
    bool LogHas(const std::string& text, size_t from = 0)
    {
        return QTest::qWaitFor([&] {
            const std::string log = Log();
            return log.size() > from && log.find(text, from) != std::string::npos;
        }, kWaitMs);
    }
};

// The texts appear in this order in `log`, from `from` on.
inline bool InOrder(const std::string& log, const std::vector<std::string>& texts, size_t from = 0)
{
    size_t at = from;
    for (const std::string& text : texts) {
        at = log.find(text, at);
        if (at == std::string::npos)
            return false;
        at += text.size();
    }
    return true;
}

} // namespace servicetest

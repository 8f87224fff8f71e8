#pragma once
// The application object: owns the client's long-lived objects (database,
// gateway client, traffic log, language table, menu icons, logos) and runs
// start-up and shutdown in their fixed order.

#include "core/settings/Config.h"
#include "ui/base/AppObjects.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/BitmapMask.h"

#include <QObject>
#include <QPixmap>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class CMainFrame;
class CSingleInstance;

namespace msg {
class CLanguageTable;
class CMessageDb;
class CTcpIpClient;
class CTrafficLog;
}

class CKRApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::filesystem::path programDir;           // default: the program's folder
        std::optional<msg::MessengerConfig> config;  // default: LoadConfig()
        QString instanceSocket;                      // default: CSingleInstance's
    };

    CKRApp();
    explicit CKRApp(Options options);
    ~CKRApp() override;

    // Start-up. False ends the process without a main window; HandedOver()
    // then tells whether another running instance took over.
    bool InitInstance();
    // Shutdown: closes the main window and frees the owned objects. 0.
    int ExitInstance();
    bool HandedOver() const { return handedOver_; }

    // Frees, in this order, the database, the gateway client, the traffic log
    // and the language table.
    void FreeAppObjects();

    const AppObjects& Objects() const { return objects_; }
    msg::CLanguageTable* Language() const { return language_.get(); }
    msg::CMessageDb* Database() const { return db_.get(); }
    msg::CTcpIpClient* Gateway() const { return gateway_.get(); }
    msg::CTrafficLog* TrafficLog() const { return log_.get(); }
    CMainFrame* MainFrame() const { return frame_.get(); }
    CSingleInstance* Instance() const { return instance_.get(); }
    const std::filesystem::path& DataDir() const { return dataDir_; }
    const BitmapMask& MainLogo() const { return mainLogo_; }
    const QPixmap& MenuLogo() const { return menuLogo_; }
    const CMenuIconTable& MenuIcons() const { return menuIcons_; }

    // Language texts and icons for a menu before it is shown.
    void LocalizeMenu(QWidget* menu) const;
    void ShowAboutBox();

    // The data folder: <data home>/<manufacturer>/Messenger. Nullopt when the
    // manufacturer text is empty or is not a plain folder name.
    static std::optional<std::filesystem::path> DataFolder(const std::string& manufacturer);

    // One unusable line of messenger.conf in the language's words: file,
    // line, key, and the value in effect instead.
    static QString ConfigProblemLine(const msg::CLanguageTable& language,
                                     const msg::ConfigProblem& problem);

private:
    bool LoadResources();
    // One box listing every unusable line; start-up goes on with the values in effect.
    void ReportConfigProblems(const std::vector<msg::ConfigProblem>& problems);
    bool OpenDataFolder();
    bool FirstLogin();
    void BringToFront();
    void ShowStartupError(const QString& text);

    Options options_;
    msg::MessengerConfig config_;
    AppObjects objects_;

    std::unique_ptr<CSingleInstance> instance_;
    bool handedOver_ = false;

    // Owned, freed by FreeAppObjects in this order.
    std::unique_ptr<msg::CMessageDb> db_;
    std::unique_ptr<msg::CTcpIpClient> gateway_;
    std::unique_ptr<msg::CTrafficLog> log_;
    std::unique_ptr<msg::CLanguageTable> language_;

    CMenuIconTable menuIcons_;
    BitmapMask mainLogo_;
    QPixmap menuLogo_;
    std::filesystem::path dataDir_;
    std::unique_ptr<CMainFrame> frame_;
};

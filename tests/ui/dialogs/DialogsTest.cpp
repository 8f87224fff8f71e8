#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/lang/LanguageTable.h"
#include "core/settings/AppSettings.h"
#include "platform/registry/RegistryKey.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "ui/app/LangText.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/Modal.h"
#include "ui/dialogs/OptionsDlg.h"

#include "Artifacts.h"
#include "QtTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

using testsupport::FakeGateway;
using testsupport::IsolatedUserDirs;
using testsupport::TestDatabase;

namespace {

class ModalHook {
public:
    explicit ModalHook(CModal::Hook hook) { CModal::SetHook(std::move(hook)); }
    ~ModalHook() { CModal::SetHook({}); }
};

std::string StoredRecord()
{
    auto key = platform::RegistryKey::OpenOrCreate(msg::kAppSettingsKey);
    std::string bytes;
    if (key)
        key->QueryValue(msg::kAppSettingsValue, bytes);
    return bytes;
}

uint32_t U32At(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// Everything a login needs: private folders, the fake gateway with one
// account, a database and a gateway client pointed at the fake.
struct LoginWorld {
    IsolatedUserDirs dirs;
    FakeGateway gateway;
    TestDatabase database;
    std::unique_ptr<msg::CTcpIpClient> client;
    AppObjects app;

    LoginWorld()
    {
        gateway.SetAccount("J\xC3\xBCrgen", "pw-1");
        msg::MessengerConfig config;
        config.connectHost = "127.0.0.1";
        config.port = gateway.Port();
        config.gatewayHost = "gateway.test";
        config.connectTimeoutMs = 5000;
        config.idleTimeoutMs = 5000;
        client = std::make_unique<msg::CTcpIpClient>(database.language(), nullptr, config,
                                                     msg::ProxySettings{});
        app.language = &database.language();
        app.db = &database.db();
        app.gateway = client.get();
    }

    // Runs a login dialog; `drive` acts on it in place of the user.
    int Run(std::function<void(CLoginDlg&)> drive, bool autoLogin = true, int* shown = nullptr)
    {
        CLoginDlg dialog(app);
        dialog.SetAutoLogin(autoLogin);
        ModalHook hook([&](QDialog& d) {
            if (shown)
                ++*shown;
            drive(static_cast<CLoginDlg&>(d));
            return d.result();
        });
        return dialog.DoModal();
    }
};

void Fill(CLoginDlg& d, const QString& user, const QString& password, bool remember)
{
    d.UserEdit()->SetText(user);
    d.PasswordEdit()->SetText(password);
    d.RememberBox()->setChecked(remember);
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void optionsStoreTheProxyBytes();
    void optionsUncheckedStoresNoProxy();
    void optionsCancelChangesNothing();
    void optionsPortStaysInRange();
    void loginRemembersOnlyASuccessfulLogin();
    void loginWithRememberedPasswordRunsByItself();
    void firstRunFormForgetsTheRememberedAccount();
    void partialLoginCancelledLeavesClientLoggedOut();
    void tooLongPasswordIsNotRemembered();
    void secondLoginKeepsTheApplicationId();
    void loginLinkOpensTheProxyOptions();
    void aboutBoxTitle();
};

void DialogsTest::optionsStoreTheProxyBytes()
{
    LoginWorld world;
    const int result = [&] {
        COptionsDlg dialog(*world.app.language, world.client.get());
        ModalHook hook([](QDialog& d) {
            auto& o = static_cast<COptionsDlg&>(d);
            if (o.AddressEdit()->isEnabled())
                return int(QDialog::Rejected);
            o.UseProxyBox()->click();
            o.AddressEdit()->setText(QStringLiteral("192.168.1.10"));
            o.PortEdit()->setValue(8080);
            o.BypassBox()->setChecked(true);
            o.show();
            if (QTest::qWaitForWindowExposed(&o))
                uitest::SaveScreenshot(o, QStringLiteral("options_dialog"));
            o.OkButton()->click();
            return d.result();
        });
        return dialog.DoModal();
    }();
    QCOMPARE(result, int(QDialog::Accepted));
    const std::string record = StoredRecord();
    QCOMPARE(record.size(), msg::kAppSettingsSize);
    QCOMPARE(uint8_t(record[0]), uint8_t(0x90));   // 8080, little-endian
    QCOMPARE(uint8_t(record[1]), uint8_t(0x1F));
    QCOMPARE(uint8_t(record[2]), uint8_t(1));      // bypass
    QCOMPARE(U32At(record, 4), 0xC0A8010Au);        // 192.168.1.10 in host order
    QVERIFY(world.client->ViaProxy());
    QCOMPARE(world.client->ProxyHost(), std::string("192.168.1.10"));
    QCOMPARE(world.client->ProxyPort(), uint16_t(8080));

    // Opened again, the dialog shows what was stored.
    COptionsDlg again(*world.app.language, world.client.get());
    bool checked = false, bypass = false;
    QString address;
    int port = -1;
    ModalHook hook([&](QDialog& d) {
        auto& o = static_cast<COptionsDlg&>(d);
        checked = o.UseProxyBox()->isChecked();
        address = o.AddressEdit()->text();
        port = o.PortEdit()->value();
        bypass = o.BypassBox()->isChecked();
        return int(QDialog::Rejected);
    });
    again.DoModal();
    QVERIFY(checked && bypass);
    QCOMPARE(address, QStringLiteral("192.168.1.10"));
    QCOMPARE(port, 8080);
}

void DialogsTest::optionsUncheckedStoresNoProxy()
{
    LoginWorld world;
    msg::AppSettings record;
    record.proxyAddress = 0xC0A8010A;
    record.proxyPort = 3128;
    QVERIFY(msg::WriteAppSettings(record));
    world.client->Configure();
    QVERIFY(world.client->ViaProxy());

    COptionsDlg dialog(*world.app.language, world.client.get());
    bool enabledBefore = false, enabledAfter = true;
    ModalHook hook([&](QDialog& d) {
        auto& o = static_cast<COptionsDlg&>(d);
        enabledBefore = o.UseProxyBox()->isChecked() && o.AddressEdit()->isEnabled();
        o.UseProxyBox()->click();
        enabledAfter = o.AddressEdit()->isEnabled() || o.PortEdit()->isEnabled();
        o.OkButton()->click();
        return d.result();
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Accepted));
    QVERIFY(enabledBefore);
    QVERIFY(!enabledAfter);
    const std::string stored = StoredRecord();
    QCOMPARE(U32At(stored, 4), 0u);
    QCOMPARE(uint8_t(stored[0]) | uint8_t(stored[1]) << 8, 0);
    QVERIFY(!world.client->ViaProxy());
}

void DialogsTest::optionsCancelChangesNothing()
{
    LoginWorld world;
    msg::AppSettings record;
    record.proxyAddress = 0x0A000001;
    record.proxyPort = 8888;
    QVERIFY(msg::WriteAppSettings(record));
    const std::string before = StoredRecord();

    COptionsDlg dialog(*world.app.language, world.client.get());
    ModalHook hook([](QDialog& d) {
        auto& o = static_cast<COptionsDlg&>(d);
        o.UseProxyBox()->click();
        o.CancelButton()->click();
        return d.result();
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Rejected));
    QCOMPARE(StoredRecord(), before);
    QVERIFY(!world.client->ViaProxy());   // the client was never told
}

void DialogsTest::optionsPortStaysInRange()
{
    LoginWorld world;
    COptionsDlg dialog(*world.app.language, world.client.get());
    ModalHook hook([](QDialog& d) {
        auto& o = static_cast<COptionsDlg&>(d);
        o.UseProxyBox()->click();
        o.AddressEdit()->setText(QStringLiteral("10.0.0.1"));
        QLineEdit* text = o.PortEdit()->findChild<QLineEdit*>();
        text->selectAll();
        QTest::keyClicks(text, QStringLiteral("70000"));
        o.OkButton()->click();
        return d.result();
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Accepted));
    const std::string stored = StoredRecord();
    const int port = uint8_t(stored[0]) | uint8_t(stored[1]) << 8;
    QVERIFY2(port == 7000, qPrintable(QString::number(port)));
    QCOMPARE(U32At(stored, 4), 0x0A000001u);
}

void DialogsTest::loginRemembersOnlyASuccessfulLogin()
{
    LoginWorld world;
    const QString user = QStringLiteral("J\u00FCrgen");
    int result = world.Run([&](CLoginDlg& d) {
        Fill(d, user, QStringLiteral("wrong"), true);
        d.OkButton()->click();
        QVERIFY(!d.IsEnded());
        QCoreApplication::processEvents();
        QCOMPARE(d.StatusLine()->text(),
                 LangText(*world.app.language, "TCP_LOGINFAILED").trimmed());
        d.CancelButton()->click();
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!world.client->IsLoggedIn());
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    QCOMPARE(msg::SettingsText(record.userName), std::string());
    QCOMPARE(msg::SettingsText(record.password), std::string());

    result = world.Run([&](CLoginDlg& d) {
        Fill(d, user, QStringLiteral("pw-1"), true);
        d.OkButton()->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(world.client->IsLoggedIn());
    msg::ReadAppSettings(record);
    QCOMPARE(QString::fromStdString(msg::SettingsText(record.userName)), user);
    QCOMPARE(msg::SettingsText(record.password), std::string("pw-1"));
    QVERIFY(StoredRecord().find("pw-1") == std::string::npos);
}

void DialogsTest::loginWithRememberedPasswordRunsByItself()
{
    LoginWorld world;
    msg::AppSettings record;
    QVERIFY(msg::SetSettingsText(record.userName, "J\xC3\xBCrgen"));
    QVERIFY(msg::SetSettingsText(record.password, "pw-1"));
    QVERIFY(msg::WriteAppSettings(record));
    int shown = 0;
    const int result = world.Run([](CLoginDlg&) {}, true, &shown);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(shown, 0);
    QCOMPARE(world.client->UserName(), std::string("J\xC3\xBCrgen"));
    QCOMPARE(world.client->SenderNames().back(), std::string("Alphanumeric"));
}

void DialogsTest::firstRunFormForgetsTheRememberedAccount()
{
    LoginWorld world;
    msg::AppSettings record;
    QVERIFY(msg::SetSettingsText(record.userName, "J\xC3\xBCrgen"));
    QVERIFY(msg::SetSettingsText(record.password, "pw-1"));
    record.proxyPort = 81;
    QVERIFY(msg::WriteAppSettings(record));
    int shown = 0;
    const int result = world.Run([](CLoginDlg& d) {
        QCOMPARE(d.UserEdit()->Text(), QString());
        d.CancelButton()->click();
    }, false, &shown);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(shown, 1);
    QVERIFY(world.gateway.Requests().empty());
    msg::AppSettings after;
    msg::ReadAppSettings(after);
    QCOMPARE(msg::SettingsText(after.userName), std::string());
    QCOMPARE(msg::SettingsText(after.password), std::string());
    QCOMPARE(after.proxyPort, uint16_t(81));
}

void DialogsTest::partialLoginCancelledLeavesClientLoggedOut()
{
    LoginWorld world;
    testsupport::ReplyShape cut;
    cut.cutAfter = 0;
    world.gateway.SetShape(testsupport::kSendersPath, cut);
    const int result = world.Run([&](CLoginDlg& d) {
        Fill(d, QStringLiteral("J\u00FCrgen"), QStringLiteral("pw-1"), false);
        d.OkButton()->click();
        QVERIFY(!d.IsEnded());
        // The credit was read: for now the client holds the account.
        QVERIFY(world.client->IsLoggedIn());
        QCOMPARE(world.client->SenderNames(), std::vector<std::string>{"Alphanumeric"});
        d.CancelButton()->click();
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!world.client->IsLoggedIn());
    QVERIFY(world.database.db().QueryRows("SELECT * FROM tblOptions;").empty());
}

void DialogsTest::tooLongPasswordIsNotRemembered()
{
    LoginWorld world;
    const std::string longPassword(msg::kMaxRememberedPassword + 1, 'p');
    world.gateway.SetAccount("anna", longPassword);
    const int result = world.Run([&](CLoginDlg& d) {
        Fill(d, QStringLiteral("anna"), QString::fromStdString(longPassword), true);
        d.OkButton()->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    QCOMPARE(msg::SettingsText(record.userName), std::string());
    QCOMPARE(msg::SettingsText(record.password), std::string());
}

void DialogsTest::secondLoginKeepsTheApplicationId()
{
    LoginWorld world;
    auto login = [&] {
        return world.Run([](CLoginDlg& d) {
            Fill(d, QStringLiteral("J\u00FCrgen"), QStringLiteral("pw-1"), false);
            d.OkButton()->click();
        });
    };
    QCOMPARE(login(), int(QDialog::Accepted));
    const auto first = world.database.db().QueryRows("SELECT `APPID`, `USERNAME` FROM tblOptions;");
    QCOMPARE(first.size(), size_t(1));
    QCOMPARE(first[0][1], std::string("J\xC3\xBCrgen"));
    QCOMPARE(world.client->ClientAppId(), first[0][0]);
    QCOMPARE(world.client->SenderNames(),
             (std::vector<std::string>{"ACME", "Shop42", "Alphanumeric"}));

    world.client->ClearAccount();
    QCOMPARE(login(), int(QDialog::Accepted));
    QCOMPARE(world.database.db().QueryRows("SELECT `APPID`, `USERNAME` FROM tblOptions;"), first);
    QCOMPARE(world.client->SenderNames(),
             (std::vector<std::string>{"ACME", "Shop42", "Alphanumeric"}));
}

void DialogsTest::loginLinkOpensTheProxyOptions()
{
    LoginWorld world;
    CLoginDlg dialog(world.app);
    int options = 0;
    ModalHook hook([&](QDialog& d) {
        if (qobject_cast<COptionsDlg*>(&d)) {
            ++options;
            return int(QDialog::Rejected);
        }
        auto& login = static_cast<CLoginDlg&>(d);
        emit login.ProxyLink()->linkActivated(QStringLiteral("#proxy"));
        login.CancelButton()->click();
        return d.result();
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Rejected));
    QCOMPARE(options, 1);
}

void DialogsTest::aboutBoxTitle()
{
    msg::CLanguageTable language;
    testsupport::LoadProjectLanguage(language);
    CAboutDlg about(language, nullptr);
    QCOMPARE(about.windowTitle(),
             InsertValues(LangText(language, "DLG_ABOUT_TITLE"), {QStringLiteral("KOLVE SMS SENDER")}));
    QVERIFY(about.windowTitle().contains(QStringLiteral("KOLVE SMS SENDER")));
    ModalHook hook([](QDialog& d) {
        static_cast<CAboutDlg&>(d).OkButton()->click();
        return d.result();
    });
    QCOMPARE(about.DoModal(), int(QDialog::Accepted));
}

UI_TEST_CLASS(DialogsTest)
#include "DialogsTest.moc"

/*
 * Tests the options dialog, the login dialog and the about box by running each through DoModal
 * with a hook that acts on the prepared dialog in place of a user. Proxy settings are checked in
 * two places. One is the raw settings record read from the registry key, where the port sits at
 * byte 0, the bypass flag at byte 2 and the address at byte 4. The other is the gateway client the
 * dialog updates. Login tests build a LoginWorld, which joins private user folders, a fake gateway
 * with one account, a test database and a client aimed at the fake. They then check the result
 * code, the status line, the remembered account and the tblOptions row.
 */
#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/http/ErrorWords.h"
#include "core/lang/LanguageTable.h"
#include "core/settings/AppSettings.h"
#include "platform/registry/RegistryKey.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "ui/base/LangText.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"
#include "ui/controls/SpinEdit.h"
#include "ui/dialogs/OptionsDlg.h"

#include "Artifacts.h"
#include "QtTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <memory>
#include <netdb.h>

using testsupport::FakeGateway;
using testsupport::IsolatedUserDirs;
using testsupport::TestDatabase;

namespace {

// Sets the CModal hook for its lifetime and clears it on destruction, so a hook from one test
// cannot reach the next.
class ModalHook {
public:
    explicit ModalHook(CModal::Hook hook) { CModal::SetHook(std::move(hook)); }
    ~ModalHook() { CModal::SetHook({}); }
};

// Records every message box instead of showing it.
class BoxRecorder {
public:
    BoxRecorder()
    {
        // Every box is answered with OK, and its text is kept in the order asked.
        CMessageBox::SetHandler([this](const CMessageBox::Request& r) {
            texts.push_back(r.text);
            return QMessageBox::Ok;
        });
    }
    ~BoxRecorder() { CMessageBox::SetHandler({}); }
    QStringList texts;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // Only watches: the filter never consumes an event.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The comparison is a bool, adding 1 for each paint event and 0 for anything else;
        // returning false lets the widget still handle every event.
        count += e->type() == QEvent::Paint;
        return false;
    }
};

// Reads the settings value as raw bytes; the string stays empty if the key cannot be opened or
// created.
std::string StoredRecord()
{
    auto key = platform::RegistryKey::OpenOrCreate(msg::kAppSettingsKey);
    std::string bytes;
    if (key)
        key->QueryValue(msg::kAppSettingsValue, bytes);
    return bytes;
}

// Reads 32 bits little-endian starting at offset at. Each char goes through uint8_t first, so
// bytes above 0x7F are not sign-extended. Bytes at to at + 3 must lie inside b. For example, 0A 01
// A8 C0 gives 0xC0A8010A.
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

    explicit LoginWorld(int idleTimeoutMs = 5000)
    {
        // The user name is given as UTF-8 bytes; the tests type the same name through a QString,
        // so its UTF-8 form must match this.
        gateway.SetAccount("J\xC3\xBCrgen", "pw-1");
        msg::MessengerConfig config;
        // connectHost aims the socket at the fake on the loopback address; the gateway's name is
        // set apart in gatewayHost.
        config.connectHost = "127.0.0.1";
        config.port = gateway.Port();
        config.gatewayHost = "gateway.test";
        config.connectTimeoutMs = 5000;
        // A caller can raise the idle time-out so that only a Cancel, not the client, can end a
        // held exchange.
        config.idleTimeoutMs = idleTimeoutMs;
        client = std::make_unique<msg::CTcpIpClient>(database.language(), nullptr, config,
                                                     msg::ProxySettings{});
        // app points into this object's members, so it is valid only while the world lives.
        app.language = &database.language();
        app.db = &database.db();
        app.gateway = client.get();
    }

    // Runs a login dialog; `drive` acts on it in place of the user.
    int Run(std::function<void(CLoginDlg&)> drive, bool autoLogin = true, int* shown = nullptr)
    {
        // The hook adds one to *shown for each modal run when a counter is given, lets drive act,
        // and returns the dialog's result at that point; the tests read that back as DoModal's
        // result.
        CLoginDlg dialog(app);
        dialog.SetAutoLogin(autoLogin);
        ModalHook hook([&](QDialog& d) {
            if (shown)
                ++*shown;
            // Every dialog run under this hook is taken to be a login dialog.
            drive(static_cast<CLoginDlg&>(d));
            return d.result();
        });
        return dialog.DoModal();
    }
};

// remember sets the box that asks for the account to be kept after a successful login.
void Fill(CLoginDlg& d, const QString& user, const QString& password, bool remember)
{
    d.UserEdit()->SetText(user);
    d.PasswordEdit()->SetText(password);
    d.RememberBox()->setChecked(remember);
}

// Clicks OK and lets the login run on its worker until it has ended.
void LogIn(CLoginDlg& d)
{
    // The login runs on a worker. QTRY polls for up to 15 s with the event loop running, so the
    // worker's results can reach the dialog.
    d.OkButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!d.IsLoggingIn(), 15000);
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void optionsStoreTheProxyBytes();
    void optionsUncheckedStoresNoProxy();
    void optionsCancelChangesNothing();
    void optionsRefuseInputThatDoesNotFit();
    void optionsPortStepsWithTheArrowKeys();
    void loginRemembersOnlyASuccessfulLogin();
    void loginWithRememberedPasswordRunsByItself();
    void firstRunFormForgetsTheRememberedAccount();
    void partialLoginCancelledLeavesClientLoggedOut();
    void tooLongLoginIsNotRemembered();
    void secondLoginKeepsTheApplicationId();
    void loginLinkOpensTheProxyOptions();
    void loginWaitingOnTheGatewayStaysResponsive();
    void loginStatusLineWrapsAndClearsOnEdit();
    void loginSaysWhyTheGatewayCannotBeReached();
    void aboutBoxTitle();
};

void DialogsTest::optionsStoreTheProxyBytes()
{
    LoginWorld world;
    const int result = [&] {
        COptionsDlg dialog(*world.app.language, world.client.get());
        ModalHook hook([](QDialog& d) {
            auto& o = static_cast<COptionsDlg&>(d);
            // If the proxy fields are already enabled, the click below would turn the proxy off.
            // The run is rejected instead, and the checks after it fail.
            if (o.AddressEdit()->isEnabled())
                return int(QDialog::Rejected);
            o.UseProxyBox()->click();
            o.AddressEdit()->setText(QStringLiteral("192.168.1.10"));
            o.PortEdit()->setText(QStringLiteral("8080"));
            o.BypassBox()->setChecked(true);
            o.show();
            // The screenshot is taken only once the window is exposed; a failed expose does not
            // fail the test.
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
    // 8080 is 0x1F90, stored low byte first.
    QCOMPARE(uint8_t(record[0]), uint8_t(0x90));   // 8080, little-endian
    QCOMPARE(uint8_t(record[1]), uint8_t(0x1F));
    QCOMPARE(uint8_t(record[2]), uint8_t(1));      // bypass
    QCOMPARE(U32At(record, 4), 0xC0A8010Au);        // 192.168.1.10 in host order
    // The client takes the new proxy at once, without being configured again.
    QVERIFY(world.client->ViaProxy());
    QCOMPARE(world.client->ProxyHost(), std::string("192.168.1.10"));
    QCOMPARE(world.client->ProxyPort(), uint16_t(8080));

    // Opened again, the dialog shows what was stored.
    COptionsDlg again(*world.app.language, world.client.get());
    bool checked = false, bypass = false;
    QString address, port;
    // The second run only records what the dialog shows, read from the stored record, and then
    // rejects.
    ModalHook hook([&](QDialog& d) {
        auto& o = static_cast<COptionsDlg&>(d);
        checked = o.UseProxyBox()->isChecked();
        address = o.AddressEdit()->text();
        port = o.PortEdit()->text();
        bypass = o.BypassBox()->isChecked();
        return int(QDialog::Rejected);
    });
    again.DoModal();
    QVERIFY(checked && bypass);
    QCOMPARE(address, QStringLiteral("192.168.1.10"));
    QCOMPARE(port, QStringLiteral("8080"));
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
        // Unchecking disables both fields. OK then stores address 0 and port 0, and the client
        // stops using a proxy.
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
    // The record is written but Configure is not called, so the client still goes direct. After
    // Cancel, both the record bytes and the client must be as they were.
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

// Input that does not fit is refused with a message naming the field; the
// dialog stays open with the text as typed, and nothing is stored.
void DialogsTest::optionsRefuseInputThatDoesNotFit()
{
    // Each case gives the texts to type, the language key of the expected refusal, and for an
    // accepted case the address and port expected in the record. In "a letter is never taken", the
    // port edit drops the typed 'o', so '8o80' arrives as 880 and is stored. Port 1 is the lowest
    // port taken, and 70000 is above 65535.
    const struct Case {
        const char* what;
        QString address, port;
        const char* refusal;   // nullptr: stored
        uint32_t storedAddress;
        uint16_t storedPort;
    } cases[] = {
        {"port above 16 bits", "10.0.0.1", "70000", "DLG_OPTIONS_ERR_PORT", 0, 0},
        {"a letter is never taken", "10.0.0.1", "8o80", nullptr, 0x0A000001u, 880},
        {"octet above 255", "300.1.2.3", "8080", "DLG_OPTIONS_ERR_ADDRESS", 0, 0},
        {"not numbers", "abc.def", "8080", "DLG_OPTIONS_ERR_ADDRESS", 0, 0},
        {"two numbers only", "10.1", "8080", "DLG_OPTIONS_ERR_ADDRESS", 0, 0},
        {"five numbers", "1.2.3.4.5", "8080", "DLG_OPTIONS_ERR_ADDRESS", 0, 0},
        {"empty address", "", "8080", "DLG_OPTIONS_ERR_NOADDRESS", 0, 0},
        {"address of no proxy", "0.0.0.0", "8080", "DLG_OPTIONS_ERR_NOADDRESS", 0, 0},
        {"emptied port: no proxy listens on 0", "10.0.0.1", "", "DLG_OPTIONS_ERR_PORT", 0, 0},
        {"port 0", "10.0.0.1", "0", "DLG_OPTIONS_ERR_PORT", 0, 0},
        {"port 1", "10.0.0.1", "1", nullptr, 0x0A000001u, 1},
        {"good values", "192.168.1.10", "3128", nullptr, 0xC0A8010Au, 3128},
    };
    for (const auto& c : cases) {
        LoginWorld world;
        msg::AppSettings record;
        record.proxyAddress = 0x0A090909;   // 10.9.9.9
        record.proxyPort = 81;
        QVERIFY(msg::WriteAppSettings(record));
        world.client->Configure();
        const std::string before = StoredRecord();
        BoxRecorder boxes;
        QString addressAfter, portAfter;
        bool endedAtOnce = true;
        COptionsDlg dialog(*world.app.language, world.client.get());
        ModalHook hook([&](QDialog& d) {
            auto& o = static_cast<COptionsDlg&>(d);
            // Each field is cleared, then typed key by key, so the edits see input as a user gives
            // it and the port edit can drop letters.
            for (auto [edit, text] : {std::pair{o.AddressEdit(), c.address}, std::pair{o.PortEdit(), c.port}}) {
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClicks(edit, text);
            }
            o.OkButton()->click();
            endedAtOnce = o.IsEnded();
            addressAfter = o.AddressEdit()->text();
            portAfter = o.PortEdit()->text();
            if (!endedAtOnce)
                o.CancelButton()->click();
            return d.result();
        });
        const int result = dialog.DoModal();
        if (c.refusal) {
            QVERIFY2(!endedAtOnce, c.what);
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(boxes.texts, QStringList{LangText(*world.app.language, c.refusal)});
            QVERIFY2(!boxes.texts[0].isEmpty(), c.what);
            QCOMPARE(addressAfter, c.address);   // left as typed
            QCOMPARE(portAfter, c.port);
            QVERIFY2(StoredRecord() == before, c.what);
            // The client still holds the address it loaded before the dialog opened.
            QCOMPARE(world.client->ProxyHost(), std::string("10.9.9.9"));
        } else {
            QVERIFY2(endedAtOnce, c.what);
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY2(boxes.texts.isEmpty(), c.what);
            const std::string stored = StoredRecord();
            QCOMPARE(U32At(stored, 4), c.storedAddress);
            QCOMPARE(uint16_t(uint8_t(stored[0]) | uint8_t(stored[1]) << 8), c.storedPort);
            QCOMPARE(world.client->ProxyPort(), c.storedPort);
        }
    }
}

void DialogsTest::optionsPortStepsWithTheArrowKeys()
{
    LoginWorld world;
    COptionsDlg dialog(*world.app.language, world.client.get());
    QStringList seen;
    ModalHook hook([&](QDialog& d) {
        auto& o = static_cast<COptionsDlg&>(d);
        if (!o.UseProxyBox()->isChecked())
            o.UseProxyBox()->click();
        o.AddressEdit()->setText(QStringLiteral("10.0.0.1"));
        o.PortEdit()->setText(QStringLiteral("65534"));
        // From 65534, the first Up reaches 65535, the second stays at the top of the port range,
        // and Down goes back to 65534, which OK stores.
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
            QTest::keyClick(o.PortSpin(), key);
            seen << o.PortEdit()->text();
        }
        o.OkButton()->click();
        return d.result();
    });
    QCOMPARE(dialog.DoModal(), int(QDialog::Accepted));
    // Up stops at the highest port.
    QCOMPARE(seen, (QStringList{"65535", "65535", "65534"}));
    QCOMPARE(world.client->ProxyPort(), uint16_t(65534));
}

void DialogsTest::loginRemembersOnlyASuccessfulLogin()
{
    LoginWorld world;
    const QString user = QStringLiteral("J\u00FCrgen");
    int result = world.Run([&](CLoginDlg& d) {
        // A wrong password leaves the dialog open with the failure text, trimmed, in the status
        // line. Remember was checked, yet nothing is stored, because the login failed.
        Fill(d, user, QStringLiteral("wrong"), true);
        LogIn(d);
        QVERIFY(!d.IsEnded());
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
        LogIn(d);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(world.client->IsLoggedIn());
    msg::ReadAppSettings(record);
    QCOMPARE(QString::fromStdString(msg::SettingsText(record.userName)), user);
    QCOMPARE(msg::SettingsText(record.password), std::string("pw-1"));
    // The remembered password is not kept as plain bytes anywhere in the raw record.
    QVERIFY(StoredRecord().find("pw-1") == std::string::npos);
}

void DialogsTest::loginWithRememberedPasswordRunsByItself()
{
    LoginWorld world;
    msg::AppSettings record;
    QVERIFY(msg::SetSettingsText(record.userName, "J\xC3\xBCrgen"));
    QVERIFY(msg::SetSettingsText(record.password, "pw-1"));
    QVERIFY(msg::WriteAppSettings(record));
    // With stored credentials and auto-login on, the dialog starts the login as it opens. The hook
    // only waits, and that single modal run ends with Accepted.
    int shown = 0;
    // The dialog shows while its login runs (so that it can be cancelled)
    // and closes by itself: nobody touches it.
    const int result = world.Run([](CLoginDlg& d) {
        QVERIFY(d.IsLoggingIn());
        QTRY_VERIFY_WITH_TIMEOUT(d.IsEnded(), 15000);
    }, true, &shown);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(shown, 1);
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
    // With auto-login off, the form opens empty and no request reaches the gateway. Cancelling
    // drops the stored user name and password but keeps the other settings, such as proxy port 81.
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
    // cutAfter 0 cuts the senders reply, so the login does not finish and SenderNames holds only
    // 'Alphanumeric'. Cancel must then log the client out and leave tblOptions empty.
    cut.cutAfter = 0;
    world.gateway.SetShape(testsupport::kSendersPath, cut);
    const int result = world.Run([&](CLoginDlg& d) {
        Fill(d, QStringLiteral("J\u00FCrgen"), QStringLiteral("pw-1"), false);
        LogIn(d);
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

// A login too long to remember still logs in, and says it was not remembered.
void DialogsTest::tooLongLoginIsNotRemembered()
{
    // One character over the limit for a password, and a 100-character user name. Each case has
    // its own world whose fake accepts that account.
    const std::string longPassword(msg::kMaxRememberedPassword + 1, 'p');
    const std::string longUser(100, 'u');
    const struct Case {
        std::string user, password;
    } cases[] = {{"anna", longPassword}, {longUser, "pw-1"}};
    for (const auto& c : cases) {
        LoginWorld world;
        world.gateway.SetAccount(c.user, c.password);
        BoxRecorder boxes;
        const int result = world.Run([&](CLoginDlg& d) {
            Fill(d, QString::fromStdString(c.user), QString::fromStdString(c.password), true);
            LogIn(d);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(world.client->IsLoggedIn());
        QCOMPARE(boxes.texts,
                 QStringList{LangText(*world.app.language, "DLG_LOGIN_MSG_TOOLONGTOREMEMBER")});
        QVERIFY(!boxes.texts[0].isEmpty());
        msg::AppSettings record;
        msg::ReadAppSettings(record);
        QCOMPARE(msg::SettingsText(record.userName), std::string());
        QCOMPARE(msg::SettingsText(record.password), std::string());
    }
}

void DialogsTest::secondLoginKeepsTheApplicationId()
{
    LoginWorld world;
    auto login = [&] {
        return world.Run([](CLoginDlg& d) {
            Fill(d, QStringLiteral("J\u00FCrgen"), QStringLiteral("pw-1"), false);
            LogIn(d);
        });
    };
    // The first login writes one tblOptions row with an application id and the user name. After
    // ClearAccount, a second login must keep that same row and id rather than make a new one.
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

// The gateway holds its reply: the dialog keeps repainting and taking input,
// shows the status texts as they come, and Cancel ends the exchange at once.
void DialogsTest::loginWaitingOnTheGatewayStaysResponsive()
{
    LoginWorld world(120000);   // the client alone would wait two minutes
    testsupport::ReplyShape held;
    // The command reply is held for five minutes, longer than any wait in the test, so only Cancel
    // can end the exchange.
    held.delay = std::chrono::minutes(5);
    world.gateway.SetShape(testsupport::kCommandPath, held);
    qint64 cancelMs = -1;
    const int result = world.Run([&](CLoginDlg& d) {
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        Fill(d, QStringLiteral("J\u00FCrgen"), QStringLiteral("pw-1"), false);
        d.OkButton()->click();
        // Waits until the fake has a request, so the login is really waiting on the gateway when
        // the checks run.
        QTRY_VERIFY_WITH_TIMEOUT(!world.gateway.Requests().empty(), 10000);
        QVERIFY(d.IsLoggingIn());
        QCOMPARE(d.cursor().shape(), Qt::BusyCursor);
        // The status texts of the exchange arrived while it waits.
        QTRY_VERIFY(!d.StatusLine()->text().isEmpty());
        // A repaint during the wait shows the event loop is still turning.
        PaintCounter paints(&d);
        d.update();
        QTRY_VERIFY(paints.count > 0);
        uitest::SaveScreenshot(d, QStringLiteral("login_waiting"));
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        // Under 60 s, half the raised idle time-out, shows that Cancel and not the client's
        // time-out ended the exchange.
        cancelMs = timer.elapsed();
        QVERIFY(d.IsEnded());
        QVERIFY(!d.IsLoggingIn());
    });
    QCOMPARE(result, int(QDialog::Rejected));
    // Ended by Cancel, long before any time-out could have ended it.
    QVERIFY2(cancelMs >= 0 && cancelMs < 60000, qPrintable(QString::number(cancelMs)));
    QVERIFY(!world.client->IsLoggedIn());
    // After Cancel the client is neither logged in nor busy, and nothing reached tblOptions.
    QVERIFY(!world.client->IsBusy());
    QVERIFY(world.database.db().QueryRows("SELECT * FROM tblOptions;").empty());
}

// A long status text wraps in the status line; typing clears the old one.
void DialogsTest::loginStatusLineWrapsAndClearsOnEdit()
{
    LoginWorld world;
    world.Run([&](CLoginDlg& d) {
        QVERIFY(d.StatusLine()->wordWrap());
        // Each failed login fills the status line. A Backspace in the password, or a key typed in
        // the user name, empties it before the next login fills it again.
        Fill(d, QStringLiteral("J\u00FCrgen"), QStringLiteral("wrong"), false);
        LogIn(d);
        QVERIFY(!d.StatusLine()->text().isEmpty());
        QTest::keyClick(d.PasswordEdit(), Qt::Key_Backspace);
        QCOMPARE(d.StatusLine()->text(), QString());
        LogIn(d);
        QVERIFY(!d.StatusLine()->text().isEmpty());
        QTest::keyClicks(d.UserEdit(), QStringLiteral("x"));
        QCOMPARE(d.StatusLine()->text(), QString());
        d.CancelButton()->click();
    });
}

// A gateway that cannot be reached is named in the status line with the
// system's words and number, looked up when the login asks, not before.
void DialogsTest::loginSaysWhyTheGatewayCannotBeReached()
{
    // Each case gives the host, whether to aim at a local port nobody listens on, the expected
    // language key, and the system's own words for the error. These are ECONNREFUSED for a refused
    // connection and EAI_NONAME for a name that does not resolve.
    const struct Case {
        const char* what;
        std::string host;
        bool closedPort;
        const char* key;
        std::string words;
    } cases[] = {
        {"refused", "127.0.0.1", true, "TCP_ERR_CONNECTING", msg::SystemErrorWords(ECONNREFUSED)},
        {"unresolvable", testsupport::kUnresolvableHost, false, "TCP_ERR_GETHOSTBYNAME", msg::ResolverErrorWords(EAI_NONAME)},
    };
    for (const auto& c : cases) {
        LoginWorld world;
        msg::MessengerConfig config = world.client->Config();
        config.connectHost = c.host;
        if (c.closedPort)
            config.port = testsupport::UnusedLocalPort();
        // The client is rebuilt with the changed config and app is pointed at it, since LoginWorld
        // built its client for the fake's address.
        world.client = std::make_unique<msg::CTcpIpClient>(world.database.language(), nullptr, config,
                                                           msg::ProxySettings{});
        world.app.gateway = world.client.get();
        const QString words = QString::fromStdString(c.words);
        QString shown;
        world.Run([&](CLoginDlg& d) {
            QVERIFY(d.StatusLine()->text().isEmpty());
            Fill(d, QStringLiteral("J\u00FCrgen"), QStringLiteral("pw-1"), false);
            LogIn(d);
            shown = d.StatusLine()->text();
            d.CancelButton()->click();
        });
        // The expected line is the key's text with the error words and the host inserted. The
        // shown line must equal it and also hold the '(error ' part that carries the number.
        const QString expected = InsertValues(LangText(*world.app.language, c.key),
                                              {words, QString::fromStdString(c.host)});
        QVERIFY2(shown == expected, qPrintable(c.what + QStringLiteral(": ") + shown));
        QVERIFY(shown.contains(QStringLiteral("(error ")));
        QVERIFY(!world.client->IsLoggedIn());
    }
}

void DialogsTest::loginLinkOpensTheProxyOptions()
{
    LoginWorld world;
    CLoginDlg dialog(world.app);
    int options = 0;
    // One hook serves both dialogs. The options dialog opened by the login's '#proxy' link is told
    // apart by qobject_cast and rejected at once, and then the login is cancelled. The count shows
    // the link opened the options exactly once.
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
    // The title is the about-title text with the product name inserted. The hook then clicks OK,
    // so DoModal gives Accepted.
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

/*
 * Tests the client's start-up through CKRApp: the resource container checks, the single-instance
 * hand-over over a local socket, the data folder and database, the first-run login, config
 * problems, tray texts and the traffic log. Most tests make private user folders with
 * IsolatedUserDirs and, where a gateway is needed, a FakeGateway whose config they write there. A
 * BoxRecorder and a ModalHook are put in place before CKRApp is made, so its boxes are recorded
 * and its dialogs answered by the test instead of a user. Tests that run the client end it with
 * ExitInstance and check that it returns 0.
 */
#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/gateway/TrafficLog.h"
#include "core/settings/Config.h"
#include "core/text/MessageBox.h"
#include "cryptor/Container.h"
#include "tests/support/TempDir.h"
#include "tests/support/gateway/FakeGateway.h"
#include "ui/startup/KRApp.h"
#include "ui/base/ResourceContainer.h"
#include "ui/startup/SingleInstance.h"
#include "ui/controls/StatusBarEx.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/TrayIcon.h"
#include "core/lang/LanguageTable.h"
#include "tests/support/db/TestDatabase.h"

#include "Artifacts.h"
#include "QtTestMain.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <QAction>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;
using testsupport::IsolatedUserDirs;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// The folder the tests take the built program, libcryptor.so and resource.bin from.
const fs::path kBin = BUILD_BIN_DIR;

// One recorded box: its text and icon, compared with what a test expects.
struct Box {
    QString text;
    CMessageBox::Icon icon;
};

// Records every message box instead of showing it.
class BoxRecorder {
public:
    BoxRecorder()
    {
        // The handler keeps `this`, so the recorder must outlive every box asked for; each box is
        // answered with OK, so a start-up that waits on a box goes on.
        CMessageBox::SetHandler([this](const CMessageBox::Request& r) {
            boxes.push_back({r.text, r.icon});
            return QMessageBox::Ok;
        });
    }
    // An empty handler is put back so that no later box reaches a recorder that is gone.
    ~BoxRecorder() { CMessageBox::SetHandler({}); }
    std::vector<Box> boxes;
};

// Sets the modal hook for its lifetime; the hook gets the dialog and returns the result that
// stands for it, as the tests' lambdas do with QDialog::Rejected or the dialog's own result().
class ModalHook {
public:
    explicit ModalHook(CModal::Hook hook) { CModal::SetHook(std::move(hook)); }
    ~ModalHook() { CModal::SetHook({}); }
};

// Read from the config anew on each call.
std::string ContainerPassword()
{
    return msg::LoadConfig().containerPassword;
}

cryptor::Members BuiltMembers()
{
    // If the built container cannot be opened, an empty set comes back, so the member count check
    // fails rather than the test stopping on a missing value.
    auto members = cryptor::Unpack(ReadFileBytes(kBin / "resource.bin"), ContainerPassword());
    return members.value_or(cryptor::Members{});
}

// The program's folder as a test needs it: the container library (unless
// left out) and a container of the given members.
void MakeProgramFolder(const fs::path& dir, bool withLibrary,
                       const std::optional<cryptor::Members>& members,
                       const std::string& password)
{
    // The program folder is a fresh TempDir per case, so the copy never meets a file already
    // there.
    if (withLibrary)
        fs::copy_file(kBin / "libcryptor.so", dir / "libcryptor.so");
    // No members means no resource.bin at all: the "container missing" case.
    if (members) {
        // The cheapest key derivation keeps the table quick.
        auto packed = cryptor::Pack(*members, password,
                                    {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN / 1024});
        // A failed QVERIFY returns from this helper only; the failure is recorded and the caller
        // goes on.
        QVERIFY(packed.has_value());
        QVERIFY(WriteFileBytes(dir / "resource.bin", *packed));
    }
}

// Everything written to standard error while it lives goes to a file.
class StderrCapture {
public:
    explicit StderrCapture(fs::path file) : file_(std::move(file))
    {
        // Buffered text written before the capture goes to the real standard error, not into the
        // file.
        std::fflush(stderr);
        // The real descriptor 2 is kept so Restore can put it back; the opened file is put in its
        // place and the extra descriptor closed.
        saved_ = ::dup(2);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Puts standard error back if Text was never called.
    ~StderrCapture() { Restore(); }
    std::string Text()
    {
        // Standard error is put back before the file is read, so all captured text is flushed into
        // it and later output, such as the test's own, goes to the terminal again.
        Restore();
        return ReadFileBytes(file_);
    }

private:
    void Restore()
    {
        // saved_ of -1 marks the capture as ended, so a second Restore neither duplicates nor
        // closes a descriptor again.
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        // Both the C stream and std::cerr are flushed, so text either one still buffers lands in
        // the file before it is let go.
        std::cerr.flush();
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    fs::path file_;
    int saved_ = -1;
};

// The login runs on its worker: the test waits for its end as the dialog would.
void WaitForLogin(CLoginDlg& login)
{
    // QTRY_ keeps the event loop turning while it polls, for up to 15 seconds, so the worker's
    // outcome can reach the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(!login.IsLoggingIn(), 15000);
}

CKRApp::Options OptionsFor(const fs::path& programDir, const IsolatedUserDirs& dirs)
{
    CKRApp::Options options;
    options.programDir = programDir;
    // The socket lives in the test's own runtime folder, so a start never finds an instance of
    // another test or of a real session.
    options.instanceSocket = QString::fromStdString((dirs.runtime() / "instance").string());
    return options;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void containerFailuresStopStartUpWithTheirText();
    void secondInstanceHandsOverAndLeaves();
    void secondStartInProcessHandsOver();
    void staleInstanceSocketDoesNotBlockStartUp();
    void startThatMissedTheRunningOneStillHandsOver();
    void startDuringTheLastOnesExitTakesTheName();
    void shutdownTakesNoRequestItCannotAnswer();
    void noAccountAndCancelEndsCleanly();
    void firstLoginThenStartWithAccount();
    void dataFolderNameMustBeOneFolder();
    void databaseThatCannotBeOpenedOrPreparedEndsStartUp();
    void configProblemsAreReportedAndStartUpGoesOn();
    void trayMenuTextsComeFromTheLanguage();
    void trafficLogThatCannotBeOpenedIsToldOnce_data();
    void trafficLogThatCannotBeOpenedIsToldOnce();
};

void StartupTest::containerFailuresStopStartUpWithTheirText()
{
    // The three members the cases below take apart: menu_logo.bmp, main_logo.bmp and lng.txt.
    const cryptor::Members all = BuiltMembers();
    QCOMPARE(all.size(), size_t(3));
    // Each call copies the full set and leaves one member out.
    auto without = [&](const char* name) {
        auto m = all;
        m.erase(name);
        return m;
    };
    auto brokenMenuLogo = all;
    // The second byte of the menu logo is overwritten; the main logo below is cut to 60 bytes.
    brokenMenuLogo["menu_logo.bmp"][1] = 'X';
    auto shortMainLogo = all;
    shortMainLogo["main_logo.bmp"].resize(60);

    // Each case names the container error key whose text must be the one box shown.
    const struct Case {
        const char* what;
        bool library;
        std::optional<cryptor::Members> members;
        std::string password;
        const char* error;
    } cases[] = {
        {"library missing", false, all, ContainerPassword(), "ERR_MSG_DLL"},
        {"container missing", true, std::nullopt, "", "ERR_MSG_RSC"},
        {"other password", true, all, "not the password", "ERR_MSG_RSC"},
        {"menu logo missing", true, without("menu_logo.bmp"), ContainerPassword(), "ERR_MSG_MENULOGO"},
        {"menu logo header broken", true, brokenMenuLogo, ContainerPassword(), "ERR_MSG_MENULOGO"},
        {"main logo missing", true, without("main_logo.bmp"), ContainerPassword(), "ERR_MSG_MAINLOGO"},
        {"main logo cut short", true, shortMainLogo, ContainerPassword(), "ERR_MSG_MAINLOGO"},
        {"language file missing", true, without("lng.txt"), ContainerPassword(), "ERR_MSG_LNG"},
    };
    for (const auto& c : cases) {
        // Fresh user folders and a fresh program folder per case, so no case sees files another
        // one left.
        IsolatedUserDirs dirs;
        TempDir program;
        MakeProgramFolder(program.path(), c.library, c.members, c.password);
        BoxRecorder recorder;
        CKRApp app(OptionsFor(program.path(), dirs));
        QVERIFY2(!app.InitInstance(), c.what);
        // A failed start that is not a hand-over: the container stopped it.
        QVERIFY2(!app.HandedOver(), c.what);
        QCOMPARE(recorder.boxes.size(), size_t(1));
        // Exactly one box, with the text for the case's key.
        QCOMPARE(recorder.boxes[0].text, ContainerErrorText(c.error));
        QVERIFY2(recorder.boxes[0].icon == CMessageBox::Icon::Error, c.what);
        // No further step ran: no data folder, no database.
        QVERIFY2(!fs::exists(dirs.data() / "Quelvix"), c.what);
        QVERIFY2(app.Database() == nullptr, c.what);
        // Ending a start that failed still returns 0.
        QCOMPARE(app.ExitInstance(), 0);
    }
}

void StartupTest::secondInstanceHandsOverAndLeaves()
{
    IsolatedUserDirs dirs;
    // Made without a path, so it listens where a start with no options looks, inside the folders
    // IsolatedUserDirs points the environment at.
    CSingleInstance first;
    QVERIFY(first.Listen());
    QSignalSpy activated(&first, &CSingleInstance::Activated);

    QProcess second;
    second.setProgram(QString::fromStdString((kBin / "Messenger").string()));
    // The child gets this process's environment, including the isolated folders, so it finds
    // `first`; the offscreen platform lets it run without a display.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start();
    QVERIFY(second.waitForStarted(10000));
    // The event loop keeps running so that this side answers the request.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // One activation: the child handed over once and left with code 0.
    QCOMPARE(activated.count(), 1);
    // The child made no data folder: it left before any start-up step that needs one.
    QVERIFY(!fs::exists(dirs.data() / "Quelvix"));
}

void StartupTest::secondStartInProcessHandsOver()
{
    IsolatedUserDirs dirs;
    const auto options = OptionsFor(kBin, dirs);
    CSingleInstance first(options.instanceSocket);
    QVERIFY(first.Listen());
    QSignalSpy activated(&first, &CSingleInstance::Activated);
    BoxRecorder recorder;
    CKRApp second(options);
    // The hand-over makes InitInstance return false, told apart from a failure by HandedOver().
    QVERIFY(!second.InitInstance());
    QVERIFY(second.HandedOver());
    QTRY_COMPARE(activated.count(), 1);
    QVERIFY(recorder.boxes.empty());
    // No language was loaded: the start ended before that step.
    QVERIFY(second.Language() == nullptr);
}

void StartupTest::staleInstanceSocketDoesNotBlockStartUp()
{
    IsolatedUserDirs dirs;
    const QString path = QString::fromStdString((dirs.runtime() / "instance").string());
    // A plain file where the socket should be, as a crashed instance might leave.
    QVERIFY(WriteFileBytes(path.toStdString(), "left behind"));
    CSingleInstance instance(path);
    // Starts at true so the check proves Listen wrote false.
    bool handedOver = true;
    QVERIFY(instance.Listen(&handedOver));
    QVERIFY(!handedOver);
    CSingleInstance later(path);
    QSignalSpy activated(&instance, &CSingleInstance::Activated);
    QVERIFY(later.HandOver());
    QTRY_COMPARE(activated.count(), 1);
}

// Two starts at the same moment: the later one asked before the first was
// listening, found nobody, and only then tries to listen itself.
void StartupTest::startThatMissedTheRunningOneStillHandsOver()
{
    IsolatedUserDirs dirs;
    const QString path = QString::fromStdString((dirs.runtime() / "instance").string());
    CSingleInstance first(path);
    QVERIFY(first.Listen());
    QSignalSpy activated(&first, &CSingleInstance::Activated);
    {
        // `first` is listening, so this Listen fails and hands the start over instead, reporting
        // it through handedOver.
        CSingleInstance second(path);
        bool handedOver = false;
        QVERIFY(!second.Listen(&handedOver));
        QVERIFY(handedOver);
    }
    // The block has ended, so `second` is destroyed before these checks.
    QTRY_COMPARE(activated.count(), 1);
    // The one that leaves takes nothing of the running one's with it.
    CSingleInstance later(path);
    // A start after `second` is gone still reaches `first`: destroying `second` did not take the
    // socket away.
    QVERIFY(later.HandOver());
    QTRY_COMPARE(activated.count(), 2);
}

// The instance that ends has closed its socket but not yet let go of the
// name: a start at that moment waits for the name rather than running
// without one.
void StartupTest::startDuringTheLastOnesExitTakesTheName()
{
    IsolatedUserDirs dirs;
    const QString path = QString::fromStdString((dirs.runtime() / "instance").string());
    std::atomic<bool> held{false};
    std::thread ending([&] {
        CSingleInstance last(path);
        if (!last.Listen())
            return;
        // The socket file is removed while `last` still lives.
        QLocalServer::removeServer(path);   // its socket is gone already
        held = true;
        // `last` stays alive another 100 ms, so next.Listen below runs while the name is still
        // held.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    QTRY_VERIFY(held.load());
    CSingleInstance next(path);
    bool handedOver = true;
    const bool listening = next.Listen(&handedOver);
    // The thread is joined before the checks, so `last` is gone whatever Listen returned.
    ending.join();
    QVERIFY(listening);
    QVERIFY(!handedOver);
    CSingleInstance later(path);
    QSignalSpy activated(&next, &CSingleInstance::Activated);
    QVERIFY(later.HandOver());
    QTRY_COMPARE(activated.count(), 1);
}

// Once the event loop has ended nothing answers a request to come forward:
// a start during the shutdown must not leave believing it handed over.
void StartupTest::shutdownTakesNoRequestItCannotAnswer()
{
    IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    gateway.WriteConfig(dirs.config());
    BoxRecorder recorder;
    // The login is filled in and confirmed, so InitInstance gets as far as the main frame.
    ModalHook hook([&](QDialog& dialog) {
        auto* login = qobject_cast<CLoginDlg*>(&dialog);
        if (!login)
            return int(QDialog::Rejected);
        login->UserEdit()->SetText(QStringLiteral("anna"));
        login->PasswordEdit()->SetText(QStringLiteral("pw"));
        login->OkButton()->click();
        WaitForLogin(*login);
        return dialog.result();
    });
    const auto options = OptionsFor(kBin, dirs);
    CKRApp app(options);
    QVERIFY(app.InitInstance());
    std::optional<bool> handedOverDuringExit;
    // The main frame is destroyed during ExitInstance; at that moment a new start tries to hand
    // over.
    connect(app.MainFrame(), &QObject::destroyed, this, [&] {
        handedOverDuringExit = CSingleInstance(options.instanceSocket).HandOver();
    });
    // The slot above runs inside this call, so handedOverDuringExit is set once it returns.
    QCOMPARE(app.ExitInstance(), 0);
    QVERIFY(handedOverDuringExit.has_value());
    QVERIFY(!*handedOverDuringExit);
    CSingleInstance next(options.instanceSocket);
    // After the exit the socket is free to listen on again.
    QVERIFY(next.Listen());
}

void StartupTest::noAccountAndCancelEndsCleanly()
{
    IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    gateway.WriteConfig(dirs.config());
    BoxRecorder recorder;
    int logins = 0;
    ModalHook hook([&](QDialog& dialog) {
        auto* login = qobject_cast<CLoginDlg*>(&dialog);
        if (!login)
            return int(QDialog::Rejected);
        ++logins;
        // Cancel on the first-run login: start-up ends with the database made but no account row
        // in it.
        login->CancelButton()->click();
        return dialog.result();
    });
    {
        CKRApp app(OptionsFor(kBin, dirs));
        QVERIFY(!app.InitInstance());
        QVERIFY(!app.HandedOver());
        QCOMPARE(logins, 1);
        QVERIFY(app.MainFrame() == nullptr);
        QVERIFY(app.Database() != nullptr);
        QVERIFY(app.Database()->QueryRows("SELECT * FROM tblOptions;").empty());
        QCOMPARE(app.ExitInstance(), 0);
        // ExitInstance lets go of the database, gateway and language.
        QVERIFY(app.Database() == nullptr && app.Gateway() == nullptr && app.Language() == nullptr);
    }
    // A cancelled login sends nothing to the gateway.
    QVERIFY(gateway.Requests().empty());
    QVERIFY(recorder.boxes.empty());
    QVERIFY(fs::exists(dirs.data() / "Quelvix" / "Messenger" / "db.db"));
    // The instance socket was given back.
    CSingleInstance next(OptionsFor(kBin, dirs).instanceSocket);
    // Nothing listens any more, so a hand-over finds no one.
    QVERIFY(!next.HandOver());
}

void StartupTest::firstLoginThenStartWithAccount()
{
    IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    gateway.WriteConfig(dirs.config());
    gateway.SetAccount("anna", "pw-1");
    BoxRecorder recorder;
    int logins = 0;
    ModalHook hook([&](QDialog& dialog) {
        auto* login = qobject_cast<CLoginDlg*>(&dialog);
        if (!login)
            return int(QDialog::Rejected);
        ++logins;
        // The dialog is shown and exposed so the screenshot below has a drawn window.
        login->show();
        if (!QTest::qWaitForWindowExposed(login))
            return int(QDialog::Rejected);
        login->UserEdit()->SetText(QStringLiteral("anna"));
        login->PasswordEdit()->SetText(QStringLiteral("pw-1"));
        uitest::SaveScreenshot(*login, QStringLiteral("login_dialog"));
        login->OkButton()->click();
        WaitForLogin(*login);
        return dialog.result();
    });

    std::string appId;
    {
        CKRApp app(OptionsFor(kBin, dirs));
        QVERIFY(app.InitInstance());
        QCOMPARE(logins, 1);
        CMainFrame* frame = app.MainFrame();
        QVERIFY(frame && frame->isVisible());
        // The first start's title ends with the user name typed in the login.
        QVERIFY(frame->windowTitle().endsWith(QStringLiteral(" - anna")));

        const auto options = app.Database()->QueryRows("SELECT `APPID`, `USERNAME` FROM tblOptions;");
        QCOMPARE(options.size(), size_t(1));
        appId = options[0][0];
        // The first login stores a new 22-character app id, which the gateway client then uses.
        QCOMPARE(appId.size(), size_t(22));
        QCOMPARE(options[0][1], std::string("anna"));
        QCOMPARE(app.Gateway()->ClientAppId(), appId);
        // The gateway client's sender names have "Alphanumeric" after the two names stored in
        // tblRegSenders.
        QCOMPARE(app.Gateway()->SenderNames(),
                 (std::vector<std::string>{"ACME", "Shop42", "Alphanumeric"}));
        QCOMPARE(app.Database()->QueryRows("SELECT `NAME` FROM tblRegSenders ORDER BY 1;"),
                 (msg::DbRows{{"ACME"}, {"Shop42"}}));
        // The status bar pane shows the text the checked value expects, as the fake gateway's
        // account leads to it.
        QCOMPARE(frame->StatusBarEx()->PaneText(), QStringLiteral("12.50 EUR"));

        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QVERIFY(uitest::SaveScreenshot(*frame, QStringLiteral("main_window")));
        QCOMPARE(app.ExitInstance(), 0);
    }
    // The login screenshot was written to the artifact folder.
    QVERIFY(fs::exists(fs::path(ARTIFACT_DIR) / "login_dialog.png"));

    // With the account row stored, start-up asks for no login, keeps the id
    // and offers the stored sender names.
    gateway.ClearRecords();
    // A second start on the same folders, with the gateway's records cleared just before.
    CKRApp again(OptionsFor(kBin, dirs));
    QVERIFY(again.InitInstance());
    QCOMPARE(logins, 1);
    QCOMPARE(again.Gateway()->ClientAppId(), appId);
    QCOMPARE(again.Gateway()->SenderNames(),
             (std::vector<std::string>{"ACME", "Shop42", "Alphanumeric"}));
    // The title is compared whole here, with no user name after it.
    QCOMPARE(again.MainFrame()->windowTitle(), QStringLiteral("KOLVE SMS SENDER 2.3.0.545"));
    QVERIFY(gateway.Requests().empty());
    QVERIFY(recorder.boxes.empty());
    // The traffic log file was made in the data folder.
    QVERIFY(fs::exists(dirs.data() / "Quelvix" / "Messenger" / "log.log"));

    // Boxes the core asks for from a worker thread are shown on this thread.
    std::thread::id shownOn;
    // Replaces the recorder's handler; the recorder's destructor later puts an empty one back.
    CMessageBox::SetHandler([&](const CMessageBox::Request& r) {
        shownOn = std::this_thread::get_id();
        return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    std::atomic<int> answer{0};
    // The core asks for a box from a worker thread; QTRY_ below turns the event loop, which lets
    // this thread show it.
    std::thread worker([&] { answer = msg::ShowMessageBox(u"Go on?", msg::kMbYesNo); });
    QTRY_COMPARE(answer.load(), msg::kIdYes);
    worker.join();
    QCOMPARE(shownOn, std::this_thread::get_id());
    // The end of this second start is not checked.
    again.ExitInstance();
}

void StartupTest::dataFolderNameMustBeOneFolder()
{
    IsolatedUserDirs dirs;
    // A plain name gives <data folder>/<name>/Messenger.
    QCOMPARE(CKRApp::DataFolder("Quelvix").value_or(fs::path()),
             dirs.data() / "Quelvix" / "Messenger");
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/abs"})
        QVERIFY2(!CKRApp::DataFolder(bad).has_value(), bad);
    // The length-3 constructor keeps the NUL byte in the name; a plain C string would end at it.
    QVERIFY(!CKRApp::DataFolder(std::string("a\0b", 3)).has_value());
}

// A file that is no database, or one the schema step could not prepare
// (damaged, or read-only), is no store to run on: start-up ends after its box,
// asks for no login and leaves the file as it was.
void StartupTest::databaseThatCannotBeOpenedOrPreparedEndsStartUp()
{
    enum class Make { NotADatabase, ViewNameTaken, ReadOnly };
    std::vector<std::pair<const char*, Make>> cases{{"not a database", Make::NotADatabase},
                                                    {"damaged", Make::ViewNameTaken}};
    if (::geteuid() != 0)   // the superuser writes read-only files all the same
        cases.push_back({"read-only", Make::ReadOnly});
    for (const auto& [what, make] : cases) {
        IsolatedUserDirs dirs;
        const fs::path folder = dirs.data() / "Quelvix" / "Messenger";
        fs::create_directories(folder);
        const fs::path file = folder / "db.db";
        if (make == Make::NotADatabase) {
            // 4096 bytes of 'x': no database header.
            QVERIFY(WriteFileBytes(file, std::string(4096, 'x')));
        } else if (make == Make::ReadOnly) {
            testsupport::MakeDatabaseFile(folder);
            // Owner read only; the superuser case is left out above.
            fs::permissions(file, fs::perms::owner_read);
        } else {
            // A table where the schema keeps a view it drops and makes anew.
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            // A table under the name the schema uses for a view.
            QCOMPARE(sqlite3_exec(db, "CREATE TABLE vws(x);", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // The file's bytes before start-up, compared with its bytes after the exit.
        const std::string before = ReadFileBytes(file);
        BoxRecorder recorder;
        int dialogs = 0;
        // Counts every dialog, not just the login.
        ModalHook hook([&](QDialog&) {
            ++dialogs;
            return int(QDialog::Rejected);
        });
        CKRApp app(OptionsFor(kBin, dirs));
        QVERIFY2(!app.InitInstance(), what);
        QCOMPARE(dialogs, 0);               // no login on a store that is not there
        QVERIFY(app.MainFrame() == nullptr);
        QCOMPARE(recorder.boxes.size(), size_t(1));
        const QString box = recorder.boxes[0].text;
        // A file that is no database gives a box with its path; the others give the language's
        // schema error text first.
        if (make == Make::NotADatabase)
            QVERIFY2(box.contains(QString::fromStdString(file.string())), qPrintable(box));
        else
            QVERIFY2(box.startsWith(QString::fromStdU16String(app.Language()->LookupText(u"APP_ERR_DBSCHEMA"))),
                     qPrintable(box));
        QCOMPARE(app.ExitInstance(), 0);
        QVERIFY2(ReadFileBytes(file) == before, what);   // left as it was
    }
}

// Unusable lines of messenger.conf: one box names file, line and key with the
// value in effect, standard error says the same, and start-up goes on.
void StartupTest::configProblemsAreReportedAndStartUpGoesOn()
{
    IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    // Port holds a letter, the timeout is a word and colour is a key the config does not know:
    // three problems.
    gateway.WriteConfig(dirs.config(), "gateway.test",
                        "port = 18o89\nidle_timeout_ms = soon\ncolour = blue\n");
    const fs::path file = dirs.config() / "Messenger" / "messenger.conf";
    std::vector<msg::ConfigProblem> problems;
    // LoadConfig reads the file just written, through the isolated config folder.
    msg::LoadConfig(&problems);
    QCOMPARE(problems.size(), size_t(3));

    BoxRecorder recorder;
    int logins = 0;
    ModalHook hook([&](QDialog& dialog) {
        auto* login = qobject_cast<CLoginDlg*>(&dialog);
        if (login)
            ++logins;
        return int(QDialog::Rejected);
    });
    CKRApp app(OptionsFor(kBin, dirs));
    // Captures only what InitInstance writes, after the app was made.
    StderrCapture err(dirs.runtime() / "stderr.txt");
    QVERIFY(!app.InitInstance());   // the first-run login was cancelled
    // Standard error is back before any check, so QTest's own messages are not caught.
    const std::string stderrText = err.Text();
    QCOMPARE(logins, 1);            // start-up went on to it
    // The values in effect are the fake gateway's.
    QCOMPARE(app.Gateway()->Config().port, gateway.Port());
    // The timeout in effect is the value the second problem reports.
    QCOMPARE(std::to_string(app.Gateway()->Config().idleTimeoutMs), problems[1].inEffect);

    QCOMPARE(recorder.boxes.size(), size_t(1));
    const QString box = recorder.boxes[0].text;
    QVERIFY(recorder.boxes[0].icon == CMessageBox::Icon::Warning);
    // One warning box, beginning with the language's config error text.
    QVERIFY(box.startsWith(QString::fromStdU16String(app.Language()->LookupText(u"APP_ERR_CONFIG"))));
    for (const auto& p : problems) {
        const QString line = CKRApp::ConfigProblemLine(*app.Language(), p);
        QVERIFY2(box.contains(line), qPrintable(box));
        QVERIFY(line.contains(QString::fromStdString(file.string())));
        QVERIFY(line.contains(QString::number(p.line)));
        QVERIFY(line.contains(QString::fromStdString(p.key)));
        // Standard error carries each problem's text as ConfigProblemText makes it.
        QVERIFY2(stderrText.find(msg::ConfigProblemText(p)) != std::string::npos, stderrText.c_str());
    }
    // The port in effect appears in double quotes in the box.
    QVERIFY(box.contains(QString::fromStdString("\"" + std::to_string(gateway.Port()) + "\"")));
    QCOMPARE(app.ExitInstance(), 0);
}

void StartupTest::trayMenuTextsComeFromTheLanguage()
{
    // The language's own words, told apart from the menu's keys.
    msg::CLanguageTable language;
    // Key and text are split by a tab; the texts differ from the keys so the checks tell them
    // apart.
    testsupport::LoadLanguageLines(language, "&Open\tShow the window\n&Remove\tQuit\n");
    CTrayIcon tray;
    tray.TranslateTexts(language);
    QCOMPARE(tray.OpenAction()->text(), QStringLiteral("Show the window"));
    QCOMPARE(tray.RemoveAction()->text(), QStringLiteral("Quit"));
    // The project's table has both keys.
    msg::CLanguageTable project;
    testsupport::LoadProjectLanguage(project);
    // The project's language table has both keys the tray looks up.
    QVERIFY(!project.LookupText(u"&Open").empty());
    QVERIFY(!project.LookupText(u"&Remove").empty());
}

void StartupTest::trafficLogThatCannotBeOpenedIsToldOnce_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("reason");
    // The link row's reason is an empty QString, which every text contains, so that row checks
    // only the path.
    QTest::newRow("link") << false << QString();
    QTest::newRow("fifo") << true << QStringLiteral("not a regular file: a FIFO");
}

// A link in the traffic log's place is not followed, a FIFO not waited on:
// the log stays unwritten, the file behind a link untouched, and the user is
// told once at start-up, at once.
void StartupTest::trafficLogThatCannotBeOpenedIsToldOnce()
{
    QFETCH(bool, fifo);
    QFETCH(QString, reason);
    IsolatedUserDirs dirs;
    testsupport::FakeGateway gateway;
    gateway.WriteConfig(dirs.config());
    const fs::path folder = dirs.data() / "Quelvix" / "Messenger";
    fs::create_directories(folder);
    const fs::path target = dirs.root() / "someone-elses-file";
    QVERIFY(WriteFileBytes(target, "keep"));
    // Opening a FIFO for writing without a reader would wait; the time check below bounds that.
    if (fifo)
        QCOMPARE(::mkfifo((folder / "log.log").c_str(), 0600), 0);
    else
        fs::create_symlink(target, folder / "log.log");
    BoxRecorder recorder;
    ModalHook hook([](QDialog&) { return int(QDialog::Rejected); });
    {
        QElapsedTimer timer;
        timer.start();
        CKRApp app(OptionsFor(kBin, dirs));
        QVERIFY(!app.InitInstance());   // no account: the login is turned down
        QVERIFY(timer.elapsed() < 20000);   // no wait on the FIFO
        // The traffic log object exists but no file is open behind it.
        QVERIFY(app.TrafficLog() && !app.TrafficLog()->IsOpen());
        QCOMPARE(recorder.boxes.size(), size_t(1));
        QVERIFY(recorder.boxes[0].text.contains(QString::fromStdString((folder / "log.log").string())));
        QVERIFY(recorder.boxes[0].text.contains(reason));
        // The box carries no raw key text.
        QVERIFY(!recorder.boxes[0].text.contains(QStringLiteral("TRAFFIC_LOG")));
        QCOMPARE(recorder.boxes[0].icon, CMessageBox::Icon::Warning);
        QCOMPARE(app.ExitInstance(), 0);
    }
    // The file behind the link was not written through it.
    QCOMPARE(ReadFileBytes(target), std::string("keep"));
}

UI_TEST_CLASS(StartupTest)
#include "StartupTest.moc"

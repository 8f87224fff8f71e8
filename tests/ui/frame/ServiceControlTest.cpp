/*
 * Tests CServiceControl, the frame's link to the background service. ServiceRig provides a real,
 * installed service, and ClientWorld is used where no service is needed. RestartPipeServer brings
 * up the control's pipe server. The service then writes status lines over a reporting connection
 * and takes commands over a separate command connection. The control's message target turns those
 * reports into ScheduleImageChanged and RefreshCountersRequested signals, into message boxes, or
 * into updates of an open settings dialog. Starts, stops and reconnects finish asynchronously, so
 * the tests poll with qWaitFor up to kWaitMs and wait for IsPending to clear before they read the
 * service state. ModalHook acts for the user at each modal dialog, and its return value becomes
 * the dialog's result.
 */
#include "ServiceWorld.h"

#include "core/pipe/PipeProtocol.h"
#include "platform/paths/Xdg.h"
#include "platform/pipe/PipeName.h"
#include "platform/svc/ServiceManager.h"
#include "ui/base/WindowTarget.h"
#include "ui/dialogs/SettingsDlg.h"
#include "ui/frame/ServiceControl.h"

#include "QtTestMain.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <thread>
#include <unistd.h>

using servicetest::ClientWorld;
using servicetest::ModalHook;

namespace {

using servicetest::kWaitMs;
using servicetest::InOrder;
using servicetest::ServiceRig;

// Returns true once IsPending turns false, or false if that takes longer than kWaitMs.
bool Idle(CServiceControl& control)
{
    return QTest::qWaitFor([&] { return !control.IsPending(); }, kWaitMs);
}

// Polls the control's pipe log until text appears anywhere in it; order is checked separately with
// InOrder.
bool PipeLogHas(CServiceControl& control, const std::string& text)
{
    return QTest::qWaitFor([&] { return control.PipeServer().PipeLog().find(text) != std::string::npos; },
                           kWaitMs);
}

// A command reaches the service only through its command connection; the
// service takes the connection a moment after it was asked to.
bool CommandTaken(CServiceControl& control)
{
    // Sending is retried until one send succeeds, which shows that the command connection has been
    // taken.
    return QTest::qWaitFor([&] { return control.PipeServer().SendPipeCommand("CMD_STOP_SEND_THREAD"); }, kWaitMs);
}

intptr_t Deliver(CServiceControl& control, unsigned id)
{
    // Hands the control a bare message with the given id and no parameters, and returns the
    // handler's result.
    return control.Target()->Send(msg::WindowMessage{id, 0, 0, {}, {}});
}

// The folder is made another user's (as root) or a link to elsewhere.
void MakeForeign(const std::filesystem::path& folder)
{
    // As root, the folder is created and given to another uid with chown; otherwise it becomes a
    // symlink to a sibling directory. Either way it is not a plain directory owned by the test
    // user.
    std::filesystem::create_directories(folder.parent_path());
    if (::geteuid() == 0) {
        std::filesystem::create_directories(folder);
        // A failing QCOMPARE here returns only from this helper, but the failure is still recorded
        // for the running test.
        QCOMPARE(::chown(folder.c_str(), 65534, 65534), 0);
    } else {
        std::filesystem::create_directories(folder.parent_path() / "elsewhere");
        std::filesystem::create_directory_symlink(folder.parent_path() / "elsewhere", folder);
    }
}

// Collects the first argument of each recorded emission, in the order they came.
QList<int> Images(const QSignalSpy& spy)
{
    QList<int> images;
    for (const auto& arguments : spy)
        images << arguments.at(0).toInt();
    return images;
}

} // namespace

class ServiceControlTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { servicetest::Sources(); }
    void reportsReachTheFrameOrTheOpenDialog();
    void serviceNotInstalledChangesNothing();
    void clientReconnectsARunningServiceAndLetsItRunAtClose();
    void toggleStartsTheServiceForTheDialogAndCancelStopsIt();
    void toggleStopsARunningServiceOnce();
    void settingsReachTheServiceEndToEnd();
    void aPipeFolderNotOursLeavesTheServiceAlone();
    void aStrangerAtTheControlSocketIsShownAtStart();
};

void ServiceControlTest::reportsReachTheFrameOrTheOpenDialog()
{
    // No service here: messages are delivered by hand, and the reactions are read from the spies
    // and the recorded boxes.
    ClientWorld world;
    QWidget window;
    CServiceControl control(world.app, &window);
    QSignalSpy images(&control, &CServiceControl::ScheduleImageChanged);
    QSignalSpy refresh(&control, &CServiceControl::RefreshCountersRequested);

    // Started and stopped each emit exactly one image change, so the spy holds two values in that
    // order.
    QCOMPARE(Deliver(control, msg::WM_SERVICE_STARTED), intptr_t(1));
    QCOMPARE(Deliver(control, msg::WM_SERVICE_STOPPED), intptr_t(1));
    QCOMPARE(Images(images), (QList<int>{7, 17}));
    QCOMPARE(Deliver(control, msg::WM_SENDER_OFF), intptr_t(1));
    QCOMPARE(Deliver(control, msg::WM_SYNC_OFF), intptr_t(1));
    // Only the sync and send refresh reports ask for a counter refresh, one request each;
    // sender-off and sync-off are handled without a signal.
    QCOMPARE(Deliver(control, msg::WM_SYNC_REFRESH), intptr_t(1));
    QCOMPARE(Deliver(control, msg::WM_SEND_REFRESH), intptr_t(1));
    QCOMPARE(refresh.count(), 2);
    // A pipe log message is not handled here and gives 0.
    QCOMPARE(Deliver(control, msg::WM_PIPE_LOG), intptr_t(0));
    // Without a settings dialog only the SQL error is shown, by the frame.
    QCOMPARE(Deliver(control, msg::WM_ODBC_ERROR), intptr_t(1));
    QCOMPARE(Deliver(control, msg::WM_SQL_OK), intptr_t(1));
    QVERIFY(world.boxes.Texts().isEmpty());
    // With no settings dialog, the SQL error shows one box, the one built from SVC_ERR_SQL.
    QCOMPARE(Deliver(control, msg::WM_SQL_ERROR), intptr_t(1));
    QCOMPARE(world.boxes.Texts(), QStringList{world.ServiceBox("SVC_ERR_SQL")});
    QVERIFY(!world.Text("SVC_SEE_LOG").isEmpty());
    // None of the later messages changed the image: there are still only the two changes from
    // start and stop.
    QCOMPARE(images.count(), 2);

    // With the dialog open, it shows the service's errors and closes on "SQL OK".
    world.boxes.Clear();
    // StartSchedule opens the settings dialog modally, and the hook runs inside it. It checks that
    // this dialog is the control's SettingsDialog, delivers both errors, which must not end the
    // dialog, then delivers SQL OK, and returns the dialog's result.
    bool wasOpen = false, stayedOpen = false;
    ModalHook hook([&](QDialog& d) {
        wasOpen = control.SettingsDialog() == &d;
        Deliver(control, msg::WM_ODBC_ERROR);
        Deliver(control, msg::WM_SQL_ERROR);
        stayedOpen = !static_cast<CSettingsDlg&>(d).IsEnded();
        Deliver(control, msg::WM_SQL_OK);
        return d.result();
    });
    control.StartSchedule();
    QVERIFY(wasOpen && stayedOpen);
    // Once the modal call returns, the control no longer refers to the dialog.
    QVERIFY(control.SettingsDialog() == nullptr);
    // With the dialog open, the errors show the dialog's own ODBC and SQL boxes instead of the
    // frame's SQL box.
    QCOMPARE(world.boxes.Texts(),
             (QStringList{world.ServiceBox("DLG_SETTINGS_ERR_ODBC_CONN"), world.ServiceBox("DLG_SETTINGS_ERR_SQL")}));
    QVERIFY(!world.boxes.Texts().front().isEmpty());
}

void ServiceControlTest::serviceNotInstalledChangesNothing()
{
    // Without Install there is no service: the state query gives 0, which has no Schedule node,
    // while a stopped service would have one.
    ServiceRig rig;
    CServiceControl control(rig.world.app, &rig.window);
    QSignalSpy images(&control, &CServiceControl::ScheduleImageChanged);
    QCOMPARE(control.QueryServiceState(), 0u);
    // The tree then has no Schedule node, so the stopped image changes nothing.
    QVERIFY(!CServiceControl::HasScheduleNode(control.QueryServiceState()));
    QVERIFY(CServiceControl::HasScheduleNode(platform::kServiceStopped));
    QCOMPARE(QString(CServiceControl::ToggleCommandKey(platform::kServiceRunning)), QStringLiteral("TV_SCHEDULE_STOP"));
    QCOMPARE(QString(CServiceControl::ToggleCommandKey(platform::kServiceStopped)), QStringLiteral("TV_SCHEDULE_START"));
    // RestartPipeServer still runs and emits a single image change. A status control and Shutdown
    // then raise no box and leave the pipe server stopped.
    control.RestartPipeServer();
    QVERIFY(Idle(control));
    QCOMPARE(Images(images), QList<int>{17});
    control.SendServiceControl(CServiceControl::kReportStatus);
    control.Shutdown();
    QVERIFY(rig.world.boxes.Texts().isEmpty());
    QVERIFY(!control.PipeServer().IsRunning());
}

void ServiceControlTest::clientReconnectsARunningServiceAndLetsItRunAtClose()
{
    ServiceRig rig;
    QVERIFY(rig.Install());
    {
        // A client session during which the service was started.
        CServiceControl first(rig.world.app, &rig.window);
        // The pipe server is brought up before the start, so the service's pipe log shows both the
        // command connection and the start report.
        first.RestartPipeServer();
        QVERIFY(Idle(first));
        first.StartServiceWithArgs();
        QVERIFY(PipeLogHas(first, "Controlling On\r\n"));
        QVERIFY(PipeLogHas(first, "Service Started\r\n"));

        // Remove from the tray: 201, then 203; the service runs on.
        const size_t mark = rig.Log().size();
        // Log checks begin at mark, so only lines from this shutdown count. Shutdown turns
        // reporting off before control, stops the pipe server and leaves the service running.
        first.Shutdown();
        QVERIFY(rig.LogHas("Controlling Off\r\n", mark));
        QVERIFY(InOrder(rig.Log(), {"Reporting Off\r\n", "Controlling Off\r\n"}, mark));
        QCOMPARE(first.QueryServiceState(), platform::kServiceRunning);
        QVERIFY(!first.PipeServer().IsRunning());
    }

    // The client starts again: 200, 203, 202, then 208.
    const size_t mark = rig.Log().size();
    CServiceControl control(rig.world.app, &rig.window);
    QSignalSpy images(&control, &CServiceControl::ScheduleImageChanged);
    // A new control meets a service that is already running. Reconnecting makes the service log
    // "Reporting On" followed by its current status, and no image change is emitted.
    control.RestartPipeServer();
    QVERIFY(Idle(control));
    QVERIFY(rig.LogHas("Sender O", mark));
    QVERIFY(InOrder(rig.Log(), {"Reporting On\r\n", "ODBC Disconnected\r\n", "Sync Off\r\n", "Sender Off\r\n"}, mark));
    // The command connection says so once its handshake was read, which may
    // come after the status lines.
    QVERIFY(rig.LogHas("Controlling On\r\n", mark));
    QVERIFY(InOrder(rig.Log(), {"Reporting On\r\n", "Controlling On\r\n"}, mark));
    // Both roles are served again: the reports arrive, and commands are taken.
    QVERIFY(PipeLogHas(control, "Sender Off\r\n"));
    // Besides the service's own log, the control's pipe log must show the reports in this order,
    // starting with "Service Started".
    QVERIFY(InOrder(control.PipeServer().PipeLog(),
                    {"Reporting On\r\n", "Service Started\r\n", "ODBC Disconnected\r\n", "Sync Off\r\n", "Sender Off\r\n"}));
    QVERIFY(CommandTaken(control));
    QVERIFY(images.isEmpty());
    QVERIFY(rig.world.boxes.Texts().isEmpty());
}

void ServiceControlTest::toggleStartsTheServiceForTheDialogAndCancelStopsIt()
{
    ServiceRig rig;
    QVERIFY(rig.Install());
    CServiceControl control(rig.world.app, &rig.window);
    control.RestartPipeServer();
    QVERIFY(Idle(control));
    QCOMPARE(control.QueryServiceState(), platform::kServiceStopped);

    // Nobody logged in: the log-in is asked for; declined, nothing starts.
    rig.world.client->ClearAccount();
    int asked = 0;
    // Toggle takes a log-in callback. With no account it calls the callback once, and when the
    // callback returns false, Toggle returns false and the service stays stopped.
    QVERIFY(!control.Toggle([&] { ++asked; return false; }));
    QCOMPARE(asked, 1);
    QCOMPARE(control.QueryServiceState(), platform::kServiceStopped);

    bool open = false, running = false, secondRefused = false, reporting = false, controlled = false;
    // Inside the settings dialog that the start opens: the service must be running, a second
    // Toggle is refused while the dialog is up, and both connections must work. Rejecting the
    // dialog then stops the service.
    ModalHook hook([&](QDialog& d) {
        open = control.SettingsDialog() == &d;
        // The start returns once the service listens; it reports running a moment later.
        running = Idle(control) && QTest::qWaitFor([&] {
            return control.QueryServiceState() == platform::kServiceRunning;
        }, kWaitMs);
        secondRefused = !control.Toggle();
        // Both start arguments: the service reports and takes commands.
        reporting = PipeLogHas(control, "Service Started\r\n");
        controlled = CommandTaken(control);
        return int(QDialog::Rejected);
    });
    // This time the callback sets an account and returns true, so Toggle goes on to start the
    // service and open the dialog.
    QVERIFY(control.Toggle([&] {
        rig.world.client->SetAccount("jane", "Pa55-Secret");
        return true;
    }));
    QVERIFY(open);
    QVERIFY(running);
    QVERIFY(secondRefused);
    QVERIFY(reporting);
    QVERIFY(controlled);
    // Cancel stops the service.
    QVERIFY(Idle(control));
    QCOMPARE(control.QueryServiceState(), platform::kServiceStopped);
    QVERIFY(rig.world.boxes.Texts().isEmpty());
}

void ServiceControlTest::toggleStopsARunningServiceOnce()
{
    ServiceRig rig;
    QVERIFY(rig.Install());
    CServiceControl control(rig.world.app, &rig.window);
    QSignalSpy images(&control, &CServiceControl::ScheduleImageChanged);
    QSignalSpy pending(&control, &CServiceControl::PendingChanged);
    control.RestartPipeServer();
    QVERIFY(Idle(control));
    control.StartServiceWithArgs();
    QVERIFY(PipeLogHas(control, "Service Started\r\n"));
    // Waits first for the started image to be emitted, and only then for the state query to agree.
    QVERIFY(QTest::qWaitFor([&] { return Images(images).contains(7); }, kWaitMs));
    // The service reports itself started a moment after its first log line.
    QVERIFY(QTest::qWaitFor([&] { return control.QueryServiceState() == platform::kServiceRunning; }, kWaitMs));

    int dialogs = 0;
    // The hook only counts dialogs: stopping must open none.
    ModalHook hook([&](QDialog&) { ++dialogs; return int(QDialog::Rejected); });
    // On a running service, Toggle returns true at once and leaves the stop pending.
    QVERIFY(control.Toggle());
    QVERIFY(control.IsPending());
    QVERIFY(!control.Toggle());   // the stop is on its way
    QVERIFY(Idle(control));
    QCOMPARE(control.QueryServiceState(), platform::kServiceStopped);
    QCOMPARE(dialogs, 0);
    QVERIFY(QTest::qWaitFor([&] { return Images(images).endsWith(17); }, kWaitMs));
    // PendingChanged must have fired at least twice, once when a state is set pending and once
    // when it is cleared.
    QVERIFY(pending.count() >= 2);
    QVERIFY(rig.world.boxes.Texts().isEmpty());
}

void ServiceControlTest::settingsReachTheServiceEndToEnd()
{
    ServiceRig rig;
    QVERIFY(rig.Install());
    CServiceControl control(rig.world.app, &rig.window);
    QSignalSpy refresh(&control, &CServiceControl::RefreshCountersRequested);
    control.RestartPipeServer();
    QVERIFY(Idle(control));

    // boxShown polls the recorded boxes for the one that ServiceBox builds from key.
    const auto boxShown = [&](const char* key) {
        return QTest::qWaitFor([&] { return rig.world.boxes.Texts().contains(rig.world.ServiceBox(key)); }, kWaitMs);
    };
    bool odbcBox = false, openAfterOdbc = false, sqlBox = false, openAfterSql = false, closed = false;
    int result = -1;
    ModalHook hook([&](QDialog& dialog) {
        auto& d = static_cast<CSettingsDlg&>(dialog);
        d.SyncCountEdit()->setValue(1);
        d.SyncUnitBox()->setCurrentIndex(3);   // one read a day: this test sees the first
        d.SqlEdit()->setPlainText(QStringLiteral("SELECT f, t, m FROM q"));

        // First round: an unknown DSN. OK hands the settings to the service, which cannot connect,
        // so the ODBC box appears and the dialog stays open. Waiting for Idle before each OK lets
        // the previous round settle.
        d.DsnBox()->setCurrentText(QStringLiteral("Broken"));
        Idle(control);
        d.OkButton()->click();
        odbcBox = boxShown("DLG_SETTINGS_ERR_ODBC_CONN");
        openAfterOdbc = !d.IsEnded();

        // Second round: a known DSN with a query on a missing table gives the SQL box, and the
        // dialog stays open again.
        d.DsnBox()->setCurrentText(QStringLiteral("Shop"));
        d.SqlEdit()->setPlainText(QStringLiteral("SELECT nothing FROM nowhere"));
        Idle(control);
        d.OkButton()->click();
        sqlBox = boxShown("DLG_SETTINGS_ERR_SQL");
        openAfterSql = !d.IsEnded();

        // Third round: the working query again. This OK ends the dialog, and its result is
        // Accepted.
        d.SqlEdit()->setPlainText(QStringLiteral("SELECT f, t, m FROM q"));
        Idle(control);
        d.OkButton()->click();
        closed = QTest::qWaitFor([&] { return d.IsEnded(); }, kWaitMs);
        result = d.result();
        return result;
    });
    QVERIFY(control.Toggle());
    QVERIFY(odbcBox && openAfterOdbc);
    QVERIFY(sqlBox && openAfterSql);
    // The log the boxes name tells why, in the driver's words.
    const std::string log = rig.Log();
    const std::string connect = "Error connecting to DSN: Broken (Error: ";
    const size_t at = log.find(connect);
    QVERIFY2(at != std::string::npos, log.c_str());
    // The connect line must carry a reason: the character right after "(Error: " is not the
    // closing parenthesis.
    QVERIFY2(log.compare(at + connect.size(), 1, ")") != 0, log.c_str());   // a reason, not nothing
    // The failing query is logged with its own text and an error from the SQLite driver.
    const std::string query = "Cannot execute query: SELECT nothing FROM nowhere (Error: [SQLite]";
    QVERIFY2(log.find(query) != std::string::npos, log.c_str());
    QVERIFY(closed);
    QCOMPARE(result, int(QDialog::Accepted));
    // The frame's own SQL box stayed away: the dialog showed it.
    QVERIFY(!rig.world.boxes.Texts().contains(rig.world.ServiceBox("SVC_ERR_SQL")));

    // OK leaves the schedule running; the row read reached the client's database.
    QVERIFY(Idle(control));
    QCOMPARE(control.QueryServiceState(), platform::kServiceRunning);
    QVERIFY(QTest::qWaitFor([&] { return refresh.count() > 0; }, kWaitMs));
    // With one read a day, the service's first read puts exactly one row into tblSchedule.
    QVERIFY(QTest::qWaitFor([&] { return rig.world.database.Value("SELECT COUNT(*) FROM tblSchedule") == "1"; },
                            kWaitMs));
    // The password crossed the private pipe only.
    QVERIFY(rig.Log().find("Pa55-Secret") == std::string::npos);
    QVERIFY(control.PipeServer().PipeLog().find("Pa55-Secret") == std::string::npos);
}

void ServiceControlTest::aPipeFolderNotOursLeavesTheServiceAlone()
{
    ServiceRig rig;
    QVERIFY(rig.Install());
    // The pipe folder under PipeRoot is made foreign before any control exists.
    const auto folder = platform::PipeRoot() / "quelvix";
    MakeForeign(folder);
    // The expected box is the foreign-folder text with the folder's path inserted.
    const QString box = InsertValues(rig.world.Text("PIPE_ERR_FOREIGN_FOLDER"), QStringList{QString::fromStdString(folder.string())});
    QVERIFY(box.contains(QString::fromStdString(folder.string())));

    // A service that runs already is not told to connect to that folder.
    CServiceControl control(rig.world.app, &rig.window);
    // The service is started first, so the refusal is tested on a service that already runs.
    control.StartServiceWithArgs();
    QVERIFY(rig.LogHas("Service Started\r\n"));
    const size_t mark = rig.Log().size();
    // RestartPipeServer returns false and shows the box once. The service log after mark has no
    // "Reporting On", so the service was not connected.
    QVERIFY(!control.RestartPipeServer());
    QVERIFY(Idle(control));
    QCOMPARE(rig.world.boxes.Texts(), QStringList{box});
    QVERIFY(rig.Log().find("Reporting On", mark) == std::string::npos);

    // Nor is a stopped one started, and no settings dialog asks for settings.
    control.SendServiceControl(CServiceControl::kStop);
    QCOMPARE(control.QueryServiceState(), platform::kServiceStopped);
    rig.world.boxes.Clear();
    int dialogs = 0;
    ModalHook hook([&](QDialog& d) { ++dialogs; return d.result(); });
    // StartSchedule shows the same box, opens no dialog and leaves the service stopped.
    control.StartSchedule();
    QVERIFY(Idle(control));
    QCOMPARE(dialogs, 0);
    QCOMPARE(control.QueryServiceState(), platform::kServiceStopped);
    QCOMPARE(rig.world.boxes.Texts(), QStringList{box});
}

void ServiceControlTest::aStrangerAtTheControlSocketIsShownAtStart()
{
    ServiceRig rig;
    QVERIFY(rig.Install());
    // This time the pipe folder is usable but the folder of the service's control socket is
    // foreign, so RestartPipeServer succeeds.
    const auto folder = platform::CServiceRecord::ControlSocketPath(CServiceControl::kServiceName).parent_path();
    MakeForeign(folder);
    CServiceControl control(rig.world.app, &rig.window);
    QVERIFY(control.RestartPipeServer());
    QVERIFY(Idle(control));
    control.StartServiceWithArgs();
    // The start fails: the box naming the socket folder is the only one shown, and the service
    // stays stopped.
    const QString box = InsertValues(rig.world.Text("SVC_ERR_FOREIGN_CONTROL"), QStringList{QString::fromStdString(folder.string())});
    QVERIFY(QTest::qWaitFor([&] { return rig.world.boxes.Texts() == QStringList{box}; }, kWaitMs));
    QCOMPARE(control.QueryServiceState(), platform::kServiceStopped);
    // The service never ran: it would have logged its start.
    QVERIFY(rig.Log().find("Service Started") == std::string::npos);
}

UI_TEST_CLASS(ServiceControlTest)
#include "ServiceControlTest.moc"

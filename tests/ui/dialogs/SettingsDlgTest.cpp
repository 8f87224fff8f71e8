/*
 * Tests the schedule settings dialog against a real named-pipe server, with a test client
 * connected as the service's command connection. This lets each OK press be observed as the
 * sequence of NUL-terminated commands the service would receive. DialogRig owns the world, the
 * pipe, the job runner and that client. Tests write the stored settings record before calling
 * Open, which starts the server, connects and registers the client, and then builds and shows the
 * dialog. After OK, WaitSent waits for the job runner to drain, and the tests then check the
 * message boxes, focus, the stored record's bytes and anything left unread on the pipe.
 */
#include "ServiceWorld.h"

#include "core/pipe/NamedPipe.h"
#include "core/settings/ScheduleSettings.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/pipe/PipeTestClient.h"
#include "ui/dialogs/SettingsDlg.h"
#include "ui/frame/ServiceControl.h"
#include "ui/base/ServiceJobs.h"

#include "Artifacts.h"
#include "QtTestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

using servicetest::ClientWorld;

namespace {

// Start times in these tests are offsets from this value, so the past and too-far-ahead checks do
// not depend on the real clock.
constexpr int64_t kNow = 1780000000;   // the dialog's clock in these tests

// Each command arrives with a trailing NUL, so expected commands are built the same way; an empty
// text yields a lone NUL.
std::string Msg(const std::string& text)
{
    return text + std::string(1, '\0');
}

// A schedule dialog wired to a real pipe server, with a test client as the
// service's command connection.
struct DialogRig {
    ClientWorld world;
    testsupport::RecordingTarget window;
    // The server end the dialog writes through; its log is searched for the password and for
    // failures.
    msg::CNamedPipe pipe;
    CServiceJobs jobs;
    // Whatever this client receives is what the service would have been told.
    testsupport::PipeTestClient controller;
    std::unique_ptr<CSettingsDlg> dialog;

    // Opens the dialog on the stored record (write it before).
    bool Open()
    {
        // The server must be listening before the client can connect to its name; the client then
        // sends CMD_START_CONTROLLING before the dialog is built.
        if (!pipe.StartPipeServer(&window, CServiceControl::PipeName()))
            return false;
        if (!controller.Connect(CServiceControl::PipeName()) || !controller.Send("CMD_START_CONTROLLING"))
            return false;
        dialog = std::make_unique<CSettingsDlg>(world.database.language());
        dialog->SetCredentials("jane", "Pa55-Secret");
        dialog->SetClientAppId("Qm9vb3Rz");
        dialog->SetDatabasePath(world.database.path().string());
        dialog->SetPipeServer(&pipe, &jobs);
        // A fixed clock, so the past-time and too-far-ahead checks compare against kNow.
        dialog->SetClock([] { return kNow; });
        // The hook answers the modal run with Rejected, so DoModal returns at once; show then puts
        // the set-up dialog on screen for the test to drive.
        servicetest::ModalHook hook([](QDialog&) { return int(QDialog::Rejected); });
        dialog->DoModal();
        dialog->show();
        return QTest::qWaitForWindowExposed(dialog.get());
    }

    // A schedule that passes: Shop, a statement, read every five minutes.
    void FillGood()
    {
        dialog->DsnBox()->setCurrentText(QStringLiteral("Shop"));
        dialog->SqlEdit()->setPlainText(QStringLiteral("SELECT f, t, m FROM q"));
        // Count 5 with sync unit index 1 is five minutes, sent as 300000 ms.
        dialog->SyncCountEdit()->setValue(5);
        dialog->SyncUnitBox()->setCurrentIndex(1);
    }

    // Stops early when nothing arrives, so a vector shorter than count shows that the service
    // received fewer commands.
    std::vector<std::string> Receive(int count)
    {
        std::vector<std::string> got;
        for (int i = 0; i < count; ++i) {
            auto message = controller.Receive();
            if (!message)
                break;
            got.push_back(*message);
        }
        return got;
    }

    // Whatever arrives within a short time.
    std::vector<std::string> ReceiveRest()
    {
        std::vector<std::string> got;
        // Each wait lasts up to 300 ms, so an empty result means nothing more was sent in that
        // time.
        while (auto message = controller.Receive(std::chrono::milliseconds(300)))
            got.push_back(*message);
        return got;
    }

    bool WaitSent()
    {
        // Polls until the job runner has nothing pending, for up to 20 seconds; returns false on
        // timeout.
        return QTest::qWaitFor([this] { return !jobs.IsPending(); }, 20000);
    }

    // The fourteen commands of one OK, in order: stop both threads, the credentials and ids, the
    // schedule values, the database path, the DSN and SQL, then start both threads. An empty value
    // is expected as a bare NUL rather than a named command, as with the send interval of a Run
    // Once schedule.
    std::vector<std::string> Expected(const std::string& offset, const std::string& sendInterval,
                                      const std::string& syncInterval, const std::string& once,
                                      const std::string& dsn = "Shop",
                                      const std::string& sql = "SELECT f, t, m FROM q")
    {
        auto set = [](const std::string& name, const std::string& value) {
            return Msg(value.empty() ? std::string() : name + " " + value);
        };
        return {Msg("CMD_STOP_SEND_THREAD"),
                Msg("CMD_STOP_SYNC_THREAD"),
                Msg("CMD_SET_APPID Qm9vb3Rz"),
                Msg("CMD_SET_USERNAME jane"),
                Msg("CMD_SET_PASSWORD Pa55-Secret"),
                set("CMD_SET_SEND_OFFSET", offset),
                set("CMD_SET_SEND_INTERVAL", sendInterval),
                set("CMD_SET_SYNC_INTERVAL", syncInterval),
                Msg("CMD_SET_MSG_DB " + world.database.path().string()),
                set("CMD_SET_DSN", dsn),
                set("CMD_SET_SQL", sql),
                set("CMD_SET_SEND_ONCE", once),
                Msg("CMD_START_SEND_THREAD"),
                Msg("CMD_START_SYNC_THREAD")};
    }
};

// Also true when focus sits on a child of the control, such as the line edit inside a spin box.
bool FocusIn(QWidget* dialog, QWidget* control)
{
    QWidget* focus = dialog->focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

// Builds the exact translated text the dialog should show for an error, from its text key and the
// values substituted into it.
QString ErrorText(ClientWorld& world, msg::ScheduleError error)
{
    QStringList values;
    for (const auto& v : msg::ScheduleErrorValues(error))
        values << QString::fromStdString(v);
    return InsertValues(world.Text(msg::ScheduleErrorKey(error)), values);
}

// Only the two intervals and the DSN are set; every other field keeps its default. A failed
// QVERIFY returns from this helper only, so the test fails while the caller carries on.
void StoreIntervals(uint32_t sendInterval, uint32_t syncInterval, const char* dsn = "")
{
    msg::AppSettings record;
    record.sendInterval = sendInterval;
    record.syncInterval = syncInterval;
    msg::SetSettingsText(record.dsn, dsn);
    QVERIFY(msg::WriteAppSettings(record));
}

} // namespace

class SettingsDlgTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { servicetest::Sources(); }
    void opensWithBothChecksAndTheirEnableRules();
    void dataSourcesAreListedSorted();
    void savedIntervalsOpenSplit_data();
    void savedIntervalsOpenSplit();
    void savedDsnIsMatchedExactly_data();
    void savedDsnIsMatchedExactly();
    void fourteenCommandsTwiceOnTwoOks();
    void runOnceWithEmptySenderCountPasses();
    void delayedRepeatingScheduleSendsOffsetAndInterval();
    void refusedInputStoresAndSendsNothing();
    void recordKeepsEveryOtherByte();
    void refusedCommandStopsTheSequence();
    void pendingServiceHoldsOk();
};

void SettingsDlgTest::opensWithBothChecksAndTheirEnableRules()
{
    DialogRig rig;
    QVERIFY(rig.Open());
    CSettingsDlg& d = *rig.dialog;
    uitest::SaveScreenshot(d, QStringLiteral("schedule_settings_dialog"));
    QCOMPARE(d.windowTitle(), rig.world.Text("DLG_SETTINGS_TITLE"));
    QVERIFY(d.StartNowBox()->isChecked());
    QVERIFY(d.RunOnceBox()->isChecked());
    // Both boxes start checked, so the start-time controls and the sender-interval controls start
    // disabled.
    QVERIFY(!d.StartTimeEdit()->isEnabled() && !d.StartsLabel()->isEnabled());
    QVERIFY(!d.SenderCountEdit()->isEnabled() && !d.SenderUnitBox()->isEnabled() &&
            !d.SenderIntervalLabel()->isEnabled());
    // The sender count can reach INT_MAX, and the sync count allows 0, so a zero reaches the
    // dialog's own check (the sync 0 case below).
    QCOMPARE(d.SenderCountEdit()->maximum(), 2147483647);
    QCOMPARE(d.SyncCountEdit()->minimum(), 0);
    QCOMPARE(d.SenderUnitBox()->count(), 3);   // no seconds for the sender
    // Unit data is in milliseconds: the sender's first unit is a minute, the sync's first unit a
    // second.
    QCOMPARE(d.SenderUnitBox()->itemData(0).toLongLong(), 60000);
    QCOMPARE(d.SyncUnitBox()->itemData(0).toLongLong(), 1000);
    QCOMPARE(d.SyncUnitBox()->itemText(3), rig.world.Text("DLG_SETTINGS_DAYS"));
    // The picker opens on the real current time, within a minute, not on the test clock.
    QVERIFY(std::abs(d.StartTimeEdit()->dateTime().secsTo(QDateTime::currentDateTime())) < 60);

    d.StartNowBox()->click();
    QVERIFY(d.StartTimeEdit()->isEnabled() && d.StartsLabel()->isEnabled());
    // Run Once turns the sender interval controls on when unchecked and off again when rechecked.
    d.RunOnceBox()->click();
    QVERIFY(d.SenderCountEdit()->isEnabled() && d.SenderUnitBox()->isEnabled());
    d.RunOnceBox()->click();
    QVERIFY(!d.SenderCountEdit()->isEnabled());
    QVERIFY(rig.world.boxes.Texts().isEmpty());
}

void SettingsDlgTest::dataSourcesAreListedSorted()
{
    DialogRig rig;
    QVERIFY(rig.Open());
    QStringList names;
    for (int i = 0; i < rig.dialog->DsnBox()->count(); ++i)
        names << rig.dialog->DsnBox()->itemText(i);
    // Letter case does not decide the order: the lowercase name sits among the capitalised ones.
    const QStringList expected = {QStringLiteral("Broken"), QString::fromStdString(servicetest::kLongDsn),
                                  QStringLiteral("orders"), QStringLiteral("Sales"),
                                  QStringLiteral("Sales2"), QStringLiteral("Shop")};
    QCOMPARE(names, expected);
    // Nothing saved: the first entry.
    QCOMPARE(rig.dialog->DsnBox()->currentIndex(), 0);
}

void SettingsDlgTest::savedIntervalsOpenSplit_data()
{
    // Worked values: 7200000 ms is exactly 2 hours; 5400000 is 1.5 hours, so it shows as 90
    // minutes; 1500 shows as 1 second with the fraction dropped; 172800000 and 86400000 show as 2
    // days and 1 day. Zero shows 0 in the first unit of each box.
    QTest::addColumn<uint>("sendInterval");
    QTest::addColumn<uint>("syncInterval");
    QTest::addColumn<int>("senderCount");
    QTest::addColumn<QString>("senderUnit");
    QTest::addColumn<int>("syncCount");
    QTest::addColumn<QString>("syncUnit");
    QTest::newRow("two hours, ninety minutes") << 7200000u << 5400000u << 2 << "DLG_SETTINGS_HOURS" << 90
                                               << "DLG_SETTINGS_MINUTES";
    QTest::newRow("ninety minutes, one and a half seconds")
        << 5400000u << 1500u << 90 << "DLG_SETTINGS_MINUTES" << 1 << "DLG_SETTINGS_SECONDES";
    QTest::newRow("nothing stored") << 0u << 0u << 0 << "DLG_SETTINGS_MINUTES" << 0 << "DLG_SETTINGS_SECONDES";
    QTest::newRow("days") << 172800000u << 86400000u << 2 << "DLG_SETTINGS_DAYS" << 1 << "DLG_SETTINGS_DAYS";
}

void SettingsDlgTest::savedIntervalsOpenSplit()
{
    QFETCH(uint, sendInterval);
    QFETCH(uint, syncInterval);
    QFETCH(int, senderCount);
    QFETCH(QString, senderUnit);
    QFETCH(int, syncCount);
    QFETCH(QString, syncUnit);
    DialogRig rig;
    StoreIntervals(sendInterval, syncInterval);
    QVERIFY(rig.Open());
    QCOMPARE(rig.dialog->SenderCountEdit()->value(), senderCount);
    QCOMPARE(rig.dialog->SenderUnitBox()->currentText(), rig.world.Text(senderUnit.toUtf8().constData()));
    QCOMPARE(rig.dialog->SyncCountEdit()->value(), syncCount);
    QCOMPARE(rig.dialog->SyncUnitBox()->currentText(), rig.world.Text(syncUnit.toUtf8().constData()));
}

void SettingsDlgTest::savedDsnIsMatchedExactly_data()
{
    // Matching ignores letter case but not length: a saved name that is a prefix of a listed one
    // selects nothing and leaves the box empty. With nothing saved, the first entry is shown.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("shown");
    QTest::newRow("equal") << "Sales" << "Sales";
    QTest::newRow("letter case ignored") << "ORDERS" << "orders";
    QTest::newRow("the longer name is not taken for a missing one") << "Sale" << "";
    QTest::newRow("nothing saved") << "" << "Broken";
}

void SettingsDlgTest::savedDsnIsMatchedExactly()
{
    QFETCH(QString, saved);
    QFETCH(QString, shown);
    DialogRig rig;
    StoreIntervals(0, 0, saved.toUtf8().constData());
    QVERIFY(rig.Open());
    QCOMPARE(rig.dialog->DsnBox()->currentText(), shown);
}

void SettingsDlgTest::fourteenCommandsTwiceOnTwoOks()
{
    DialogRig rig;
    QVERIFY(rig.Open());
    rig.FillGood();
    // Start Now and Run Once are on by default: offset 0, no send interval, sync 300000, send once
    // 1.
    const auto expected = rig.Expected("0", "", "300000", "1");
    for (int press = 0; press < 2; ++press) {
        rig.dialog->OkButton()->click();
        QVERIFY(!rig.dialog->OkButton()->isEnabled());   // until the service has them all
        QCOMPARE(rig.Receive(14), expected);
        QVERIFY(rig.WaitSent());
        QVERIFY(rig.dialog->OkButton()->isEnabled());
    }
    // Two presses send exactly two sequences, with nothing after them.
    QVERIFY(rig.ReceiveRest().empty());
    QVERIFY(rig.dialog->isVisible());   // OK alone never closes it
    QVERIFY(rig.world.boxes.Texts().isEmpty());
    // The password travels in CMD_SET_PASSWORD but must not appear in the server's log.
    QVERIFY(rig.pipe.PipeLog().find("Pa55") == std::string::npos);
    // The record holds what was sent.
    msg::AppSettings record;
    QVERIFY(msg::ReadAppSettings(record));
    QCOMPARE(msg::SettingsText(record.dsn), std::string("Shop"));
    QCOMPARE(record.syncInterval, 300000u);
    // Bit 0 is Start Now and bit 1 is Run Once, as the 0xF1 in recordKeepsEveryOtherByte confirms.
    QCOMPARE(int(record.scheduleFlags), 3);
}

void SettingsDlgTest::runOnceWithEmptySenderCountPasses()
{
    DialogRig rig;
    StoreIntervals(7200000, 60000);   // the sender count shows 2
    QVERIFY(rig.Open());
    rig.FillGood();
    // Clearing the spin box's line edit leaves no number; with Run Once on, the schedule must
    // still pass, and the box reads back as 0.
    rig.dialog->SenderCountEdit()->findChild<QLineEdit*>()->clear();
    rig.dialog->OkButton()->click();
    QCOMPARE(rig.Receive(14), rig.Expected("0", "", "300000", "1"));
    QVERIFY(rig.WaitSent());
    QCOMPARE(rig.dialog->SenderCountEdit()->text(), QStringLiteral("0"));
    // The stored send interval stays as it was.
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    // Run Once leaves the stored send interval alone instead of storing the cleared count.
    QCOMPARE(record.sendInterval, 7200000u);
}

void SettingsDlgTest::delayedRepeatingScheduleSendsOffsetAndInterval()
{
    DialogRig rig;
    QVERIFY(rig.Open());
    rig.FillGood();
    CSettingsDlg& d = *rig.dialog;
    d.StartNowBox()->click();
    d.RunOnceBox()->click();
    d.SenderCountEdit()->setValue(10);
    d.SenderUnitBox()->setCurrentIndex(0);   // ten minutes: the shortest
    d.StartTimeEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kNow));   // the current second
    d.OkButton()->click();
    // A start at the current second gives offset 0; ten minutes is sent as 600000 ms; send once is
    // 0.
    QCOMPARE(rig.Receive(14), rig.Expected("0", "600000", "300000", "0"));
    QVERIFY(rig.WaitSent());

    // Worked: 24 days is 24 × 86400 = 2073600 s, sent as offset 2073600000 ms and still inside the
    // limit that the 25-day case exceeds.
    d.StartTimeEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kNow + 24 * 86400));
    d.OkButton()->click();
    QCOMPARE(rig.Receive(14), rig.Expected("2073600000", "600000", "300000", "0"));
    QVERIFY(rig.WaitSent());
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    // The absolute start time is stored in seconds; the flags are 0 because both boxes are now
    // off.
    QCOMPARE(record.senderStartTime, uint32_t(kNow + 24 * 86400));
    QCOMPARE(record.sendInterval, 600000u);
    QCOMPARE(int(record.scheduleFlags), 0);
    QVERIFY(rig.world.boxes.Texts().isEmpty());
}

void SettingsDlgTest::refusedInputStoresAndSendsNothing()
{
    struct Case {
        const char* name;
        std::function<void(CSettingsDlg&)> change;
        msg::ScheduleError error;
        std::function<QWidget*(CSettingsDlg&)> focus;
    };
    const auto senderRepeats = [](CSettingsDlg& d, int count, int unit) {
        d.RunOnceBox()->click();
        d.SenderCountEdit()->setValue(count);
        d.SenderUnitBox()->setCurrentIndex(unit);
    };
    const auto startsAt = [](CSettingsDlg& d, int64_t time) {
        d.StartNowBox()->click();
        d.StartTimeEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(time));
    };
    const auto sender = [](CSettingsDlg& d) -> QWidget* { return d.SenderCountEdit(); };
    const auto sync = [](CSettingsDlg& d) -> QWidget* { return d.SyncCountEdit(); };
    const auto picker = [](CSettingsDlg& d) -> QWidget* { return d.StartTimeEdit(); };
    // Each case changes one field of an otherwise good schedule. Nine minutes is under the
    // ten-minute minimum, and 50,000 days is far beyond the roughly 49.7 days a 32-bit millisecond
    // count can hold. The start cases sit 60 seconds before kNow and 25 days after it.
    const Case cases[] = {
        {"nine minutes", [&](CSettingsDlg& d) { senderRepeats(d, 9, 0); },
         msg::ScheduleError::SenderIntervalDuration, sender},
        {"no sender count without Run Once", [&](CSettingsDlg& d) { senderRepeats(d, 0, 1); },
         msg::ScheduleError::SenderInterval, sender},
        {"50,000 days", [&](CSettingsDlg& d) { senderRepeats(d, 50000, 2); },
         msg::ScheduleError::SenderInterval, sender},
        {"sync 0", [](CSettingsDlg& d) { d.SyncCountEdit()->setValue(0); }, msg::ScheduleError::SyncInterval, sync},
        {"sync 50,000 days", [](CSettingsDlg& d) {
             d.SyncCountEdit()->setValue(50000);
             d.SyncUnitBox()->setCurrentIndex(3);
         },
         msg::ScheduleError::SyncInterval, sync},
        {"start in the past", [&](CSettingsDlg& d) { startsAt(d, kNow - 60); }, msg::ScheduleError::SenderPastTime,
         picker},
        {"start 25 days ahead", [&](CSettingsDlg& d) { startsAt(d, kNow + 25 * 86400); },
         msg::ScheduleError::SenderTooFarAhead, picker},
        {"DSN of 100 bytes",
         [](CSettingsDlg& d) { d.DsnBox()->setCurrentText(QString::fromStdString(servicetest::kLongDsn)); },
         msg::ScheduleError::DsnTooLong, [](CSettingsDlg& d) -> QWidget* { return d.DsnBox(); }},
        {"SQL of 1,000 bytes", [](CSettingsDlg& d) { d.SqlEdit()->setPlainText(QString(1000, QLatin1Char('S'))); },
         msg::ScheduleError::SqlTooLong, [](CSettingsDlg& d) -> QWidget* { return d.SqlEdit(); }},
    };
    // A fresh rig per case, each over a stored record with known intervals and DSN, so the record
    // can be compared byte for byte afterwards.
    for (const Case& c : cases) {
        DialogRig rig;
        StoreIntervals(7200000, 60000, "orders");
        const std::string before = servicetest::StoredRecord();
        QVERIFY2(rig.Open(), c.name);
        rig.FillGood();
        c.change(*rig.dialog);
        rig.dialog->OkButton()->click();
        // Also confirms that no job is left running, even though a refused schedule should queue
        // nothing.
        QVERIFY2(rig.WaitSent(), c.name);
        QVERIFY2(rig.world.boxes.Texts() == QStringList{ErrorText(rig.world, c.error)}, c.name);
        QVERIFY2(!rig.world.boxes.Texts().front().isEmpty(), c.name);
        QVERIFY2(FocusIn(rig.dialog.get(), c.focus(*rig.dialog)), c.name);
        QVERIFY2(servicetest::StoredRecord() == before, c.name);
        QVERIFY2(rig.ReceiveRest().empty(), c.name);
        QVERIFY2(rig.dialog->isVisible(), c.name);
    }
}

void SettingsDlgTest::recordKeepsEveryOtherByte()
{
    DialogRig rig;
    msg::AppSettings record;
    // Fields that OK does not edit, including both reserved areas and a remembered password, are
    // set so the test can show they survive the rewrite.
    record.proxyPort = 8080;
    record.bypassProxyLocal = 1;
    record.proxyAddress = 0xC0A8010A;
    std::memcpy(record.reserved1, "\x01\x02\x03\x04", 4);
    record.scheduleFlags = 0xF0;
    record.senderStartTime = 12345;
    msg::SetSettingsText(record.userName, "jane");
    msg::SetSettingsText(record.password, "Remembered-1");
    std::memcpy(record.reserved2, "\xFE\xFD\xFC", 3);
    QVERIFY(msg::WriteAppSettings(record));
    const std::string before = servicetest::StoredRecord();
    // The stored record has a fixed size, and it keeps that size after OK.
    QCOMPARE(before.size(), msg::kAppSettingsSize);

    QVERIFY(rig.Open());
    rig.FillGood();
    rig.dialog->RunOnceBox()->click();
    rig.dialog->SenderCountEdit()->setValue(3);
    rig.dialog->SenderUnitBox()->setCurrentIndex(1);   // hours
    rig.dialog->OkButton()->click();
    QCOMPARE(rig.Receive(14).size(), size_t(14));
    QVERIFY(rig.WaitSent());

    const std::string after = servicetest::StoredRecord();
    QCOMPARE(after.size(), msg::kAppSettingsSize);
    // Reads a little-endian 32-bit value: starting from byte at+3, each lower byte is shifted in.
    // E.g. bytes E0 93 04 00 give 0x000493E0 = 300000.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | uint8_t(after[at + i]);
        return v;
    };
    // Offsets 12, 16 and 20 hold the sync interval, the start time and the send interval.
    QCOMPARE(u32(12), 300000u);
    QCOMPARE(u32(16), 12345u);               // Start Now: the time stays
    // Three hours is 10800000 ms.
    QCOMPARE(u32(20), 3u * 3600000u);
    QCOMPARE(int(uint8_t(after[24])), 0xF1); // Start Now on, Run Once off, the other bits kept
    // The DSN field starts at 225 and the SQL at 325, and the unchanged tail starts at 1325. The
    // fields therefore hold 100 and 1000 bytes, so a 100-byte DSN or 1000-byte SQL would leave no
    // room for the NUL.
    QCOMPARE(after.substr(225, 5), std::string("Shop\0", 5));
    QCOMPARE(after.substr(325, 22), std::string("SELECT f, t, m FROM q\0", 22));
    // Every other byte as it was; the remembered password, sealed anew, reads the same.
    QCOMPARE(after.substr(0, 12), before.substr(0, 12));
    // Bytes 125 to 224 are left out of the byte comparison.
    QCOMPARE(after.substr(25, 100), before.substr(25, 100));
    QCOMPARE(after.substr(1325), before.substr(1325));
    msg::AppSettings read;
    QVERIFY(msg::ReadAppSettings(read));
    QCOMPARE(msg::SettingsText(read.password), std::string("Remembered-1"));
}

void SettingsDlgTest::refusedCommandStopsTheSequence()
{
    DialogRig rig;
    QVERIFY(rig.Open());
    rig.FillGood();
    rig.dialog->OkButton()->click();
    // The service takes three commands and goes away.
    QCOMPARE(rig.Receive(3).size(), size_t(3));
    // Dropping the client ends the service side partway through the sequence; the dialog must
    // report a single refusal and stop.
    rig.controller.Close();
    QVERIFY(rig.WaitSent());
    // The dialog writes on without waiting for the service, so a command or
    // two may already lie in the socket when it closes: the refusal names one
    // of the commands after the three taken, whichever the close met first.
    const QStringList boxes = rig.world.boxes.Texts();
    QCOMPARE(boxes.size(), qsizetype(1));
    QStringList refusals;
    for (const char* name : {"CMD_SET_USERNAME", "CMD_SET_PASSWORD", "CMD_SET_SEND_OFFSET",
                             "CMD_SET_SEND_INTERVAL", "CMD_SET_SYNC_INTERVAL"})
        refusals << InsertValues(rig.world.Text("DLG_SETTINGS_ERR_NOT_TAKEN"), {name});
    QVERIFY2(refusals.contains(boxes.front()), qPrintable(boxes.front()));
    // One refusal, nothing tried after it.
    const std::string log = rig.pipe.PipeLog();
    size_t failures = 0;
    // Counts each occurrence of "failed" in the pipe log; exactly one means that nothing was tried
    // after the first failure.
    for (size_t at = log.find("failed"); at != std::string::npos; at = log.find("failed", at + 1))
        ++failures;
    QCOMPARE(failures, size_t(1));
    QVERIFY(rig.dialog->isVisible());
    // OK is enabled again after the failure, so the schedule can be sent again.
    QVERIFY(rig.dialog->OkButton()->isEnabled());
}

void SettingsDlgTest::pendingServiceHoldsOk()
{
    DialogRig rig;
    QVERIFY(rig.Open());
    rig.FillGood();
    std::atomic<bool> release{false};
    // Occupies the job runner until release is set, so the dialog sees work pending.
    rig.jobs.Run([&release] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // While a job is pending, OK is disabled and the pending label is visible.
    QVERIFY(!rig.dialog->OkButton()->isEnabled());
    QVERIFY(!rig.dialog->PendingLabel()->isHidden());
    rig.dialog->ApplySettings();   // refused while the service is busy
    release = true;
    QVERIFY(rig.WaitSent());
    QVERIFY(rig.dialog->OkButton()->isEnabled());
    QVERIFY(rig.dialog->PendingLabel()->isHidden());
    // The refused ApplySettings queued nothing, so the pipe stays silent after the job ends.
    QVERIFY(rig.ReceiveRest().empty());
}

UI_TEST_CLASS(SettingsDlgTest)
#include "SettingsDlgTest.moc"

/*
 * Edits the background service's schedule and sends it to the service. On init it reads the stored
 * settings record, fills the data source list and shows the record. OK (ApplySettings) reads the
 * form, checks it and fills the record with msg::ApplyScheduleForm, and writes the record. It then
 * hands the command list to CServiceJobs, which sends it through the named pipe on the job thread
 * and reports back through a second callback. While commands are on their way, or the service is
 * starting or stopping, pending_ and sending_ disable OK. The service's later reports arrive
 * through the On... handlers.
 */
#include "ui/dialogs/SettingsDlg.h"

#include "core/odbc/DSNCollection.h"
#include "core/lang/LanguageTable.h"
#include "core/pipe/NamedPipe.h"
#include "core/settings/DataFolder.h"
#include "platform/text/Utf.h"
#include "ui/base/LangText.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/base/ServiceJobs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Indexes into kUnitKeys and msg::kScheduleUnitMs, which share the order seconds, minutes, hours,
// days. The sender combo starts at minutes, so its row is the unit index minus one.
constexpr int kSecondsIndex = 0;
constexpr int kMinutesIndex = 1;
constexpr int kDaysIndex = 3;

// The service connects its command connection a moment after it started;
// the first command waits this long for it.
constexpr int kFirstCommandTries = 50;
// With 50 tries the first command is offered up to 50 times, with 49 pauses of 100 ms between
// them: about 4.9 s in all.
constexpr auto kFirstCommandPause = std::chrono::milliseconds(100);

// Must keep the order of msg::kScheduleUnitMs, since both are read with the same index.
const char* const kUnitKeys[] = {"DLG_SETTINGS_SECONDES", "DLG_SETTINGS_MINUTES", "DLG_SETTINGS_HOURS",
                                 "DLG_SETTINGS_DAYS"};

// The explicit length converts every byte of the string instead of stopping at the first zero
// byte.
QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The range is also the clamp ShowRecord applies to stored counts, so a stored value never falls
// outside what the box accepts.
QSpinBox* CountEdit(QWidget* parent)
{
    auto* edit = new QSpinBox(parent);
    edit->setRange(0, static_cast<int>(msg::kScheduleMax));
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// The user's short date and time with seconds, as the system shows them
// (without a time zone).
QString PickerFormat()
{
    const QLocale locale;
    QString time = locale.timeFormat(QLocale::LongFormat);
    // Strips each run of 't' letters together with the blanks before it, so the picker shows no
    // time zone field.
    time.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time.trimmed();
}

int64_t CurrentSecond()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Runs on the job thread. The index of the first command the pipe refused,
// or -1 when all were taken.
int SendAll(msg::CNamedPipe& pipe, const std::vector<std::string>& commands)
{
    // Stops at the first refusal. For example, if commands 0 and 1 are taken and 2 is refused, the
    // result is 2 and the commands after it are never sent.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        bool taken = pipe.SendPipeCommand(commands[i]);
        // Only the first command retries, because it may arrive before the service has connected.
        // A later refusal fails at once.
        for (int tries = 1; !taken && i == 0 && tries < kFirstCommandTries; ++tries) {
            std::this_thread::sleep_for(kFirstCommandPause);
            taken = pipe.SendPipeCommand(commands[i]);
        }
        if (!taken)
            return static_cast<int>(i);
    }
    return -1;
}

// The command's name alone: its value may be the password.
QString CommandName(const std::string& command)
{
    // When the command has no space, find returns npos and substr yields the whole command.
    return FromUtf8(command.substr(0, command.find(' ')));
}

} // namespace

// clock_ defaults to the system clock; SetClock can replace it.
CSettingsDlg::CSettingsDlg(const msg::CLanguageTable& language, QWidget* parent)
    : CDialogA(parent), language_(language), clock_(CurrentSecond)
{
    setWindowTitle(LangText(language, "DLG_SETTINGS_TITLE"));
    dsn_ = new QComboBox(this);
    sql_ = new QPlainTextEdit(this);
    startNow_ = new QCheckBox(LangText(language, "DLG_SETTINGS_CHK_START_NOW"), this);
    startsLabel_ = new QLabel(LangText(language, "DLG_SETTINGS_LBL_SENDER_STARTS"), this);
    startTime_ = new QDateTimeEdit(this);
    startTime_->setCalendarPopup(true);
    runOnce_ = new QCheckBox(LangText(language, "DLG_SETTINGS_CHK_RUN_ONCE"), this);
    senderLabel_ = new QLabel(LangText(language, "DLG_SETTINGS_LBL_SENDER_INTERVAL"), this);
    senderCount_ = CountEdit(this);
    senderUnit_ = new QComboBox(this);
    syncCount_ = CountEdit(this);
    syncUnit_ = new QComboBox(this);
    pendingLabel_ = new QLabel(LangText(language, "DLG_SETTINGS_PENDING"), this);
    pendingLabel_->setVisible(false);
    ok_ = new QPushButton(LangText(language, "DLG_SETTINGS_BTN_OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(LangText(language, "DLG_SETTINGS_BTN_CANCEL"), this);

    // The sender repeats at most every ten minutes: it has no seconds.
    for (int index = kMinutesIndex; index <= kDaysIndex; ++index)
        senderUnit_->addItem(LangText(language, kUnitKeys[index]), msg::kScheduleUnitMs[index]);
    // The sync combo offers all four units. Each item's data is the unit's length in milliseconds,
    // which ReadForm passes on as the unit.
    for (int index = kSecondsIndex; index <= kDaysIndex; ++index)
        syncUnit_->addItem(LangText(language, kUnitKeys[index]), msg::kScheduleUnitMs[index]);

    BuildLayout();
    connect(startNow_, &QCheckBox::clicked, this, &CSettingsDlg::OnStartNow);
    connect(runOnce_, &QCheckBox::clicked, this, &CSettingsDlg::OnRunOnce);
    connect(ok_, &QPushButton::clicked, this, &CSettingsDlg::ApplySettings);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CSettingsDlg::BuildLayout()
{
    auto* odbc = new QGroupBox(LangText(language_, "DLG_SETTINGS_LBL_ODBC_SETTINGS"), this);
    auto* odbcGrid = new QGridLayout(odbc);
    odbcGrid->addWidget(new QLabel(LangText(language_, "DLG_SETTINGS_LBL_DSN"), odbc), 0, 0);
    odbcGrid->addWidget(dsn_, 0, 1);
    odbcGrid->addWidget(new QLabel(LangText(language_, "DLG_SETTINGS_LBL_SQL"), odbc), 1, 0, Qt::AlignTop);
    odbcGrid->addWidget(sql_, 1, 1);

    auto* sender = new QGroupBox(LangText(language_, "DLG_SETTINGS_LBL_SENDER_SETTINGS"), this);
    auto* senderGrid = new QGridLayout(sender);
    senderGrid->addWidget(startNow_, 0, 0, 1, 3);
    senderGrid->addWidget(startsLabel_, 1, 0);
    senderGrid->addWidget(startTime_, 1, 1, 1, 2);
    senderGrid->addWidget(runOnce_, 2, 0, 1, 3);
    senderGrid->addWidget(senderLabel_, 3, 0);
    senderGrid->addWidget(senderCount_, 3, 1);
    senderGrid->addWidget(senderUnit_, 3, 2);

    auto* sync = new QGroupBox(LangText(language_, "DLG_SETTINGS_LBL_SYNC_SETTINGS"), this);
    auto* syncGrid = new QGridLayout(sync);
    syncGrid->addWidget(new QLabel(LangText(language_, "DLG_SETTINGS_LBL_SYNC_INTERVAL"), sync), 0, 0);
    syncGrid->addWidget(syncCount_, 0, 1);
    syncGrid->addWidget(syncUnit_, 0, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pendingLabel_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(odbc);
    layout->addWidget(sender);
    layout->addWidget(sync);
    layout->addLayout(buttons);
}

void CSettingsDlg::SetCredentials(const std::string& userName, const std::string& password)
{
    session_.userName = userName;
    session_.password = password;
}

void CSettingsDlg::SetDatabasePath(const std::string& path)
{
    session_.dbPath = path;
}

void CSettingsDlg::SetClientAppId(const std::string& appId)
{
    session_.appId = appId;
}

void CSettingsDlg::SetPipeServer(msg::CNamedPipe* pipe, CServiceJobs* jobs)
{
    pipe_ = pipe;
    jobs_ = jobs;
    if (jobs_) {
        // Takes the queue's current state at once, so OK is right before the first PendingChanged
        // signal arrives.
        connect(jobs_, &CServiceJobs::PendingChanged, this, &CSettingsDlg::SetPending);
        SetPending(jobs_->IsPending());
    }
}

void CSettingsDlg::SetClock(Clock clock)
{
    // A null clock falls back to the system clock, so ReadForm never calls an empty function.
    clock_ = clock ? std::move(clock) : Clock(CurrentSecond);
}

void CSettingsDlg::OnInitDialog()
{
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    // Must run before ShowRecord, which picks the saved data source by its index among the combo's
    // items.
    FillDataSources();

    // Defaults, which ShowRecord overrides: sender 1 day (row 2 of minutes, hours, days) and sync
    // 1 minute (row 1).
    senderUnit_->setCurrentIndex(kDaysIndex - kMinutesIndex);
    syncUnit_->setCurrentIndex(kMinutesIndex);
    senderCount_->setValue(1);
    syncCount_->setValue(1);
    // Both start checked, whatever the record says.
    startNow_->setChecked(true);
    runOnce_->setChecked(true);
    // setChecked emits no clicked signal, so the handlers are called directly to disable the start
    // time and interval fields.
    OnStartNow();
    OnRunOnce();
    startTime_->setDisplayFormat(PickerFormat());
    startTime_->setDateTime(QDateTime::currentDateTime());
    ShowRecord(record);
}

void CSettingsDlg::FillDataSources()
{
    msg::CDSNCollection sources;
    std::vector<std::string> names;
    // The loop runs only while the collection's last code is SQL_SUCCESS. The first pass calls
    // GetFirstDsn and later passes call GetNextDsn; a name is kept only when its own call
    // succeeded.
    for (bool first = true; sources.LastCode() == SQL_SUCCESS; first = false) {
        const std::u16string name = first ? sources.GetFirstDsn() : sources.GetNextDsn();
        if (sources.LastCode() == SQL_SUCCESS)
            names.push_back(platform::Utf16ToUtf8(name));
    }
    // The list is sorted as the user reads it.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // A case-insensitive comparison, inside a stable sort, keeps names that differ only in
        // case in the driver's order.
        return FromUtf8(a).compare(FromUtf8(b), Qt::CaseInsensitive) < 0;
    });
    for (const std::string& name : names)
        dsn_->addItem(FromUtf8(name));
    // SQL_NO_DATA is the normal end of the list; any other final code is shown with the driver's
    // message.
    if (sources.LastCode() != SQL_NO_DATA)
        Box(QString::fromStdU16String(sources.LastMessage()));
}

void CSettingsDlg::ShowRecord(const msg::AppSettings& record)
{
    const msg::SplitInterval sender = msg::SplitMilliseconds(record.sendInterval);
    // Sender rows start at minutes, so the row is the unit index minus one. A stored seconds unit
    // (index 0) is clamped to row 0 and shown as minutes.
    senderUnit_->setCurrentIndex(std::max(0, sender.unitIndex - 1));
    // Counts above kScheduleMax are shown as kScheduleMax, which is the box's upper limit.
    senderCount_->setValue(static_cast<int>(std::min<int64_t>(sender.count, msg::kScheduleMax)));
    const msg::SplitInterval sync = msg::SplitMilliseconds(record.syncInterval);
    syncUnit_->setCurrentIndex(sync.unitIndex);
    syncCount_->setValue(static_cast<int>(std::min<int64_t>(sync.count, msg::kScheduleMax)));
    // Zero means no start time is stored, and the picker keeps the current time set in
    // OnInitDialog.
    if (record.senderStartTime != 0)
        startTime_->setDateTime(QDateTime::fromSecsSinceEpoch(record.senderStartTime));

    std::vector<std::string> names;
    for (int i = 0; i < dsn_->count(); ++i)
        names.push_back(ToUtf8(dsn_->itemText(i)));
    dsn_->setCurrentIndex(msg::FindSavedDsn(names, msg::SettingsText(record.dsn)));
    sql_->setPlainText(FromUtf8(msg::SettingsText(record.sql)));
}

void CSettingsDlg::OnStartNow()
{
    const bool enable = !startNow_->isChecked();
    startsLabel_->setEnabled(enable);
    startTime_->setEnabled(enable);
}

void CSettingsDlg::OnRunOnce()
{
    const bool enable = !runOnce_->isChecked();
    senderLabel_->setEnabled(enable);
    senderCount_->setEnabled(enable);
    senderUnit_->setEnabled(enable);
}

int64_t CSettingsDlg::CountOf(QSpinBox* edit, int64_t& held) const
{
    bool isNumber = false;
    // cleanText drops the box's prefix and suffix. Text that is not a number leaves held
    // unchanged, so the last number read is returned again.
    const qlonglong value = edit->cleanText().trimmed().toLongLong(&isNumber);
    if (isNumber)
        held = value;
    return held;
}

msg::ScheduleForm CSettingsDlg::ReadForm()
{
    msg::ScheduleForm form;
    form.dsn = ToUtf8(dsn_->currentText());
    form.sql = ToUtf8(sql_->toPlainText());
    form.startNow = startNow_->isChecked();
    form.runOnce = runOnce_->isChecked();
    form.senderCount = CountOf(senderCount_, senderHeld_);
    form.senderUnitMs = senderUnit_->currentData().toLongLong();
    form.syncCount = CountOf(syncCount_, syncHeld_);
    form.syncUnitMs = syncUnit_->currentData().toLongLong();
    form.startTime = startTime_->dateTime().toSecsSinceEpoch();
    // Taken from clock_ so that the check against the start time can run with an injected time.
    form.now = clock_();
    return form;
}

void CSettingsDlg::ApplySettings()
{
    // Pressing OK again while commands are on their way or the service is changing state does
    // nothing.
    if (pending_ || sending_)
        return;
    const msg::ScheduleForm form = ReadForm();
    msg::AppSettings record;
    // The stored record is read fresh. ApplyScheduleForm fills it from the form and sets texts_,
    // which survive a failed press.
    msg::ReadAppSettings(record);
    const msg::ScheduleCheck check = msg::ApplyScheduleForm(form, record, texts_);
    // The check may zero the sender count. The box and the held value follow, so the next read
    // agrees.
    if (check.senderCountZeroed) {
        senderCount_->setValue(0);
        senderHeld_ = 0;
    }
    // A failed check writes nothing and sends nothing; the message names the field, which gets the
    // focus.
    if (!check.Passed()) {
        ShowError(check);
        return;
    }
    std::string error;
    if (!msg::WriteAppSettings(record, &error)) {
        Box(InsertValues(LangText(language_, "DLG_SETTINGS_ERR_STORE"), {FromUtf8(error)}));
        return;
    }
    // The commands carry the credentials, database path and app id set before the dialog ran.
    SendCommands(msg::ScheduleCommands(session_, form.dsn, form.sql, texts_));
}

void CSettingsDlg::ShowError(const msg::ScheduleCheck& check)
{
    QStringList values;
    for (const std::string& value : msg::ScheduleErrorValues(check.error))
        values << FromUtf8(value);
    Box(InsertValues(LangText(language_, msg::ScheduleErrorKey(check.error)), values));
    QWidget* focus = nullptr;
    switch (check.focus) {
    case msg::ScheduleFocus::SenderCount: focus = senderCount_; break;
    case msg::ScheduleFocus::SyncCount: focus = syncCount_; break;
    case msg::ScheduleFocus::StartTime: focus = startTime_; break;
    case msg::ScheduleFocus::Dsn: focus = dsn_; break;
    case msg::ScheduleFocus::Sql: focus = sql_; break;
    case msg::ScheduleFocus::None: break;
    }
    if (focus)
        focus->setFocus();
}

void CSettingsDlg::SendCommands(std::vector<std::string> commands)
{
    // Without a pipe or a job queue nothing is sent, and the first command is reported as not
    // taken.
    if (!pipe_ || !jobs_) {
        Box(InsertValues(LangText(language_, "DLG_SETTINGS_ERR_NOT_TAKEN"), {CommandName(commands.front())}));
        return;
    }
    // Disables OK and shows the pending line until the finish callback clears sending_.
    sending_ = true;
    UpdateOk();
    // The commands and the refused index live in shared storage, so the job closure and the finish
    // closure see the same values whichever ends last.
    auto shared = std::make_shared<std::vector<std::string>>(std::move(commands));
    auto refused = std::make_shared<int>(-1);
    msg::CNamedPipe* pipe = pipe_;
    // The QPointer becomes null if the dialog is destroyed before the job ends, and the finish
    // callback then touches nothing.
    QPointer<CSettingsDlg> self(this);
    jobs_->Run([pipe, shared, refused] { *refused = SendAll(*pipe, *shared); },
               [self, shared, refused] {
                   if (!self)
                       return;
                   self->sending_ = false;
                   self->UpdateOk();
                   // Only the refused command's name is shown, since its value may be the
                   // password.
                   if (*refused >= 0)
                       self->Box(InsertValues(LangText(self->language_, "DLG_SETTINGS_ERR_NOT_TAKEN"),
                                              {CommandName((*shared)[static_cast<std::size_t>(*refused)])}));
               });
}

QString CSettingsDlg::ServiceErrorText(const msg::CLanguageTable& language, const char* key)
{
    // The pipe brings only which failure it was; the driver's words are in
    // the service's log.
    QString text = LangText(language, key);
    // The log line is added only when a log path is known.
    const auto log = msg::ServiceLogPath(language.LookupUtf8("STR_MANUFACTURER"));
    if (log)
        text += QLatin1Char('\n') + InsertValues(LangText(language, "SVC_SEE_LOG"),
                                                 {QString::fromStdString(log->string())});
    return text;
}

void CSettingsDlg::OnOdbcConnectError()
{
    Box(ServiceErrorText(language_, "DLG_SETTINGS_ERR_ODBC_CONN"));
}

void CSettingsDlg::OnServiceClose()
{
    // The dialog closes as accepted only when the service reports it.
    accept();
}

void CSettingsDlg::OnSqlError()
{
    Box(ServiceErrorText(language_, "DLG_SETTINGS_ERR_SQL"));
}

void CSettingsDlg::SetPending(bool pending)
{
    pending_ = pending;
    UpdateOk();
}

void CSettingsDlg::UpdateOk()
{
    // OK stays disabled, and the pending line stays visible, while either flag is set.
    const bool waiting = pending_ || sending_;
    ok_->setEnabled(!waiting);
    pendingLabel_->setVisible(waiting);
}

void CSettingsDlg::Box(const QString& text)
{
    CMessageBox::Show(this, text);
}

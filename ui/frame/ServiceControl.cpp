/*
 * Drives the service through the service manager and serves the pipe it reports on.
 * Service-manager calls that may wait are queued on the job thread through jobs_, and any box they
 * need is raised back through OnOwnThread. Reports posted by the pipe server reach OnPipeMessage,
 * which turns them into signals or into calls on the open settings dialog. After Shutdown,
 * shutDown_ makes RestartPipeServer, StartSchedule and Toggle refuse; Shutdown itself stops the
 * pipe server before it lets the target go.
 */
#include "ui/frame/ServiceControl.h"

#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/pipe/PipeProtocol.h"
#include "ui/base/LangText.h"
#include "ui/base/WindowTarget.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/SettingsDlg.h"
#include "ui/base/ServiceJobs.h"

#include <QWidget>

namespace {

constexpr const char* kPipeNameTemplate = "\\\\.\\PIPE\\QUELVIX\\";
constexpr const char* kStartReportingArgument = "SVC_START_REPORTING";
constexpr const char* kStartControllingArgument = "SVC_START_CONTROLLING";

} // namespace

CServiceControl::CServiceControl(const AppObjects& app, QWidget* window, QObject* parent)
    : QObject(parent), app_(app), window_(window), jobs_(std::make_unique<CServiceJobs>())
{
    // Whatever the pipe server posts to this target is handed to OnPipeMessage.
    target_ = CWindowTarget::Create(this, [this](const msg::WindowMessage& m) { return OnPipeMessage(m); });
    connect(jobs_.get(), &CServiceJobs::PendingChanged, this, &CServiceControl::PendingChanged);
    // The pipe's own failures become error boxes built from the key's text and one inserted value.
    pipe_.SetMessageBox([this](const char* key, const std::string& insert) {
        ShowBox(key, insert, CMessageBox::Icon::Error);
    });
}

CServiceControl::~CServiceControl()
{
    Shutdown();
}

std::string CServiceControl::PipeName()
{
    // The service name is appended to the template, whose path ends in a backslash.
    return std::string(kPipeNameTemplate) + kServiceName;
}

const char* CServiceControl::ToggleCommandKey(uint32_t state)
{
    return state == platform::kServiceRunning ? "TV_SCHEDULE_STOP" : "TV_SCHEDULE_START";
}

CSettingsDlg* CServiceControl::SettingsDialog() const
{
    return dialog_;
}

bool CServiceControl::IsPending() const
{
    return jobs_->IsPending();
}

bool CServiceControl::OpenServiceHandles(std::unique_ptr<platform::CServiceManager>& manager,
                                         std::unique_ptr<platform::CServiceHandle>& service) const
{
    // Both outputs start empty, so a failure leaves the caller with no handles.
    service.reset();
    manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
    if (manager)
        service = manager->OpenService(kServiceName, platform::kServiceAllAccess);
    // A manager opened without its service is released too, keeping the rule of both handles or
    // none.
    if (!service)
        manager.reset();
    return service != nullptr;
}

void CServiceControl::StartServiceWithArgs()
{
    std::unique_ptr<platform::CServiceManager> manager;
    std::unique_ptr<platform::CServiceHandle> service;
    // Returns both when the handles cannot be opened and when Start succeeds; only a failed start
    // goes on.
    if (!OpenServiceHandles(manager, service) || service->Start({kStartReportingArgument, kStartControllingArgument}))
        return;
    // Any other failure goes unchecked, but a stranger at the service's control
    // socket is told: the user would otherwise wait for a service that never comes.
    if (const std::string folder = service->ForeignFolder().string(); !folder.empty())
        jobs_->OnOwnThread([this, folder] { ShowBox("SVC_ERR_FOREIGN_CONTROL", folder, CMessageBox::Icon::Error); });
}

uint32_t CServiceControl::QueryServiceState() const
{
    std::unique_ptr<platform::CServiceManager> manager;
    std::unique_ptr<platform::CServiceHandle> service;
    platform::ServiceStatus status;
    // 0 stands for an unknown state, which HasScheduleNode treats as no service.
    if (!OpenServiceHandles(manager, service) || !service->QueryStatus(status))
        return 0;
    return status.currentState;
}

void CServiceControl::SendServiceControl(uint32_t code)
{
    std::unique_ptr<platform::CServiceManager> manager;
    std::unique_ptr<platform::CServiceHandle> service;
    if (!OpenServiceHandles(manager, service))
        return;
    platform::ServiceStatus status;
    // A refused code is routed the same way; the status out-value is not used.
    if (!service->Control(code, status))
        jobs_->OnOwnThread([this] { ShowBox("SVC_ERR_COMMAND"); });
}

bool CServiceControl::RestartPipeServer()
{
    if (shutDown_)
        return false;
    // The log is cleared before the new server writes to it.
    pipe_.ClearPipeLog();
    // Without our own server at the pipe's path, the service's link would go
    // to whoever else serves it there (the box has told the user why).
    if (!pipe_.StartPipeServer(target_.get(), PipeName()))
        return false;
    // The reconnect waits on the service manager, so it goes to the job thread and this returns at
    // once.
    jobs_->Run([this] { ReconnectService(); });
    return true;
}

// On the job thread.
void CServiceControl::ReconnectService()
{
    // A service that is not running only gets the stopped image, emitted through OnOwnThread.
    if (QueryServiceState() != platform::kServiceRunning) {
        jobs_->OnOwnThread([this] { emit ScheduleImageChanged(kImageStopped); });
        return;
    }
    // Order: reporting is turned on, then controlling is dropped and taken up again so that both
    // connections are made anew, and the status report comes last.
    SendServiceControl(kStartReporting);
    SendServiceControl(kStopControlling);
    SendServiceControl(kStartControlling);
    // The service said so when it started, but to a pipe server that has gone.
    pipe_.AppendPipeLog("Service Started\r\n");
    SendServiceControl(kReportStatus);
}

void CServiceControl::StartSchedule()
{
    // A failed restart has already shown why, and the service is left alone.
    if (shutDown_ || !RestartPipeServer())
        return;
    // Both the query and the start may wait, hence the job thread; a service that is already
    // running is not started again.
    jobs_->Run([this] {
        if (QueryServiceState() != platform::kServiceRunning)
            StartServiceWithArgs();
    });
    // Runs modally at once, while the start may still be going on in the job thread.
    RunSettingsDialog();
}

void CServiceControl::RunSettingsDialog()
{
    if (!app_.language)
        return;
    CSettingsDlg dialog(*app_.language, window_);
    // While set, OnPipeMessage routes SQL and ODBC reports to this dialog and Toggle refuses. It
    // is cleared as soon as DoModal returns.
    dialog_ = &dialog;
    if (app_.db)
        dialog.SetDatabasePath(app_.db->Path());
    if (app_.gateway) {
        dialog.SetClientAppId(app_.gateway->ClientAppId());
        dialog.SetCredentials(app_.gateway->UserName(), app_.gateway->Password());
    }
    dialog.SetPipeServer(&pipe_, jobs_.get());
    const int result = dialog.DoModal();
    dialog_ = nullptr;
    // OK comes only from the service's report that the statement ran: the
    // schedule then runs on.
    if (result != QDialog::Accepted)
        StopSchedule();
}

void CServiceControl::StopSchedule()
{
    jobs_->Run([this] { SendServiceControl(kStop); });
}

bool CServiceControl::Toggle(const std::function<bool()>& logIn)
{
    // Refused while a job is pending, the dialog is open, or after shutdown.
    if (IsPending() || dialog_ || shutDown_)
        return false;
    // This query runs on the caller's thread.
    if (QueryServiceState() == platform::kServiceRunning) {
        StopSchedule();
        return true;
    }
    const auto loggedIn = [this] { return app_.gateway && app_.gateway->IsLoggedIn(); };
    // The gateway is asked again afterwards instead of relying on logIn's return value.
    if (!loggedIn() && logIn)
        logIn();
    if (!loggedIn())
        return false;
    StartSchedule();
    return true;
}

void CServiceControl::Shutdown()
{
    if (shutDown_)
        return;
    // Set first, so a second call, including the destructor's, returns at once.
    shutDown_ = true;
    // A stop the user asked for completes before the link goes.
    jobs_->WaitIdle();
    // Only a running service is told to drop its connections; otherwise the server simply stops.
    if (QueryServiceState() == platform::kServiceRunning) {
        SendServiceControl(kStopReporting);
        SendServiceControl(kStopControlling);
    }
    pipe_.StopPipeServer();
    // Detached before this object drops its reference, since other holders of the shared target,
    // reached through Target(), may outlive it.
    target_->Detach();
    target_.reset();
}

intptr_t CServiceControl::OnPipeMessage(const msg::WindowMessage& message)
{
    // Returns 1 for the ids handled here and 0 for any other.
    switch (message.id) {
    case msg::WM_SERVICE_STARTED:
        emit ScheduleImageChanged(kImageRunning);
        return 1;
    case msg::WM_SERVICE_STOPPED:
        emit ScheduleImageChanged(kImageStopped);
        return 1;
    case msg::WM_SENDER_OFF:
    case msg::WM_SYNC_OFF:
        // Acknowledged with no action.
        return 1;
    case msg::WM_SYNC_REFRESH:
    case msg::WM_SEND_REFRESH:
        emit RefreshCountersRequested();
        return 1;
    case msg::WM_SQL_ERROR:
        // The open dialog shows it where the user can correct the statement.
        if (dialog_)
            dialog_->OnSqlError();
        else
            ShowBox(app_.language ? CSettingsDlg::ServiceErrorText(*app_.language, "SVC_ERR_SQL") : QString());
        return 1;
    case msg::WM_ODBC_ERROR:
        if (dialog_)
            dialog_->OnOdbcConnectError();
        // Without an open dialog an ODBC error is dropped.
        return 1;
    case msg::WM_SQL_OK:
        if (dialog_)
            dialog_->OnServiceClose();
        // Reaches the dialog only while RunSettingsDialog has it open.
        return 1;
    default:
        return 0;
    }
}

void CServiceControl::ShowBox(const char* key, const std::string& insert, CMessageBox::Icon icon)
{
    const QString text = app_.language ? LangText(*app_.language, key) : QString();
    // The single insert is passed to InsertValues even when it is empty.
    CMessageBox::Show(window_, InsertValues(text, {QString::fromStdString(insert)}), icon);
}

void CServiceControl::ShowBox(const QString& text)
{
    CMessageBox::Show(window_, text);
}

#pragma once
// The client's hold on qx-service, owned by the main frame: the service
// manager (start with the two start arguments, stop, the user control codes
// that make the service reconnect its two pipe connections and report its
// state), the pipe server the service connects to, what the frame does with
// the service's reports, and the schedule settings dialog.
//
// Every service-manager call that can wait (a stop waits up to a minute for
// the service) runs on the job thread; meanwhile the control is pending, and
// a second start or stop is refused.

#include "ui/base/AppObjects.h"
#include "ui/dialogs/MessageBox.h"

#include "core/pipe/NamedPipe.h"
#include "core/target/MessageTarget.h"
#include "platform/svc/ServiceManager.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CServiceJobs;
class CSettingsDlg;
class CWindowTarget;
class QWidget;

class CServiceControl : public QObject {
    Q_OBJECT
public:
    // Control codes the client sends.
    static constexpr uint32_t kStop = 1;
    static constexpr uint32_t kStartReporting = 200;
    static constexpr uint32_t kStopReporting = 201;
    static constexpr uint32_t kStartControlling = 202;
    static constexpr uint32_t kStopControlling = 203;
    static constexpr uint32_t kReportStatus = 208;
    // Images of the tree's Schedule node.
    static constexpr int kImageRunning = 7;
    static constexpr int kImageStopped = 17;
    static constexpr const char* kServiceName = "qx-service";

    // `window` parents the boxes and the settings dialog.
    CServiceControl(const AppObjects& app, QWidget* window, QObject* parent = nullptr);
    // Runs Shutdown when the frame did not.
    ~CServiceControl() override;

    // ---- The service manager: one operation each, from any thread ----
    // Both handles, all access; false (and none) when either cannot be opened.
    bool OpenServiceHandles(std::unique_ptr<platform::CServiceManager>& manager,
                            std::unique_ptr<platform::CServiceHandle>& service) const;
    // Starts the service with its two start arguments; the result is not
    // checked, except that a stranger at the service's control socket is shown.
    void StartServiceWithArgs();
    // The current state; 0 when the service cannot be opened (not installed).
    uint32_t QueryServiceState() const;
    // A refused code is shown in a box, and the caller goes on.
    void SendServiceControl(uint32_t code);

    // ---- What the frame and the tree call ----
    // At the frame's creation and when the schedule starts: the pipe server
    // serves the service link anew; a running service is told to reconnect
    // both connections and report its state. False, with the service left
    // alone, when the server could not start.
    bool RestartPipeServer();
    // The tree's Start: restart the link, start the service when it does not
    // run, and run the settings dialog; Cancel stops the service. Nothing of
    // that when the link could not be served.
    void StartSchedule();
    // The tree's Stop.
    void StopSchedule();
    // The tree's Start/Stop command: running -> stop; else log in through
    // `logIn` when no user is logged in (it answers whether one is now) and
    // start the schedule. False when refused: pending, or the dialog is open.
    bool Toggle(const std::function<bool()>& logIn = {});
    // At close: a running service closes both connections (201, 203), then the
    // pipe server stops, then the target goes, since the server posts to it.
    void Shutdown();

    bool IsPending() const;
    // The tree's decisions: a Schedule node only for a service known at its
    // creation; the Start/Stop command's text by the state.
    static bool HasScheduleNode(uint32_t state) { return state != 0; }
    static const char* ToggleCommandKey(uint32_t state);
    // The pipe name from the template and the service name.
    static std::string PipeName();

    msg::CNamedPipe& PipeServer() { return pipe_; }
    CServiceJobs& Jobs() { return *jobs_; }
    // Out of line: headers that include this one need not know the dialog.
    CSettingsDlg* SettingsDialog() const;
    const std::shared_ptr<CWindowTarget>& Target() const { return target_; }

    // The service's reports as the pipe server posts them.
    intptr_t OnPipeMessage(const msg::WindowMessage& message);

signals:
    // The tree's Schedule node takes this image, when the tree has the node.
    void ScheduleImageChanged(int image);
    // The service changed the database: the tree's counters (and the list).
    void RefreshCountersRequested();
    void PendingChanged(bool pending);

private:
    void ReconnectService();
    void ShowBox(const char* key, const std::string& insert = {},
                 CMessageBox::Icon icon = CMessageBox::Icon::None);
    void ShowBox(const QString& text);
    void RunSettingsDialog();

    AppObjects app_;
    QPointer<QWidget> window_;
    msg::CNamedPipe pipe_;
    std::shared_ptr<CWindowTarget> target_;
    // After the pipe: its jobs use the pipe, so they end first.
    std::unique_ptr<CServiceJobs> jobs_;
    QPointer<CSettingsDlg> dialog_;
    bool shutDown_ = false;
};

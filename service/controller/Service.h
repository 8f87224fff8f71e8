#pragma once
// The one service object of the process: the command line of qx-service, the
// service's main function and control handler, console mode, and the
// controller behind them. The main function and the handler receive no
// context; they reach the object through GetService.

#include "platform/svc/ServiceDispatcher.h"
#include "platform/svc/ServiceTypes.h"
#include "service/controller/ServiceController.h"

#include <string>
#include <vector>

namespace svc {

// User control codes the client sends.
constexpr uint32_t SERVICE_CONTROL_START_REPORTING = 200;
constexpr uint32_t SERVICE_CONTROL_STOP_REPORTING = 201;
constexpr uint32_t SERVICE_CONTROL_START_CONTROLLING = 202;
constexpr uint32_t SERVICE_CONTROL_STOP_CONTROLLING = 203;
constexpr uint32_t SERVICE_CONTROL_REPORT_STATUS = 208;

// Start arguments, compared exactly.
inline constexpr const char* kStartReportingArgument = "SVC_START_REPORTING";
inline constexpr const char* kStartControllingArgument = "SVC_START_CONTROLLING";

inline constexpr const char* kDefaultServiceName = "QX-SERVICE";

class CService {
public:
    // The newest object becomes the one GetService returns.
    CService();
    explicit CService(const ControllerOptions& options);
    ~CService();
    CService(const CService&) = delete;
    CService& operator=(const CService&) = delete;

    static CService& GetService();

    // argv[1] chooses the action. The exit code of the process: 0 when the
    // action succeeded, 1 when it failed or is unknown.
    int RunAction(int argc, char** argv);
    static void PrintUsage();

    // Each is true when it did what it was asked.
    bool Install(const std::string& user, const std::string& password);
    bool Uninstall();
    bool ScmStart();
    bool ScmStop();
    bool RunConsole(int count, char** args);
    // Opens the connections the start arguments ask for, then starts the controller.
    bool Start(const std::vector<std::string>& args, bool console);

    // Given to the dispatcher and to the handler registration.
    static void ServiceMain(const std::vector<std::string>& args);
    static void ServiceCtrlHandler(uint32_t code);

    CServiceController& Controller() { return controller_; }
    const std::string& Name() const { return name_; }

private:
    void HandleControl(uint32_t code);
    void Report();

    std::string name_ = kDefaultServiceName;
    platform::ServiceStatus status_;
    platform::ServiceStatusHandle statusHandle_ = nullptr;
    CServiceController controller_;
};

} // namespace svc

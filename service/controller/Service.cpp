/*
 * Runs the program either under the service manager or from the command line. With no action,
 * RunAction hands control to the dispatcher, which calls ServiceMain; ServiceCtrlHandler later
 * routes control codes to HandleControl. With an action, it installs, uninstalls, starts or stops
 * the service through CServiceManager, or runs the controller in console mode until Escape. The
 * static callbacks reach the CService that its constructor registered in gService, and status_ is
 * published through Report after the start and after each control.
 */
#include "service/controller/Service.h"

#include "core/http/HttpExchange.h"
#include "core/settings/Config.h"
#include "platform/svc/ServiceManager.h"
#include "service/controller/ConsoleInput.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace svc {
namespace {

// Set by each constructor and cleared only by the destructor of the instance it points to;
// GetService dereferences it, so a CService must exist before the dispatcher calls back.
CService* gService = nullptr;

// The program as it lies on disk, in double quotation marks.
std::string QuotedProgramPath()
{
    std::error_code ec;
    // On failure ec is set and the path is empty, so the result is just the two quotation marks.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return "\"" + exe.string() + "\"";
}

// How long a stop may take: a send whose request went out waits for its
// reply up to the reply's deadline, and then each worker and the control
// connection may take their stop wait.
int StopWaitMs()
{
    const msg::MessengerConfig config = msg::LoadConfig();
    // Only the idle timeout comes from the loaded settings; the other limits keep their defaults
    // when ReplyDeadlineMs derives the reply deadline.
    msg::ExchangeLimits limits;
    limits.idleTimeoutMs = config.idleTimeoutMs;
    // Three stop waits, the same amount HandleControl reports as its wait hint.
    return msg::ReplyDeadlineMs(limits) + 3 * CWorkerThread::kStopWaitMs;
}

// What a failed stop's error number means, for the line after its number.
const char* StopFailureWords(uint32_t error)
{
    switch (error) {
    case platform::kErrorServiceNotActive: return "The service is not running.";
    case platform::kErrorServiceRequestTimeout: return "The service did not finish its stop in time; it may still be stopping.";
    case platform::kErrorServiceCannotAcceptCtrl: return "The service cannot take a stop now: it is starting or already stopping.";
    case platform::kErrorInvalidServiceControl: return "The service does not accept a stop.";
    case platform::kErrorAccessDenied: return "Access to the service was denied.";
    // Unlisted errors get only the number line.
    default: return nullptr;
    }
}

void PrintStopFailure(const char* prefix)
{
    const uint32_t error = platform::LastServiceError();
    std::printf("%sControlService failed %i\n", prefix, static_cast<int>(error));
    if (const char* words = StopFailureWords(error))
        std::printf("%s\n", words);
}

} // namespace

CService::CService() : CService(ControllerOptions{}) {}

CService::CService(const ControllerOptions& options) : controller_(options)
{
    gService = this;
}

CService::~CService()
{
    if (gService == this)
        gService = nullptr;
}

CService& CService::GetService()
{
    return *gService;
}

int CService::RunAction(int argc, char** argv)
{
    // Without an action the program runs as the service: Run hands the process to the dispatcher,
    // which calls ServiceMain.
    if (argc < 2) {
        if (platform::CServiceDispatcher::Run(&CService::ServiceMain))
            return 0;
        std::printf("StartServiceCtrlDispatcher failed. Error: %i\n",
                    static_cast<int>(platform::LastServiceError()));
        return 1;
    }
    const std::string action = argv[1];
    // An unknown action prints the usage and counts as failure. -console passes its arguments
    // starting at the action word itself.
    bool done = false;
    // User and password are read only when both are given; with argc 3, two empty strings are
    // passed.
    if (action == "-install")
        done = Install(argc < 4 ? "" : argv[2], argc < 4 ? "" : argv[3]);
    else if (action == "-uninstall")
        done = Uninstall();
    else if (action == "-start")
        done = ScmStart();
    else if (action == "-stop")
        done = ScmStop();
    else if (action == "-console")
        done = RunConsole(argc - 1, argv + 1);
    else
        PrintUsage();
    return done ? 0 : 1;
}

void CService::PrintUsage()
{
    std::printf("Usage: qx-service.exe action [options]\n");
    std::printf("Actions: -install, -uninstall, -start, -stop, -console\n");
    std::printf("Options: depend on the action given:\n\n");
    std::printf("Example:\n");
    std::printf("\tqx-service.exe -install user pasword\n");
    std::printf("\t(Service runs under selected user account)\n\n");
    std::printf("\tqx-service.exe -console -arg1 -arg2 -arg3\n");
    std::printf("\t(Passes all arguments to service. Refer to docs.)\n");
}

bool CService::Install(const std::string& user, const std::string& password)
{
    // Only the create right is asked for, which CreateService needs.
    auto manager = platform::CServiceManager::Open(platform::kScManagerCreateService);
    if (!manager) {
        std::printf("OpenSCManager failed. Error: %i\n", static_cast<int>(platform::LastServiceError()));
        return false;
    }
    // The service always runs as the user who installs it: an account and its
    // password are neither used nor kept anywhere.
    if (!user.empty() || !password.empty())
        std::printf("Warning: the account given is ignored; the service runs as the installing user.\n");
    platform::ServiceConfig config;
    config.name = config.displayName = name_;
    config.serviceType = platform::kServiceWin32OwnProcess;
    config.startType = platform::kServiceAutoStart;
    config.errorControl = platform::kServiceErrorIgnore;
    config.binaryPath = QuotedProgramPath();
    // The handle is only tested, then released with the temporary unique_ptr.
    if (manager->CreateService(config, platform::kGenericRead | platform::kGenericExecute)) {
        std::printf("Service installed!\n");
        return true;
    }
    std::printf("Could not create new service. Error: %i\n", static_cast<int>(platform::LastServiceError()));
    return false;
}

bool CService::Uninstall()
{
    auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
    if (!manager) {
        std::printf("OpenSCManager failed. Error: %i\n", static_cast<int>(platform::LastServiceError()));
        return false;
    }
    auto service = manager->OpenService(name_, platform::kDelete | platform::kServiceStop
                                                   | platform::kServiceQueryStatus);
    if (!service) {
        std::printf("Open Service : %s Failed. Error: %i\n", name_.c_str(),
                    static_cast<int>(platform::LastServiceError()));
        return false;
    }
    // A running service would go on without a record, and nothing could
    // stop it then: it is stopped first, or it stays installed.
    platform::ServiceStatus status{};
    // Failing to read the state ends the uninstall, so this method does not delete a service whose
    // state is unknown.
    if (!service->QueryStatus(status)) {
        std::printf("QueryServiceStatus failed %i\nThe service stays installed.\n",
                    static_cast<int>(platform::LastServiceError()));
        return false;
    }
    if (status.currentState != platform::kServiceStopped) {
        // A service that another's stop ended meanwhile answers that it is
        // not running: it has stopped all the same.
        const bool controlled = service->Control(platform::kServiceControlStop, status, StopWaitMs());
        // Three outcomes. A stop answered with Stopped goes on to deletion. A failed stop with
        // kErrorServiceNotActive also goes on. Any other failure, or a stop answered with another
        // state, keeps the service installed.
        const bool stoppedElsewhere = !controlled && platform::LastServiceError() == platform::kErrorServiceNotActive;
        if (!stoppedElsewhere && (!controlled || status.currentState != platform::kServiceStopped)) {
            PrintStopFailure("The running service could not be stopped, so it stays installed: ");
            return false;
        }
        std::printf("Service stopped!\n");
    }
    if (service->Delete()) {
        std::printf("Service uninstalled!\n");
        return true;
    }
    std::printf("DeleteService failed. Error:%i\n", static_cast<int>(platform::LastServiceError()));
    return false;
}

bool CService::ScmStart()
{
    auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
    if (!manager) {
        std::printf("OpenSCManager failed. Error: %i\n", static_cast<int>(platform::LastServiceError()));
        return false;
    }
    auto service = manager->OpenService(name_, platform::kServiceAllAccess);
    if (!service) {
        std::printf("Could not get handle to service");
        return false;
    }
    // With no arguments ServiceMain receives only the service name, and Start treats that as a
    // report-only start.
    if (service->Start({})) {
        std::printf("Service Started\r\n");
        return true;
    }
    std::printf("StartService failed: %d", static_cast<int>(platform::LastServiceError()));
    // ForeignFolder is set only when Start refused because of the control socket's folder, so this
    // line follows only that refusal.
    if (!service->ForeignFolder().empty())
        std::printf("\nThe folder %s is not a private folder of this user, or another user listens there.\n",
                    service->ForeignFolder().c_str());
    return false;
}

bool CService::ScmStop()
{
    auto manager = platform::CServiceManager::Open(platform::kScManagerAllAccess);
    if (!manager) {
        std::printf("OpenSCManager failed. Error: %i\n", static_cast<int>(platform::LastServiceError()));
        return false;
    }
    auto service = manager->OpenService(name_, platform::kGenericExecute);
    if (!service) {
        std::printf("Open Service : %s Failed. Error: %i\n", name_.c_str(),
                    static_cast<int>(platform::LastServiceError()));
        return false;
    }
    platform::ServiceStatus status{};
    // Success needs both the control delivered and a final state of Stopped. Unlike Uninstall, a
    // service that is not running counts as a failure here.
    const bool controlled = service->Control(platform::kServiceControlStop, status, StopWaitMs());
    if (controlled && status.currentState == platform::kServiceStopped) {
        std::printf("Service stopped!\n");
        return true;
    }
    PrintStopFailure("");
    return false;
}

bool CService::RunConsole(int count, char** args)
{
    std::printf("Attempting to run Console Mode...\n");
    std::printf("Press {ESC} key to exit\n");
    // Flushed so the prompt is out before the controller starts and input is awaited.
    std::fflush(stdout);
    if (!Start(std::vector<std::string>(args, args + count), true)) {
        controller_.Stop();
        return false;
    }
    // Descriptor 0 is standard input; the wait ends on Escape, end of input or a read error.
    CConsoleInput::WaitForEscape(0);
    return true;
}

bool CService::Start(const std::vector<std::string>& args, bool console)
{
    // In console mode the arguments are not read, and neither reporting nor controlling is
    // switched on here.
    if (!console) {
        // Both switches are positional and need at least two arguments. {kStartReportingArgument,
        // kStartControllingArgument} turns on both, and {"x", kStartControllingArgument} turns on
        // controlling only. A single argument of any value falls to report-only.
        if (args.size() > 1) {
            if (args[0] == kStartReportingArgument)
                controller_.StartReporting();
            if (args[1] == kStartControllingArgument)
                controller_.StartControlling();
        } else {
            // An automatic start or "-start": report only.
            controller_.StartReporting();
        }
    }
    return controller_.StartController(console);
}

void CService::ServiceMain(const std::vector<std::string>& args)
{
    CService& service = GetService();
    // The dispatcher passes the service name first, and it replaces name_, so the handler is
    // registered under that name.
    if (!args.empty())
        service.name_ = args[0];
    service.status_ = {};
    service.status_.serviceType = platform::kServiceWin32OwnProcess | platform::kServiceWin32ShareProcess;
    service.status_.currentState = platform::kServiceStartPending;
    service.status_.controlsAccepted = platform::kServiceAcceptStop;
    service.statusHandle_ = platform::CServiceDispatcher::RegisterHandler(service.name_, &CService::ServiceCtrlHandler);
    // Without a handle no status can be reported, so ServiceMain returns before starting the
    // controller.
    if (!service.statusHandle_)
        return;
    // Drops the name, so Start sees only the arguments given to the start.
    const std::vector<std::string> startArgs(args.empty() ? args.begin() : args.begin() + 1, args.end());
    if (service.Start(startArgs, false)) {
        service.status_.currentState = platform::kServiceRunning;
    } else {
        service.controller_.Stop();
        // A failed start stops the controller and is reported as Stopped right away.
        service.status_.currentState = platform::kServiceStopped;
    }
    // Reset so the single report at the end carries only the final state.
    service.status_.checkPoint = 0;
    service.status_.waitHint = 0;
    service.Report();
}

void CService::ServiceCtrlHandler(uint32_t code)
{
    GetService().HandleControl(code);
}

void CService::HandleControl(uint32_t code)
{
    switch (code) {
    case platform::kServiceControlStop:
    case platform::kServiceControlShutdown:
        // The stop runs to its end here; meanwhile status queries see it pending.
        status_.currentState = platform::kServiceStopPending;
        // No control is accepted while stopping, and the hint of three stop waits matches what
        // StopWaitMs allows on the client side.
        status_.controlsAccepted = 0;
        status_.waitHint = 3 * CWorkerThread::kStopWaitMs;
        Report();
        controller_.Stop();
        // The Stopped state is published by the Report after the switch.
        status_.currentState = platform::kServiceStopped;
        status_.win32ExitCode = 0;
        status_.checkPoint = 0;
        status_.waitHint = 0;
        break;
    case SERVICE_CONTROL_START_REPORTING: controller_.StartReporting(); break;
    case SERVICE_CONTROL_STOP_REPORTING: controller_.StopReporting(); break;
    case SERVICE_CONTROL_START_CONTROLLING: controller_.StartControlling(); break;
    case SERVICE_CONTROL_STOP_CONTROLLING: controller_.StopControlling(); break;
    case SERVICE_CONTROL_REPORT_STATUS: controller_.ReportStatus(); break;
    default: break;
    }
    // Every code, including Interrogate and unknown ones that reach default, ends with a report of
    // the current status_, the status Control answers with.
    Report();
}

void CService::Report()
{
    platform::CServiceDispatcher::SetStatus(statusHandle_, status_);
}

} // namespace svc

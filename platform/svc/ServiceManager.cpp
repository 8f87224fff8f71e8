/*
 * Manager side of per-user services: handles, access rights and the error that a failed call
 * leaves behind. Open makes the records folder private and returns a manager whose rights gate
 * CreateService. CreateService and OpenService return CServiceHandle objects whose access is
 * mapped from generic rights once, when they are built. Start asks the control channel who listens
 * before launching, while Control and QueryStatus send one request over the service's control
 * socket and report the answer.
 */
#include "platform/svc/ServiceManager.h"

#include "platform/paths/Xdg.h"
#include "platform/svc/ControlChannel.h"
#include "platform/svc/ServiceLauncher.h"

namespace platform {
namespace {

// Per thread, so concurrent callers each read their own last failure through LastServiceError.
thread_local uint32_t tLastError = kErrorSuccess;

constexpr int kQueryTimeoutMs = 5000;

uint32_t MapServiceAccess(uint32_t access)
{
    // Generic bits are replaced by the specific rights they stand for. For example, kGenericRead
    // alone yields query-config, query-status and interrogate.
    uint32_t mapped = access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
    if (access & kGenericRead)
        mapped |= kServiceQueryConfig | kServiceQueryStatus | kServiceInterrogate;
    if (access & kGenericWrite)
        mapped |= kServiceChangeConfig;
    if (access & kGenericExecute)
        mapped |= kServiceStart | kServiceStop | kServicePauseContinue | kServiceUserDefinedControl;
    if (access & kGenericAll)
        mapped |= kServiceAllAccess | kDelete;
    // Asking for every specific service right also grants delete, as kGenericAll does.
    if ((access & kServiceAllAccess) == kServiceAllAccess)
        mapped |= kDelete;
    return mapped;
}

uint32_t RightForControl(uint32_t code)
{
    if (code == kServiceControlStop)
        return kServiceStop;
    if (code == kServiceControlInterrogate)
        return kServiceInterrogate;
    if (code == kServiceControlPause || code == kServiceControlContinue)
        return kServicePauseContinue;
    // Any other code, meaning one from the user range, needs the user-defined-control right.
    return kServiceUserDefinedControl;
}

bool ControlCodeIsValid(uint32_t code)
{
    // Accepts the codes from stop through interrogate and the user range; Control rejects shutdown
    // separately.
    return (code >= kServiceControlStop && code <= kServiceControlInterrogate) ||
           (code >= kServiceControlUserFirst && code <= kServiceControlUserLast);
}

// Records the error and returns false, so that callers can write `ok || Fail(e)`.
bool Fail(uint32_t error)
{
    tLastError = error;
    return false;
}

} // namespace

uint32_t LastServiceError()
{
    return tLastError;
}

// Lets the dispatcher side report its failures through the same per-thread slot.
void SetLastServiceError(uint32_t error)
{
    tLastError = error;
}

std::unique_ptr<CServiceManager> CServiceManager::Open(uint32_t desiredAccess)
{
    if (!MakePrivateDir(CServiceRecord::Folder())) {
        tLastError = kErrorAccessDenied;
        return nullptr;
    }
    // Write or all access gives the full manager rights; connect is granted in every case.
    if (desiredAccess & (kGenericAll | kGenericWrite))
        desiredAccess |= kScManagerAllAccess;
    return std::unique_ptr<CServiceManager>(new CServiceManager(desiredAccess | kScManagerConnect));
}

std::unique_ptr<CServiceHandle> CServiceManager::CreateService(const ServiceConfig& config,
                                                               uint32_t desiredAccess)
{
    if (!(access_ & kScManagerCreateService)) {
        tLastError = kErrorAccessDenied;
        return nullptr;
    }
    if (config.binaryPath.empty()) {
        tLastError = kErrorInvalidParameter;
        return nullptr;
    }
    if (const uint32_t error = CServiceRecord::Create(config); error != kErrorSuccess) {
        tLastError = error;
        return nullptr;
    }
    // The requested access is mapped by the CServiceHandle constructor, not here.
    return std::make_unique<CServiceHandle>(config.name, desiredAccess);
}

std::unique_ptr<CServiceHandle> CServiceManager::OpenService(const std::string& name, uint32_t desiredAccess)
{
    if (!CServiceRecord::IsValidName(name)) {
        tLastError = kErrorInvalidName;
        return nullptr;
    }
    const auto record = CServiceRecord::Load(name);
    if (!record) {
        tLastError = kErrorServiceDoesNotExist;
        return nullptr;
    }
    return std::make_unique<CServiceHandle>(record->name, desiredAccess);
}

CServiceHandle::CServiceHandle(std::string name, uint32_t access)
    : name_(std::move(name)), access_(MapServiceAccess(access))
{
}

bool CServiceHandle::Allowed(uint32_t right) const
{
    return (access_ & right) == right;
}

bool CServiceHandle::Delete()
{
    if (!Allowed(kDelete))
        return Fail(kErrorAccessDenied);
    const uint32_t error = CServiceRecord::Remove(name_);
    return error == kErrorSuccess || Fail(error);
}

bool CServiceHandle::Start(const std::vector<std::string>& arguments)
{
    if (!Allowed(kServiceStart))
        return Fail(kErrorAccessDenied);
    // A handle whose record has since been removed cannot start.
    const auto record = CServiceRecord::Load(name_);
    if (!record)
        return Fail(kErrorServiceMarkedForDelete);
    ServiceLaunch launch;
    launch.serviceName = record->name;
    launch.controlSocket = CServiceRecord::ControlSocketPath(record->name);
    // Cleared first, so it names a folder only when this call found a stranger.
    foreignFolder_.clear();
    switch (CControlChannel::WhoListens(launch.controlSocket, &foreignFolder_)) {
    case CControlChannel::Listener::Own:
        return Fail(kErrorServiceAlreadyRunning);
    case CControlChannel::Listener::Stranger:
        // Not a service of ours: it would take the control codes, and our
        // service could not listen there anyway.
        return Fail(kErrorAccessDenied);
    case CControlChannel::Listener::None:
        break;
    }
    launch.binaryPath = record->binaryPath;
    launch.arguments = arguments;
    // Launch returns after the program's dispatcher listens or after it fails, not when the
    // service reaches the running state.
    const uint32_t error = CServiceLauncher::Launch(launch);
    return error == kErrorSuccess || Fail(error);
}

bool CServiceHandle::Control(uint32_t code, ServiceStatus& status, int timeoutMs)
{
    // Shutdown falls inside the valid range but is refused to callers.
    if (!ControlCodeIsValid(code) || code == kServiceControlShutdown)
        return Fail(kErrorInvalidParameter);
    if (!Allowed(RightForControl(code)))
        return Fail(kErrorAccessDenied);
    const ControlAnswer answer = CControlChannel::Ask(CServiceRecord::ControlSocketPath(name_),
                                                      {static_cast<uint32_t>(ControlRequestKind::Control), code},
                                                      timeoutMs);
    // Every answer but a timeout carries a status, such as the stopped state for a service that
    // does not listen, so the caller sees it even when the call fails.
    if (answer.error != kErrorServiceRequestTimeout)
        status = answer.status;
    return answer.error == kErrorSuccess || Fail(answer.error);
}

bool CServiceHandle::QueryStatus(ServiceStatus& status)
{
    if (!Allowed(kServiceQueryStatus))
        return Fail(kErrorAccessDenied);
    const ControlAnswer answer = CControlChannel::Ask(CServiceRecord::ControlSocketPath(name_),
                                                      {static_cast<uint32_t>(ControlRequestKind::Query), 0},
                                                      kQueryTimeoutMs);
    // A service that is not listening is not an error for a query; it reads as stopped.
    if (answer.error == kErrorServiceNotActive) {
        status = answer.status;  // not running: the stopped state
        return true;
    }
    if (answer.error != kErrorSuccess)
        return Fail(answer.error);
    status = answer.status;
    return true;
}

} // namespace platform

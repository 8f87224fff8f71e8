#pragma once
// The manager's side of the per-user service manager: open it, create, open and
// delete services, start one with arguments, send it control codes and query
// its status. Failures leave their Windows error number for LastServiceError().

#include "platform/svc/ServiceRecord.h"
#include "platform/svc/ServiceTypes.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class CServiceHandle;

class CServiceManager {
public:
    // Null when the record folder cannot be made (access denied).
    static std::unique_ptr<CServiceManager> Open(uint32_t desiredAccess);

    // Needs kScManagerCreateService. The account the service runs under is
    // always the installing user.
    std::unique_ptr<CServiceHandle> CreateService(const ServiceConfig& config, uint32_t desiredAccess);
    // kErrorServiceDoesNotExist when no service has the name (in any letter case).
    std::unique_ptr<CServiceHandle> OpenService(const std::string& name, uint32_t desiredAccess);

private:
    explicit CServiceManager(uint32_t access) : access_(access) {}
    uint32_t access_;
};

class CServiceHandle {
public:
    CServiceHandle(std::string name, uint32_t access);

    const std::string& Name() const { return name_; }

    // Removes the record; a running service runs on until it stops.
    bool Delete();
    // Starts the program detached with the arguments, which the service's main
    // function receives after the service name. Returns once the service's
    // dispatcher listens. kErrorAccessDenied, with ForeignFolder() naming the
    // folder, when the control socket's folder is not a private folder of
    // this user or a process of another user listens there.
    bool Start(const std::vector<std::string>& arguments);
    // After a Start refused for a stranger at the control socket: its folder.
    const std::filesystem::path& ForeignFolder() const { return foreignFolder_; }
    // Delivers a control code and waits for the service's handler to finish,
    // answering the status it then reports. A stop may take a while: the wait
    // lasts up to timeoutMs.
    bool Control(uint32_t code, ServiceStatus& status, int timeoutMs = 60000);
    // Answers at once, also while the service's handler is busy with a stop.
    bool QueryStatus(ServiceStatus& status);

private:
    bool Allowed(uint32_t right) const;

    std::string name_;
    uint32_t access_;
    std::filesystem::path foreignFolder_;
};

} // namespace platform

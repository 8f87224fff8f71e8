#pragma once
// Starts a service's program detached from the caller: run directly (never
// through a shell), in a session of its own, with standard input and output on
// /dev/null and no descriptor of the caller but one: the readiness channel on
// which the program's dispatcher says it is listening. The service's name,
// control socket and start arguments travel in the environment, byte for byte.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct ServiceLaunch {
    std::string serviceName;
    std::filesystem::path controlSocket;
    std::string binaryPath;              // as recorded; may be in double quotation marks
    std::vector<std::string> arguments;  // start arguments for the service's main function
    int readyTimeoutMs = 30000;
};

class CServiceLauncher {
public:
    // Environment variables read by the dispatcher.
    static constexpr const char* kEnvName = "SVCMGR_SERVICE_NAME";
    static constexpr const char* kEnvSocket = "SVCMGR_CONTROL_SOCKET";
    static constexpr const char* kEnvReadyFd = "SVCMGR_READY_FD";
    static constexpr const char* kEnvArgCount = "SVCMGR_ARGC";
    static constexpr const char* kEnvArgPrefix = "SVCMGR_ARG_";

    // Readiness bytes written by the dispatcher.
    static constexpr char kReady = 'R';
    static constexpr char kAlreadyRunning = 'A';

    // Splits a recorded binary path into the program and its own arguments: a
    // quoted program path ends at the closing quotation mark and blanks after
    // it separate further arguments; an unquoted path is the program as a whole.
    static std::vector<std::string> SplitBinaryPath(const std::string& binaryPath);

    // Error number: 0 once the program's dispatcher listens; kErrorFileNotFound
    // or kErrorAccessDenied when the program cannot be run;
    // kErrorServiceAlreadyRunning; kErrorServiceRequestTimeout when the program
    // ended or stayed silent without reaching its dispatcher.
    static uint32_t Launch(const ServiceLaunch& launch);
};

} // namespace platform

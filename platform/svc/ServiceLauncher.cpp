/*
 * Starts a service program so that it outlives the caller and reports back. Launch splits the
 * recorded path into a command, then builds the whole argv and environment in a ChildImage before
 * forking. It then forks a middle process that forks again, and the grandchild execs the program
 * with the write end of a readiness pipe on descriptor 3. The caller reaps only the middle process
 * and then reads the pipe with AwaitReady: a ready or already-running byte from the dispatcher, a
 * failed exec's errno, or end of file.
 */
#include "platform/svc/ServiceLauncher.h"

#include "platform/svc/ServiceTypes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// The readiness pipe's fixed number in the program, published to it through kEnvReadyFd.
constexpr int kReadyFd = 3;

bool IsOurVariable(const char* entry)
{
    // Every variable of this launcher starts with this prefix, so inherited ones from an earlier
    // launch are dropped rather than duplicated.
    return std::strncmp(entry, "SVCMGR_", 7) == 0;
}

// Everything the child needs is built before fork(): after it, only calls that
// are safe in a copy of a threaded process may run.
struct ChildImage {
    std::vector<std::string> argStore;
    std::vector<std::string> envStore;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// The ChildImage's argv and envp point into argStore and envStore; the image must not be copied or
// resized after this, or the pointers dangle.
ChildImage BuildImage(const ServiceLaunch& launch, const std::vector<std::string>& command)
{
    ChildImage image;
    image.argStore = command;
    // The caller's environment is passed through, minus any variables of this launcher; fresh ones
    // follow.
    for (char** e = environ; e && *e; ++e) {
        if (!IsOurVariable(*e))
            image.envStore.emplace_back(*e);
    }
    image.envStore.push_back(std::string(CServiceLauncher::kEnvName) + "=" + launch.serviceName);
    image.envStore.push_back(std::string(CServiceLauncher::kEnvSocket) + "=" + launch.controlSocket.string());
    image.envStore.push_back(std::string(CServiceLauncher::kEnvReadyFd) + "=" + std::to_string(kReadyFd));
    image.envStore.push_back(std::string(CServiceLauncher::kEnvArgCount) + "=" +
                             std::to_string(launch.arguments.size()));
    for (size_t i = 0; i < launch.arguments.size(); ++i) {
        image.envStore.push_back(std::string(CServiceLauncher::kEnvArgPrefix) + std::to_string(i) + "=" +
                                 launch.arguments[i]);
    }
    for (auto& a : image.argStore)
        image.argv.push_back(a.data());
    image.argv.push_back(nullptr);
    for (auto& e : image.envStore)
        image.envp.push_back(e.data());
    image.envp.push_back(nullptr);
    return image;
}

// Runs in the grandchild after fork, so it touches only the prebuilt image and plain system calls.
[[noreturn]] void RunGrandchild(const ChildImage& image, int readyWrite, int devNull)
{
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    // The pipe was made with O_CLOEXEC; a dup2 to 3 yields a descriptor without it, and when it
    // already is 3 the fcntl clears the flag so the program keeps it.
    if (readyWrite != kReadyFd)
        ::dup2(readyWrite, kReadyFd);
    ::fcntl(kReadyFd, F_SETFD, 0);
    ::close_range(kReadyFd + 1, ~0U, 0);
    ::chdir("/");
    ::execve(image.argv[0], image.argv.data(), image.envp.data());
    // Reached only when execve failed: five bytes go to the caller, 'E' and the errno, which
    // AwaitReady turns into an error number.
    const int err = errno;
    char report[1 + sizeof err];
    report[0] = 'E';
    std::memcpy(report + 1, &err, sizeof err);
    (void)!::write(kReadyFd, report, sizeof report);
    ::_exit(127);
}

// ENOENT or ENOTDIR give file-not-found, EACCES or EPERM give access-denied, and any other exec
// failure is reported as a timeout.
uint32_t ExecErrorToError(int err)
{
    if (err == ENOENT || err == ENOTDIR)
        return kErrorFileNotFound;
    if (err == EACCES || err == EPERM)
        return kErrorAccessDenied;
    return kErrorServiceRequestTimeout;
}

// Reads the readiness report: a ready byte, an exec error, or nothing.
uint32_t AwaitReady(int readyRead, int timeoutMs)
{
    char buffer[1 + sizeof(int)];
    size_t got = 0;
    // Each poll waits up to timeoutMs, so a report that trickles in can take longer in total.
    while (got < sizeof buffer) {
        pollfd p{readyRead, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return kErrorServiceRequestTimeout;
        const ssize_t n = ::read(readyRead, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file: every copy of the write end is closed without a full report, as when the
        // program exits early.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        // One byte is enough for the dispatcher's answers; only the exec report needs all five.
        if (buffer[0] == CServiceLauncher::kReady)
            return kErrorSuccess;
        if (buffer[0] == CServiceLauncher::kAlreadyRunning)
            return kErrorServiceAlreadyRunning;
    }
    if (got == sizeof buffer && buffer[0] == 'E') {
        int err = 0;
        std::memcpy(&err, buffer + 1, sizeof err);
        return ExecErrorToError(err);
    }
    return kErrorServiceRequestTimeout;
}

} // namespace

// Example: "\"/opt/a b/svc\" -x  y" gives "/opt/a b/svc", "-x", "y"; "\"/bin/svc" with no closing
// quote gives "/bin/svc"; an unquoted "/bin/svc -x" stays one part.
std::vector<std::string> CServiceLauncher::SplitBinaryPath(const std::string& binaryPath)
{
    std::vector<std::string> parts;
    if (binaryPath.empty() || binaryPath[0] != '"') {
        if (!binaryPath.empty())
            parts.push_back(binaryPath);
        return parts;
    }
    const auto close = binaryPath.find('"', 1);
    if (close == std::string::npos) {
        parts.push_back(binaryPath.substr(1));
        return parts;
    }
    parts.push_back(binaryPath.substr(1, close - 1));
    std::string current;
    for (size_t i = close + 1; i <= binaryPath.size(); ++i) {
        if (i == binaryPath.size() || binaryPath[i] == ' ' || binaryPath[i] == '\t') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += binaryPath[i];
        }
    }
    return parts;
}

uint32_t CServiceLauncher::Launch(const ServiceLaunch& launch)
{
    const std::vector<std::string> command = SplitBinaryPath(launch.binaryPath);
    // execve does not search PATH, so only an absolute program path is tried.
    if (command.empty() || command[0].empty() || command[0][0] != '/')
        return kErrorFileNotFound;
    const ChildImage image = BuildImage(launch, command);

    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return kErrorServiceRequestTimeout;
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = devNull < 0 ? -1 : ::fork();
    if (child == 0) {
        // The middle process only makes the service an orphan of init, so
        // the caller never has to reap it.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            RunGrandchild(image, ready[1], devNull);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(ready[1]);
    if (devNull >= 0)
        ::close(devNull);
    uint32_t result = kErrorServiceRequestTimeout;
    if (child > 0) {
        int status = 0;
        // The middle process exits right after its fork, so this wait is short and leaves no
        // zombie behind.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        result = AwaitReady(ready[0], launch.readyTimeoutMs);
    }
    ::close(ready[0]);
    return result;
}

} // namespace platform

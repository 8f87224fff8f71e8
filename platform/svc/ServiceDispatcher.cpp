#include "platform/svc/ServiceDispatcher.h"

#include "platform/svc/ControlChannel.h"
#include "platform/svc/ServiceLauncher.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

struct PendingControl {
    int connection;
    uint32_t code;
};

// A connection accepted whose request has not arrived yet.
struct WaitingConnection {
    int fd;
    std::chrono::steady_clock::time_point until;
};

struct StartInfo {
    std::string name;
    std::filesystem::path socket;
    int readyFd = -1;
    std::vector<std::string> arguments;
};

class Dispatcher {
public:
    explicit Dispatcher(StartInfo info) : info_(std::move(info))
    {
        status_.serviceType = kServiceWin32OwnProcess;
        status_.currentState = kServiceStartPending;
    }

    bool Run(const ServiceMainFunction& serviceMain);
    ServiceStatusHandle Register(ServiceHandlerFunction handler);
    void SetStatus(const ServiceStatus& status);

private:
    void BlockStopSignals();
    void ListenLoop();
    void Accept(int listenFd);
    void Serve(int connection);
    int NextExpiryMs() const;
    void DropExpired();
    void TakeSignals();
    void ControlLoop();
    bool RunHandler(std::unique_lock<std::mutex>& lock, uint32_t code);
    bool SignalStopReady() const;
    uint32_t CheckControl(uint32_t code) const;
    void CloseListener();

    StartInfo info_;
    std::mutex mutex_;
    std::condition_variable changed_;
    ServiceStatus status_;
    ServiceHandlerFunction handler_;
    std::deque<PendingControl> queue_;
    bool stopped_ = false;
    bool mainReturned_ = false;
    int listenFd_ = -1;
    bool listenerClosed_ = false;
    int wake_[2] = {-1, -1};
    // The signals by which the system asks a program to end (SIGTERM,
    // SIGINT, SIGHUP) arrive here and stop the service as a stop control
    // does, instead of killing it mid-work.
    int signalFd_ = -1;
    bool stopSignalled_ = false;
    // Only the listening thread touches these; oldest first.
    std::vector<WaitingConnection> waiting_;
};

std::mutex gActiveMutex;
Dispatcher* gActive = nullptr;

constexpr size_t kMaxQueuedControls = 16;
// Silent connections beyond this many make way for new ones, oldest first.
constexpr size_t kMaxWaitingConnections = 64;

// The manager hands over what it knows in the environment; it is removed so
// that the service's own children do not take it for theirs.
bool TakeStartInfo(StartInfo& info)
{
    const char* name = std::getenv(CServiceLauncher::kEnvName);
    const char* socket = std::getenv(CServiceLauncher::kEnvSocket);
    if (!name || !socket || !*name || !*socket)
        return false;
    info.name = name;
    info.socket = socket;
    if (const char* fd = std::getenv(CServiceLauncher::kEnvReadyFd))
        info.readyFd = std::atoi(fd);
    const char* count = std::getenv(CServiceLauncher::kEnvArgCount);
    const int argc = count ? std::atoi(count) : 0;
    for (int i = 0; i < argc; ++i) {
        const std::string var = CServiceLauncher::kEnvArgPrefix + std::to_string(i);
        const char* value = std::getenv(var.c_str());
        info.arguments.emplace_back(value ? value : "");
        ::unsetenv(var.c_str());
    }
    for (const char* var : {CServiceLauncher::kEnvName, CServiceLauncher::kEnvSocket,
                            CServiceLauncher::kEnvReadyFd, CServiceLauncher::kEnvArgCount})
        ::unsetenv(var);
    return true;
}

void ReportReady(int& readyFd, char byte)
{
    if (readyFd < 0)
        return;
    (void)!::write(readyFd, &byte, 1);
    ::close(readyFd);
    readyFd = -1;
}

void Answer(int connection, uint32_t error, const ServiceStatus& status)
{
    if (connection < 0)
        return;   // a control that came by a signal: nobody waits for the answer
    ControlAnswer answer;
    answer.error = error;
    answer.status = status;
    CControlChannel::SendAnswer(connection, answer);
    ::close(connection);
}

bool Dispatcher::Run(const ServiceMainFunction& serviceMain)
{
    uint32_t error = kErrorSuccess;
    listenFd_ = CControlChannel::Listen(info_.socket, error);
    if (listenFd_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        ReportReady(info_.readyFd, CServiceLauncher::kAlreadyRunning);
        if (listenFd_ >= 0) {
            CloseListener();
            ::close(listenFd_);
        }
        SetLastServiceError(error == kErrorSuccess ? kErrorFailedServiceControllerConnect : error);
        return false;
    }
    // Before any thread starts, so that every thread of the service inherits it.
    BlockStopSignals();
    std::thread listener([this] { ListenLoop(); });
    ReportReady(info_.readyFd, CServiceLauncher::kReady);

    std::vector<std::string> args{info_.name};
    args.insert(args.end(), info_.arguments.begin(), info_.arguments.end());
    std::thread mainThread([this, &serviceMain, args] {
        serviceMain(args);
        std::lock_guard lock(mutex_);
        mainReturned_ = true;
        changed_.notify_all();
    });

    ControlLoop();

    CloseListener();
    (void)!::write(wake_[1], "x", 1);
    listener.join();
    ::close(listenFd_);
    mainThread.join();
    std::lock_guard lock(mutex_);
    // A stop asked for while another one ran has been done: it is answered
    // so, with the stopped state; any other control found no service.
    for (const auto& pending : queue_)
        Answer(pending.connection, pending.code == kServiceControlStop ? kErrorSuccess : kErrorServiceNotActive,
               status_);
    queue_.clear();
    ::close(wake_[0]);
    ::close(wake_[1]);
    if (signalFd_ >= 0)
        ::close(signalFd_);
    signalFd_ = -1;
    return true;
}

void Dispatcher::BlockStopSignals()
{
    sigset_t signals;
    ::sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaddset(&signals, signal);
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) == 0)
        signalFd_ = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

void Dispatcher::TakeSignals()
{
    signalfd_siginfo info;
    bool taken = false;
    while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        taken = true;
    if (!taken)
        return;
    std::lock_guard lock(mutex_);
    stopSignalled_ = true;
    changed_.notify_all();
}

// A signalled stop waits until the service can take a stop (it may still be
// starting); one that comes while a stop runs or after it is spent.
bool Dispatcher::SignalStopReady() const
{
    return stopSignalled_ && CheckControl(kServiceControlStop) == kErrorSuccess;
}

uint32_t Dispatcher::CheckControl(uint32_t code) const
{
    if (stopped_ || status_.currentState == kServiceStopped)
        return kErrorServiceNotActive;
    const bool user = code >= kServiceControlUserFirst && code <= kServiceControlUserLast;
    if (!user && code != kServiceControlStop && code != kServiceControlInterrogate &&
        code != kServiceControlPause && code != kServiceControlContinue)
        return kErrorInvalidParameter;
    if (code == kServiceControlStop && !(status_.controlsAccepted & kServiceAcceptStop))
        return kErrorInvalidServiceControl;
    if ((code == kServiceControlPause || code == kServiceControlContinue) &&
        !(status_.controlsAccepted & kServiceAcceptPauseContinue))
        return kErrorInvalidServiceControl;
    if (!handler_ || status_.currentState == kServiceStartPending ||
        status_.currentState == kServiceStopPending)
        return kErrorServiceCannotAcceptCtrl;
    return kErrorSuccess;
}

void Dispatcher::ControlLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] {
            return stopped_ || !queue_.empty() || (mainReturned_ && !handler_) || SignalStopReady();
        });
        if (SignalStopReady()) {
            stopSignalled_ = false;
            if (RunHandler(lock, kServiceControlStop))
                return;
            continue;
        }
        if (queue_.empty())
            return;  // stopped, or the main function gave up without a handler
        const PendingControl pending = queue_.front();
        queue_.pop_front();
        if (const uint32_t error = CheckControl(pending.code); error != kErrorSuccess) {
            Answer(pending.connection, error, status_);
            continue;
        }
        const bool stopped = RunHandler(lock, pending.code);
        Answer(pending.connection, kErrorSuccess, status_);
        if (stopped)
            return;
    }
}

// Runs the handler without the lock; true when the service has stopped.
bool Dispatcher::RunHandler(std::unique_lock<std::mutex>& lock, uint32_t code)
{
    ServiceHandlerFunction handler = handler_;
    lock.unlock();
    handler(code);
    lock.lock();
    if (stopped_) {
        // Once stopped, the name is free for the next start before anyone
        // hears of it.
        lock.unlock();
        CloseListener();
        lock.lock();
    }
    return stopped_;
}

// Stops taking connections and frees the name; the descriptor itself is closed
// only once the listening thread has ended, so its number cannot be reused under it.
void Dispatcher::CloseListener()
{
    if (listenFd_ < 0 || listenerClosed_)
        return;
    listenerClosed_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    std::error_code ec;
    std::filesystem::remove(info_.socket, ec);
}

// One thread serves the socket: it accepts, takes each request as it arrives
// and drops connections that stay silent, so no connection holds up another's
// request.
void Dispatcher::ListenLoop()
{
    const int listenFd = listenFd_;
    std::vector<pollfd> fds;
    for (;;) {
        fds = {{listenFd, POLLIN, 0}, {wake_[0], POLLIN, 0}, {signalFd_, POLLIN, 0}};
        for (const WaitingConnection& waiting : waiting_)
            fds.push_back({waiting.fd, POLLIN, 0});
        const int r = ::poll(fds.data(), fds.size(), NextExpiryMs());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || fds[1].revents || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
        if (fds[2].revents & POLLIN)
            TakeSignals();
        // From the back, so that the indices before stay valid.
        for (size_t i = waiting_.size(); i-- > 0;) {
            if (fds[3 + i].revents == 0)
                continue;
            const int connection = waiting_[i].fd;
            waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
            Serve(connection);
        }
        DropExpired();
        if (fds[0].revents & POLLIN)
            Accept(listenFd);
    }
    for (const WaitingConnection& waiting : waiting_)
        ::close(waiting.fd);
    waiting_.clear();
}

int Dispatcher::NextExpiryMs() const
{
    if (waiting_.empty())
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(waiting_.front().until
                                                                   - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void Dispatcher::DropExpired()
{
    const auto now = std::chrono::steady_clock::now();
    while (!waiting_.empty() && waiting_.front().until <= now) {
        ::close(waiting_.front().fd);
        waiting_.erase(waiting_.begin());
    }
}

void Dispatcher::Accept(int listenFd)
{
    const int connection = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0)
        return;
    if (!CControlChannel::PeerIsSameUser(connection)) {
        ::close(connection);
        return;
    }
    if (waiting_.size() >= kMaxWaitingConnections) {
        ::close(waiting_.front().fd);
        waiting_.erase(waiting_.begin());
    }
    waiting_.push_back({connection, std::chrono::steady_clock::now()
                                        + std::chrono::milliseconds(CControlChannel::kRequestWaitMs)});
}

void Dispatcher::Serve(int connection)
{
    ControlRequest request;
    if (!CControlChannel::TakeRequest(connection, request)) {
        ::close(connection);
        return;
    }
    std::lock_guard lock(mutex_);
    if (request.kind == static_cast<uint32_t>(ControlRequestKind::Query)) {
        Answer(connection, kErrorSuccess, status_);
    } else if (request.kind != static_cast<uint32_t>(ControlRequestKind::Control)) {
        Answer(connection, kErrorInvalidParameter, status_);
    } else if (stopped_) {
        Answer(connection, kErrorServiceNotActive, status_);
    } else if (queue_.size() >= kMaxQueuedControls) {
        Answer(connection, kErrorServiceCannotAcceptCtrl, status_);
    } else {
        queue_.push_back({connection, request.code});
        changed_.notify_all();
    }
}

ServiceStatusHandle Dispatcher::Register(ServiceHandlerFunction handler)
{
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    changed_.notify_all();
    return reinterpret_cast<ServiceStatusHandle>(this);
}

void Dispatcher::SetStatus(const ServiceStatus& status)
{
    std::lock_guard lock(mutex_);
    status_ = status;
    if (status.currentState == kServiceStopped)
        stopped_ = true;
    changed_.notify_all();
}

} // namespace

bool CServiceDispatcher::Run(const ServiceMainFunction& serviceMain)
{
    StartInfo info;
    if (!TakeStartInfo(info)) {
        SetLastServiceError(kErrorFailedServiceControllerConnect);
        return false;
    }
    Dispatcher dispatcher(std::move(info));
    {
        std::lock_guard lock(gActiveMutex);
        if (gActive) {
            SetLastServiceError(kErrorServiceAlreadyRunning);
            return false;
        }
        gActive = &dispatcher;
    }
    const bool result = dispatcher.Run(serviceMain);
    std::lock_guard lock(gActiveMutex);
    gActive = nullptr;
    return result;
}

ServiceStatusHandle CServiceDispatcher::RegisterHandler(const std::string& name, ServiceHandlerFunction handler)
{
    std::lock_guard lock(gActiveMutex);
    if (!gActive || name.empty() || !handler) {
        SetLastServiceError(gActive ? kErrorInvalidParameter : kErrorServiceDoesNotExist);
        return nullptr;
    }
    return gActive->Register(std::move(handler));
}

bool CServiceDispatcher::SetStatus(ServiceStatusHandle handle, const ServiceStatus& status)
{
    std::lock_guard lock(gActiveMutex);
    if (!handle || reinterpret_cast<Dispatcher*>(handle) != gActive) {
        SetLastServiceError(kErrorInvalidHandle);
        return false;
    }
    gActive->SetStatus(status);
    return true;
}

} // namespace platform

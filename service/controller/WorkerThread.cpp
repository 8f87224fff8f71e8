/*
 * Start and Stop are serialised on controlMutex_. The thread clears running_ under doneMutex_ and
 * notifies done_, and Stop waits on that in stages. After kNoteWaitMs it logs the wait note, and
 * after kStopWaitMs in total it logs that the worker is slow, then waits without limit. Collect
 * joins the ended thread unless it is the calling thread.
 */
#include "service/controller/WorkerThread.h"

#include <chrono>
#include <system_error>

namespace svc {
namespace {

// The error number of a wait that ran out; the worker is still there.
constexpr int kErrorTimeout = 1460;

} // namespace

CWorkerThread::~CWorkerThread()
{
    // The event is set before taking the lock, so a running body can start to leave while a Start
    // or Stop still holds the lock.
    stop_.Set();
    std::lock_guard control(controlMutex_);
    Collect();
}

void CWorkerThread::Collect()
{
    // A thread cannot join itself, so a worker that ends its own CWorkerThread is not joined here.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

bool CWorkerThread::Start(const Body& body, const LogSink& log)
{
    std::lock_guard control(controlMutex_);
    if (running_ || refused_)
        return false;
    // An event left set by the last stop would otherwise end the new worker at once.
    stop_.Reset();
    Collect();  // a worker that ended on its own
    // running_ is set before the thread exists, so a Stop that comes straight after still waits
    // for it.
    running_ = true;
    try {
        thread_ = std::thread([this, body] {
            body();
            std::lock_guard lock(doneMutex_);
            running_ = false;
            done_.notify_all();
        });
    } catch (const std::system_error& e) {
        running_ = false;
        log("Start " + name_ + " Thread failed. Error: " + std::to_string(e.code().value()) + "\r\n");
        return false;
    }
    return true;
}

void CWorkerThread::RefuseStarts()
{
    std::lock_guard control(controlMutex_);
    refused_ = true;
}

bool CWorkerThread::WaitDone(std::unique_lock<std::mutex>& lock, int ms)
{
    return done_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running_; });
}

void CWorkerThread::Stop(const LogSink& log)
{
    std::lock_guard control(controlMutex_);
    if (!running_) {
        Collect();
        return;
    }
    stop_.Set();
    std::unique_lock lock(doneMutex_);
    if (!WaitDone(lock, kNoteWaitMs)) {
        lock.unlock();
        if (!note_.empty())
            log(note_);
        lock.lock();
    }
    // The second stage waits 5000 − 1000 = 4000 ms more.
    if (!WaitDone(lock, kStopWaitMs - kNoteWaitMs)) {
        lock.unlock();
        log("Wait for " + name_ + " Thread to Exit failed: " + std::to_string(kErrorTimeout) + "\r\n");
        log("Still waiting for the " + name_ + " Thread to end\r\n");
        lock.lock();
        done_.wait(lock, [this] { return !running_; });
    }
    lock.unlock();
    Collect();
}

} // namespace svc

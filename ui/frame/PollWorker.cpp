/*
 * Runs each pull on a thread of its own. running_, under the mutex, is the one flag shared by
 * Start, IsRunning and WaitFor. The thread clears it and wakes the waiters when the job returns.
 */
#include "ui/frame/PollWorker.h"

CPollWorker::~CPollWorker()
{
    Join();
}

bool CPollWorker::Start(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        if (running_)
            return false;
        // Claimed under the lock so that two callers can never both start a job.
        running_ = true;
    }
    // The last job has ended: its thread only has to be collected.
    if (thread_.joinable())
        thread_.join();
    thread_ = std::thread([this, job = std::move(job)] {
        job();
        std::lock_guard lock(mutex_);
        running_ = false;
        ended_.notify_all();
    });
    return true;
}

bool CPollWorker::IsRunning() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

bool CPollWorker::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, timeout, [this] { return !running_; });
}

void CPollWorker::Join()
{
    if (thread_.joinable())
        thread_.join();
}

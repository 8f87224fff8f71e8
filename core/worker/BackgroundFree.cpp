/*
 * Runs the handed callables one at a time, in the order they were handed, on a single background
 * thread that the first hand-over starts. At exit the static instance's destructor lets the thread
 * finish everything queued, then joins it.
 */
#include "core/worker/BackgroundFree.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace msg {
namespace {

class CFreeingThread {
public:
    ~CFreeingThread()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

    void Hand(std::function<void()> drop)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(drop));
            // The thread is started under the lock, so concurrent first calls create only one
            // thread.
            if (!thread_.joinable())
                thread_ = std::thread([this] { Run(); });
        }
        wake_.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // The loop returns only when stop is set and the queue is empty, so items queued
            // before destruction still run.
            if (queue_.empty())
                return;   // stopped with nothing left
            std::function<void()> drop = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            drop();
            // Releases the callable and everything it captured before the lock is taken again.
            drop = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

CFreeingThread& FreeingThread()
{
    static CFreeingThread thread;
    return thread;
}

} // namespace

void FreeInBackground(std::function<void()> drop)
{
    FreeingThread().Hand(std::move(drop));
}

} // namespace msg

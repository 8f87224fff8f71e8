#pragma once
// One of the main window's poll threads. A new pull starts only when the last
// one of its kind has ended, so a gateway slower than the poll never piles up
// threads; the window owns the thread and joins it before the objects the
// pull uses go away.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CPollWorker {
public:
    CPollWorker() = default;
    // Joins a thread still running (the owner cancels its exchange first).
    ~CPollWorker();
    CPollWorker(const CPollWorker&) = delete;
    CPollWorker& operator=(const CPollWorker&) = delete;

    // Runs the job on a thread of its own; false (nothing started) while the
    // last job still runs.
    bool Start(std::function<void()> job);
    bool IsRunning() const;
    // Waits up to the time-out for the job to end; true when it has ended.
    bool WaitFor(std::chrono::milliseconds timeout);
    void Join();

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
    std::thread thread_;
};

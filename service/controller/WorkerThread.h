#pragma once
// One worker thread of the controller (the synchroniser or the sender) with
// its stop event. The worker counts as running from its start until it has
// ended, whether it was stopped or ended on its own. Stopping sets the event
// and waits for the worker to notice; it is never killed. A worker never
// waits on the data source past its stop event, so what a stop can wait for
// is what must not be cut short: the answer to a batch already sent.

#include "service/log/LogSink.h"
#include "platform/pipe/PipeEvent.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace svc {

class CWorkerThread {
public:
    using Body = std::function<void()>;

    // How long Stop waits before it logs that the worker is slow; it then
    // goes on waiting.
    static constexpr int kStopWaitMs = 5000;
    // How long Stop waits before it says what it waits for (SetWaitNote).
    static constexpr int kNoteWaitMs = 1000;

    // `name` goes into the stop lines ("Sync", "Send").
    explicit CWorkerThread(std::string name) : name_(std::move(name)) {}
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Resets the stop event, then starts the body unless a worker runs (false).
    // A start failure logs "Start <name> Thread failed. Error: %d\r\n".
    bool Start(const Body& body, const LogSink& log);
    // Nothing when no worker runs; else sets the stop event and waits for it.
    void Stop(const LogSink& log);
    // From now on Start starts nothing: the service is stopping. A Start
    // that came first has its worker running, for Stop to end.
    void RefuseStarts();
    bool IsRunning() const { return running_; }
    // What a stop that takes a while is waiting for, logged once it does
    // (with its line end); empty: nothing is said. Set before any start.
    void SetWaitNote(std::string note) { note_ = std::move(note); }

    const platform::PipeEvent& StopEvent() const { return stop_; }

private:
    void Collect();

    bool WaitDone(std::unique_lock<std::mutex>& lock, int ms);

    std::string name_;
    std::string note_;
    platform::PipeEvent stop_;
    std::thread thread_;
    // Start and Stop may come from two threads at once (the controller and the
    // synchroniser both stop the sender): one of them at a time owns the thread.
    std::mutex controlMutex_;
    std::atomic<bool> running_{false};
    bool refused_ = false;   // under controlMutex_
    std::mutex doneMutex_;
    std::condition_variable done_;
};

} // namespace svc

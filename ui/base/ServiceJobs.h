#pragma once
// Calls that can wait (the service manager's start and stop, commands the
// service has to read) run here, one after the other, on a thread of their
// own, so the window never waits for the service. What follows a call runs
// back on the window's thread. While anything is queued or running the jobs
// are pending, and the windows show it.

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CServiceJobs : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void()>;

    explicit CServiceJobs(QObject* parent = nullptr);
    // Waits for the queued jobs; their follow-ups are dropped.
    ~CServiceJobs() override;

    // Queues the job; `done` then runs on this object's thread.
    void Run(Job job, Job done = {});
    bool IsPending() const { return pending_ > 0; }
    // Waits until every queued job has run (not their follow-ups).
    void WaitIdle();

    // Runs `call` on this object's thread: at once when called there, else
    // queued (dropped should the object go first).
    void OnOwnThread(Job call);

signals:
    void PendingChanged(bool pending);

private:
    void WorkerLoop();
    void Finished(const Job& done);

    int pending_ = 0;   // window's thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    bool running_ = false;
    bool quit_ = false;
    std::thread worker_;
};

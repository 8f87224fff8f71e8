/*
 * Runs queued jobs in order on one worker thread that is started with the first Run, and counts
 * them on the owner's thread. Each queued lambda runs its job on the worker and then posts its
 * follow-up back through the event loop, where Finished runs it and lowers the count.
 */
#include "ui/base/ServiceJobs.h"

#include <QThread>

CServiceJobs::CServiceJobs(QObject* parent) : QObject(parent) {}

CServiceJobs::~CServiceJobs()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void CServiceJobs::Run(Job job, Job done)
{
    // pending_ rises here and falls in Finished, both on the owner's thread, so PendingChanged
    // fires once when the count leaves 0 and once when it returns to 0.
    if (pending_++ == 0)
        emit PendingChanged(true);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back([this, job = std::move(job), done = std::move(done)] {
            if (job)
                job();
            // Posted with this as its context, so a follow-up still queued when the object is
            // destroyed never runs.
            QMetaObject::invokeMethod(this, [this, done] { Finished(done); }, Qt::QueuedConnection);
        });
        if (!worker_.joinable())
            worker_ = std::thread(&CServiceJobs::WorkerLoop, this);
    }
    wake_.notify_one();
}

void CServiceJobs::Finished(const Job& done)
{
    if (done)
        done();
    if (--pending_ == 0)
        emit PendingChanged(false);
}

void CServiceJobs::WaitIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void CServiceJobs::OnOwnThread(Job call)
{
    if (QThread::currentThread() == thread())
        call();
    else
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void CServiceJobs::WorkerLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Jobs queued before the end still run: a stop the user asked for
        // is not lost because the window closed.
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        // The wait only returns with an empty queue once quit_ is set, so the loop ends only after
        // every queued job has run.
        if (queue_.empty())
            return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        // Unlocked while the job runs, so Run can queue more and WaitIdle can wait meanwhile.
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
        if (queue_.empty())
            idle_.notify_all();
    }
}

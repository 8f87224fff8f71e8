#include "core/worker/StoreWorker.h"

#include "core/db/MessageDb.h"
#include "core/listread/ListReader.h"

#include <sqlite3.h>

#include <optional>

namespace msg {

CStoreWorker::CStoreWorker(Done done) : done_(std::move(done))
{
}

CStoreWorker::~CStoreWorker()
{
    Join();
}

bool CStoreWorker::Start(const CMessageDb& main, bool writes, Job job)
{
    if (thread_.joinable())
        return false;
    // Only what the open needs is taken here, from the main store on the
    // thread it belongs to: opening a connection (its journal and sync
    // settings, its functions) and closing it take the worker's time, not
    // the window's.
    return Run([this, opening = main.ForWorker(), writes, job = std::move(job)] {
        std::shared_ptr<CMessageDb> store = OpenStore(opening);
        {
            // In the write-ahead log the readers read on beside the job.
            std::optional<CListReadPause> pause;
            if (writes && store && !store->UsesWal())
                pause.emplace();
            if (!Interrupted())
                job(store.get());
        }
        Publish(nullptr);
        store.reset();   // closed here, on the worker
    });
}

bool CStoreWorker::StartWork(Work work)
{
    if (thread_.joinable())
        return false;
    return Run(std::move(work));
}

bool CStoreWorker::Run(Work work)
{
    openFailure_.clear();
    interrupted_ = false;
    thread_ = std::thread([this, work = std::move(work)] {
        work();
        if (done_)
            done_();
    });
    return true;
}

std::shared_ptr<CMessageDb> CStoreWorker::OpenStore(const CMessageDb::WorkerOpening& opening)
{
    std::u16string failure;
    std::shared_ptr<CMessageDb> store = CMessageDb::OpenForWorker(opening, &failure);
    if (store)
        store->SetMessageBox({});   // a worker shows no box: the owner does
    // Read by the owner only after the join.
    openFailure_ = std::move(failure);
    Publish(store);
    return store;
}

void CStoreWorker::Publish(std::shared_ptr<CMessageDb> store)
{
    const std::lock_guard<std::mutex> lock(storeMutex_);
    store_ = std::move(store);
}

bool CStoreWorker::Interrupted()
{
    const std::lock_guard<std::mutex> lock(storeMutex_);
    return interrupted_;
}

bool CStoreWorker::Join()
{
    if (!thread_.joinable())
        return false;
    thread_.join();
    return true;
}

void CStoreWorker::Interrupt()
{
    if (!thread_.joinable())
        return;
    // The connection is open while store_ holds it: the worker lets go of it
    // under the same lock before it closes it. An interrupt before the open
    // keeps the job from starting at all.
    const std::lock_guard<std::mutex> lock(storeMutex_);
    interrupted_ = true;
    if (store_)
        sqlite3_interrupt(store_->Handle());
}

} // namespace msg

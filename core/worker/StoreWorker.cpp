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
    // Opened here, on the window's thread, from the main store's settings;
    // used on the worker's thread alone from its start.
    openFailure_.clear();
    std::shared_ptr<CMessageDb> store = main.OpenForWorker(&openFailure_);
    if (store)
        store->SetMessageBox({});   // a worker shows no box: the owner does
    store_ = store;
    thread_ = std::thread([this, store, writes, job = std::move(job)] {
        {
            // In the write-ahead log the readers read on beside the job.
            std::optional<CListReadPause> pause;
            if (writes && store && !store->UsesWal())
                pause.emplace();
            job(store.get());
        }
        if (done_)
            done_();
    });
    return true;
}

bool CStoreWorker::Join()
{
    if (!thread_.joinable())
        return false;
    thread_.join();
    store_.reset();
    return true;
}

void CStoreWorker::Interrupt()
{
    // Safe from another thread while the connection is open: store_ keeps
    // it open until the join.
    if (store_ && thread_.joinable())
        sqlite3_interrupt(store_->Handle());
}

} // namespace msg

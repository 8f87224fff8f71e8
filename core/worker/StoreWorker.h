#pragma once
// Runs one long store job of a window (an export, a change of many rows) on a
// thread of its own, with a store connection of its own opened for it
// (CMessageDb::OpenForWorker), so the window keeps painting meanwhile. The
// connection opens and closes on the worker's thread too: both take tens of
// milliseconds on a large store. A job that needs no store (a file read) runs
// on the same thread through StartWork. The store's long changes write in
// transactions that end when another writer asks (ChunkedChange.h), so the
// window's own writes, the poll's and the service's get in between them.
// Where the file keeps the rollback journal, a job that writes also holds a
// CListReadPause while it runs: the list readers step aside and read again
// after it, so its commits never wait for their reads; in the write-ahead
// log they read on beside it.
//
// One job at a time. `done` is called on the worker's thread once the job has
// returned; the owner hands it to its own thread and calls Join() there.

#include "core/db/MessageDb.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace msg {

class CStoreWorker {
public:
    // `store` is the worker's own store; null when it could not be opened
    // (the job is then told so and decides what the failure means; SQLite's
    // reason is OpenFailure()). It is opened for the one job, so its
    // LastError() names only what failed in that job.
    using Job = std::function<void(CMessageDb* store)>;
    using Work = std::function<void()>;
    using Done = std::function<void()>;

    explicit CStoreWorker(Done done);
    // Waits for a job still running: it ends as it would have, whole.
    ~CStoreWorker();
    CStoreWorker(const CStoreWorker&) = delete;
    CStoreWorker& operator=(const CStoreWorker&) = delete;

    // Starts the job on a store opened on `main`'s file; false (nothing
    // started) while another job's thread has not been joined.
    bool Start(const CMessageDb& main, bool writes, Job job);
    // Starts work that needs no store; false while another job's thread has
    // not been joined.
    bool StartWork(Work work);
    // Waits for the job's thread; true when one was joined.
    bool Join();
    // Stops the job's running statement (SQLite's interrupt): for a job that
    // only reads, whose result nobody will take. A job whose store is not
    // open yet does not run. Nothing while none runs.
    void Interrupt();
    bool Started() const { return thread_.joinable(); }
    // Why the last job's store could not be opened (SQLite's words); empty
    // when it was. Set on the worker's thread: read it after the Join.
    const std::u16string& OpenFailure() const { return openFailure_; }

private:
    bool Run(Work work);
    // On the worker: the job's store, published for Interrupt.
    std::shared_ptr<CMessageDb> OpenStore(const CMessageDb::WorkerOpening& opening);
    void Publish(std::shared_ptr<CMessageDb> store);
    bool Interrupted();

    Done done_;
    std::mutex storeMutex_;               // guards store_ and interrupted_
    std::shared_ptr<CMessageDb> store_;   // the job's while its connection is open
    bool interrupted_ = false;
    std::thread thread_;
    std::u16string openFailure_;
};

} // namespace msg

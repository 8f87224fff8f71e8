#pragma once
// A window's long store command (an export, a change of many rows, the
// recipients of a whole phone book) on a store worker: the window keeps
// painting and shows the wait cursor while it runs, takes no second command
// meanwhile (Busy), and runs the command's ending (its message box, its
// refresh) on its own thread once the worker's job has returned.
//
// Destroyed while a job runs (the window closes), it waits for the job to
// end as it would have, whole; the ending is then dropped with the window.

#include "core/worker/StoreWorker.h"

#include <QObject>

#include <functional>

namespace msg {
class CMessageDb;
}

class CCommandRun : public QObject {
    Q_OBJECT
public:
    using Job = msg::CStoreWorker::Job;
    using Work = msg::CStoreWorker::Work;
    using Ending = std::function<void()>;

    explicit CCommandRun(QObject* parent = nullptr);
    ~CCommandRun() override;

    // Starts the job on a store of its own on `db`'s file; `writes` when it
    // changes rows. False, with nothing started, while another one runs.
    bool Start(const msg::CMessageDb& db, bool writes, Job job, Ending ending);
    // The same for work that needs no store (a file read and cut).
    bool StartWork(Work work, Ending ending);
    bool Busy() const { return busy_; }
    // Why the running or last job's store could not be opened (SQLite's
    // words); empty when it was.
    const std::u16string& OpenFailure() const { return worker_.OpenFailure(); }
    // Handles events until the running job has ended and its ending has run.
    void Wait();
    // For a job that only reads, whose window goes: its statement is stopped
    // and its ending dropped, so the window's close waits for neither.
    void Abandon();

signals:
    // The command has ended (after its ending ran).
    void Ended();

private:
    // Starts waiting for the job `start` hands to the worker.
    bool Begin(Ending ending, const std::function<bool()>& start);
    void OnJobReturned();

    msg::CStoreWorker worker_;
    Ending ending_;
    bool busy_ = false;
};

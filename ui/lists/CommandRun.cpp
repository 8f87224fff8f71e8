/*
 * Runs one long command at a time on the store worker and finishes it on the window's thread.
 * Start and StartWork both go through Begin, which refuses while busy_ is set and otherwise shows
 * the wait cursor. The worker's callback queues OnJobReturned, which joins the worker, restores
 * the cursor, clears busy_, then runs the ending and emits Ended.
 */
#include "ui/lists/CommandRun.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMetaObject>

CCommandRun::CCommandRun(QObject* parent)
    : QObject(parent), worker_([this] {
          // The worker's thread only asks for the ending on the window's.
          QMetaObject::invokeMethod(this, &CCommandRun::OnJobReturned, Qt::QueuedConnection);
      })
{
}

CCommandRun::~CCommandRun()
{
    worker_.Join();
    if (busy_)
        QApplication::restoreOverrideCursor();
}

bool CCommandRun::Start(const msg::CMessageDb& db, bool writes, Job job, Ending ending)
{
    return Begin(std::move(ending), [&] { return worker_.Start(db, writes, std::move(job)); });
}

bool CCommandRun::StartWork(Work work, Ending ending)
{
    return Begin(std::move(ending), [&] { return worker_.StartWork(std::move(work)); });
}

bool CCommandRun::Begin(Ending ending, const std::function<bool()>& start)
{
    if (busy_ || !start())
        return false;
    busy_ = true;
    ending_ = std::move(ending);
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    return true;
}

void CCommandRun::Wait()
{
    while (busy_)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void CCommandRun::Abandon()
{
    if (!busy_)
        return;
    ending_ = nullptr;
    worker_.Interrupt();
}

void CCommandRun::OnJobReturned()
{
    worker_.Join();
    QApplication::restoreOverrideCursor();
    busy_ = false;
    // Clearing busy_ and ending_ before the call lets the ending start a follow-up command through
    // Begin without it being refused or its new ending overwritten.
    Ending ending = std::move(ending_);
    ending_ = nullptr;
    if (ending)
        ending();
    emit Ended();
}

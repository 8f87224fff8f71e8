/*
 * Runs a report at once while open; after Hold it queues reports, and Release runs them in arrival
 * order, all under one lock.
 */
#include "core/send/ReportGate.h"

namespace msg {

void CReportGate::Report(std::function<void()> report)
{
    std::lock_guard lock(mutex_);
    if (held_)
        waiting_.push_back(std::move(report));
    else
        report();
}

void CReportGate::Hold()
{
    std::lock_guard lock(mutex_);
    held_ = true;
}

void CReportGate::Release()
{
    std::lock_guard lock(mutex_);
    for (auto& report : waiting_)
        report();
    waiting_.clear();
    held_ = false;
}

} // namespace msg

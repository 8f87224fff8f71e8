#pragma once
// Keeps the reports of a send in batch order while two batches overlap: the
// exchange of the next batch reports through the gate, which holds its
// reports while the batch before it is being filed and lets them out, in
// order, when that filing has been reported.

#include <functional>
#include <mutex>
#include <vector>

namespace msg {

class CReportGate {
public:
    // Runs the report now when the gate is open, else when it opens.
    void Report(std::function<void()> report);
    void Hold();
    void Release();

private:
    std::mutex mutex_;
    bool held_ = false;
    std::vector<std::function<void()>> waiting_;
};

} // namespace msg

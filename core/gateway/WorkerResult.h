#pragma once
// The report that gateway workers and requests send to a window: message
// WM_WORKERRESULT with the kind of report in wParam.

#include "core/target/MessageTarget.h"

#include <cstdint>

namespace msg {

constexpr unsigned WM_WORKERRESULT = kWmUser + 17;   // 1041

enum WorkerResult : uintptr_t {
    WR_STATUS_TEXT = 0,   // text: a status line
    WR_SEND_STARTED = 1,  // lParam: number of batches
    WR_BATCH_NEXT = 2,    // lParam: index of the batch about to go; answer 1 cancels
    WR_DONE = 3,          // the send has ended, or the credit was read
    WR_DLR_REPLY = 4,     // bytes: a delivery-report reply; or lParam: its filing's PollFiled
    WR_INBOX_REPLY = 5,   // bytes: an inbox reply; or lParam: its filing's PollFiled
    WR_KEPT_FILED = 6,    // the kept send results were filed; lParam: the rows filed
};

// lParam of a WR_STATUS_TEXT that tells how a send run ended before the
// Outbox was sent: the main window keeps it in view. Without a text: a send
// run begins, the outcome of the one before no longer stands.
constexpr intptr_t kSendOutcome = 1;

inline WindowMessage MakeWorkerResult(WorkerResult kind, intptr_t lParam = 0)
{
    WindowMessage m;
    m.id = WM_WORKERRESULT;
    m.wParam = kind;
    m.lParam = lParam;
    return m;
}

} // namespace msg

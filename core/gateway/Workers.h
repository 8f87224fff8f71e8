#pragma once
// The gateway's worker threads. Each is a plain function the caller runs on a
// thread of its own; the client and the store must outlive it.
//
// SendOutboxThread sends the Outbox in batches of up to 1000 rows and files
// every accepted message in Sent Items; it reports to the client's status
// window at its start (the progress dialog): WR_SEND_STARTED, WR_BATCH_NEXT
// before each batch (an answer of 1 cancels), status texts, and always
// WR_DONE at its end. The pull workers run one exchange each; after it has
// ended (the client's lock free) they file the reply themselves when given a
// CPollFiling and tell their window the outcome (WR_INBOX_REPLY,
// WR_DLR_REPLY with a PollFiled in lParam), so the window's thread never
// writes what was pulled; without one they hand the reply's bytes over.

#include "core/gateway/TcpIpClient.h"
#include "core/send/OutboxStore.h"

namespace msg {

class CMessageDb;

inline constexpr int kBatchSize = kSendBatchSize;

// Writes through a store of its own on the same file (CMessageDb::OpenForWorker).
// Returns the number of messages filed in Sent Items.
int SendOutboxThread(CTcpIpClient& client, const CMessageDb& db);

class CPollFiling;

// 1 when a reply (or its filing's outcome) was handed to the window, else 0.
int PullInboxThread(CTcpIpClient& client, TargetPtr window, CPollFiling* filing = nullptr);

// Files the results a send kept beside the store and did not file (the
// client runs it as it starts, on a thread of its own): what became of them
// goes to the window as the send's outcome, then WR_KEPT_FILED. The rows
// filed.
int FileKeptResultsThread(const CLanguageTable& texts, const CMessageDb& db, const TargetPtr& window);
int PullDeliveryReportsThread(CTcpIpClient& client, TargetPtr window, CPollFiling* filing = nullptr);
// The poll's report pull: PullDeliveryReportsThread only while a sent message
// waits for its report, which it looks up through a store of its own
// (CMessageDb::OpenForWorker), so the window's thread never waits on the
// look-up. 0 when nothing waits or the file cannot be read.
int PullPendingDeliveryReportsThread(CTcpIpClient& client, const CMessageDb& db, TargetPtr window,
                                     CPollFiling* filing = nullptr);
// Files what an earlier run pulled and could not store (at start, before the
// first pull), and tells the window as an inbox reply's filing would when
// there was anything. 1 when there was, else 0.
int FileKeptPullsThread(TargetPtr window, CPollFiling& filing);

} // namespace msg

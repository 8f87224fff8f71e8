#pragma once
// What the poll pulled, filed off the window's thread on a store of its own
// (CMessageDb::OpenForWorker). A gateway hands each incoming message and
// each delivery report out once: what the store cannot take now (a lock held
// past the busy wait, a full disk) is kept here and filed before the next
// pull's, so nothing pulled is lost while the program runs. An outcome says
// Filed only once the transaction committed.
//
// Used by the pull threads, one of each kind at a time; the owner keeps it
// (and the main store) alive until they have been joined.

#include "core/gateway/DeliveryReports.h"
#include "core/gateway/InboxReply.h"

#include <mutex>
#include <string>
#include <vector>

namespace msg {

class CMessageDb;

enum class PollFiled : intptr_t {
    NothingNew = 0,   // the reply held nothing, and nothing was kept
    Filed = 1,        // committed: the reply's and any kept before
    Kept = 2,         // not stored now: kept for the next pull
};

class CPollFiling {
public:
    explicit CPollFiling(const CMessageDb& main);
    CPollFiling(const CPollFiling&) = delete;
    CPollFiling& operator=(const CPollFiling&) = delete;

    // Files the reply's messages (a reply that cannot be read adds none)
    // together with those kept before, in one transaction.
    PollFiled FileInbox(const std::string& reply);
    // The same for delivery reports.
    PollFiled FileReports(const std::string& reply);
    // SQLite's reason of the last filing that kept its rows. Never waits for
    // a filing that runs (the window asks it).
    std::u16string LastError() const;

private:
    template <typename Item, typename Store>
    PollFiled File(std::vector<Item>& kept, std::vector<Item> fresh, Store store);

    const CMessageDb& main_;
    std::mutex filingMutex_;   // held through a filing, waits included
    std::vector<InboxMessage> keptMessages_;
    std::vector<DeliveryReport> keptReports_;
    mutable std::mutex errorMutex_;
    std::u16string lastError_;
};

} // namespace msg

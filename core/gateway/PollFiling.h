#pragma once
// What the poll pulled, filed off the window's thread on a store of its own
// (CMessageDb::OpenForWorker). A gateway hands each incoming message and
// each delivery report out once: what was pulled is first kept on disk
// beside the store (CKeptPulls), then filed; what the store cannot take now
// (a lock held past the busy wait, a full disk) stays kept and is filed
// before the next pull's, or at the next start when the program ends first.
// An outcome says Filed only once the transaction committed.
//
// Used by the pull threads, one of each kind at a time, and by the filing at
// start; the owner keeps it (and the main store) alive until they have been
// joined.

#include "core/gateway/KeptPulls.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace msg {

class CMessageDb;

enum class PollFiled : intptr_t {
    NothingNew = 0,    // the reply held nothing, and nothing was kept
    Filed = 1,         // committed: the reply's and any kept before
    Kept = 2,          // not stored now: kept on disk for the next pull or start
    KeptInMemory = 3,  // not stored now, and the disk could not keep it either
};

class CPollFiling {
public:
    // `note` (may be empty) takes the lines worth a log: a damaged kept
    // file, a kept file that could not be written or removed.
    using NoteFn = std::function<void(const std::string&)>;
    explicit CPollFiling(const CMessageDb& main, NoteFn note = {});
    CPollFiling(const CPollFiling&) = delete;
    CPollFiling& operator=(const CPollFiling&) = delete;

    // Files the reply's messages (a reply that cannot be read adds none)
    // after every message and report kept before.
    PollFiled FileInbox(const std::string& reply);
    // The same for delivery reports.
    PollFiled FileReports(const std::string& reply);
    // Files what is kept, with no reply (at start).
    PollFiled FileKept();
    // Whether a kept file stands beside the store (a look at its name only).
    bool HasKept() const;
    // SQLite's reason of the last filing that kept its rows (and why the
    // disk could not keep them, for KeptInMemory). Never waits for a filing
    // that runs (the window asks it).
    std::u16string LastError() const;

private:
    PollFiled File(PulledItems fresh);
    bool ReadKept(PulledItems& pending);   // true when the file was damaged
    void Settle(const PulledItems& pending);
    void Note(const std::string& line) const;

    const CMessageDb& main_;
    NoteFn note_;
    std::mutex filingMutex_;   // held through a filing, waits included
    CKeptPulls file_;
    // What the disk could not keep (its file is then removed or left alone),
    // and whether the file is to be left alone for the rest of the run: one
    // that could not be read, or whose filed records could not be removed.
    PulledItems memoryOnly_;
    bool fileLeftAlone_ = false;
    std::string fileError_;
    mutable std::mutex errorMutex_;
    std::u16string lastError_;
};

} // namespace msg

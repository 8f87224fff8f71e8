#pragma once
// What the gateway answered to a send's batches, kept on disk from the
// moment the reply is read until its filing in the store has committed: a
// file beside the store (its name with "-sendresults"). A filing that fails
// or waits (a lock held long, a full disk, a crash) then never leaves an
// accepted message to go out again: every run files what the file still
// holds before it sends anything.
//
// The file is two slots of kSendBatchSize fixed-size records, one for each
// batch in flight (the one being filed and the one on the wire). Their blocks
// are allocated before the first batch goes out, so keeping a reply's
// results needs no new room. Each record carries a checksum: one torn by a
// crash is passed over, never read as another row's result. Filing a record
// twice changes nothing (a row no longer in the Outbox is not copied again),
// so a slot is simply written over by the batch after next.

#include "core/send/SendResults.h"

#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace msg {

class CKeptResults {
public:
    // The file of the store open on `db`; a store in memory keeps none.
    explicit CKeptResults(sqlite3* db);
    // The file of the store at `store`.
    explicit CKeptResults(const std::filesystem::path& store);
    ~CKeptResults();
    CKeptResults(const CKeptResults&) = delete;
    CKeptResults& operator=(const CKeptResults&) = delete;

    // Opens the file (made private to the user when missing). False, with
    // Error(), when it cannot be opened: nothing may be sent then.
    bool Open();
    // Every whole record the file holds, in file order.
    bool ReadAll(std::vector<SendResult>& results);
    // Allocates both slots. False on a full disk (NoRoom()) or another error.
    bool Reserve();
    // Writes the results of the batch that uses `slot` (0 or 1) over that
    // slot and waits until they are on disk.
    bool Keep(int slot, const std::vector<SendResult>& results);
    // Empties the file once everything in it is filed.
    bool Clear();

    const std::string& Error() const { return error_; }
    bool NoRoom() const;

    static std::filesystem::path FileOf(const std::filesystem::path& store);

private:
    bool Fail(const char* what, int error);

    std::filesystem::path path_;
    int fd_ = -1;
    int errno_ = 0;
    std::string error_;
};

} // namespace msg

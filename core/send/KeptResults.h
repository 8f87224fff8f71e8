#pragma once
// What the gateway answered to a send's batches, kept on disk from the
// moment the reply is read until its filing in the store has committed: a
// file beside the store (its name with "-sendresults"). A filing that fails
// or waits (a lock held long, a full disk, a crash) then never leaves an
// accepted message to go out again: every run files what the file still
// holds before it sends anything.
//
// The file is a header, two slots of kSendBatchSize fixed-size records, one
// for each batch in flight (the one being filed and the one on the wire),
// and after them the held records: results whose row cannot be filed (its id
// already stands in Sent Items), kept so that the row never goes out again.
// The slots' blocks are allocated before the first batch goes out, so
// keeping a reply's results needs no new room. Each record carries a
// checksum: one torn by a crash is passed over, never read as another row's
// result. Each names its row beyond its id by what the row held when it went
// out (RowCheck.h), so a record is never filed onto another message that
// has come to have its id (a store put back from a backup, another store
// moved in). Filing a record twice changes nothing (a row no longer in the
// Outbox is not copied again), so a slot is simply written over by the
// batch after next.
//
// A file an earlier version wrote (no header) holds records of row id and
// status alone: ReadAll gives them with rowCheck 0 and Legacy() true.

#include "core/send/SendResults.h"

#include <cstdint>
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

    // Opens the file (made private to the user when missing, and its folder
    // synced so that the new name survives a crash). False, with Error(),
    // when it cannot be opened: nothing may be sent then.
    bool Open();
    // Whether the file is there (a store in memory keeps none).
    bool Present() const;
    // Every whole record the file holds, in file order: the slots', then the
    // held ones.
    bool ReadAll(std::vector<SendResult>& results);
    // The file read last was written by an earlier version: its records name
    // their row by id alone.
    bool Legacy() const { return legacy_; }
    // When the file read last was last written (seconds since the epoch).
    std::int64_t LastWritten() const { return lastWritten_; }
    // Allocates both slots. False on a full disk (NoRoom()) or another error.
    bool Reserve();
    // Writes the results of the batch that uses `slot` (0 or 1) over that
    // slot and waits until they are on disk.
    bool Keep(int slot, const std::vector<SendResult>& results);
    // Writes the held records (every one, replacing those before) and waits
    // until they are on disk; the slots are left as they are.
    bool Hold(const std::vector<SendResult>& held);
    // Everything in the slots is filed: leaves the file holding `held`
    // alone, or empties it when there are none.
    bool Settle(const std::vector<SendResult>& held);

    const std::string& Error() const { return error_; }
    bool NoRoom() const;

    static std::filesystem::path FileOf(const std::filesystem::path& store);

private:
    bool Fail(const char* what, int error);
    bool WriteHeader(const char* what);
    bool Sync(const char* what);

    std::filesystem::path path_;
    int fd_ = -1;
    int errno_ = 0;
    std::string error_;
    bool legacy_ = false;
    std::int64_t lastWritten_ = 0;
};

} // namespace msg

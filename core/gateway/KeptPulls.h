#pragma once
// Incoming messages and delivery reports that were pulled but not yet stored,
// kept in a file beside the store (its name with "-pulled"). The gateway
// hands each of them out once: they are on disk before a pull counts as
// handled, and stay there until a filing of them has committed, so a program
// that quits or crashes meanwhile files them at its next start.
//
// Each record carries a checksum; a record that is torn or damaged is passed
// over (and named in the note), never read as another message. The file is
// always replaced whole (platform::ReplaceFileDurably), so it holds either
// the records before a change or those after.

#include "core/gateway/DeliveryReports.h"
#include "core/gateway/InboxReply.h"

#include <filesystem>
#include <string>
#include <vector>

namespace msg {

// What is pulled and not yet stored, each kind in the order it was pulled.
struct PulledItems {
    std::vector<InboxMessage> messages;
    std::vector<DeliveryReport> reports;

    bool empty() const { return messages.empty() && reports.empty(); }
};

class CKeptPulls {
public:
    // The file of the store at `store`; a store with no file (in memory)
    // keeps nothing on disk: every call then succeeds and reads nothing.
    explicit CKeptPulls(const std::filesystem::path& store);

    // Appends the file's whole records to `items`. False, with Error(), when
    // the file cannot be read. Records passed over are counted in `note`
    // (empty when there were none).
    bool Read(PulledItems& items, std::string& note) const;
    // Makes the file hold exactly `items` (an empty set removes it). False,
    // with Error() and NoRoom(), when that could not be made durable: the
    // file then still holds what it held before.
    bool Write(const PulledItems& items);

    const std::string& Error() const { return error_; }
    bool NoRoom() const;
    const std::filesystem::path& Path() const { return path_; }

    static std::filesystem::path FileOf(const std::filesystem::path& store);
    // The file's bytes for `items` (for tests that damage them).
    static std::string Encode(const PulledItems& items);

private:
    bool Fail(const char* what, int error) const;

    std::filesystem::path path_;
    mutable int errno_ = 0;
    mutable std::string error_;
};

} // namespace msg

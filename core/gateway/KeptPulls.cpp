/*
 * Keeps pulled inbox messages and delivery reports in a file beside the message store. Encode
 * writes each item as a record through AddRecord: a marker, a kind, the payload length, the
 * payload built by CWriter, and a 16-byte BLAKE2b hash. Read loads the whole file and takes it
 * apart with ReadRecord, CReader and ReadPayload, stepping over damaged bytes. Write replaces the
 * whole file or removes it. With an empty or ":memory:" store path no file is used, and Read and
 * Write succeed without doing anything.
 */
#include "core/gateway/KeptPulls.h"

#include "platform/files/DiskRoom.h"
#include "platform/files/DurableFile.h"

#include <sodium.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace msg {
namespace {

// A record: marker, kind, payload length, the payload, then a BLAKE2b hash
// of everything before it (a checksum, not a seal: the file is the user's).
constexpr std::uint32_t kMarker = 0x4C505851;   // "QXPL"
constexpr std::uint32_t kInboxKind = 1;
constexpr std::uint32_t kReportKind = 2;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kHashBytes = crypto_generichash_BYTES_MIN;   // 16

class CWriter {
public:
    // Integers are copied in the host's byte order, and CReader reads them back the same way.
    void U32(std::uint32_t v) { Raw(&v, sizeof v); }
    void I64(std::int64_t v) { Raw(&v, sizeof v); }
    void Text(const std::string& s)
    {
        // A text is its 32-bit length followed by its bytes, with no terminator.
        U32(static_cast<std::uint32_t>(s.size()));
        bytes_.append(s);
    }
    std::string& Bytes() { return bytes_; }

private:
    void Raw(const void* p, std::size_t n) { bytes_.append(static_cast<const char*>(p), n); }
    std::string bytes_;
};

class CReader {
public:
    explicit CReader(std::string_view bytes) : bytes_(bytes) {}
    bool U32(std::uint32_t& v) { return Raw(&v, sizeof v); }
    bool I64(std::int64_t& v) { return Raw(&v, sizeof v); }
    bool Text(std::string& s)
    {
        std::uint32_t n = 0;
        // A length larger than what is left refuses the payload instead of reading past it.
        if (!U32(n) || n > bytes_.size())
            return false;
        s.assign(bytes_.substr(0, n));
        bytes_.remove_prefix(n);
        return true;
    }
    bool AtEnd() const { return bytes_.empty(); }

private:
    bool Raw(void* p, std::size_t n)
    {
        if (bytes_.size() < n)
            return false;
        std::memcpy(p, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return true;
    }
    std::string_view bytes_;
};

void Hash(const char* data, std::size_t size, unsigned char* out)
{
    // sodium_init runs once, on the first hash, through the function-local static.
    static const bool ready = sodium_init() >= 0;   // picks the fastest implementation
    (void)ready;
    crypto_generichash(out, kHashBytes, reinterpret_cast<const unsigned char*>(data), size, nullptr, 0);
}

void AddRecord(std::string& file, std::uint32_t kind, const std::string& payload)
{
    CWriter header;
    header.U32(kMarker);
    header.U32(kind);
    header.U32(static_cast<std::uint32_t>(payload.size()));
    // The hash covers only this record's header and payload, from `at` on; a 10-byte payload makes
    // a record of 12 + 10 + 16 = 38 bytes.
    const std::size_t at = file.size();
    file += header.Bytes();
    file += payload;
    unsigned char hash[kHashBytes];
    Hash(file.data() + at, file.size() - at, hash);
    file.append(reinterpret_cast<const char*>(hash), kHashBytes);
}

std::string PayloadOf(const InboxMessage& m)
{
    CWriter w;
    w.Text(m.from);
    w.Text(m.to);
    w.Text(m.message);
    w.I64(m.size);
    w.I64(m.coding);
    return std::move(w.Bytes());
}

std::string PayloadOf(const DeliveryReport& r)
{
    CWriter w;
    w.I64(r.pkId);
    w.I64(r.statusTime);
    w.Text(r.status);
    return std::move(w.Bytes());
}

bool ReadPayload(std::uint32_t kind, std::string_view payload, PulledItems& items)
{
    CReader r(payload);
    if (kind == kInboxKind) {
        InboxMessage m;
        std::int64_t size = 0, coding = 0;
        // With AtEnd, a payload that has bytes left over counts as damaged; an item is pushed only
        // after all its fields are read, so a refused payload adds nothing.
        if (!r.Text(m.from) || !r.Text(m.to) || !r.Text(m.message) || !r.I64(size) || !r.I64(coding) || !r.AtEnd())
            return false;
        m.size = static_cast<int>(size);
        m.coding = static_cast<int>(coding);
        items.messages.push_back(std::move(m));
        return true;
    }
    if (kind == kReportKind) {
        DeliveryReport d;
        if (!r.I64(d.pkId) || !r.I64(d.statusTime) || !r.Text(d.status) || !r.AtEnd())
            return false;
        items.reports.push_back(std::move(d));
        return true;
    }
    return false;
}

// The whole record at the start of `bytes`: its size, or nothing when no
// sound record starts there.
std::optional<std::size_t> ReadRecord(std::string_view bytes, PulledItems& items)
{
    CReader header(bytes);
    std::uint32_t marker = 0, kind = 0, length = 0;
    if (!header.U32(marker) || !header.U32(kind) || !header.U32(length) || marker != kMarker)
        return std::nullopt;
    // The three header reads succeeded, so bytes holds at least 12 and the subtraction cannot
    // wrap; what is left must hold both the payload and the hash.
    if (bytes.size() - kHeaderBytes < std::size_t{length} + kHashBytes)
        return std::nullopt;
    const std::size_t hashed = kHeaderBytes + length;
    unsigned char hash[kHashBytes];
    Hash(bytes.data(), hashed, hash);
    if (std::memcmp(hash, bytes.data() + hashed, kHashBytes) != 0)
        return std::nullopt;
    if (!ReadPayload(kind, bytes.substr(kHeaderBytes, length), items))
        return std::nullopt;
    return hashed + kHashBytes;
}

bool ReadWhole(int fd, std::string& bytes)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried, and 64 KiB blocks are appended until read
        // returns 0 at the end of the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool InMemory(const std::filesystem::path& store)
{
    // An empty path or ":memory:" names no file on disk, so path_ stays empty and no file beside
    // the store is used.
    return store.empty() || store == ":memory:";
}

} // namespace

CKeptPulls::CKeptPulls(const std::filesystem::path& store)
{
    if (!InMemory(store))
        path_ = FileOf(store);
}

std::filesystem::path CKeptPulls::FileOf(const std::filesystem::path& store)
{
    // The file's name is the store's path with "-pulled" added, so a store msg.db gives
    // msg.db-pulled.
    return store.string() + "-pulled";
}

bool CKeptPulls::Fail(const char* what, int error) const
{
    // errno_ keeps the number for NoRoom to test, and error_ holds the action, the path and the
    // system's text for that number.
    errno_ = error;
    error_ = std::string(what) + " " + path_.string() + ": " + std::strerror(error);
    return false;
}

bool CKeptPulls::NoRoom() const
{
    return platform::IsNoRoom(errno_);
}

std::string CKeptPulls::Encode(const PulledItems& items)
{
    std::string file;
    for (const auto& m : items.messages)
        AddRecord(file, kInboxKind, PayloadOf(m));
    for (const auto& r : items.reports)
        AddRecord(file, kReportKind, PayloadOf(r));
    return file;
}

bool CKeptPulls::Read(PulledItems& items, std::string& note) const
{
    note.clear();
    if (path_.empty())
        return true;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || Fail("Cannot open the file of the pulled messages", errno);
    std::string bytes;
    const bool read = ReadWhole(fd, bytes);
    // errno is saved before close, which could change it.
    const int error = errno;
    ::close(fd);
    if (!read)
        return Fail("Cannot read the file of the pulled messages", error);
    // A damaged stretch is stepped over byte by byte until a sound record
    // begins again: one bad record costs no other.
    std::size_t passedOver = 0;
    // items is not cleared, so the records read here are appended to whatever the caller passes
    // in.
    std::string_view rest(bytes);
    while (!rest.empty()) {
        if (const auto size = ReadRecord(rest, items)) {
            rest.remove_prefix(*size);
        } else {
            rest.remove_prefix(1);
            // Every position where no sound record starts adds one, so the note counts bytes, not
            // records.
            ++passedOver;
        }
    }
    if (passedOver > 0)
        note = "Passed over " + std::to_string(passedOver) + " damaged byte(s) of " + path_.string() +
               ": a pulled message or delivery report kept there could not be read";
    return true;
}

bool CKeptPulls::Write(const PulledItems& items)
{
    if (path_.empty())
        return true;
    // An empty set removes the file instead of leaving an empty one. Otherwise the whole file is
    // rewritten from Encode, messages first and then reports, so Read gives back the same order
    // within each kind.
    const int error = items.empty() ? platform::RemoveFileDurably(path_)
                                    : platform::ReplaceFileDurably(path_, Encode(items));
    // Either call returns zero on success; any other value is the error number that Fail keeps.
    return error == 0 || Fail("Cannot keep the pulled messages in", error);
}

} // namespace msg

#include "core/send/KeptResults.h"

#include "core/send/OutboxStore.h"
#include "platform/files/DiskRoom.h"
#include "platform/files/FileWrite.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace msg {
namespace {

// One result on disk: marker, status, row id, what the row held when it went
// out, checksum of what precedes it.
struct Record {
    std::uint32_t marker;
    std::int32_t status;
    std::int64_t pkId;
    std::int64_t rowCheck;
    std::uint32_t zero;
    std::uint32_t check;
};
static_assert(sizeof(Record) == 32);

// A record of an earlier version's file: row id and status alone.
struct LegacyRecord {
    std::uint32_t marker;
    std::int32_t status;
    std::int64_t pkId;
    std::uint32_t zero;
    std::uint32_t check;
};
static_assert(sizeof(LegacyRecord) == 24);

constexpr std::uint32_t kMarker = 0x32525351;         // "QSR2"
constexpr std::uint32_t kLegacyMarker = 0x52535851;   // "QXSR"
constexpr char kMagic[16] = {'Q', 'X', '-', 'S', 'E', 'N', 'D', 'R', 'E', 'S', 'U', 'L', 'T', 'S', '-', '2'};
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kSlotBytes = sizeof(Record) * kSendBatchSize;
constexpr std::size_t kHeldAt = kHeaderBytes + 2 * kSlotBytes;
constexpr std::size_t kLegacyFileBytes = 2 * sizeof(LegacyRecord) * kSendBatchSize;

std::uint32_t Crc32(const void* data, std::size_t size)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

template <typename R>
std::uint32_t CheckOf(const R& r)
{
    return Crc32(&r, offsetof(R, check));
}

std::string RecordsOf(const std::vector<SendResult>& results, std::size_t count)
{
    std::string bytes(sizeof(Record) * count, '\0');
    const std::size_t n = std::min(results.size(), count);
    for (std::size_t i = 0; i < n; ++i) {
        Record r{kMarker, results[i].status, results[i].pkId, results[i].rowCheck, 0, 0};
        r.check = CheckOf(r);
        std::memcpy(bytes.data() + i * sizeof r, &r, sizeof r);
    }
    return bytes;
}

// Every whole record of type R in `bytes`.
template <typename R>
void ReadRecords(const std::string& bytes, std::uint32_t marker, std::vector<SendResult>& results)
{
    for (std::size_t at = 0; at + sizeof(R) <= bytes.size(); at += sizeof(R)) {
        R r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        if (r.marker != marker || r.zero != 0 || r.check != CheckOf(r))
            continue;
        SendResult result{r.status, r.pkId};
        if constexpr (std::is_same_v<R, Record>)
            result.rowCheck = r.rowCheck;
        results.push_back(result);
    }
}

std::filesystem::path StoreFile(sqlite3* db)
{
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    return file == nullptr ? std::filesystem::path() : std::filesystem::path(file);
}

bool ReadAt(int fd, char* to, std::size_t size, off_t at, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, to + got, size - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAt(int fd, const char* from, std::size_t size, off_t at)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, from + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

CKeptResults::CKeptResults(sqlite3* db)
{
    const auto store = StoreFile(db);
    if (!store.empty())
        path_ = FileOf(store);
}

CKeptResults::CKeptResults(const std::filesystem::path& store) : path_(FileOf(store)) {}

CKeptResults::~CKeptResults()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::filesystem::path CKeptResults::FileOf(const std::filesystem::path& store)
{
    return store.string() + "-sendresults";
}

bool CKeptResults::Fail(const char* what, int error)
{
    errno_ = error;
    error_ = std::string(what) + " " + path_.string() + ": " + std::strerror(error);
    return false;
}

bool CKeptResults::NoRoom() const
{
    return platform::IsNoRoom(errno_);
}

bool CKeptResults::Present() const
{
    struct stat st {};
    return !path_.empty() && ::lstat(path_.c_str(), &st) == 0;
}

bool CKeptResults::Open()
{
    if (path_.empty() || fd_ >= 0)
        return true;
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0)
        return true;
    if (errno != ENOENT)
        return Fail("Cannot open the file of the send results", errno);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno == EEXIST)   // another program made it meanwhile
        fd_ = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0)
        return Fail("Cannot open the file of the send results", errno);
    // A result kept in a file whose name a crash took back would be lost.
    const int error = platform::SyncFolder(path_.parent_path());
    return error == 0 || Fail("Cannot sync the folder of the file of the send results", error);
}

bool CKeptResults::ReadAll(std::vector<SendResult>& results)
{
    results.clear();
    legacy_ = false;
    lastWritten_ = 0;
    if (fd_ < 0)
        return true;
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return Fail("Cannot read the file of the send results", errno);
    lastWritten_ = static_cast<std::int64_t>(st.st_mtime);
    std::string bytes(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), '\0');
    std::size_t got = 0;
    if (!ReadAt(fd_, bytes.data(), bytes.size(), 0, got))
        return Fail("Cannot read the file of the send results", errno);
    bytes.resize(got);
    if (bytes.size() >= kHeaderBytes && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0) {
        ReadRecords<Record>(bytes.substr(kHeaderBytes), kMarker, results);
        return true;
    }
    bytes.resize(std::min(bytes.size(), kLegacyFileBytes));
    ReadRecords<LegacyRecord>(bytes, kLegacyMarker, results);
    legacy_ = !results.empty();
    return true;
}

bool CKeptResults::WriteHeader(const char* what)
{
    std::string header(kHeaderBytes, '\0');
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    return WriteAt(fd_, header.data(), header.size(), 0) || Fail(what, errno == 0 ? EIO : errno);
}

bool CKeptResults::Sync(const char* what)
{
    return ::fdatasync(fd_) == 0 || Fail(what, errno);
}

bool CKeptResults::Reserve()
{
    if (fd_ < 0)
        return true;
    constexpr const char* kWhat = "Cannot make room for the send results in";
    const int error = platform::AllocateFile(fd_, static_cast<std::int64_t>(kHeldAt));
    if (error != 0)
        return Fail(kWhat, error);
    // Blocks allocated but never written change the file's extents at their
    // first write, which each batch's sync would then have to commit: written
    // once here, a batch's results are a plain overwrite of their data. The
    // held records after the slots stay.
    const std::string zeros(2 * kSlotBytes, '\0');
    if (!WriteHeader(kWhat) || !WriteAt(fd_, zeros.data(), zeros.size(), kHeaderBytes))
        return Fail(kWhat, errno == 0 ? EIO : errno);
    return Sync(kWhat);
}

bool CKeptResults::Keep(int slot, const std::vector<SendResult>& results)
{
    if (fd_ < 0)
        return true;
    // The whole slot is written, so that no record of the batch that used it
    // before is left beside these (it is filed, but a record must not outlive
    // its batch's run by chance).
    const std::string bytes = RecordsOf(results, kSendBatchSize);
    if (!WriteAt(fd_, bytes.data(), bytes.size(), static_cast<off_t>(kHeaderBytes + slot * kSlotBytes)))
        return Fail("Cannot write the send results to", errno == 0 ? EIO : errno);
    return Sync("Cannot write the send results to");
}

bool CKeptResults::Hold(const std::vector<SendResult>& held)
{
    if (fd_ < 0)
        return true;
    constexpr const char* kWhat = "Cannot write the held send results to";
    const std::string bytes = RecordsOf(held, held.size());
    if (!WriteAt(fd_, bytes.data(), bytes.size(), static_cast<off_t>(kHeldAt)))
        return Fail(kWhat, errno == 0 ? EIO : errno);
    if (::ftruncate(fd_, static_cast<off_t>(kHeldAt + bytes.size())) != 0)
        return Fail(kWhat, errno);
    return Sync(kWhat);
}

bool CKeptResults::Settle(const std::vector<SendResult>& held)
{
    if (fd_ < 0)
        return true;
    constexpr const char* kWhat = "Cannot empty the file of the send results";
    // An empty file that is not synced may come back full after a crash:
    // its results would be filed again (harmless) but its held rows' too.
    if (held.empty())
        return (::ftruncate(fd_, 0) == 0 || Fail(kWhat, errno)) && Sync(kWhat);
    // The held records are on disk before the slots, which may hold their
    // only copy, are emptied.
    if (!Hold(held))
        return false;
    const std::string zeros(2 * kSlotBytes, '\0');
    if (!WriteHeader(kWhat) || !WriteAt(fd_, zeros.data(), zeros.size(), kHeaderBytes))
        return Fail(kWhat, errno == 0 ? EIO : errno);
    return Sync(kWhat);
}

} // namespace msg

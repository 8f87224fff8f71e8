#include "core/send/KeptResults.h"

#include "core/send/OutboxStore.h"
#include "platform/files/DiskRoom.h"
#include "platform/files/FileWrite.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace msg {
namespace {

// One result on disk: marker, status, row id, checksum of what precedes it.
struct Record {
    std::uint32_t marker;
    std::int32_t status;
    std::int64_t pkId;
    std::uint32_t zero;
    std::uint32_t check;
};
static_assert(sizeof(Record) == 24);

constexpr std::uint32_t kMarker = 0x52535851;   // "QXSR"
constexpr std::size_t kSlotBytes = sizeof(Record) * kSendBatchSize;
constexpr std::size_t kFileBytes = 2 * kSlotBytes;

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

std::uint32_t CheckOf(const Record& r)
{
    return Crc32(&r, offsetof(Record, check));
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

bool CKeptResults::Open()
{
    if (path_.empty() || fd_ >= 0)
        return true;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd_ >= 0 || Fail("Cannot open the file of the send results", errno);
}

bool CKeptResults::ReadAll(std::vector<SendResult>& results)
{
    results.clear();
    if (fd_ < 0)
        return true;
    std::string bytes(kFileBytes, '\0');
    std::size_t got = 0;
    if (!ReadAt(fd_, bytes.data(), bytes.size(), 0, got))
        return Fail("Cannot read the file of the send results", errno);
    for (std::size_t at = 0; at + sizeof(Record) <= got; at += sizeof(Record)) {
        Record r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        if (r.marker == kMarker && r.zero == 0 && r.check == CheckOf(r))
            results.push_back(SendResult{r.status, r.pkId});
    }
    return true;
}

bool CKeptResults::Reserve()
{
    if (fd_ < 0)
        return true;
    const int error = platform::AllocateFile(fd_, static_cast<std::int64_t>(kFileBytes));
    if (error != 0)
        return Fail("Cannot make room for the send results in", error);
    // Blocks allocated but never written change the file's extents at their
    // first write, which each batch's sync would then have to commit: written
    // once here, a batch's results are a plain overwrite of their data.
    const std::string zeros(kFileBytes, '\0');
    if (!WriteAt(fd_, zeros.data(), zeros.size(), 0))
        return Fail("Cannot make room for the send results in", errno == 0 ? EIO : errno);
    return ::fdatasync(fd_) == 0 || Fail("Cannot make room for the send results in", errno);
}

bool CKeptResults::Keep(int slot, const std::vector<SendResult>& results)
{
    if (fd_ < 0)
        return true;
    // The whole slot is written, so that no record of the batch that used it
    // before is left beside these (it is filed, but a record must not outlive
    // its batch's run by chance).
    std::string bytes(kSlotBytes, '\0');
    const std::size_t n = std::min<std::size_t>(results.size(), kSendBatchSize);
    for (std::size_t i = 0; i < n; ++i) {
        Record r{kMarker, results[i].status, results[i].pkId, 0, 0};
        r.check = CheckOf(r);
        std::memcpy(bytes.data() + i * sizeof r, &r, sizeof r);
    }
    if (!WriteAt(fd_, bytes.data(), bytes.size(), static_cast<off_t>(slot * kSlotBytes)))
        return Fail("Cannot write the send results to", errno == 0 ? EIO : errno);
    return ::fdatasync(fd_) == 0 || Fail("Cannot write the send results to", errno);
}

bool CKeptResults::Clear()
{
    if (fd_ < 0)
        return true;
    return ::ftruncate(fd_, 0) == 0 || Fail("Cannot empty the file of the send results", errno);
}

} // namespace msg

// The log files of both programs roll over at their size, keeping the one
// before, and keep writing: a log never fills the disk.

#include "core/logfile/RollingLogFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;

struct RollCase {
    const char* name;
    std::vector<std::string> texts;   // appended in order to a log of 10 bytes
    std::string current, previous;    // the files afterwards ("" for a missing .1)
};

class RollOverTest : public ::testing::TestWithParam<RollCase> {};

TEST_P(RollOverTest, TheFileRollsOverBeforeATextWouldTakeItPastItsSize)
{
    const RollCase& c = GetParam();
    testsupport::TempDir dir;
    const fs::path path = dir / "x.log";
    msg::CRollingLogFile log(10);
    ASSERT_TRUE(log.Open(path)) << log.Error();
    for (const auto& text : c.texts)
        EXPECT_TRUE(log.Append(text));
    EXPECT_EQ(ReadFileBytes(path), c.current);
    EXPECT_EQ(fs::exists(msg::CRollingLogFile::PreviousOf(path)), !c.previous.empty());
    EXPECT_EQ(ReadFileBytes(msg::CRollingLogFile::PreviousOf(path)), c.previous);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RollOverTest,
    ::testing::Values(RollCase{"UpToItsSize", {"12345", "67890"}, "1234567890", ""},
                      RollCase{"PastItsSize", {"12345", "67890", "a"}, "a", "1234567890"},
                      RollCase{"ATextThatWouldPassItRollsFirst", {"1234567", "89ab"}, "89ab", "1234567"},
                      RollCase{"TheOneBeforeIsReplaced", {"1234567", "89ab", "cdefg", "hij"}, "hij", "89abcdefg"},
                      RollCase{"ALongTextStartsAFileOfItsOwn", {"12", "0123456789abc", "d"}, "d", "0123456789abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RollingLogFile, ALogOfTheRealSizeRollsOverAndKeepsWriting)
{
    testsupport::TempDir dir;
    const fs::path path = dir / "real.log";
    msg::CRollingLogFile log;
    ASSERT_TRUE(log.Open(path));
    const std::string line(64 * 1024, 'x');
    const std::uint64_t lines = msg::kLogFileMaxBytes / line.size() * 3;   // three files' worth
    for (std::uint64_t i = 0; i < lines; ++i)
        ASSERT_TRUE(log.Append(line));
    EXPECT_TRUE(log.Append("last\n"));
    EXPECT_LE(fs::file_size(path), msg::kLogFileMaxBytes);
    EXPECT_EQ(fs::file_size(msg::CRollingLogFile::PreviousOf(path)), msg::kLogFileMaxBytes);
    const std::string current = ReadFileBytes(path);
    EXPECT_EQ(current.substr(current.size() - 5), "last\n");
    EXPECT_EQ(testsupport::PermissionBits(path), 0600u);
}

TEST(RollingLogFile, AnotherWritersRollOverIsFollowed)
{
    testsupport::TempDir dir;
    const fs::path path = dir / "shared.log";
    msg::CRollingLogFile first(10), second(10);
    ASSERT_TRUE(first.Open(path));
    ASSERT_TRUE(second.Open(path));
    EXPECT_TRUE(first.Append("12345678"));
    EXPECT_TRUE(second.Append("abc"));    // rolls the file over
    EXPECT_TRUE(first.Append("de"));      // written to the new file, not to .1
    EXPECT_EQ(ReadFileBytes(path), "abcde");
    EXPECT_EQ(ReadFileBytes(msg::CRollingLogFile::PreviousOf(path)), "12345678");
}

// Another process holds the lock on and on (one stopped in the middle of
// its line): every text is written at once all the same, and the rollover
// waits until the lock is had again.
TEST(RollingLogFile, ALockHeldElsewhereDelaysOnlyTheRollover)
{
    testsupport::TempDir dir;
    const fs::path path = dir / "held.log";
    msg::CRollingLogFile log(10);
    ASSERT_TRUE(log.Open(path));
    const int other = ::open(msg::CRollingLogFile::LockOf(path).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const auto start = std::chrono::steady_clock::now();
    for (const char* text : {"1234567", "89ab", "cdef"})
        EXPECT_TRUE(log.Append(text));
    // One brief try, then one try without waiting per text.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * msg::kLogLockPatience);
    EXPECT_EQ(ReadFileBytes(path), "123456789abcdef");
    ::close(other);
    EXPECT_TRUE(log.Append("g"));
    EXPECT_EQ(ReadFileBytes(path), "g");
    EXPECT_EQ(ReadFileBytes(msg::CRollingLogFile::PreviousOf(path)), "123456789abcdef");
}

TEST(RollingLogFile, RefusesALink)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "target", "x");
    fs::create_symlink(dir / "target", dir / "link.log");
    msg::CRollingLogFile log;
    EXPECT_FALSE(log.Open(dir / "link.log"));
    EXPECT_FALSE(log.Append("text"));
    EXPECT_EQ(ReadFileBytes(dir / "target"), "x");
}

// Several processes write one log at once, as the service and each of its
// command-line actions do. After every line each writer keeps a link to the
// file before (named by its inode), so every file the log has held can be
// read at the end: with more lines to a file than writers, some writer looks
// between any two rollovers.
class SharedLogTest : public ::testing::TestWithParam<int> {};

constexpr std::uint64_t kSharedLogBytes = 8 * 16;   // 8 lines of 16 bytes
constexpr int kSharedLogLines = 8 * 400 + 8;        // 400 rollovers in all: two writers meet often

std::string SharedLine(int writer, int n)
{
    char line[32];
    std::snprintf(line, sizeof line, "writer %d #%06d\n", writer, n);
    return line;
}

// Links the file at `previous` into `archive` under its inode number: the
// link is made first and then named, so a rollover meanwhile is harmless.
void KeepPrevious(const fs::path& previous, const fs::path& archive, int writer)
{
    const fs::path taken = archive / ("taking-" + std::to_string(writer));
    if (::link(previous.c_str(), taken.c_str()) != 0)
        return;
    struct stat st {};
    if (::stat(taken.c_str(), &st) == 0 && ::link(taken.c_str(), (archive / std::to_string(st.st_ino)).c_str()) != 0
        && errno != EEXIST)
        ::_exit(4);
    ::unlink(taken.c_str());
}

[[noreturn]] void WriteShared(const fs::path& path, const fs::path& archive, int writer, int lines)
{
    msg::CRollingLogFile log(kSharedLogBytes);
    if (!log.Open(path))
        ::_exit(2);
    const fs::path previous = msg::CRollingLogFile::PreviousOf(path);
    for (int n = 0; n < lines; ++n) {
        if (!log.Append(SharedLine(writer, n)))
            ::_exit(3);
        KeepPrevious(previous, archive, writer);
    }
    ::_exit(0);
}

TEST_P(SharedLogTest, EveryLineOfEveryWriterIsKeptOnce)
{
    const int writers = GetParam();
    const int lines = kSharedLogLines / writers + 1;
    testsupport::TempDir dir;
    const fs::path path = dir / "shared.log";
    const fs::path archive = dir / "files-before";
    fs::create_directories(archive);
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            WriteShared(path, archive, w, lines);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    std::string all = ReadFileBytes(path);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(archive)) {
        all += ReadFileBytes(entry.path());
        ++files;
    }
    EXPECT_GE(files, 400) << "rollovers";
    std::map<std::string, int> seen;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);)
        ++seen[line + "\n"];
    int missing = 0, twice = 0;
    for (int w = 0; w < writers; ++w) {
        for (int n = 0; n < lines; ++n) {
            const auto it = seen.find(SharedLine(w, n));
            missing += it == seen.end();
            twice += it != seen.end() && it->second > 1;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(seen.size(), static_cast<size_t>(writers * lines)) << "nothing else in the files";
}

INSTANTIATE_TEST_SUITE_P(Writers, SharedLogTest, ::testing::Values(2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Processes"; });

// A FIFO in the log's place (nobody reading it, or someone) is refused at
// once with the reason, never waited on.
TEST(RollingLogFile, RefusesAFifoAtOnce)
{
    testsupport::TempDir dir;
    const fs::path path = dir / "fifo.log";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    msg::CRollingLogFile log;
    EXPECT_FALSE(log.Open(path));
    EXPECT_EQ(log.Error(), "not a regular file: a FIFO");
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(log.Open(path));
    EXPECT_EQ(log.Error(), "not a regular file: a FIFO");
    ::close(reader);
}

} // namespace

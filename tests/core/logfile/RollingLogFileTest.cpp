// The log files of both programs roll over at their size, keeping the one
// before, and keep writing: a log never fills the disk.

#include "core/logfile/RollingLogFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

} // namespace

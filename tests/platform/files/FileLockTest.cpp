// The advisory lock one sender of the Outbox holds: taken without waiting,
// exclusive between two holders in one process as between two processes, and
// let go by the system when its holder dies.

#include "platform/files/FileLock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::CFileLock;

TEST(FileLock, OneHolderAtATimeAndFreeOnceItIsGone)
{
    testsupport::TempDir dir;
    const auto path = dir / "lock";
    {
        CFileLock first(path);
        EXPECT_EQ(first.state(), CFileLock::State::Held);
        CFileLock second(path);   // another open of the file, in this process
        EXPECT_EQ(second.state(), CFileLock::State::HeldElsewhere);
    }
    CFileLock again(path);
    EXPECT_EQ(again.state(), CFileLock::State::Held);
    EXPECT_EQ(testsupport::PermissionBits(path), 0600u);
}

TEST(FileLock, AKilledHolderLeavesItFree)
{
    testsupport::TempDir dir;
    const auto path = dir / "lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CFileLock held(path);
        const char c = held.state() == CFileLock::State::Held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(CFileLock(path).state(), CFileLock::State::HeldElsewhere);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(CFileLock(path).state(), CFileLock::State::Held);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(FileLock, AFileThatCannotBeMadeFailsWithItsError)
{
    testsupport::TempDir dir;
    CFileLock lock(dir / "missing" / "lock");
    EXPECT_EQ(lock.state(), CFileLock::State::Failed);
    EXPECT_EQ(lock.Error(), ENOENT);
}

} // namespace

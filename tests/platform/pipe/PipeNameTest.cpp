#include "platform/pipe/PipeName.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace {

using platform::PipePath;
using platform::PipeRoot;

TEST(PipeName, MapsCaseInsensitivelyBelowThePrivateRoot)
{
    testsupport::IsolatedUserDirs dirs;
    EXPECT_EQ(PipeRoot(), dirs.runtime() / "messenger-pipes");
    const auto expected = PipeRoot() / "quelvix" / "qx-service";
    EXPECT_EQ(PipePath("\\\\.\\PIPE\\QUELVIX\\QX-SERVICE"), expected);
    EXPECT_EQ(PipePath("\\\\.\\pipe\\Quelvix\\qx-service"), expected);
    EXPECT_EQ(PipePath("\\\\.\\Pipe\\one"), PipeRoot() / "one");
}

TEST(PipeName, RefusesNamesThatLeaveTheFolderOrAreMalformed)
{
    testsupport::IsolatedUserDirs dirs;
    // Refused: no prefix, a remote server, an empty name or component, dot components, a forward
    // slash, and an embedded NUL byte.
    const std::string refused[] = {
        "",
        "qx-service",
        "\\\\server\\pipe\\qx-service",
        "\\\\.\\PIPE\\",
        "\\\\.\\PIPE\\a\\\\b",
        "\\\\.\\PIPE\\a\\",
        "\\\\.\\PIPE\\..\\x",
        "\\\\.\\PIPE\\.",
        "\\\\.\\PIPE\\a/../../b",
        std::string("\\\\.\\PIPE\\a\0b", 13),
    };
    for (const auto& name : refused) {
        int error = 0;
        EXPECT_TRUE(PipePath(name, &error).empty()) << name;
        EXPECT_EQ(error, EINVAL) << name;
    }
}

TEST(PipeName, RefusesAPathTooLongForASocketAddress)
{
    testsupport::IsolatedUserDirs dirs;
    int error = 0;
    // 120 characters alone exceed the 108-byte path field of a Linux socket address, while 20 fit
    // below the root.
    EXPECT_TRUE(PipePath("\\\\.\\PIPE\\" + std::string(120, 'x'), &error).empty());
    EXPECT_EQ(error, ENAMETOOLONG);
    EXPECT_FALSE(PipePath("\\\\.\\PIPE\\" + std::string(20, 'x'), &error).empty());
    EXPECT_EQ(error, 0);
}

} // namespace

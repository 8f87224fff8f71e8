#include "platform/paths/Xdg.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(Xdg, FoldersComeFromTheEnvironmentOrTheHome)
{
    TempDir home;
    ScopedEnv h("HOME", home.path().string());
    ScopedEnv c("XDG_CONFIG_HOME", "relative/is/ignored");
    ScopedEnv d("XDG_DATA_HOME", (home / "data").string());
    ::unsetenv("XDG_CACHE_HOME");
    ScopedEnv r("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(platform::ConfigHome(), home / ".config");
    EXPECT_EQ(platform::DataHome(), home / "data");
    // Never a fixed name in the shared temporary folder.
    EXPECT_EQ(platform::RuntimeDir(), home / ".cache" / "messenger-runtime");
}

TEST(Xdg, PrivateFolderIsMadeOursOrRefused)
{
    TempDir dir;
    const fs::path made = dir / "a" / "b";
    ASSERT_TRUE(platform::MakePrivateDir(made));
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);

    // A link, even to a folder of ours, is not taken for the folder itself.
    fs::create_directory_symlink(made, dir / "link");
    EXPECT_FALSE(platform::MakePrivateDir(dir / "link"));
    // Neither is a file.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "file", "x"));
    EXPECT_FALSE(platform::MakePrivateDir(dir / "file"));
}

/*
 * These tests cover a key store kept in files. RegistryKey::OpenOrCreate turns a
 * backslash-separated key path into a folder below RegistryRoot, and SetValue/QueryValue keep each
 * named value as a file in that key's folder. Each test first creates an IsolatedUserDirs, so
 * RegistryRoot resolves inside a throwaway config folder. The tests check several rules: names
 * match regardless of case, bytes come back exactly, folders and files are private, hostile names
 * stay inside the store, empty path segments are refused, and filesystem failures come back as
 * false with an error text.
 */
#include "platform/registry/RegistryKey.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>


namespace fs = std::filesystem;
using platform::RegistryKey;
using platform::RegistryRoot;

namespace {

// Every file below the folder, as paths relative to it.
std::vector<std::string> FilesBelow(const fs::path& folder)
{
    // Only regular files are listed, so the folders themselves are never counted. The order
    // follows the directory iterator and is unspecified, so callers check only the count or
    // something about each file.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).string());
    return files;
}

} // namespace

TEST(RegistryKey, OpenOrCreateSaysWhetherTheKeyExisted)
{
    testsupport::IsolatedUserDirs dirs;
    EXPECT_EQ(RegistryRoot(), dirs.config() / "Messenger" / "registry");

    // The flag starts as true, so the first call must actively write false into it. A call that
    // left the out-parameter alone would fail the check below.
    bool existed = true;
    auto key = RegistryKey::OpenOrCreate("SOFTWARE\\Quelvix\\Messenger", &existed);
    ASSERT_TRUE(key);
    EXPECT_FALSE(existed);

    key = RegistryKey::OpenOrCreate("SOFTWARE\\Quelvix\\Messenger", &existed);
    ASSERT_TRUE(key);
    EXPECT_TRUE(existed);

    key = RegistryKey::OpenOrCreate("software\\QUELVIX\\messenger", &existed);   // names ignore case
    ASSERT_TRUE(key);
    EXPECT_TRUE(existed);

    // The parent key was made implicitly by the first call, so it counts as existing even though
    // it was never opened directly.
    key = RegistryKey::OpenOrCreate("SOFTWARE\\Quelvix", &existed);              // a parent made on the way
    ASSERT_TRUE(key);
    EXPECT_TRUE(existed);

    // The loop climbs from this key's folder up to the folder above RegistryRoot. The parent key's
    // folder and RegistryRoot itself must therefore both be 0700.
    for (fs::path folder = key->folder(); folder != dirs.config() / "Messenger"; folder = folder.parent_path())
        EXPECT_EQ(testsupport::PermissionBits(folder), 0700u) << folder;
}

TEST(RegistryKey, ValuesAreKeptByteExact)
{
    testsupport::IsolatedUserDirs dirs;
    auto key = RegistryKey::OpenOrCreate("SOFTWARE\\Quelvix\\Messenger");
    ASSERT_TRUE(key);

    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // The values are a long run of NUL bytes, every byte value twice, the empty string, and a
    // short mix of CR, LF, a control byte and an embedded NUL. Each would be altered or cut short
    // by a text-mode or C-string path.
    const std::string values[] = {std::string(1328, '\0'), all + all, "", std::string("\r\n\x1A\0z", 5)};
    for (const auto& bytes : values) {
        // The value is written as App_Settings and read as app_settings, so value names also
        // ignore case.
        ASSERT_TRUE(key->SetValue("App_Settings", bytes));
        // Pre-filling with "stale" catches a QueryValue that returns true without assigning. This
        // matters most for the empty value.
        std::string read = "stale";
        ASSERT_TRUE(key->QueryValue("app_settings", read));
        EXPECT_EQ(read, bytes);
    }
    std::string read;
    // An unknown value name gives false rather than an empty string.
    EXPECT_FALSE(key->QueryValue("Missing", read));
}

TEST(RegistryKey, ValueFilesArePrivateAndReplacedWithoutLeftovers)
{
    testsupport::IsolatedUserDirs dirs;
    auto key = RegistryKey::OpenOrCreate("Software\\Test");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetValue("A", "one"));
    ASSERT_TRUE(key->SetValue("A", "two"));
    ASSERT_TRUE(key->SetValue("", "default"));
    const auto files = FilesBelow(key->folder());
    // The expected two files are value A, replaced in place, and the empty-named default value. A
    // third file would be a leftover from the replacement.
    EXPECT_EQ(files.size(), 2u);
    for (const auto& file : files)
        EXPECT_EQ(testsupport::PermissionBits(key->folder() / file), 0600u) << file;
}

TEST(RegistryKey, NamesCannotLeaveTheStore)
{
    testsupport::IsolatedUserDirs dirs;
    // The names include parent references, both kinds of separator, an absolute path and a tilde.
    const std::string names[] = {"..", "..\\..", ".\\x", "a/../../b", "/etc", "~"};
    for (const auto& name : names) {
        auto key = RegistryKey::OpenOrCreate(name);
        ASSERT_TRUE(key) << name;
        // weakly_canonical resolves the ".." parts, so a folder that climbed out of the store
        // would fail the prefix check. The trailing "/" on the root stops a sibling folder that
        // merely shares the prefix from passing.
        const auto folder = fs::weakly_canonical(key->folder()).string();
        const auto root = fs::weakly_canonical(RegistryRoot()).string() + "/";
        EXPECT_EQ(folder.rfind(root, 0), 0u) << name << " -> " << folder;
        // Value names with separators and ".." must also stay inside; the scan of every file below
        // the isolated root after the loop checks this.
        ASSERT_TRUE(key->SetValue("../../escape", "x"));
        ASSERT_TRUE(key->SetValue("/", "y"));
    }
    for (const auto& file : FilesBelow(dirs.root()))
        EXPECT_EQ(file.rfind("config/Messenger/registry/", 0), 0u) << file;

    // Different names stay different after escaping.
    auto key = RegistryKey::OpenOrCreate("k");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetValue("a.b", "1"));
    // These two names would land in the same file if "." were written as %2E while "%" stayed as
    // it is. Reading a.b back as "1" shows they did not.
    ASSERT_TRUE(key->SetValue("a%2Eb", "2"));
    std::string read;
    ASSERT_TRUE(key->QueryValue("a.b", read));
    EXPECT_EQ(read, "1");
}

TEST(RegistryKey, EmptyKeyNamesAreRefused)
{
    testsupport::IsolatedUserDirs dirs;
    // Each path has an empty segment: the whole path, a lone separator, a doubled separator, a
    // leading one and a trailing one.
    for (const char* path : {"", "\\", "A\\\\B", "\\A", "A\\"}) {
        std::string error;
        // A null existed pointer is accepted, but the error text must still be filled in.
        EXPECT_FALSE(RegistryKey::OpenOrCreate(path, nullptr, &error)) << path;
        EXPECT_FALSE(error.empty());
    }
}

TEST(RegistryKey, FailuresAreReported)
{
    testsupport::IsolatedUserDirs dirs;
    auto key = RegistryKey::OpenOrCreate("Gone");
    ASSERT_TRUE(key);
    // A regular file replaces the key's folder at the same path, so writes fail while the key
    // object still exists.
    fs::remove_all(key->folder());
    ASSERT_TRUE(testsupport::WriteFileBytes(key->folder(), "not a folder"));
    std::string error;
    EXPECT_FALSE(key->SetValue("v", "bytes", &error));
    EXPECT_FALSE(error.empty());
    // A child key cannot be created below a file either. Only the result is checked here, because
    // the error string is reused.
    EXPECT_FALSE(RegistryKey::OpenOrCreate("Gone\\Child", nullptr, &error));
}

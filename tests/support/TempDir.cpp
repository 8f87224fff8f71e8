/*
 * Provides the temporary-folder helpers. TempDir creates a unique folder under the system temp
 * directory and deletes it, with everything in it, when it is destroyed. ScopedEnv sets a variable
 * and later restores the old value or unsets it. IsolatedUserDirs combines both so that the three
 * XDG variables point into one private folder.
 */
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir()
{
    std::string templ = (fs::temp_directory_path() / "msgtest-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of templ
    // rather than a temporary.
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing, even when the folder has already
    // gone.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
    if (const char* v = std::getenv(name)) {
        hadOld_ = true;
        old_ = v;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (hadOld_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// Members are built in declaration order, so root_ exists before the ScopedEnv members read its
// path, and at the end the variables are restored before the folder is removed.
IsolatedUserDirs::IsolatedUserDirs()
    : config_("XDG_CONFIG_HOME", (root_.path() / "config").string())
    , data_("XDG_DATA_HOME", (root_.path() / "data").string())
    , runtime_("XDG_RUNTIME_DIR", (root_.path() / "runtime").string())
{
    for (const char* sub : {"config", "data", "runtime"}) {
        fs::create_directories(root_.path() / sub);
        ::chmod((root_.path() / sub).c_str(), 0700);
    }
}

std::string ReadFileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteFileBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

unsigned PermissionBits(const fs::path& path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace testsupport

/*
 * Makes one temporary folder per process on first request, with config, data, runtime and cache
 * subfolders that the XDG variables are pointed at, and removes it with everything in it when the
 * process ends normally.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdlib>
#include <system_error>

namespace fuzz {
namespace {

struct CFolder {
    CFolder()
    {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "messenger-fuzz-XXXXXX").string();
        // mkdtemp fills in the Xs in place, so the string's own buffer is passed; without a folder
        // no target can run, so the process stops.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
        for (const char* sub : {"config", "data", "runtime", "cache"})
            std::filesystem::create_directories(path / sub);
        ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (path / "runtime").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (path / "cache").c_str(), 1);
    }
    ~CFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

} // namespace

const std::filesystem::path& PrivateFolder()
{
    // Made on the first call and destroyed at normal exit, which runs the removal.
    static CFolder folder;
    return folder.path;
}

} // namespace fuzz

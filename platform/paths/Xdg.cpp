#include "platform/paths/Xdg.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Only absolute values count, as the XDG rules say.
fs::path FromEnv(const char* name)
{
    const char* v = std::getenv(name);
    if (v && *v == '/')
        return fs::path(v);
    return {};
}

fs::path Home()
{
    if (auto h = FromEnv("HOME"); !h.empty())
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return fs::path(pw->pw_dir);
    return fs::temp_directory_path();
}

// The folder must be our own real folder: one that another user made in a
// shared place (or a link to one) could hand our sockets and files to them.
bool IsOwnDir(const fs::path& dir, struct stat& st)
{
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

fs::path ConfigHome()
{
    if (auto p = FromEnv("XDG_CONFIG_HOME"); !p.empty())
        return p;
    return Home() / ".config";
}

fs::path DataHome()
{
    if (auto p = FromEnv("XDG_DATA_HOME"); !p.empty())
        return p;
    return Home() / ".local" / "share";
}

fs::path RuntimeDir()
{
    if (auto p = FromEnv("XDG_RUNTIME_DIR"); !p.empty())
        return p;
    return CacheRuntimeDir();
}

fs::path CacheRuntimeDir()
{
    // Without a runtime folder of the session, a folder under the user's own
    // home stands in: a fixed name in the shared temporary folder could be made
    // first by another user, who would then receive our sockets.
    fs::path cache = FromEnv("XDG_CACHE_HOME");
    if (cache.empty())
        cache = Home() / ".cache";
    return cache / "messenger-runtime";
}

bool MakePrivateDir(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    struct stat st{};
    return IsOwnDir(dir, st) && ::chmod(dir.c_str(), 0700) == 0;
}

bool IsPrivateDir(const fs::path& dir)
{
    struct stat st{};
    return IsOwnDir(dir, st) && (st.st_mode & 077) == 0;
}

fs::path ProgramDir()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

} // namespace platform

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
    return fs::temp_directory_path() / ("messenger-runtime-" + std::to_string(getuid()));
}

bool MakePrivateDir(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec))
        return false;
    return ::chmod(dir.c_str(), 0700) == 0;
}

fs::path ProgramDir()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

} // namespace platform

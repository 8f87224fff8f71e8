/*
 * Turns a pipe name into a socket path. The prefix is matched in any case, the rest is split at
 * each backslash, and every part is lower-cased, checked and joined below PipeRoot.
 */
#include "platform/pipe/PipeName.h"

#include "platform/paths/Xdg.h"

#include <cerrno>
#include <string>
#include <sys/un.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::string_view kPrefix = "\\\\.\\pipe\\";

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithPrefix(std::string_view name)
{
    // kPrefix is in lower case, so comparing lowered input bytes against it accepts the prefix in
    // any case.
    if (name.size() < kPrefix.size())
        return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i)
        if (LowerAscii(name[i]) != kPrefix[i])
            return false;
    return true;
}

// A part may not climb out of the pipe folder or hide a separator of its own.
bool PartAllowed(const std::string& part)
{
    return !part.empty() && part != "." && part != ".."
        && part.find('/') == std::string::npos && part.find('\0') == std::string::npos;
}

fs::path Refuse(int reason, int* error)
{
    if (error)
        *error = reason;
    return {};
}

} // namespace

fs::path PipeRoot()
{
    return RuntimeDir() / "messenger-pipes";
}

fs::path PipePath(std::string_view name, int* error)
{
    if (!StartsWithPrefix(name))
        return Refuse(EINVAL, error);
    fs::path path = PipeRoot();
    std::string part;
    // After the prefix, "Dir\Pipe" gives the parts "dir" and "pipe", so the result is
    // PipeRoot()/dir/pipe. A trailing or doubled backslash leaves an empty part, which is refused.
    for (char c : name.substr(kPrefix.size())) {
        if (c == '\\') {
            if (!PartAllowed(part))
                return Refuse(EINVAL, error);
            path /= part;
            part.clear();
        } else {
            part += LowerAscii(c);
        }
    }
    if (!PartAllowed(part))
        return Refuse(EINVAL, error);
    path /= part;
    // The test is >= because sun_path must also hold the terminating NUL.
    if (path.native().size() >= sizeof(sockaddr_un::sun_path))
        return Refuse(ENAMETOOLONG, error);
    if (error)
        *error = 0;
    return path;
}

} // namespace platform

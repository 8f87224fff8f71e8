/*
 * Stores registry keys as folders and values as files. OpenOrCreate splits the key path at each
 * backslash and refuses empty names. It makes the store root private, then creates or accepts one
 * escaped folder per name. Values live in the key's folder as "@" plus the escaped value name.
 * QueryValue reads the whole file, and SetValue writes a temporary file beside it and renames that
 * over the value file.
 */
#include "platform/registry/RegistryKey.h"

#include "platform/files/FileWrite.h"

#include "platform/paths/Xdg.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Lower-cased ASCII letters, digits, '_' and '-' stay; every other byte is
// written as %XX. Dots and slashes are escaped, so "." and ".." and paths
// cannot come out, and '@' and '.' are left free for value and temporary files.
std::string EscapeName(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : name) {
        // Upper-case ASCII is folded first, so "Run" and "RUN" map to one name. Other bytes are
        // escaped one by one: "a.b" becomes "a%2Eb", and a UTF-8 byte 0xC3 becomes "%C3".
        auto byte = static_cast<unsigned char>(ch);
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<unsigned char>(byte - 'A' + 'a');
        if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '_' || byte == '-') {
            out.push_back(static_cast<char>(byte));
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::string ErrnoText(const char* what, const fs::path& path)
{
    // Reads errno when called, so it must directly follow the failing call; SetValue stores
    // WriteTempFile's error in errno first for this reason.
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

void SetError(std::string* error, std::string text)
{
    if (error != nullptr)
        *error = std::move(text);
}

// Creates one key folder; true when it is there afterwards.
bool MakeKeyFolder(const fs::path& folder, bool& created)
{
    created = false;
    if (::mkdir(folder.c_str(), 0700) == 0) {
        created = true;
        return true;
    }
    // An existing name counts only when lstat shows a real folder; a symbolic link or a file there
    // fails.
    struct stat st{};
    return errno == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

fs::path RegistryRoot()
{
    return ConfigHome() / "Messenger" / "registry";
}

std::optional<RegistryKey> RegistryKey::OpenOrCreate(std::string_view path, bool* existed,
                                                     std::string* error)
{
    std::vector<std::string_view> names;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find('\\', start);
        // "Software\App" gives the names "Software" and "App". An empty path gives one empty name
        // and a trailing backslash an empty last name, and both are refused below.
        names.push_back(path.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    for (std::string_view name : names) {
        if (name.empty()) {
            SetError(error, "empty key name in \"" + std::string(path) + "\"");
            return std::nullopt;
        }
    }

    fs::path folder = RegistryRoot();
    if (!MakePrivateDir(folder)) {
        SetError(error, ErrnoText("cannot make", folder));
        return std::nullopt;
    }
    // This is overwritten at each level, so after the loop it tells only whether the innermost
    // folder was new, and existed reflects that key alone.
    bool created = false;
    for (std::string_view name : names) {
        folder /= EscapeName(name);
        if (!MakeKeyFolder(folder, created)) {
            SetError(error, ErrnoText("cannot make key", folder));
            return std::nullopt;
        }
    }
    if (existed != nullptr)
        *existed = !created;
    return RegistryKey(folder);
}

fs::path RegistryKey::ValueFile(std::string_view name) const
{
    return folder_ / ("@" + EscapeName(name));
}

bool RegistryKey::QueryValue(std::string_view name, std::string& bytes) const
{
    const fs::path file = ValueFile(name);
    // O_NOFOLLOW makes a symbolic link in place of the value file fail, which reads the same as a
    // missing value.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // bytes is changed only after the whole file was read, so a failed read leaves the caller's
    // string as it was.
    bytes = std::move(data);
    return true;
}

bool RegistryKey::SetValue(std::string_view name, std::string_view bytes, std::string* error) const
{
    const fs::path file = ValueFile(name);
    std::string temp;
    if (const int err = WriteTempFile(folder_, bytes, temp); err != 0) {
        errno = err;
        SetError(error, ErrnoText("cannot write", file));
        return false;
    }
    // The temporary file is in the same folder, so rename stays on one file system and swaps the
    // value in one step. On failure the temporary file is removed.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        SetError(error, ErrnoText("cannot replace", file));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace platform

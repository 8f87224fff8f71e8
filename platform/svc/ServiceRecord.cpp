/*
 * Stores each installed service as a file of name=value lines in a private folder, named by the
 * lower-cased service name, so names that differ only in ASCII letter case share one record.
 * Create writes the text to a temporary file and hard-links it to the record's name. Load parses
 * it back line by line, and Remove unlinks it. Escape and Unescape keep every value on one line
 * for getline, and failures come back as the Windows error numbers of ServiceTypes.h.
 */
#include "platform/svc/ServiceRecord.h"

#include "platform/files/FileWrite.h"

#include "platform/paths/Xdg.h"
#include "platform/svc/ServiceTypes.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Shared by Folder and ControlSocketPath, so records and control sockets live in folders of the
// same name under the config and runtime homes.
constexpr const char* kFolderName = "service-manager";

// Values may hold any byte but NUL; line ends and backslashes are escaped.
std::string Escape(const std::string& value)
{
    std::string out;
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Reverses Escape: a backslash and the byte after it become one byte. The three bytes \\n read
// back as a backslash then n, while the two bytes \n read back as a line end. A lone backslash at
// the very end is kept.
std::string Unescape(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// Numbers are written in decimal, for example kServiceWin32OwnProcess as 16, and ToNumber reads
// them back.
std::string Serialize(const ServiceConfig& c)
{
    std::ostringstream out;
    out << "name=" << Escape(c.name) << '\n'
        << "display_name=" << Escape(c.displayName) << '\n'
        << "service_type=" << c.serviceType << '\n'
        << "start_type=" << c.startType << '\n'
        << "error_control=" << c.errorControl << '\n'
        << "binary_path=" << Escape(c.binaryPath) << '\n';
    return out.str();
}

uint32_t ToNumber(const std::string& text)
{
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

uint32_t ErrnoToError(int err)
{
    // Only EACCES and EPERM keep a distinct meaning; every other errno becomes
    // kErrorInvalidParameter.
    return err == EACCES || err == EPERM ? kErrorAccessDenied : kErrorInvalidParameter;
}

} // namespace

bool CServiceRecord::IsValidName(const std::string& name)
{
    if (name.empty() || name.size() > 256 || name[0] == '.')
        return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

std::string CServiceRecord::Key(const std::string& name)
{
    std::string key = name;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

fs::path CServiceRecord::Folder()
{
    return ConfigHome() / kFolderName;
}

fs::path CServiceRecord::ControlSocketPath(const std::string& name)
{
    return RuntimeDir() / kFolderName / (Key(name) + ".sock");
}

uint32_t CServiceRecord::Create(const ServiceConfig& config)
{
    if (!IsValidName(config.name))
        return kErrorInvalidName;
    if (!MakePrivateDir(Folder()))
        return kErrorAccessDenied;
    // The target uses the key, so creating MyService while myservice exists fails at link with
    // EEXIST.
    const fs::path target = Folder() / Key(config.name);
    std::string temp;
    // The record only gets its name by link, after WriteTempFile returned 0.
    if (const int err = WriteTempFile(Folder(), Serialize(config), temp); err != 0)
        return ErrnoToError(err);
    uint32_t result = kErrorSuccess;
    // link() refuses an existing name, so two installers cannot both succeed.
    if (::link(temp.c_str(), target.c_str()) != 0)
        result = errno == EEXIST ? kErrorServiceExists : ErrnoToError(errno);
    ::unlink(temp.c_str());
    return result;
}

std::optional<ServiceConfig> CServiceRecord::Load(const std::string& name)
{
    if (!IsValidName(name))
        return std::nullopt;
    std::ifstream in(Folder() / Key(name), std::ios::binary);
    if (!in)
        return std::nullopt;
    ServiceConfig c;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Lines without '=' are skipped and unknown keys match no branch; a key given twice keeps
        // its last value.
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = Unescape(line.substr(eq + 1));
        if (key == "name")
            c.name = value;
        else if (key == "display_name")
            c.displayName = value;
        else if (key == "service_type")
            c.serviceType = ToNumber(value);
        else if (key == "start_type")
            c.startType = ToNumber(value);
        else if (key == "error_control")
            c.errorControl = ToNumber(value);
        else if (key == "binary_path")
            c.binaryPath = value;
    }
    // A record without a name line falls back to the name asked for, in the caller's letter case.
    if (c.name.empty())
        c.name = name;
    return c;
}

uint32_t CServiceRecord::Remove(const std::string& name)
{
    if (!IsValidName(name))
        return kErrorInvalidName;
    if (::unlink((Folder() / Key(name)).c_str()) == 0)
        return kErrorSuccess;
    // ENOENT means no record under the key.
    return errno == ENOENT ? kErrorServiceMarkedForDelete : ErrnoToError(errno);
}

} // namespace platform

// cryptor-pack: builds a resource container from files.
//   cryptor-pack --config <messenger.conf> --out <container> <file>...
// Each file becomes a member under its own file name. The password is the
// container_password of the given configuration file, so the build and the
// installed programs read it from the same place.

#include "core/settings/Config.h"
#include "cryptor/Container.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file as raw bytes; false when it cannot be opened or a hard read error occurs.
// An empty file gives true and an empty string.
bool ReadFile(const std::filesystem::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Usage()
{
    std::cerr << "usage: cryptor-pack --config <messenger.conf> --out <container> <file>...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path config, out;
    std::vector<std::filesystem::path> files;
    // Options may come in any order. A "--config" or "--out" with no value after it, or any other
    // argument starting with "--", ends in the usage message. Everything else is an input file.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc)
            config = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            files.emplace_back(arg);
    }
    if (config.empty() || out.empty() || files.empty())
        return Usage();

    std::string configText;
    if (!ReadFile(config, configText)) {
        std::cerr << "cryptor-pack: cannot read " << config << "\n";
        return 1;
    }
    msg::MessengerConfig settings;
    std::vector<std::string> errors;
    // Parse errors are printed as warnings only; packing goes on with the settings as parsed.
    msg::ParseConfigText(configText, settings, &errors);
    for (const auto& e : errors)
        std::cerr << "cryptor-pack: " << config << ": " << e << "\n";

    cryptor::Members members;
    for (const auto& file : files) {
        std::string bytes;
        if (!ReadFile(file, bytes)) {
            std::cerr << "cryptor-pack: cannot read " << file << "\n";
            return 1;
        }
        // Members are keyed by file name alone. So a/x.bmp followed by b/x.bmp gives one member
        // x.bmp holding the bytes of b/x.bmp.
        members[file.filename().string()] = std::move(bytes);
    }
    auto packed = cryptor::Pack(members, settings.containerPassword);
    if (!packed) {
        std::cerr << "cryptor-pack: cannot build the container\n";
        return 1;
    }
    // The container is written to "<out>.tmp" and renamed over out only after a complete write, so
    // a failed write leaves out as it was.
    const auto temp = out.string() + ".tmp";
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        o.write(packed->data(), std::streamsize(packed->size()));
        // The stream state also covers a file that could not be opened.
        if (!o) {
            std::cerr << "cryptor-pack: cannot write " << temp << "\n";
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, out, ec);
    if (ec) {
        std::cerr << "cryptor-pack: cannot write " << out << ": " << ec.message() << "\n";
        return 1;
    }
    return 0;
}

#pragma once
// Reads members out of the enciphered resource container resource.bin beside
// a program, through the container library loaded from the same folder by
// name. The client reads its logos and language file this way, the service
// its language file. The container and the library are released when the
// reader goes out of scope.

#include <filesystem>
#include <optional>
#include <string>

namespace msg {

class CContainerReader {
public:
    enum class OpenResult {
        Opened,
        NoLibrary,     // libcryptor.so missing, or without its three calls
        NoContainer,   // resource.bin missing, damaged, or the password wrong
    };

    CContainerReader() = default;
    ~CContainerReader();
    CContainerReader(const CContainerReader&) = delete;
    CContainerReader& operator=(const CContainerReader&) = delete;

    OpenResult Open(const std::filesystem::path& programDir, const std::string& password);
    // A member's bytes; nullopt when the container has no such member.
    std::optional<std::string> ReadMember(const char* name) const;

private:
    void* library_ = nullptr;
    void* container_ = nullptr;
    void* (*decrypt_)(const char*, const char*, int*) = nullptr;
    void* (*read_)(const char*, void*, int*) = nullptr;
    void (*free_)(void*) = nullptr;
};

} // namespace msg

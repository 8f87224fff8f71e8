/*
 * Loads the container library with dlopen, resolves its three calls with dlsym and decrypts the
 * container into a handle held until destruction; ReadMember then asks the library for one member
 * at a time and copies its bytes into a string. ReadMember returns nothing until Open has opened
 * the container.
 */
#include "core/container/ContainerReader.h"

#include "cryptor/Cryptor.h"

#include <dlfcn.h>

namespace msg {

CContainerReader::~CContainerReader()
{
    // The handle is freed before the library that supplies free_ is closed.
    if (container_)
        free_(container_);
    if (library_)
        ::dlclose(library_);
}

CContainerReader::OpenResult CContainerReader::Open(const std::filesystem::path& programDir,
                                                    const std::string& password)
{
    library_ = ::dlopen((programDir / "libcryptor.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_)
        return OpenResult::NoLibrary;
    decrypt_ = reinterpret_cast<CryptorDecryptFileFn>(::dlsym(library_, "CryptorDecryptFile"));
    read_ = reinterpret_cast<CryptorReadFileFromBufFn>(::dlsym(library_, "CryptorReadFileFromBuf"));
    free_ = reinterpret_cast<CryptorFreeHandleFn>(::dlsym(library_, "CryptorFreeHandle"));
    if (!decrypt_ || !read_ || !free_)
        return OpenResult::NoLibrary;
    int size = 0;
    container_ = decrypt_((programDir / "resource.bin").c_str(), password.c_str(), &size);
    return container_ ? OpenResult::Opened : OpenResult::NoContainer;
}

std::optional<std::string> CContainerReader::ReadMember(const char* name) const
{
    if (!container_)
        return std::nullopt;
    int size = 0;
    void* buffer = read_(name, container_, &size);
    if (!buffer)
        return std::nullopt;
    // A negative size gives an empty string; the library's buffer is released once copied.
    std::string bytes(static_cast<const char*>(buffer), static_cast<std::size_t>(size > 0 ? size : 0));
    free_(buffer);
    return bytes;
}

} // namespace msg

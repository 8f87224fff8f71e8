// The controller's language table. It comes from the resource container
// beside the program, opened through the container library, as the client
// reads it; a build without a container reads the plain lng.txt beside the
// program instead.

#include "service/controller/ServiceController.h"

#include "core/settings/Config.h"
#include "cryptor/Cryptor.h"

#include <dlfcn.h>

namespace svc {
namespace {

constexpr const char* kContainerName = "resource.bin";
constexpr const char* kCryptorLibrary = "libcryptor.so";
constexpr const char* kLanguageMember = "lng.txt";

} // namespace

bool CServiceController::LoadLanguage(const std::filesystem::path& programDir)
{
    const std::filesystem::path container = programDir / kContainerName;
    std::error_code ec;
    if (!std::filesystem::exists(container, ec))
        return language_.LoadLanguageFile(programDir / kLanguageMember);

    void* library = ::dlopen((programDir / kCryptorLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        LogMessage("ERR_MSG_DLL");
        return false;
    }
    auto decrypt = reinterpret_cast<CryptorDecryptFileFn>(::dlsym(library, "CryptorDecryptFile"));
    auto read = reinterpret_cast<CryptorReadFileFromBufFn>(::dlsym(library, "CryptorReadFileFromBuf"));
    auto release = reinterpret_cast<CryptorFreeHandleFn>(::dlsym(library, "CryptorFreeHandle"));
    bool loaded = false;
    int size = 0;
    void* handle = decrypt && read && release
                       ? decrypt(container.c_str(), msg::LoadConfig().containerPassword.c_str(), &size)
                       : nullptr;
    if (!handle) {
        LogMessage("ERR_MSG_RSC");
    } else if (void* bytes = read(kLanguageMember, handle, &size); !bytes) {
        LogMessage("ERR_MSG_LNG");
        release(handle);
    } else {
        language_.ParseLanguageText(static_cast<std::size_t>(size > 0 ? size : 0), bytes);
        release(bytes);
        release(handle);
        loaded = true;
    }
    ::dlclose(library);
    return loaded;
}

} // namespace svc

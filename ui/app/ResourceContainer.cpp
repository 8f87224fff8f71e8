/*
 * Loads the client's two logos and its language text from the encrypted resource.bin in the
 * program folder. It uses decrypt, read and free entry points looked up in libcryptor.so, which
 * sits beside it. LoadResourceContainer opens the library, decrypts the container with the
 * password and reads three members in a fixed order. It hands them to the language table and the
 * resources only when all three were read. Failures come back as error keys, and
 * ContainerErrorText turns those keys into messages for the user.
 */
#include "ui/app/ResourceContainer.h"

#include "core/lang/LanguageTable.h"
#include "cryptor/Cryptor.h"
#include "ui/app/BitmapFile.h"

#include <dlfcn.h>

#include <optional>
#include <string_view>

namespace {

// Owns one dlopen handle and closes it when destroyed; copying is deleted so the handle is closed
// only once. RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails
// here rather than at a later call.
class Library {
public:
    explicit Library(const std::filesystem::path& file)
        : handle_(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (handle_)
            ::dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool IsLoaded() const { return handle_ != nullptr; }
    template <typename Fn>
    Fn Find(const char* name) const
    {
        return reinterpret_cast<Fn>(::dlsym(handle_, name));
    }

private:
    void* handle_;
};

// All three entry points must be non-null before any of them is called.
struct Calls {
    CryptorDecryptFileFn decrypt = nullptr;
    CryptorReadFileFromBufFn read = nullptr;
    CryptorFreeHandleFn free = nullptr;
};

// A member's bytes, copied out and the library's buffer freed; nullopt when
// the container has no such member.
std::optional<std::string> ReadMember(const Calls& calls, void* container, const char* name)
{
    // The library reports the member's length through size; a negative length becomes an empty
    // string rather than a huge one. The bytes are copied before the buffer is freed, so the
    // result does not depend on the library's memory.
    int size = 0;
    void* buffer = calls.read(name, container, &size);
    if (!buffer)
        return std::nullopt;
    std::string bytes(static_cast<const char*>(buffer), size_t(size > 0 ? size : 0));
    calls.free(buffer);
    return bytes;
}

// Gives nullopt both when the member is missing and when its bytes are not an acceptable bitmap.
std::optional<QImage> ReadBitmap(const Calls& calls, void* container, const char* name)
{
    auto bytes = ReadMember(calls, container, name);
    if (!bytes)
        return std::nullopt;
    return BitmapFromDib(*bytes);
}

} // namespace

// Returns an empty string on success, otherwise one of the error keys. The table and resources are
// changed only when all three members were read. The local library is closed on return, after the
// container has already been freed.
std::string LoadResourceContainer(const std::filesystem::path& programDir,
                                  const std::string& password, msg::CLanguageTable& table,
                                  ContainerResources& resources)
{
    const auto containerPath = programDir / "resource.bin";
    Library library(programDir / "libcryptor.so");
    if (!library.IsLoaded())
        return "ERR_MSG_DLL";
    Calls calls{library.Find<CryptorDecryptFileFn>("CryptorDecryptFile"),
                library.Find<CryptorReadFileFromBufFn>("CryptorReadFileFromBuf"),
                library.Find<CryptorFreeHandleFn>("CryptorFreeHandle")};
    // Finding only some of the entry points counts the same as a library that did not load.
    if (!calls.decrypt || !calls.read || !calls.free)
        return "ERR_MSG_DLL";

    int size = 0;
    void* container = calls.decrypt(containerPath.c_str(), password.c_str(), &size);
    if (!container)
        return "ERR_MSG_RSC";
    std::string error;
    // The members are read in the order menu logo, main logo, language text, and the first failure
    // stops the chain. For example, a container without main_logo.bmp gives ERR_MSG_MAINLOGO, and
    // lng.txt is never read.
    if (auto menuLogo = ReadBitmap(calls, container, "menu_logo.bmp"); !menuLogo) {
        error = "ERR_MSG_MENULOGO";
    } else if (auto mainLogo = ReadBitmap(calls, container, "main_logo.bmp"); !mainLogo) {
        error = "ERR_MSG_MAINLOGO";
    } else if (auto lng = ReadMember(calls, container, "lng.txt"); !lng) {
        error = "ERR_MSG_LNG";
    } else {
        table.ParseLanguageText(*lng);
        resources.menuLogo = std::move(*menuLogo);
        resources.mainLogo = std::move(*mainLogo);
    }
    // This runs on every path once decryption succeeded, including the failing reads.
    calls.free(container);
    return error;
}

// Maps the five known keys to messages; any other key is shown as its own text.
QString ContainerErrorText(const std::string& key)
{
    if (key == "ERR_MSG_DLL")
        return QStringLiteral("The program cannot start: the library libcryptor.so beside it "
                              "could not be loaded. Please install the program again.");
    if (key == "ERR_MSG_RSC")
        return QStringLiteral("The program cannot start: its resource file resource.bin is "
                              "missing or damaged. Please install the program again.");
    if (key == "ERR_MSG_MENULOGO")
        return QStringLiteral("The program cannot start: the menu logo could not be read from "
                              "resource.bin. Please install the program again.");
    if (key == "ERR_MSG_MAINLOGO")
        return QStringLiteral("The program cannot start: the main logo could not be read from "
                              "resource.bin. Please install the program again.");
    if (key == "ERR_MSG_LNG")
        return QStringLiteral("The program cannot start: the language file could not be read "
                              "from resource.bin. Please install the program again.");
    return QString::fromStdString(key);
}

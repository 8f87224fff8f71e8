// The exported calls. Handles and member copies are remembered in one table,
// so CryptorFreeHandle can tell them apart and ignore pointers it never gave.

#include "cryptor/Container.h"
#include "cryptor/Cryptor.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <unordered_map>

namespace {

struct Handle {
    cryptor::Members members;
};

enum class Kind { Handle, Buffer };

std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<void*, Kind>& Table()
{
    static std::unordered_map<void*, Kind> table;
    return table;
}

void Remember(void* p, Kind kind)
{
    std::lock_guard guard(TableLock());
    Table()[p] = kind;
}

bool IsHandle(void* p)
{
    std::lock_guard guard(TableLock());
    auto it = Table().find(p);
    return it != Table().end() && it->second == Kind::Handle;
}

// Reads the file, refusing one larger than any container before it fills
// memory (a wrong file in its place may be huge, or without end).
bool ReadContainerFile(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.clear();
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        out.append(chunk, size_t(in.gcount()));
        if (out.size() > cryptor::kMaxContainerSize)
            return false;
    }
    return !in.bad();
}

void SetSize(int* size, size_t value)
{
    if (size)
        *size = value > size_t(INT_MAX) ? INT_MAX : int(value);
}

} // namespace

extern "C" void* CryptorDecryptFile(const char* path, const char* password, int* size)
{
    SetSize(size, 0);
    if (!path || !password)
        return nullptr;
    std::string bytes;
    if (!ReadContainerFile(path, bytes))
        return nullptr;
    auto members = cryptor::Unpack(bytes, password);
    if (!members)
        return nullptr;
    auto* handle = new Handle{std::move(*members)};
    Remember(handle, Kind::Handle);
    SetSize(size, handle->members.size());
    return handle;
}

extern "C" void* CryptorReadFileFromBuf(const char* name, void* handle, int* size)
{
    SetSize(size, 0);
    if (!name || !handle || !IsHandle(handle))
        return nullptr;
    const auto& members = static_cast<Handle*>(handle)->members;
    auto it = members.find(name);
    if (it == members.end())
        return nullptr;
    // One extra NUL keeps text members safe to read as C strings.
    auto* copy = static_cast<char*>(std::malloc(it->second.size() + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, it->second.data(), it->second.size());
    copy[it->second.size()] = '\0';
    Remember(copy, Kind::Buffer);
    SetSize(size, it->second.size());
    return copy;
}

extern "C" void CryptorFreeHandle(void* pointer)
{
    if (!pointer)
        return;
    Kind kind;
    {
        std::lock_guard guard(TableLock());
        auto it = Table().find(pointer);
        if (it == Table().end())
            return;
        kind = it->second;
        Table().erase(it);
    }
    if (kind == Kind::Handle)
        delete static_cast<Handle*>(pointer);
    else
        std::free(pointer);
}

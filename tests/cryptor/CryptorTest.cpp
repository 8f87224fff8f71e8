/*
 * Checks the container reader's C interface against containers packed in-process at a cheap
 * key-derivation cost. CryptorDecryptFile opens a file with a password and returns a handle.
 * CryptorReadFileFromBuf hands out a NUL-terminated copy of one member together with its size.
 * CryptorFreeHandle releases both handles and member copies. Every failure must return null and
 * write 0 to the size, which the tests catch by seeding sizes with other values. The last test
 * runs the separate packing tool and opens what it writes.
 */
#include "core/settings/Config.h"
#include "cryptor/Container.h"
#include "cryptor/Cryptor.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Built with AddressSanitizer (GCC says so with a macro, Clang with a feature test).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

// The cheapest cost Argon2id allows keeps these tests quick; the build's
// container uses the real one.
const cryptor::KdfCost kCheap{crypto_pwhash_OPSLIMIT_MIN,
                              crypto_pwhash_MEMLIMIT_MIN / 1024};

// Three members cover data with embedded NUL bytes, a larger binary member and an empty one, so
// sizes are checked apart from C string length.
const cryptor::Members kMembers = {
    {"lng.txt", std::string("\xFF\xFEK\0E\0Y\0", 8)},
    {"main_logo.bmp", std::string("BM") + std::string(300, '\x7F')},
    {"empty.bin", std::string()},
};

// Packs kMembers under the given password at the cheap cost. A failed pack is recorded as a test
// failure and yields an empty string, which the open-refusal test shows is never accepted.
std::string PackCheap(const std::string& password)
{
    auto packed = cryptor::Pack(kMembers, password, kCheap);
    EXPECT_TRUE(packed.has_value());
    return packed.value_or("");
}

std::string Member(void* handle, const char* name, int& size)
{
    // Seeded with -1 so a caller can see whether the read wrote a size at all.
    size = -1;
    void* p = CryptorReadFileFromBuf(name, handle, &size);
    // Returned for a missing member; it equals none of the data in kMembers, so a comparison then
    // fails visibly.
    if (!p)
        return "<null>";
    std::string bytes(static_cast<const char*>(p), size);
    // The copy carries one NUL past its size, so text members can be used as C strings; reading
    // p[size] relies on that extra byte.
    EXPECT_EQ(static_cast<const char*>(p)[size], '\0');
    // Member copies are released with the same call as handles.
    CryptorFreeHandle(p);
    return bytes;
}

bool OpensWithCappedMemory(const char* path)
{
    rlimit limit{};
    // Caps this process's address space at 384 << 20 bytes (384 MiB), so an unbounded read of an
    // endless file fails instead of growing.
    limit.rlim_cur = limit.rlim_max = rlim_t(384) << 20;
    ::setrlimit(RLIMIT_AS, &limit);
    // The 9 survives if the call never writes the size, so this returns false only when the
    // refusal both returns null and writes 0.
    int size = 9;
    void* handle = CryptorDecryptFile(path, "velmora", &size);
    return handle != nullptr || size != 0;
}

} // namespace

TEST(Cryptor, OpensAContainerAndHandsOutCopiesOfItsMembers)
{
    TempDir dir;
    const auto file = dir / "resource.bin";
    ASSERT_TRUE(WriteFileBytes(file, PackCheap("velmora")));

    int size = -1;
    void* handle = CryptorDecryptFile(file.c_str(), "velmora", &size);
    ASSERT_NE(handle, nullptr);

    for (const auto& [name, data] : kMembers) {
        int memberSize = -1;
        EXPECT_EQ(Member(handle, name.c_str(), memberSize), data) << name;
        EXPECT_EQ(memberSize, int(data.size())) << name;
    }
    // Seeded with 99 to show that a miss writes 0.
    int missingSize = 99;
    EXPECT_EQ(CryptorReadFileFromBuf("menu_logo.bmp", handle, &missingSize), nullptr);
    EXPECT_EQ(missingSize, 0);

    // A member read before the handle is freed outlives it.
    int lngSize = 0;
    // The copy is taken before the handle is freed and compared after, so it must own its bytes
    // rather than point into the container.
    auto* lng = static_cast<char*>(CryptorReadFileFromBuf("lng.txt", handle, &lngSize));
    ASSERT_NE(lng, nullptr);
    CryptorFreeHandle(handle);
    EXPECT_EQ(std::string(lng, lngSize), kMembers.at("lng.txt"));
    CryptorFreeHandle(lng);

    // The freed handle is no longer accepted.
    EXPECT_EQ(CryptorReadFileFromBuf("lng.txt", handle, &lngSize), nullptr);
}

TEST(Cryptor, RefusesDamagedForeignOrWronglyOpenedContainers)
{
    TempDir dir;
    const std::string good = PackCheap("velmora");
    // Each lambda changes one copy of the good container: flip toggles the low bit of one byte,
    // and withU32 overwrites four bytes at an offset with a value in host byte order.
    auto flip = [&](size_t at) {
        std::string s = good;
        s[at] = char(s[at] ^ 0x01);
        return s;
    };
    auto withU32 = [&](size_t at, uint32_t v) {
        std::string s = good;
        std::memcpy(s.data() + at, &v, 4);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* password;
    };
    // Offsets follow the case names: byte 0 lies in the magic, 8 and 12 in cost fields, 20 in the
    // salt, 40 in the nonce and 60 in the cipher text. The header-only case keeps 56 bytes, and
    // the last byte belongs to the tag.
    const Case cases[] = {
        {"wrong password", good, "Velmora"},
        {"empty password", good, ""},
        {"changed magic", flip(0), "velmora"},
        {"changed salt", flip(20), "velmora"},
        {"changed nonce", flip(40), "velmora"},
        {"changed cipher text", flip(60), "velmora"},
        {"changed tag", flip(good.size() - 1), "velmora"},
        {"truncated", good.substr(0, good.size() - 5), "velmora"},
        {"header only", good.substr(0, 56), "velmora"},
        {"empty file", "", "velmora"},
        {"plain text", "KEY\tvalue\r\n", "velmora"},
        {"cost beyond reason", withU32(12, 0xFFFFFFFFu), "velmora"},
        {"zero cost", withU32(8, 0), "velmora"},
    };
    for (const auto& c : cases) {
        const auto file = dir / "c.bin";
        ASSERT_TRUE(WriteFileBytes(file, c.bytes));
        // Seeded with 77 so a refusal that leaves the size untouched fails the size check.
        int size = 77;
        void* handle = CryptorDecryptFile(file.c_str(), c.password, &size);
        EXPECT_EQ(handle, nullptr) << c.what;
        EXPECT_EQ(size, 0) << c.what;
        // Freeing the null a refusal returns must be harmless.
        CryptorFreeHandle(handle);
    }
    int size = 5;
    EXPECT_EQ(CryptorDecryptFile((dir / "absent.bin").c_str(), "velmora", &size), nullptr);
    // A null path is refused like a missing file.
    EXPECT_EQ(CryptorDecryptFile(nullptr, "velmora", &size), nullptr);
}

// A file far larger than any container (here one without end) is refused
// without being read into memory first.
TEST(Cryptor, RefusesAnOversizedFileWithoutReadingItAll)
{
    if (kUnderSanitizer)
        GTEST_SKIP() << "an address-space limit cannot hold a sanitizer's shadow memory";
    // The threadsafe style re-executes the test binary for the child instead of only forking, so
    // the child starts with a single thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child process whose memory is capped, so that a reader without a
    // bound fails there instead of exhausting the machine.
    EXPECT_EXIT(std::exit(OpensWithCappedMemory("/dev/zero") ? 1 : 0), testing::ExitedWithCode(0), "");
}

TEST(Cryptor, IgnoresPointersItDidNotHandOut)
{
    int local = 0;
    // Neither a pointer that was never handed out nor null may crash the free call.
    CryptorFreeHandle(&local);
    CryptorFreeHandle(nullptr);
    int size = 3;
    EXPECT_EQ(CryptorReadFileFromBuf("lng.txt", &local, &size), nullptr);
    EXPECT_EQ(size, 0);

    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "r.bin", PackCheap("velmora")));
    // A null size pointer is accepted when opening.
    void* handle = CryptorDecryptFile((dir / "r.bin").c_str(), "velmora", nullptr);
    ASSERT_NE(handle, nullptr);
    CryptorFreeHandle(handle);
    CryptorFreeHandle(handle); // a second free is ignored
}

TEST(CryptorPack, PacksWithThePasswordOfTheGivenConfiguration)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "pack.conf", "# test\ncontainer_password = s3cret words\n"));
    ASSERT_TRUE(WriteFileBytes(dir / "lng.txt", std::string("\xFF\xFE" "A\0", 4)));
    ASSERT_TRUE(WriteFileBytes(dir / "logo.bmp", "BMxyz"));
    const auto out = dir / "resource.bin";
    // Each path is wrapped in single quotes for the shell that std::system runs. The password
    // reaches the packer only through pack.conf.
    const std::string cmd = std::string(CRYPTOR_PACK_PATH) + " --config '" +
                            (dir / "pack.conf").string() + "' --out '" + out.string() + "' '" +
                            (dir / "lng.txt").string() + "' '" + (dir / "logo.bmp").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    // The password the other tests use is refused, and only the one from pack.conf opens the
    // output.
    EXPECT_EQ(CryptorDecryptFile(out.c_str(), "velmora", nullptr), nullptr);
    void* handle = CryptorDecryptFile(out.c_str(), "s3cret words", nullptr);
    ASSERT_NE(handle, nullptr);
    int size = 0;
    EXPECT_EQ(Member(handle, "logo.bmp", size), "BMxyz");
    // Members are looked up by the input file names without their folders.
    EXPECT_EQ(Member(handle, "lng.txt", size), std::string("\xFF\xFE" "A\0", 4));
    CryptorFreeHandle(handle);

    // A missing input leaves no container behind.
    const auto out2 = dir / "other.bin";
    const std::string bad = std::string(CRYPTOR_PACK_PATH) + " --config '" +
                            (dir / "pack.conf").string() + "' --out '" + out2.string() + "' '" +
                            (dir / "nothing.txt").string() + "' 2>/dev/null";
    // With stderr discarded, the packer must exit non-zero and leave no other.bin behind.
    EXPECT_NE(std::system(bad.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out2));
}

/*
 * Packs a map of named members into one authenticated block and opens it again. Pack writes the
 * members as a count followed by length-prefixed names and data, derives a key with Argon2id from
 * the password, a fresh random salt and the given cost, and enciphers the list with
 * XChaCha20-Poly1305. The header bytes go in as associated data, so a stored cost, salt or nonce
 * that was changed makes decryption fail. Unpack checks the size and magic, bounds the stored cost
 * before it derives any key, decrypts, and only then parses the list, strictly. The derived key is
 * zeroed after use on every path, whether it succeeded or failed.
 */
#include "cryptor/Container.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <limits>

namespace cryptor {
namespace {

constexpr char kMagic[8] = {'Q', 'X', 'R', 'C', 1, 0, 0, 0};
constexpr size_t kSaltSize = crypto_pwhash_SALTBYTES;
constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// Magic, operations limit and memory limit take 8, 4 and 4 bytes; with the library's 16-byte salt
// and 24-byte nonce the total is 56, which the static_assert below holds fixed.
constexpr size_t kHeaderSize = 8 + 4 + 4 + kSaltSize + kNonceSize;
constexpr size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Limits on the stored cost, so that a crafted header cannot make the reader
// spend minutes or gigabytes deriving a key.
constexpr uint64_t kMaxOps = crypto_pwhash_OPSLIMIT_SENSITIVE;
constexpr uint64_t kMaxMemKiB = crypto_pwhash_MEMLIMIT_MODERATE / 1024;

static_assert(kHeaderSize == 56);

void PutU32(std::string& out, uint32_t v)
{
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

uint32_t GetU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads the member list; nullopt at the first length that runs past the end.
std::optional<Members> ParseMembers(const unsigned char* p, size_t size)
{
    size_t at = 0;
    // Comparing against the remaining size (at never passes size) cannot overflow, as at + n could
    // with a length near the top of size_t.
    auto need = [&](size_t n) { return size - at >= n; };
    if (!need(4))
        return std::nullopt;
    const uint32_t count = GetU32(p);
    at = 4;
    Members members;
    // Each member takes at least six bytes, so a huge count from the data stops at the first
    // shortfall instead of looping on.
    for (uint32_t i = 0; i < count; ++i) {
        if (!need(2))
            return std::nullopt;
        const size_t nameLen = size_t(p[at]) | size_t(p[at + 1]) << 8;
        at += 2;
        if (!need(nameLen))
            return std::nullopt;
        std::string name(reinterpret_cast<const char*>(p + at), nameLen);
        at += nameLen;
        if (!need(4))
            return std::nullopt;
        const size_t dataLen = GetU32(p + at);
        at += 4;
        if (!need(dataLen))
            return std::nullopt;
        // A repeated name keeps the data of its last occurrence.
        members[std::move(name)] = std::string(reinterpret_cast<const char*>(p + at), dataLen);
        at += dataLen;
    }
    // Bytes left over after the last member make the whole list invalid.
    if (at != size)
        return std::nullopt;
    return members;
}

bool DeriveKey(unsigned char* key, const std::string& password, const unsigned char* salt,
               KdfCost cost)
{
    return crypto_pwhash(key, kKeySize, password.data(), password.size(), salt,
                         cost.opsLimit, size_t(cost.memLimitKiB) * 1024,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

} // namespace

KdfCost DefaultCost()
{
    return {uint32_t(crypto_pwhash_OPSLIMIT_INTERACTIVE),
            uint32_t(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024)};
}

std::optional<std::string> Pack(const Members& members, const std::string& password,
                                KdfCost cost)
{
    // The members are checked against the format's limits before any costly key derivation.
    if (sodium_init() < 0 || members.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    std::string plain;
    PutU32(plain, uint32_t(members.size()));
    for (const auto& [name, data] : members) {
        if (name.size() > 0xFFFF || data.size() > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        PutU16(plain, uint16_t(name.size()));
        plain += name;
        PutU32(plain, uint32_t(data.size()));
        plain += data;
    }
    // Pack refuses what Unpack would refuse for its size, so every container it builds can be
    // opened by size.
    if (plain.size() + kHeaderSize + kTagSize > kMaxContainerSize)
        return std::nullopt;

    std::string out(kMagic, sizeof kMagic);
    PutU32(out, cost.opsLimit);
    PutU32(out, cost.memLimitKiB);
    std::array<unsigned char, kSaltSize> salt;
    std::array<unsigned char, kNonceSize> nonce;
    randombytes_buf(salt.data(), salt.size());
    randombytes_buf(nonce.data(), nonce.size());
    out.append(reinterpret_cast<const char*>(salt.data()), salt.size());
    out.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());

    unsigned char key[kKeySize];
    if (!DeriveKey(key, password, salt.data(), cost)) {
        sodium_memzero(key, sizeof key);
        return std::nullopt;
    }
    std::string cipher(plain.size() + kTagSize, '\0');
    unsigned long long cipherLen = 0;
    // The header already in out is passed as associated data, so it is authenticated along with
    // the cipher text.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(cipher.data()), &cipherLen,
        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
        reinterpret_cast<const unsigned char*>(out.data()), out.size(), nullptr,
        nonce.data(), key);
    sodium_memzero(key, sizeof key);
    cipher.resize(cipherLen);
    return out + cipher;
}

std::optional<Members> Unpack(const std::string& bytes, const std::string& password)
{
    if (sodium_init() < 0 || bytes.size() < kHeaderSize + kTagSize ||
        bytes.size() > kMaxContainerSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
    const KdfCost cost{GetU32(head + 8), GetU32(head + 12)};
    // A cost outside the library's minimum and these caps fails here, before any derivation, even
    // when Pack wrote that cost.
    if (cost.opsLimit < crypto_pwhash_OPSLIMIT_MIN || cost.opsLimit > kMaxOps ||
        size_t(cost.memLimitKiB) * 1024 < crypto_pwhash_MEMLIMIT_MIN ||
        cost.memLimitKiB > kMaxMemKiB)
        return std::nullopt;
    const unsigned char* salt = head + 16;
    const unsigned char* nonce = salt + kSaltSize;

    unsigned char key[kKeySize];
    if (!DeriveKey(key, password, salt, cost)) {
        sodium_memzero(key, sizeof key);
        return std::nullopt;
    }
    // The size check above guarantees at least kTagSize bytes here, so the subtraction below
    // cannot wrap.
    const size_t cipherLen = bytes.size() - kHeaderSize;
    std::string plain(cipherLen - kTagSize, '\0');
    unsigned long long plainLen = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plainLen, nullptr,
        head + kHeaderSize, cipherLen, head, kHeaderSize, nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        return std::nullopt;
    // The list is parsed only after the tag has been verified, and with the length that decryption
    // reported.
    return ParseMembers(reinterpret_cast<const unsigned char*>(plain.data()), plainLen);
}

} // namespace cryptor

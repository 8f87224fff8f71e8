/*
 * Seals a secret into a fixed-size field with ChaCha20-Poly1305 (IETF) under a per-user key file,
 * and opens it again. Sealing loads the key and creates it on first use. Opening only reads the
 * key, so when the key file is missing every sealed field stays unreadable and no new key is made.
 * The two header bytes are authenticated as associated data, so a changed marker or length byte
 * makes the tag check fail.
 */
#include "core/settings/SecretSeal.h"

#include "platform/paths/Xdg.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace msg {
namespace {

constexpr uint8_t kMarker = 0x01;
constexpr std::size_t kHeaderSize = 2;   // marker, length
constexpr std::size_t kNonceSize = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_chacha20poly1305_IETF_ABYTES;
constexpr std::size_t kKeySize = crypto_aead_chacha20poly1305_IETF_KEYBYTES;
// With a 12-byte nonce and a 16-byte tag: 100 - 2 - 12 - 16 = 70 bytes of secret.
constexpr std::size_t kMaxSecret = kSealedFieldSize - kHeaderSize - kNonceSize - kTagSize;

// The public limit in the header must equal what this field layout leaves.
static_assert(kMaxSecret == kMaxSealedSecret);

using Key = std::array<uint8_t, kKeySize>;

// Wipes the key from memory when it goes out of scope.
struct KeyGuard {
    Key key{};
    ~KeyGuard() { sodium_memzero(key.data(), key.size()); }
};

void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

enum class KeyRead { Ok, Missing, Damaged };

KeyRead ReadKeyFile(Key& key)
{
    // O_NOFOLLOW makes open fail on a symbolic link. Any failure other than ENOENT counts as
    // Damaged, not Missing, so no new key is made over it.
    const int fd = ::open(SecretKeyFile().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyRead::Missing : KeyRead::Damaged;
    // One byte larger than a key, so a file longer than 32 bytes fills the buffer and is reported
    // as damaged instead of being silently cut short.
    uint8_t buffer[kKeySize + 1];
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
        if (got == sizeof buffer)
            break;
    }
    ::close(fd);
    // An empty or short file also ends up here as Damaged.
    const bool ok = got == kKeySize;
    if (ok)
        std::memcpy(key.data(), buffer, kKeySize);
    // The buffer is wiped whether or not the read succeeded.
    sodium_memzero(buffer, sizeof buffer);
    return ok ? KeyRead::Ok : KeyRead::Damaged;
}

bool ReadKey(Key& key)
{
    return ReadKeyFile(key) == KeyRead::Ok;
}

// Makes the key file when there is none. The key is written to a temporary
// file and linked into place, so two programs starting together agree on one
// key and nobody reads half a key.
bool MakeKey(std::string* error)
{
    const fs::path file = SecretKeyFile();
    if (!platform::MakePrivateDir(file.parent_path())) {
        SetError(error, "cannot make " + file.parent_path().string());
        return false;
    }
    std::string temp = (file.parent_path() / ".key-XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        SetError(error, "cannot create the key file: " + std::string(std::strerror(errno)));
        return false;
    }
    KeyGuard fresh;
    randombytes_buf(fresh.key.data(), fresh.key.size());
    const bool written = ::write(fd, fresh.key.data(), kKeySize) == static_cast<ssize_t>(kKeySize) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    // EEXIST means another program linked its key first. That still counts as success, and the
    // caller then reads that file's key instead of this fresh one.
    const bool linked = written && (::link(temp.c_str(), file.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    if (!linked)
        SetError(error, "cannot write the key file " + file.string());
    return linked;
}

bool LoadOrMakeKey(Key& key, std::string* error)
{
    KeyRead read = ReadKeyFile(key);
    if (read == KeyRead::Missing) {
        if (!MakeKey(error))
            return false;
        // The key is read back from the file rather than kept from MakeKey, so programs racing to
        // create it all end up with the key that won the link.
        read = ReadKeyFile(key);
    }
    if (read != KeyRead::Ok)
        SetError(error, "the key file " + SecretKeyFile().string() + " is damaged");
    return read == KeyRead::Ok;
}

bool SodiumReady()
{
    // sodium_init runs only once, because a static local is initialised a single time even across
    // threads.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

fs::path SecretKeyFile()
{
    return platform::ConfigHome() / "Messenger" / "settings.key";
}

bool SealSecret(std::string_view secret, uint8_t (&field)[kSealedFieldSize], std::string* error)
{
    if (secret.size() > kMaxSecret) {
        SetError(error, "the secret is too long to be stored");
        return false;
    }
    if (!SodiumReady()) {
        SetError(error, "the cipher library cannot start");
        return false;
    }
    KeyGuard guard;
    if (!LoadOrMakeKey(guard.key, error))
        return false;

    // The buffer starts zero-filled, so the bytes after the tag stay zero. It is built apart from
    // the field so the field is untouched until the final copy.
    uint8_t sealed[kSealedFieldSize] = {};
    sealed[0] = kMarker;
    sealed[1] = static_cast<uint8_t>(secret.size());
    uint8_t* nonce = sealed + kHeaderSize;
    randombytes_buf(nonce, kNonceSize);
    unsigned long long length = 0;
    // The ciphertext and its tag are written straight after the nonce. The two header bytes serve
    // as associated data.
    crypto_aead_chacha20poly1305_ietf_encrypt(
        nonce + kNonceSize, &length, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
        sealed, kHeaderSize, nullptr, nonce, guard.key.data());
    std::memcpy(field, sealed, kSealedFieldSize);
    return true;
}

bool OpenSealedSecret(const uint8_t (&field)[kSealedFieldSize], std::string& secret)
{
    // The length byte sets how much is decrypted: size + 16 bytes after the nonce. For any size up
    // to 70 this stays inside the field.
    const std::size_t size = field[1];
    if (field[0] != kMarker || size > kMaxSecret || !SodiumReady())
        return false;
    KeyGuard guard;
    if (!ReadKey(guard.key))
        return false;
    const uint8_t* nonce = field + kHeaderSize;
    std::string clear(size, '\0');
    unsigned long long length = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(clear.data()), &length, nullptr, nonce + kNonceSize,
            size + kTagSize, field, kHeaderSize, nonce, guard.key.data()) != 0)
        return false;
    // The output is only replaced once the tag has been verified.
    secret = std::move(clear);
    return true;
}

} // namespace msg

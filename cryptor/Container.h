#pragma once
// The resource container: named members, enciphered and authenticated as one
// block with XChaCha20-Poly1305 under a key that Argon2id derives from the
// password and a random salt kept in the header.
//
// Layout (little-endian):
//   0  magic "QXRC", version 1, three zero bytes
//   8  Argon2id operations limit (u32)
//  12  Argon2id memory limit in KiB (u32)
//  16  salt (16 bytes)
//  32  nonce (24 bytes)
//  56  cipher text of the member list plus its 16-byte tag; the 56 header
//      bytes are authenticated with it
// Member list: count (u32), then per member the name length (u16), the name,
// the data length (u32) and the data.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace cryptor {

using Members = std::map<std::string, std::string>;

// A container is a few small files; anything larger is not one of ours.
inline constexpr std::size_t kMaxContainerSize = 64u * 1024 * 1024;

struct KdfCost {
    uint32_t opsLimit;
    uint32_t memLimitKiB;
};

// The cost the packing tool uses: Argon2id's interactive level.
KdfCost DefaultCost();

// Builds the container bytes; nullopt when the members do not fit the format
// or the library cannot derive the key.
std::optional<std::string> Pack(const Members& members, const std::string& password,
                                KdfCost cost = DefaultCost());

// Opens container bytes; nullopt when they are damaged, were changed, carry an
// unreasonable cost, or the password is wrong.
std::optional<Members> Unpack(const std::string& bytes, const std::string& password);

} // namespace cryptor

#pragma once
// Enciphers short secrets (the remembered password) for storage in a
// fixed-size field, with a key private to the user: 32 random bytes in the
// file $XDG_CONFIG_HOME/Messenger/settings.key (0600), made on first use.
//
// Sealed field: a marker byte, the secret's length, a random nonce, then the
// ciphertext with its authentication tag; the rest of the field is zero.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace msg {

inline constexpr std::size_t kSealedFieldSize = 100;

// The longest secret that fits a sealed field.
inline constexpr std::size_t kMaxSealedSecret = 70;

std::filesystem::path SecretKeyFile();

// Fills the field with the sealed secret. False (field untouched) when the
// secret is too long or the key cannot be read or made.
bool SealSecret(std::string_view secret, uint8_t (&field)[kSealedFieldSize], std::string* error = nullptr);

// The secret of a sealed field. False for a field that is not sealed, was
// sealed with another key or has been altered.
bool OpenSealedSecret(const uint8_t (&field)[kSealedFieldSize], std::string& secret);

} // namespace msg

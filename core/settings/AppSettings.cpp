/*
 * Converts the settings record to and from its stored 1328-byte value and moves it through the
 * registry key. ToBytes and FromBytes write each numeric field little-endian at its struct offset
 * and copy text and reserved arrays byte for byte, so the stored layout does not depend on the
 * host's byte order. Writing replaces the clear password bytes with the sealed field before the
 * value is stored. Reading overlays the stored bytes on the caller's record, opens the sealed
 * password and forces each text field to end in a NUL. Buffers that held a password are wiped with
 * sodium_memzero once used.
 */
#include "core/settings/AppSettings.h"

#include "core/settings/SecretSeal.h"
#include "platform/registry/RegistryKey.h"

#include <sodium.h>

#include <algorithm>
#include <array>

namespace msg {
namespace {

using RecordBytes = std::array<uint8_t, kAppSettingsSize>;

// Where the password field sits in both the struct and the stored value (125 by the header's
// assertions); a stored value longer than this reaches into the sealed field.
constexpr std::size_t kPasswordStart = offsetof(AppSettings, password);

// The sealed field must be exactly the size of the clear field so it can take its place in the
// stored value, and the longest password that can be remembered is the longest secret the seal
// takes.
static_assert(sizeof(AppSettings::password) == kSealedFieldSize);
static_assert(kMaxRememberedPassword == kMaxSealedSecret);

// Low byte first: Put16 of 0x1234 writes 0x34, then 0x12.
void Put16(RecordBytes& bytes, std::size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Little-endian over four bytes: 0x01020304 becomes 04 03 02 01.
void Put32(RecordBytes& bytes, std::size_t at, uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rebuilds the value Put16 wrote, whatever the host's byte order.
uint16_t Get16(const RecordBytes& bytes, std::size_t at)
{
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t Get32(const RecordBytes& bytes, std::size_t at)
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

// Byte and char arrays have no byte order, so they are copied as they are.
template <typename Field>
void PutRaw(RecordBytes& bytes, std::size_t at, const Field& field)
{
    std::memcpy(bytes.data() + at, &field, sizeof field);
}

template <typename Field>
void GetRaw(const RecordBytes& bytes, std::size_t at, Field& field)
{
    std::memcpy(&field, bytes.data() + at, sizeof field);
}

// The record in its stored layout, the password field as it is in memory.
RecordBytes ToBytes(const AppSettings& r)
{
    // Zero-initialised; every offset comes from the struct, whose layout the header pins with
    // static_assert.
    RecordBytes b{};
    Put16(b, offsetof(AppSettings, proxyPort), r.proxyPort);
    Put16(b, offsetof(AppSettings, bypassProxyLocal), r.bypassProxyLocal);
    Put32(b, offsetof(AppSettings, proxyAddress), r.proxyAddress);
    PutRaw(b, offsetof(AppSettings, reserved1), r.reserved1);
    Put32(b, offsetof(AppSettings, syncInterval), r.syncInterval);
    Put32(b, offsetof(AppSettings, senderStartTime), r.senderStartTime);
    Put32(b, offsetof(AppSettings, sendInterval), r.sendInterval);
    // A single byte needs no ordering.
    b[offsetof(AppSettings, scheduleFlags)] = r.scheduleFlags;
    PutRaw(b, offsetof(AppSettings, userName), r.userName);
    PutRaw(b, offsetof(AppSettings, password), r.password);
    PutRaw(b, offsetof(AppSettings, dsn), r.dsn);
    PutRaw(b, offsetof(AppSettings, sql), r.sql);
    PutRaw(b, offsetof(AppSettings, reserved2), r.reserved2);
    return b;
}

// Every field of r is overwritten, so the result depends on the bytes alone.
void FromBytes(const RecordBytes& b, AppSettings& r)
{
    r.proxyPort = Get16(b, offsetof(AppSettings, proxyPort));
    r.bypassProxyLocal = Get16(b, offsetof(AppSettings, bypassProxyLocal));
    r.proxyAddress = Get32(b, offsetof(AppSettings, proxyAddress));
    GetRaw(b, offsetof(AppSettings, reserved1), r.reserved1);
    r.syncInterval = Get32(b, offsetof(AppSettings, syncInterval));
    r.senderStartTime = Get32(b, offsetof(AppSettings, senderStartTime));
    r.sendInterval = Get32(b, offsetof(AppSettings, sendInterval));
    r.scheduleFlags = b[offsetof(AppSettings, scheduleFlags)];
    GetRaw(b, offsetof(AppSettings, userName), r.userName);
    GetRaw(b, offsetof(AppSettings, password), r.password);
    GetRaw(b, offsetof(AppSettings, dsn), r.dsn);
    GetRaw(b, offsetof(AppSettings, sql), r.sql);
    GetRaw(b, offsetof(AppSettings, reserved2), r.reserved2);
}

template <std::size_t N>
bool Terminated(const char (&field)[N])
{
    // strnlen returns N when no NUL is found, so this is true only when the NUL lies inside the
    // field.
    return ::strnlen(field, N) < N;
}

// A stored text without its NUL would be read past its field.
template <std::size_t N>
void Terminate(char (&field)[N])
{
    // Cutting the last byte keeps the first N-1 characters of an unterminated text.
    if (!Terminated(field))
        field[N - 1] = '\0';
}

// The password of a stored record: the sealed field opened, or none.
void OpenPassword(const RecordBytes& stored, AppSettings& record)
{
    uint8_t field[kSealedFieldSize];
    std::memcpy(field, stored.data() + kPasswordStart, kSealedFieldSize);
    // Cleared first, so a seal that does not open, or a secret SetSettingsText refuses (too long
    // or holding a NUL), leaves no password.
    std::memset(record.password, 0, sizeof record.password);
    std::string secret;
    if (OpenSealedSecret(field, secret))
        SetSettingsText(record.password, secret);
    // The opened secret is wiped whether or not it was kept.
    sodium_memzero(secret.data(), secret.size());
}

void SetError(std::string* error, const std::string& text)
{
    // error is optional; with a null pointer the text is dropped.
    if (error != nullptr)
        *error = text;
}

} // namespace

void ClearRememberedLogin(AppSettings& record)
{
    // Only the two login fields change; nothing is stored until the record goes through
    // WriteAppSettings.
    std::memset(record.userName, 0, sizeof record.userName);
    std::memset(record.password, 0, sizeof record.password);
}

bool ReadAppSettings(AppSettings& record)
{
    bool existed = false;
    // existed tells a key just created apart from one already there; a new key holds no value, so
    // the read stops there.
    const auto key = platform::RegistryKey::OpenOrCreate(kAppSettingsKey, &existed);
    std::string stored;
    // Any of these failures leaves the caller's record untouched.
    if (!key || !existed || !key->QueryValue(kAppSettingsValue, stored))
        return false;

    // The caller's record is the base, so a stored value shorter than 1328 bytes replaces only its
    // own length and the rest keeps the caller's values; bytes past 1328 are ignored.
    RecordBytes bytes = ToBytes(record);
    const std::size_t length = std::min(stored.size(), bytes.size());
    std::copy_n(stored.begin(), length, bytes.begin());
    // stored held the sealed password and is wiped once copied.
    sodium_memzero(stored.data(), stored.size());

    AppSettings read;
    FromBytes(bytes, read);
    // The password field is taken as sealed only when the stored value reaches past its start; a
    // shorter value keeps the caller's clear password.
    if (length > kPasswordStart)
        OpenPassword(bytes, read);
    else
        std::memcpy(read.password, record.password, sizeof read.password);
    // bytes may hold the sealed password or the caller's clear one; wiped either way.
    sodium_memzero(bytes.data(), bytes.size());
    // The stored value may lack NULs; each text field is cut so it ends inside itself.
    Terminate(read.userName);
    Terminate(read.password);
    Terminate(read.dsn);
    Terminate(read.sql);
    record = read;
    // record now holds the only clear copy; the local one is wiped.
    sodium_memzero(read.password, sizeof read.password);
    return true;
}

bool WriteAppSettings(const AppSettings& record, std::string* error)
{
    // Checked before anything else, so a refused record leaves the store as it was.
    if (!Terminated(record.userName) || !Terminated(record.password) || !Terminated(record.dsn) ||
        !Terminated(record.sql)) {
        SetError(error, "a text is too long for its field");
        return false;
    }
    RecordBytes bytes = ToBytes(record);
    // Stays all zero when there is no password or it is longer than kMaxRememberedPassword, so a
    // 71-byte password is stored as an all-zero field, which reads back as none.
    uint8_t sealed[kSealedFieldSize] = {};
    // Bounded by the field; the check at the top already proved the NUL lies inside it.
    const std::size_t passwordLength = ::strnlen(record.password, sizeof record.password);
    if (passwordLength > 0 && passwordLength <= kMaxRememberedPassword &&
        !SealSecret(std::string_view(record.password, passwordLength), sealed, error)) {
        // On a seal failure the bytes, which still hold the clear password, are wiped and nothing
        // is stored; error was handed to SealSecret.
        sodium_memzero(bytes.data(), bytes.size());
        return false;
    }
    // The clear password copied by ToBytes is overwritten by the sealed field (or zeros) before
    // the value leaves memory.
    std::memcpy(bytes.data() + kPasswordStart, sealed, kSealedFieldSize);

    std::string keyError;
    // The key is created if missing; keyError collects a failure from opening or from writing.
    const auto key = platform::RegistryKey::OpenOrCreate(kAppSettingsKey, nullptr, &keyError);
    const bool written =
        key && key->SetValue(kAppSettingsValue,
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             &keyError);
    // When key is null SetValue is not tried, and keyError holds whatever OpenOrCreate left there.
    if (!written)
        SetError(error, "cannot store the settings: " + keyError);
    return written;
}

} // namespace msg

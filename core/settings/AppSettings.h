#pragma once
// The per-user settings record: proxy, remembered login, the service's
// schedule and data source. It is stored as one 1328-byte little-endian
// binary value; every user reads the whole record, changes its fields and
// writes it back.
//
// The remembered password is held in clear in memory only: in the store its
// field carries the password enciphered with a key private to the user, and a
// password too long to fit enciphered is not remembered.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace msg {

inline constexpr std::size_t kAppSettingsSize = 1328;
inline constexpr char kAppSettingsKey[] = "SOFTWARE\\Quelvix\\Messenger";
inline constexpr char kAppSettingsValue[] = "App_Settings";

// Bits of AppSettings::scheduleFlags.
inline constexpr uint8_t kScheduleStartNow = 0x01;  // the start time is ignored
inline constexpr uint8_t kScheduleRunOnce = 0x02;   // no repetition

// The longest password (UTF-8 bytes) that can be remembered.
inline constexpr std::size_t kMaxRememberedPassword = 70;

struct AppSettings {
    uint16_t proxyPort = 0;
    uint16_t bypassProxyLocal = 0;   // 0 or 1
    uint32_t proxyAddress = 0;       // IPv4 in host byte order; 0: no proxy
    uint8_t reserved1[4] = {};
    uint32_t syncInterval = 0;       // ms between reads of the data source
    uint32_t senderStartTime = 0;    // low 32 bits of Unix seconds
    uint32_t sendInterval = 0;       // ms between sending rounds
    uint8_t scheduleFlags = 0;
    char userName[100] = {};         // UTF-8, NUL-terminated
    char password[100] = {};         // UTF-8, NUL-terminated (enciphered in the store)
    char dsn[100] = {};              // UTF-8 ODBC data source
    char sql[1000] = {};             // UTF-8 SELECT the service runs
    uint8_t reserved2[3] = {};
};

static_assert(sizeof(AppSettings) == kAppSettingsSize);
static_assert(offsetof(AppSettings, proxyPort) == 0);
static_assert(offsetof(AppSettings, bypassProxyLocal) == 2);
static_assert(offsetof(AppSettings, proxyAddress) == 4);
static_assert(offsetof(AppSettings, reserved1) == 8);
static_assert(offsetof(AppSettings, syncInterval) == 12);
static_assert(offsetof(AppSettings, senderStartTime) == 16);
static_assert(offsetof(AppSettings, sendInterval) == 20);
static_assert(offsetof(AppSettings, scheduleFlags) == 24);
static_assert(offsetof(AppSettings, userName) == 25);
static_assert(offsetof(AppSettings, password) == 125);
static_assert(offsetof(AppSettings, dsn) == 225);
static_assert(offsetof(AppSettings, sql) == 325);
static_assert(offsetof(AppSettings, reserved2) == 1325);

// The text of a field, up to its NUL (never past the field).
template <std::size_t N>
std::string SettingsText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

// Stores the text with its NUL and zeroes the rest of the field. Refuses
// (leaving the field as it was) a text that does not fit with its NUL or that
// holds a NUL itself.
template <std::size_t N>
bool SetSettingsText(char (&field)[N], std::string_view text)
{
    if (text.size() >= N || text.find('\0') != std::string_view::npos)
        return false;
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
    return true;
}

// "Forget me on this computer": zeroes the remembered user name and password.
void ClearRememberedLogin(AppSettings& record);

// Reads the stored record over the caller's: a value shorter than the record
// fills only its own length. Leaves the record as it is when no record is
// stored; a remembered password that cannot be deciphered reads as none.
// True when a stored value was read.
bool ReadAppSettings(AppSettings& record);

// Stores the whole record. Refuses a record whose text fields are not
// NUL-terminated inside their fields; a password longer than
// kMaxRememberedPassword is stored as none. False (with the reason in
// `error`) when refused or when the store could not be written.
bool WriteAppSettings(const AppSettings& record, std::string* error = nullptr);

} // namespace msg

// The settings record as stored (with its sealed password): whatever bytes the
// store holds, the record read has every text ended inside its field, and the
// record written back reads back equal.

#include "core/settings/AppSettings.h"
#include "core/settings/SecretSeal.h"
#include "fuzz/FuzzSupport.h"
#include "platform/registry/RegistryKey.h"

#include <cstring>

namespace {

bool Same(const msg::AppSettings& a, const msg::AppSettings& b)
{
    return a.proxyPort == b.proxyPort && a.bypassProxyLocal == b.bypassProxyLocal && a.proxyAddress == b.proxyAddress
        && a.syncInterval == b.syncInterval && a.senderStartTime == b.senderStartTime
        && a.sendInterval == b.sendInterval && a.scheduleFlags == b.scheduleFlags
        && msg::SettingsText(a.userName) == msg::SettingsText(b.userName)
        && msg::SettingsText(a.password) == msg::SettingsText(b.password)
        && msg::SettingsText(a.dsn) == msg::SettingsText(b.dsn) && msg::SettingsText(a.sql) == msg::SettingsText(b.sql);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::PrivateFolder();
    fuzz::CInput in(data, size);
    const uint8_t mode = in.Byte();
    std::string stored = in.Rest();
    // Now and then a password sealed with our key, so the opening is reached
    // with real sealed fields too (and with one byte of them changed).
    if (mode < 64 && stored.size() >= msg::kAppSettingsSize) {
        uint8_t field[msg::kSealedFieldSize] = {};
        const std::string secret = stored.substr(200, mode);
        if (msg::SealSecret(secret, field)) {
            if (mode & 1)
                field[mode % msg::kSealedFieldSize] ^= 0x5A;
            std::memcpy(stored.data() + offsetof(msg::AppSettings, password), field, sizeof field);
        }
    }
    auto key = platform::RegistryKey::OpenOrCreate(msg::kAppSettingsKey);
    FUZZ_CHECK(key && key->SetValue(msg::kAppSettingsValue, stored));

    msg::AppSettings record;
    std::strcpy(record.dsn, "before");
    FUZZ_CHECK(msg::ReadAppSettings(record));
    FUZZ_CHECK(std::memchr(record.userName, 0, sizeof record.userName));
    FUZZ_CHECK(std::memchr(record.password, 0, sizeof record.password));
    FUZZ_CHECK(std::memchr(record.dsn, 0, sizeof record.dsn));
    FUZZ_CHECK(std::memchr(record.sql, 0, sizeof record.sql));
    FUZZ_CHECK(msg::SettingsText(record.password).size() <= msg::kMaxRememberedPassword);

    std::string error;
    FUZZ_CHECK(msg::WriteAppSettings(record, &error));
    msg::AppSettings back;
    FUZZ_CHECK(msg::ReadAppSettings(back));
    FUZZ_CHECK(Same(record, back));
    return 0;
}

/*
 * Tests the fixed-size AppSettings record as it is written to and read from one registry value,
 * which the tests reach as a file under RegistryRoot inside isolated user directories. The stored
 * bytes are checked field by field at fixed offsets, little-endian, with the user name at 25, the
 * password at 125, the DSN at 225, the SQL at 325 and the reserved bytes at 1325. The password is
 * stored sealed with a 32-byte key file, and a record that cannot be unsealed reads back with an
 * empty password. Further tests cover short or unterminated stored values, texts too long for
 * their fields, clearing the login, and failed writes that must leave the store as it was.
 */
#include "core/settings/AppSettings.h"

#include "core/settings/SecretSeal.h"
#include "platform/registry/RegistryKey.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>


namespace fs = std::filesystem;
using namespace msg;

namespace {

std::string StoredBytes()
{
    // Reads the raw stored bytes without going through ReadAppSettings, so layout checks do not
    // depend on the reader.
    auto key = platform::RegistryKey::OpenOrCreate(kAppSettingsKey);
    std::string bytes;
    EXPECT_TRUE(key && key->QueryValue(kAppSettingsValue, bytes));
    return bytes;
}

void Store(const std::string& bytes)
{
    // Writes raw bytes without going through WriteAppSettings, so tests can store short, altered
    // or unterminated values.
    auto key = platform::RegistryKey::OpenOrCreate(kAppSettingsKey);
    ASSERT_TRUE(key && key->SetValue(kAppSettingsValue, bytes));
}

fs::path StoredFile()
{
    // The on-disk path of the settings value, used to check its permission bits.
    return platform::RegistryRoot() / "software" / "quelvix" / "messenger" / "@app_settings";
}

bool SameRecord(const AppSettings& a, const AppSettings& b)
{
    // Compares every byte, the reserved ones included, so a field lost in a round trip shows even
    // if no named check covers it.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A record with every field and every reserved byte set.
AppSettings FullRecord()
{
    AppSettings r;
    // Every number has distinct bytes, so a swapped byte order shows in the layout test: 0x1F90 is
    // stored as 90 1F.
    r.proxyPort = 0x1F90;
    r.bypassProxyLocal = 1;
    r.proxyAddress = 0xC0A80001;
    std::memcpy(r.reserved1, "\x01\x02\x03\x04", 4);
    r.syncInterval = 60000;
    r.senderStartTime = 0xA1B2C3D4;
    r.sendInterval = 600000;
    r.scheduleFlags = kScheduleStartNow | kScheduleRunOnce;
    SetSettingsText(r.userName, "j\xC3\xBCrgen");
    SetSettingsText(r.password, "S3cret-Pa55word");
    SetSettingsText(r.dsn, "Customers DSN");
    SetSettingsText(r.sql, "SELECT `FROM`, `TO`, `MESSAGE` FROM outgoing");
    std::memcpy(r.reserved2, "\xFE\xFD\xFC", 3);
    return r;
}

} // namespace

TEST(AppSettings, FirstRunReadsZeros)
{
    testsupport::IsolatedUserDirs dirs;
    AppSettings record;
    // With nothing stored the read reports false and leaves the record all zeros.
    EXPECT_FALSE(ReadAppSettings(record));
    EXPECT_TRUE(SameRecord(record, AppSettings{}));
    EXPECT_EQ(record.proxyAddress, 0u);
    EXPECT_EQ(record.syncInterval, 0u);
    EXPECT_EQ(record.userName[0], '\0');
}

TEST(AppSettings, EveryFieldRoundTrips)
{
    testsupport::IsolatedUserDirs dirs;
    const AppSettings written = FullRecord();
    std::string error;
    ASSERT_TRUE(WriteAppSettings(written, &error)) << error;
    AppSettings read;
    ASSERT_TRUE(ReadAppSettings(read));
    // Byte-for-byte equality means the sealed password was unsealed to the same text and the
    // reserved bytes survived.
    EXPECT_TRUE(SameRecord(read, written));
    EXPECT_EQ(SettingsText(read.password), "S3cret-Pa55word");
    EXPECT_EQ(SettingsText(read.sql), "SELECT `FROM`, `TO`, `MESSAGE` FROM outgoing");
}

TEST(AppSettings, StoredLayoutIsLittleEndianAndFieldByField)
{
    testsupport::IsolatedUserDirs dirs;
    ASSERT_TRUE(WriteAppSettings(FullRecord()));
    const std::string b = StoredBytes();
    ASSERT_EQ(b.size(), kAppSettingsSize);
    // Port 90 1F, bypass 01 00, address 01 00 A8 C0, reserved 01 02 03 04, 60000 as 60 EA 00 00,
    // start time, 600000 as C0 27 09 00, and one flag byte 03: 25 bytes before the user name.
    EXPECT_EQ(b.substr(0, 25), std::string("\x90\x1F\x01\x00\x01\x00\xA8\xC0\x01\x02\x03\x04"
                                           "\x60\xEA\x00\x00\xD4\xC3\xB2\xA1\xC0\x27\x09\x00\x03", 25));
    EXPECT_EQ(b.substr(25, 8), std::string("j\xC3\xBCrgen\0", 8));
    EXPECT_EQ(b.substr(225, 14), std::string("Customers DSN\0", 14));
    EXPECT_EQ(b.substr(325, 7), "SELECT ");
    EXPECT_EQ(b.substr(1325), "\xFE\xFD\xFC");
}

TEST(AppSettings, NoPasswordBytesInTheStore)
{
    testsupport::IsolatedUserDirs dirs;
    const AppSettings record = FullRecord();
    ASSERT_TRUE(WriteAppSettings(record));
    const std::string b = StoredBytes();
    // The password field holds sealed bytes, not the text, so no part of the password may appear
    // anywhere in the value.
    EXPECT_EQ(b.find("S3cret"), std::string::npos);
    EXPECT_EQ(b.find("Pa55"), std::string::npos);
    // Offset 125 is the first byte of the password field.
    EXPECT_NE(b[125], '\0');          // something is remembered
    EXPECT_EQ(testsupport::PermissionBits(StoredFile()), 0600u);
    EXPECT_EQ(testsupport::PermissionBits(SecretKeyFile()), 0600u);
    EXPECT_EQ(testsupport::ReadFileBytes(SecretKeyFile()).size(), 32u);

    // Sealing twice gives different bytes: nothing to compare between records.
    ASSERT_TRUE(WriteAppSettings(record));
    // The same record sealed a second time must give different password bytes.
    EXPECT_NE(StoredBytes().substr(125, 100), b.substr(125, 100));
}

TEST(AppSettings, PasswordOfAnotherKeyOrAlteredReadsAsNone)
{
    testsupport::IsolatedUserDirs dirs;
    ASSERT_TRUE(WriteAppSettings(FullRecord()));
    std::string b = StoredBytes();

    // Byte 140 lies inside the password field (125 to 224); flipping one bit must make the seal
    // fail.
    b[140] = static_cast<char>(b[140] ^ 0x01);
    Store(b);
    AppSettings read;
    ASSERT_TRUE(ReadAppSettings(read));
    EXPECT_EQ(SettingsText(read.password), "");
    // Only the password is dropped; the rest of the record still reads.
    EXPECT_EQ(SettingsText(read.userName), "j\xC3\xBCrgen");

    ASSERT_TRUE(WriteAppSettings(FullRecord()));
    // Without the key file the seal cannot be opened, yet the read still succeeds with an empty
    // password.
    fs::remove(SecretKeyFile());
    AppSettings again;
    ASSERT_TRUE(ReadAppSettings(again));
    EXPECT_EQ(SettingsText(again.password), "");
}

TEST(AppSettings, ShortValueFillsOnlyItsLength)
{
    testsupport::IsolatedUserDirs dirs;
    // 14 bytes: port 80, bypass 1, address 7F 00 00 01, four reserved zeros, and only the low two
    // bytes of syncInterval.
    Store(std::string("\x50\x00\x01\x00\x7F\x00\x00\x01\0\0\0\0\x10\x27", 14));
    AppSettings record;
    SetSettingsText(record.sql, "kept");
    ASSERT_TRUE(ReadAppSettings(record));
    EXPECT_EQ(record.proxyPort, 80u);
    EXPECT_EQ(record.bypassProxyLocal, 1u);
    EXPECT_EQ(record.proxyAddress, 0x0100007Fu);
    EXPECT_EQ(record.syncInterval, 0x2710u);   // two of its four bytes were stored
    // Bytes beyond the stored value keep what the record held before the read.
    EXPECT_EQ(SettingsText(record.sql), "kept");
    EXPECT_EQ(record.userName[0], '\0');
}

TEST(AppSettings, ForgetMeZeroesOnlyTheLogin)
{
    testsupport::IsolatedUserDirs dirs;
    ASSERT_TRUE(WriteAppSettings(FullRecord()));
    const std::string before = StoredBytes();

    AppSettings record;
    ASSERT_TRUE(ReadAppSettings(record));
    ClearRememberedLogin(record);
    ASSERT_TRUE(WriteAppSettings(record));
    const std::string after = StoredBytes();

    ASSERT_EQ(after.size(), kAppSettingsSize);
    // Offsets 25 to 224 are the user name and the password; both must be all zeros.
    EXPECT_EQ(after.substr(25, 200), std::string(200, '\0'));
    EXPECT_EQ(after.substr(0, 25), before.substr(0, 25));
    EXPECT_EQ(after.substr(225), before.substr(225));
}

TEST(AppSettings, TextsThatDoNotFitAreRefused)
{
    testsupport::IsolatedUserDirs dirs;
    AppSettings record;
    // A 100-byte field holds at most 99 bytes of text plus its NUL.
    EXPECT_TRUE(SetSettingsText(record.userName, std::string(99, 'u')));
    EXPECT_FALSE(SetSettingsText(record.userName, std::string(100, 'x')));
    EXPECT_EQ(SettingsText(record.userName), std::string(99, 'u'));    // left as it was
    // 98 bytes and a two-byte character: refused whole, never cut inside the character.
    EXPECT_FALSE(SetSettingsText(record.dsn, std::string(98, 'd') + "\xC3\xA9"));
    // An embedded NUL would end the text early, so it is refused.
    EXPECT_FALSE(SetSettingsText(record.sql, std::string("a\0b", 3)));
    EXPECT_TRUE(SetSettingsText(record.sql, std::string(999, 's')));
    // The SQL field is 1000 bytes, so 999 is its largest text.
    EXPECT_FALSE(SetSettingsText(record.sql, std::string(1000, 's')));

    ASSERT_TRUE(WriteAppSettings(record));
    const std::string stored = StoredBytes();

    // A field filled to its last byte has no room for its NUL: the writer refuses it.
    AppSettings unterminated = record;
    // Fills all 100 DSN bytes, leaving no terminating NUL.
    std::memset(unterminated.dsn, 'd', sizeof unterminated.dsn);
    std::string error;
    EXPECT_FALSE(WriteAppSettings(unterminated, &error));
    EXPECT_FALSE(error.empty());
    // A refused write leaves the stored value unchanged.
    EXPECT_EQ(StoredBytes(), stored);
}

TEST(AppSettings, UnterminatedStoredTextIsReadWithinItsField)
{
    testsupport::IsolatedUserDirs dirs;
    std::string b(kAppSettingsSize, '\0');
    // The whole user-name field (25 to 124) holds 'n' with no NUL.
    std::fill(b.begin() + 25, b.begin() + 125, 'n');
    Store(b);
    AppSettings record;
    ASSERT_TRUE(ReadAppSettings(record));
    // The reader keeps the text inside its field: 99 bytes, with the last byte forced to NUL.
    EXPECT_EQ(SettingsText(record.userName), std::string(99, 'n'));
    EXPECT_EQ(record.userName[99], '\0');
}

TEST(AppSettings, PasswordTooLongToSealIsNotRemembered)
{
    testsupport::IsolatedUserDirs dirs;
    AppSettings record = FullRecord();
    // A password of exactly kMaxRememberedPassword bytes is sealed and comes back whole.
    ASSERT_TRUE(SetSettingsText(record.password, std::string(kMaxRememberedPassword, 'p')));
    ASSERT_TRUE(WriteAppSettings(record));
    AppSettings read;
    ASSERT_TRUE(ReadAppSettings(read));
    EXPECT_EQ(SettingsText(read.password), std::string(kMaxRememberedPassword, 'p'));

    ASSERT_TRUE(SetSettingsText(record.password, std::string(kMaxRememberedPassword + 1, 'p')));
    ASSERT_TRUE(WriteAppSettings(record));
    // One byte longer is not sealed: the write still succeeds, but the whole password field is
    // stored as zeros.
    EXPECT_EQ(StoredBytes().substr(125, 100), std::string(100, '\0'));
    AppSettings without;
    ASSERT_TRUE(ReadAppSettings(without));
    EXPECT_EQ(SettingsText(without.password), "");
    EXPECT_EQ(SettingsText(without.userName), "j\xC3\xBCrgen");
}

TEST(AppSettings, FailedWriteIsReported)
{
    testsupport::IsolatedUserDirs dirs;
    // A file placed where the registry root directory should be makes the write fail.
    ASSERT_TRUE(fs::create_directories(platform::RegistryRoot().parent_path()));
    ASSERT_TRUE(testsupport::WriteFileBytes(platform::RegistryRoot(), "in the way"));
    std::string error;
    EXPECT_FALSE(WriteAppSettings(FullRecord(), &error));
    EXPECT_FALSE(error.empty());
    AppSettings record;
    // Nothing was stored, so the read fails and leaves the record all zeros.
    EXPECT_FALSE(ReadAppSettings(record));
    EXPECT_TRUE(SameRecord(record, AppSettings{}));
}

TEST(AppSettings, DamagedKeyFileIsNotReplaced)
{
    testsupport::IsolatedUserDirs dirs;
    ASSERT_TRUE(fs::create_directories(SecretKeyFile().parent_path()));
    // Five bytes where the key file should hold 32.
    ASSERT_TRUE(testsupport::WriteFileBytes(SecretKeyFile(), "short"));
    std::string error;
    EXPECT_FALSE(WriteAppSettings(FullRecord(), &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    // The damaged key is reported and left as it is, not overwritten with a fresh key.
    EXPECT_EQ(testsupport::ReadFileBytes(SecretKeyFile()), "short");

    AppSettings noPassword = FullRecord();   // nothing to seal: no key needed
    ClearRememberedLogin(noPassword);
    // A record with no password needs no key, so the damaged key file does not block the write.
    EXPECT_TRUE(WriteAppSettings(noPassword, &error)) << error;
}

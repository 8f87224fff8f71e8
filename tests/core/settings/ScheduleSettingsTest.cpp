/*
 * Tests how the schedule dialog's values are checked and applied: ApplyScheduleForm either refuses
 * the form, naming an error and the control to focus while changing nothing, or writes the
 * schedule's fields into AppSettings and fills ScheduleTexts with millisecond values as text.
 * SplitMilliseconds turns a stored interval back into a count and a unit for display.
 * ScheduleCommands then turns the session, the DSN, the SQL and those texts into the fourteen
 * command lines that stop both threads, set every value and start both threads again. FindSavedDsn
 * picks a saved DSN by name.
 */
#include "core/settings/ScheduleSettings.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace msg;

namespace {

// kNow and startTime count seconds while the unit constants count milliseconds; a start 3600
// seconds ahead gives the send offset "3600000".
constexpr int64_t kNow = 1780000000;   // a second in 2026
constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 3600000;
constexpr int64_t kDay = 86400000;

// What the dialog holds after the user set a repeating, delayed schedule.
ScheduleForm GoodForm()
{
    // A send interval of 2 hours, a sync interval of 90 minutes and a start one hour after now;
    // each refused case changes one or two of these values.
    ScheduleForm form;
    form.dsn = "Sales";
    form.sql = "SELECT f, t, m FROM outgoing";
    form.startNow = false;
    form.runOnce = false;
    form.senderCount = 2;
    form.senderUnitMs = kHour;
    form.syncCount = 90;
    form.syncUnitMs = kMinute;
    form.startTime = kNow + 3600;
    form.now = kNow;
    return form;
}

// A record with every byte set, so a change of a byte not owned by the
// schedule shows.
AppSettings FilledRecord()
{
    AppSettings r;
    // Filling with 0x5A makes any byte the form writes, or fails to keep, show in a byte
    // comparison.
    std::memset(static_cast<void*>(&r), 0x5A, sizeof r);
    // Each text field ends in a NUL, so SettingsText stays inside it.
    r.userName[sizeof r.userName - 1] = '\0';
    r.password[sizeof r.password - 1] = '\0';
    r.dsn[sizeof r.dsn - 1] = '\0';
    r.sql[sizeof r.sql - 1] = '\0';
    return r;
}

} // namespace

TEST(SplitMillisecondsTest, PicksTheLargestUnitThatDividesExactly)
{
    // The unit indexes run 0 to 3 for seconds, minutes, hours and days. When no larger unit
    // divides exactly, whole seconds are counted and the rest is dropped: 1500 gives 1 and 999
    // gives 0.
    struct Case {
        uint32_t ms;
        int unitIndex;
        uint32_t count;
    } cases[] = {
        {7200000, 2, 2},          // two hours
        {5400000, 1, 90},         // ninety minutes
        {1500, 0, 1},             // one and a half seconds: whole seconds
        {0, 0, 0},                // nothing stored yet
        {86400000, 3, 1},
        {172800000, 3, 2},
        {90000, 0, 90},           // 1.5 minutes
        {600000, 1, 10},
        {999, 0, 0},
        {4294967295u, 0, 4294967},
    };
    for (const Case& c : cases) {
        const SplitInterval split = SplitMilliseconds(c.ms);
        EXPECT_EQ(split.unitIndex, c.unitIndex) << c.ms;
        EXPECT_EQ(split.count, c.count) << c.ms;
    }
}

TEST(ScheduleFormTest, GoodFormSetsTheSixFieldsAndTheTexts)
{
    AppSettings record = FilledRecord();
    const AppSettings before = record;
    ScheduleTexts texts;
    const ScheduleCheck check = ApplyScheduleForm(GoodForm(), record, texts);
    ASSERT_TRUE(check.Passed());
    EXPECT_EQ(record.syncInterval, 90u * kMinute);
    EXPECT_EQ(record.senderStartTime, static_cast<uint32_t>(kNow + 3600));
    EXPECT_EQ(record.sendInterval, 2u * kHour);
    // The start-now and run-once flags are 0x01 and 0x02: 0x5A & ~0x03 is 0x58, and bits outside
    // the schedule keep their values.
    EXPECT_EQ(record.scheduleFlags, 0x5A & ~0x03);   // both bits off, the others kept
    EXPECT_EQ(SettingsText(record.dsn), "Sales");
    EXPECT_EQ(SettingsText(record.sql), "SELECT f, t, m FROM outgoing");
    // Every byte outside the schedule's fields is as it was.
    EXPECT_EQ(std::memcmp(&record, &before, offsetof(AppSettings, syncInterval)), 0);
    // 200 bytes cover both the user name and the password.
    EXPECT_EQ(std::memcmp(record.userName, before.userName, 200), 0);
    EXPECT_EQ(std::memcmp(record.reserved2, before.reserved2, sizeof record.reserved2), 0);
    // The rest of the DSN field is zeroed, so the stored text ends where it ends.
    EXPECT_EQ(record.dsn[5], '\0');
    EXPECT_EQ(record.dsn[99], '\0');

    // (kNow + 3600 - kNow) x 1000; the interval texts are 2 x 3600000 and 90 x 60000.
    EXPECT_EQ(texts.sendOffset, "3600000");
    EXPECT_EQ(texts.sendInterval, "7200000");
    EXPECT_EQ(texts.syncInterval, "5400000");
    EXPECT_EQ(texts.sendOnce, "0");
}

TEST(ScheduleFormTest, StartNowAndRunOnceKeepTheTimeAndTheSendInterval)
{
    AppSettings record = FilledRecord();
    ScheduleForm form = GoodForm();
    form.startNow = true;
    form.runOnce = true;
    // An empty sender count is accepted when the start is now and runs once, and reported through
    // senderCountZeroed.
    form.senderCount = 0;   // an empty sender count
    // A start in the past is not checked when the start is now.
    form.startTime = kNow - 99999;
    ScheduleTexts texts;
    texts.sendInterval = "left by an earlier press";
    const ScheduleCheck check = ApplyScheduleForm(form, record, texts);
    ASSERT_TRUE(check.Passed());
    EXPECT_TRUE(check.senderCountZeroed);
    // The start time and send interval keep the filled 0x5A bytes.
    EXPECT_EQ(record.senderStartTime, 0x5A5A5A5Au);
    EXPECT_EQ(record.sendInterval, 0x5A5A5A5Au);
    EXPECT_EQ(record.scheduleFlags, 0x5A | 0x03);
    EXPECT_EQ(texts.sendOffset, "0");
    EXPECT_EQ(texts.sendOnce, "1");
    // The send-interval text is left as it was, not cleared.
    EXPECT_EQ(texts.sendInterval, "left by an earlier press");
}

struct RefusedCase {
    const char* name;
    void (*change)(ScheduleForm&);
    // The error and the control to focus that the form must report.
    ScheduleError error;
    ScheduleFocus focus;
};

class ScheduleRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ScheduleRefusedTest, NothingChangesAndTheRightControlIsNamed)
{
    const RefusedCase& c = GetParam();
    ScheduleForm form = GoodForm();
    c.change(form);
    AppSettings record = FilledRecord();
    const AppSettings before = record;
    ScheduleTexts texts{"a", "b", "c", "d"};
    const ScheduleCheck check = ApplyScheduleForm(form, record, texts);
    EXPECT_EQ(check.error, c.error);
    EXPECT_EQ(check.focus, c.focus);
    // A refused form changes no byte of the record.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    // The texts are also left as given, so nothing from a refused press can reach the commands.
    EXPECT_EQ(texts.sendOffset, "a");
    EXPECT_EQ(texts.sendInterval, "b");
    EXPECT_EQ(texts.syncInterval, "c");
    EXPECT_EQ(texts.sendOnce, "d");
}

// The rules these cases cover: a sender interval of at least 10 minutes; intervals that fit 1 to
// 2147483647 ms before being cut to 32 bits; a start offset of at most 2147483 seconds, since
// 2147484 x 1000 passes the int32 range; a DSN of up to 99 bytes and SQL of up to 999; and a
// nonzero sync unit.
INSTANTIATE_TEST_SUITE_P(
    Checks, ScheduleRefusedTest,
    ::testing::Values(
        RefusedCase{"SenderCountZero", [](ScheduleForm& f) { f.senderCount = 0; },
                    ScheduleError::SenderInterval, ScheduleFocus::SenderCount},
        RefusedCase{"SyncCountZero", [](ScheduleForm& f) { f.syncCount = 0; },
                    ScheduleError::SyncInterval, ScheduleFocus::SyncCount},
        // The sender count is checked first.
        RefusedCase{"BothCountsZero", [](ScheduleForm& f) { f.senderCount = 0; f.syncCount = 0; },
                    ScheduleError::SenderInterval, ScheduleFocus::SenderCount},
        RefusedCase{"NineMinutes", [](ScheduleForm& f) { f.senderCount = 9; f.senderUnitMs = kMinute; },
                    ScheduleError::SenderIntervalDuration, ScheduleFocus::SenderCount},
        // 50,000 days wrapped in 32 bits would be a short interval.
        RefusedCase{"FiftyThousandDaysSender", [](ScheduleForm& f) { f.senderCount = 50000; f.senderUnitMs = kDay; },
                    ScheduleError::SenderInterval, ScheduleFocus::SenderCount},
        RefusedCase{"FiftyThousandDaysSync", [](ScheduleForm& f) { f.syncCount = 50000; f.syncUnitMs = kDay; },
                    ScheduleError::SyncInterval, ScheduleFocus::SyncCount},
        // 536,870,912 seconds are 125 x 2^32 ms: exactly 0 once cut to 32 bits.
        RefusedCase{"SyncWrapsToZeroIn32Bits", [](ScheduleForm& f) { f.syncCount = 536870912; f.syncUnitMs = 1000; },
                    ScheduleError::SyncInterval, ScheduleFocus::SyncCount},
        RefusedCase{"LargestCountOfDays", [](ScheduleForm& f) { f.senderCount = kScheduleMax; f.senderUnitMs = kDay; },
                    ScheduleError::SenderInterval, ScheduleFocus::SenderCount},
        RefusedCase{"StartInThePast", [](ScheduleForm& f) { f.startTime = f.now - 1; },
                    ScheduleError::SenderPastTime, ScheduleFocus::StartTime},
        RefusedCase{"StartTwentyFiveDaysAhead", [](ScheduleForm& f) { f.startTime = f.now + 25 * 86400; },
                    ScheduleError::SenderTooFarAhead, ScheduleFocus::StartTime},
        RefusedCase{"StartJustPastTheLargestOffset", [](ScheduleForm& f) { f.startTime = f.now + 2147484; },
                    ScheduleError::SenderTooFarAhead, ScheduleFocus::StartTime},
        RefusedCase{"Dsn100Bytes", [](ScheduleForm& f) { f.dsn = std::string(100, 'D'); },
                    ScheduleError::DsnTooLong, ScheduleFocus::Dsn},
        // 99 bytes, the last character cut in two if it were cut at 99.
        RefusedCase{"DsnOverByOneMultibyteCharacter", [](ScheduleForm& f) { f.dsn = std::string(98, 'D') + "\xC3\xBC"; },
                    ScheduleError::DsnTooLong, ScheduleFocus::Dsn},
        RefusedCase{"Sql1000Bytes", [](ScheduleForm& f) { f.sql = std::string(1000, 'S'); },
                    ScheduleError::SqlTooLong, ScheduleFocus::Sql},
        RefusedCase{"ZeroSyncUnit", [](ScheduleForm& f) { f.syncUnitMs = 0; },
                    ScheduleError::Sync0, ScheduleFocus::SyncCount}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Each limit at its edge must pass: kScheduleMax x 1 ms gives 2147483647, 24 days gives 2073600000
// ms, and 97 bytes plus a two-byte character fills exactly 99.
TEST(ScheduleFormTest, LimitsThatPass)
{
    struct Case {
        const char* name;
        void (*change)(ScheduleForm&);
        const char* sendOffset;
        const char* sendInterval;
    } cases[] = {
        {"TenMinutes", [](ScheduleForm& f) { f.senderCount = 10; f.senderUnitMs = kMinute; }, "3600000", "600000"},
        {"CurrentSecond", [](ScheduleForm& f) { f.startTime = f.now; }, "0", "7200000"},
        {"LargestOffset", [](ScheduleForm& f) { f.startTime = f.now + 2147483; }, "2147483000", "7200000"},
        {"TwentyFourDays", [](ScheduleForm& f) { f.startTime = f.now + 24 * 86400; }, "2073600000", "7200000"},
        {"LargestInterval", [](ScheduleForm& f) { f.senderCount = kScheduleMax; f.senderUnitMs = 1; }, "3600000", "2147483647"},
        {"Dsn99Bytes", [](ScheduleForm& f) { f.dsn = std::string(97, 'D') + "\xC3\xBC"; }, "3600000", "7200000"},
        {"Sql999Bytes", [](ScheduleForm& f) { f.sql = std::string(999, 'S'); }, "3600000", "7200000"},
    };
    for (const Case& c : cases) {
        ScheduleForm form = GoodForm();
        c.change(form);
        AppSettings record;
        ScheduleTexts texts;
        ASSERT_TRUE(ApplyScheduleForm(form, record, texts).Passed()) << c.name;
        EXPECT_EQ(texts.sendOffset, c.sendOffset) << c.name;
        EXPECT_EQ(texts.sendInterval, c.sendInterval) << c.name;
        EXPECT_EQ(SettingsText(record.dsn), form.dsn) << c.name;
        EXPECT_EQ(SettingsText(record.sql), form.sql) << c.name;
    }
}

TEST(ScheduleFormTest, ErrorBoxesNameTheirLimits)
{
    // The message box's text key and the limit values it fills in for each error.
    EXPECT_STREQ(ScheduleErrorKey(ScheduleError::SenderPastTime), "DLG_SETTINGS_ERR_SENDER_PAST_TIME.");
    EXPECT_EQ(ScheduleErrorValues(ScheduleError::SenderInterval),
              (std::vector<std::string>{"1", "2147483647"}));
    EXPECT_EQ(ScheduleErrorValues(ScheduleError::SyncInterval),
              (std::vector<std::string>{"1", "2147483647"}));
    EXPECT_EQ(ScheduleErrorValues(ScheduleError::SenderIntervalDuration), (std::vector<std::string>{"10"}));
    EXPECT_EQ(ScheduleErrorValues(ScheduleError::DsnTooLong), (std::vector<std::string>{"99"}));
    EXPECT_EQ(ScheduleErrorValues(ScheduleError::SqlTooLong), (std::vector<std::string>{"999"}));
}

TEST(ScheduleCommandsTest, FourteenCommandsInOrderWithEmptyValuesAsBareTexts)
{
    // The application id, user name, password and message database path, passed as given; values
    // with spaces are not quoted.
    const ScheduleSession session{"Qm9vb3Rz", "j\xC3\xBCrgen", "pw 1", "/data/db.db"};
    const ScheduleTexts texts{"0", "", "60000", "1"};
    const std::vector<std::string> commands =
        ScheduleCommands(session, "Sales", "SELECT a, b FROM c", texts);
    const std::vector<std::string> expected = {
        "CMD_STOP_SEND_THREAD",
        "CMD_STOP_SYNC_THREAD",
        "CMD_SET_APPID Qm9vb3Rz",
        "CMD_SET_USERNAME j\xC3\xBCrgen",
        "CMD_SET_PASSWORD pw 1",
        "CMD_SET_SEND_OFFSET 0",
        "",                                   // no send interval yet
        "CMD_SET_SYNC_INTERVAL 60000",
        "CMD_SET_MSG_DB /data/db.db",
        "CMD_SET_DSN Sales",
        "CMD_SET_SQL SELECT a, b FROM c",
        "CMD_SET_SEND_ONCE 1",
        "CMD_START_SEND_THREAD",
        "CMD_START_SYNC_THREAD",
    };
    EXPECT_EQ(commands, expected);
    // MakeSetCommand returns nothing for an empty value.
    EXPECT_EQ(MakeSetCommand("CMD_SET_DSN", ""), "");
}

TEST(SavedDsnTest, OnlyTheEqualNameIsChosen)
{
    const std::vector<std::string> names = {"Orders", "sales2", "SALES", "Stock"};
    // Names are compared whole and without regard to case, so "Sales" finds "SALES" and never
    // "sales2".
    EXPECT_EQ(FindSavedDsn(names, "Sales"), 2);
    EXPECT_EQ(FindSavedDsn(names, "stock"), 3);
    // "Sales" gone: "sales2" is not taken for it.
    EXPECT_EQ(FindSavedDsn({"Orders", "sales2"}, "Sales"), -1);
    // An empty name picks the first entry of a non-empty list; an empty list gives -1 for any
    // name.
    EXPECT_EQ(FindSavedDsn(names, ""), 0);
    EXPECT_EQ(FindSavedDsn({}, ""), -1);
    EXPECT_EQ(FindSavedDsn({}, "Sales"), -1);
}

#pragma once
// The service's schedule as the settings dialog edits it: the checks of its
// OK button, what they store in the settings record, and the commands that
// hand the schedule to qx-service over the service link.
//
// Intervals are counts of a unit, multiplied in 64 bits: a product the
// service cannot take (above 2147483647 ms) is refused, never wrapped.

#include "core/settings/AppSettings.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

// Milliseconds of the interval units, by unit index: seconds, minutes,
// hours, days.
inline constexpr std::array<uint32_t, 4> kScheduleUnitMs = {1000, 60000, 3600000, 86400000};
// The largest count a count field takes, and the largest interval or send
// offset (ms) the service takes: both are signed 32-bit values there.
inline constexpr int64_t kScheduleMax = 2147483647;
// The sender repeats at most every ten minutes.
inline constexpr int64_t kMinSendIntervalMs = 600000;
inline constexpr int kMinSendIntervalMinutes = 10;

struct SplitInterval {
    int unitIndex = 0;    // into kScheduleUnitMs
    uint32_t count = 0;
};

// The largest of days, hours and minutes that divides the interval exactly
// (with a count above 0); otherwise whole seconds (rounded down).
SplitInterval SplitMilliseconds(uint32_t ms);

enum class ScheduleError {
    None,
    SenderInterval,          // sender count below 1, or count x unit too large
    SyncInterval,            // sync count below 1, or count x unit too large
    SenderIntervalDuration,  // repeating more often than every ten minutes
    SenderPastTime,          // first sending time before the current second
    SenderTooFarAhead,       // first sending time beyond the largest send offset
    Sync0,                   // a sync interval of 0
    DsnTooLong,              // more than fits the record's field
    SqlTooLong,
};

// The control that takes the focus with an error.
enum class ScheduleFocus { None, SenderCount, SyncCount, StartTime, Dsn, Sql };

// What the dialog shows when OK is pressed.
struct ScheduleForm {
    std::string dsn;           // UTF-8
    std::string sql;           // UTF-8
    bool startNow = true;
    bool runOnce = true;
    int64_t senderCount = 0;
    int64_t senderUnitMs = 86400000;
    int64_t syncCount = 0;
    int64_t syncUnitMs = 60000;
    int64_t startTime = 0;     // the picker, Unix seconds
    int64_t now = 0;           // the current second, Unix seconds
};

// The values the set commands carry. They outlive one press of OK: with
// Run Once, the send interval goes out as the last press left it.
struct ScheduleTexts {
    std::string sendOffset;
    std::string sendInterval;
    std::string syncInterval;
    std::string sendOnce;
};

struct ScheduleCheck {
    ScheduleError error = ScheduleError::None;
    ScheduleFocus focus = ScheduleFocus::None;
    // Run Once with a sender count below 1: the count is shown as 0 (also
    // when a later check fails).
    bool senderCountZeroed = false;

    bool Passed() const { return error == ScheduleError::None; }
};

// Runs the OK button's checks in their order. When all pass, the record gets
// the sync interval, the first sending time (unless Start Now), the send
// interval (unless Run Once), the Start Now and Run Once bits, the DSN and
// the SQL, every other byte as it was; and the texts get their new values.
// On an error neither the record nor the texts change.
ScheduleCheck ApplyScheduleForm(const ScheduleForm& form, AppSettings& record, ScheduleTexts& texts);

// The language key of an error's box, and the values inserted into it.
const char* ScheduleErrorKey(ScheduleError error);
std::vector<std::string> ScheduleErrorValues(ScheduleError error);

// Who sends and where the service finds the client's database.
struct ScheduleSession {
    std::string appId;
    std::string userName;   // UTF-8
    std::string password;   // UTF-8
    std::string dbPath;
};

// The command name, a blank and the value; empty when the value is empty (the
// service ignores the bare NUL that is then sent).
std::string MakeSetCommand(std::string_view name, std::string_view value);

// The fourteen commands in their order: stop both workers, set everything,
// start both workers.
std::vector<std::string> ScheduleCommands(const ScheduleSession& session, const std::string& dsn,
                                          const std::string& sql, const ScheduleTexts& texts);

// The entry equal to the saved data source name (letter case ignored); the
// first entry when nothing is saved; -1 when the saved name is not listed.
int FindSavedDsn(const std::vector<std::string>& names, const std::string& saved);

} // namespace msg

/*
 * Checks the schedule form and turns it into the settings record and the texts handed to the
 * service. ApplyScheduleForm validates counts, text lengths and times on copies of the record and
 * texts and commits both only when every check passes, reporting the first failure with the field
 * to focus. ScheduleErrorKey and ScheduleErrorValues give the message key and its fill-in values
 * for that failure. ScheduleCommands lays the texts and session values out as a command sequence
 * that stops the service's threads, sets each value and starts them again.
 */
#include "core/settings/ScheduleSettings.h"

#include <algorithm>

namespace msg {
namespace {

ScheduleCheck Fail(ScheduleCheck check, ScheduleError error, ScheduleFocus focus)
{
    // Other fields of the check keep what was already set, such as senderCountZeroed.
    check.error = error;
    check.focus = focus;
    return check;
}

// Characters are compared after folding ASCII letters: data source names
// are plain names.
char Folded(char c)
{
    // Only A to Z fold; every other byte, UTF-8 included, compares as it is.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    // Lengths must match before the pairs are compared.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Folded(x) == Folded(y); });
}

} // namespace

SplitInterval SplitMilliseconds(uint32_t ms)
{
    // Tries the units from the largest down to index 1 and takes the first that divides ms exactly
    // with a nonzero count, so a value is shown in the largest whole unit.
    for (int index = static_cast<int>(kScheduleUnitMs.size()) - 1; index >= 1; --index) {
        const uint32_t unit = kScheduleUnitMs[static_cast<std::size_t>(index)];
        if (ms / unit > 0 && ms % unit == 0)
            return {index, ms / unit};
    }
    // No larger unit fits, so unit 0 is used with its count rounded down; 0 ms also ends here,
    // since every quotient is 0, and gives {0, 0}.
    return {0, ms / kScheduleUnitMs[0]};
}

ScheduleCheck ApplyScheduleForm(const ScheduleForm& form, AppSettings& record, ScheduleTexts& texts)
{
    ScheduleCheck check;
    // A send count below 1 is refused unless the run is once, where no send interval is computed;
    // senderCountZeroed tells the caller it was let through.
    if (form.senderCount < 1) {
        if (!form.runOnce)
            return Fail(check, ScheduleError::SenderInterval, ScheduleFocus::SenderCount);
        check.senderCountZeroed = true;
    }
    if (form.syncCount < 1)
        return Fail(check, ScheduleError::SyncInterval, ScheduleFocus::SyncCount);

    // All changes go to copies; record and texts change only at the end, so any failure leaves
    // both as they were.
    AppSettings changed = record;
    // SetSettingsText refuses a text that does not fit with its NUL (over 99 bytes for dsn, 999
    // for sql) or holds a NUL.
    if (!SetSettingsText(changed.dsn, form.dsn))
        return Fail(check, ScheduleError::DsnTooLong, ScheduleFocus::Dsn);
    if (!SetSettingsText(changed.sql, form.sql))
        return Fail(check, ScheduleError::SqlTooLong, ScheduleFocus::Sql);
    // Only the two schedule bits are replaced; any other bits of the byte are kept.
    changed.scheduleFlags = static_cast<uint8_t>(changed.scheduleFlags & ~(kScheduleStartNow | kScheduleRunOnce));
    if (form.startNow)
        changed.scheduleFlags |= kScheduleStartNow;
    if (form.runOnce)
        changed.scheduleFlags |= kScheduleRunOnce;

    // Counts and units are both at most 2147483647 here, so their product
    // fits in 64 bits.
    const int64_t syncInterval = form.syncCount * form.syncUnitMs;
    // Checked before narrowing to the record's uint32_t.
    if (syncInterval > kScheduleMax)
        return Fail(check, ScheduleError::SyncInterval, ScheduleFocus::SyncCount);
    changed.syncInterval = static_cast<uint32_t>(syncInterval);
    ScheduleTexts next = texts;
    // The texts are decimal milliseconds.
    next.syncInterval = std::to_string(syncInterval);

    if (form.runOnce) {
        // Running once leaves the record's send interval and its text at their earlier values.
        next.sendOnce = "1";
    } else {
        next.sendOnce = "0";
        const int64_t sendInterval = form.senderCount * form.senderUnitMs;
        if (sendInterval > kScheduleMax)
            return Fail(check, ScheduleError::SenderInterval, ScheduleFocus::SenderCount);
        // Checked after the upper bound; an interval below kMinSendIntervalMs is reported as too
        // short.
        if (sendInterval < kMinSendIntervalMs)
            return Fail(check, ScheduleError::SenderIntervalDuration, ScheduleFocus::SenderCount);
        changed.sendInterval = static_cast<uint32_t>(sendInterval);
        next.sendInterval = std::to_string(sendInterval);
    }

    if (form.startNow) {
        // Starting now leaves senderStartTime at its earlier value and sends an offset of 0.
        next.sendOffset = "0";
    } else {
        // ahead is in seconds and the offset text is its milliseconds: a start 90 seconds after
        // now gives "90000".
        const int64_t ahead = form.startTime - form.now;
        if (ahead < 0)
            return Fail(check, ScheduleError::SenderPastTime, ScheduleFocus::StartTime);
        // Keeps the offset in milliseconds within kScheduleMax.
        if (ahead > kScheduleMax / 1000)
            return Fail(check, ScheduleError::SenderTooFarAhead, ScheduleFocus::StartTime);
        // The record keeps the low 32 bits of the time, as it always has.
        changed.senderStartTime = static_cast<uint32_t>(form.startTime);
        next.sendOffset = std::to_string(ahead * 1000);
    }

    // syncCount is at least 1 by now, so only a zero sync unit gets here; it is tested last, after
    // the other checks.
    if (syncInterval == 0)
        return Fail(check, ScheduleError::Sync0, ScheduleFocus::SyncCount);

    record = changed;
    texts = next;
    return check;
}

const char* ScheduleErrorKey(ScheduleError error)
{
    // None gives the empty key.
    switch (error) {
    case ScheduleError::SenderInterval: return "DLG_SETTINGS_ERR_SENDER_INTERVAL";
    case ScheduleError::SyncInterval: return "DLG_SETTINGS_ERR_SYNC_INTERVAL";
    case ScheduleError::SenderIntervalDuration: return "DLG_SETTINGS_ERR_SENDER_INTERVAL_DURATION";
    case ScheduleError::SenderPastTime: return "DLG_SETTINGS_ERR_SENDER_PAST_TIME.";
    case ScheduleError::SenderTooFarAhead: return "DLG_SETTINGS_ERR_SENDER_TOO_FAR";
    case ScheduleError::Sync0: return "DLG_SETTINGS_ERR_SYNC_0";
    case ScheduleError::DsnTooLong: return "DLG_SETTINGS_ERR_DSN_TOO_LONG";
    case ScheduleError::SqlTooLong: return "DLG_SETTINGS_ERR_SQL_TOO_LONG";
    case ScheduleError::None: break;
    }
    return "";
}

std::vector<std::string> ScheduleErrorValues(ScheduleError error)
{
    switch (error) {
    case ScheduleError::SenderInterval:
    case ScheduleError::SyncInterval:
        // The bounds named in the count message.
        return {"1", std::to_string(kScheduleMax)};
    case ScheduleError::SenderIntervalDuration:
        return {std::to_string(kMinSendIntervalMinutes)};
    case ScheduleError::DsnTooLong:
        // The longest text that fits with its NUL: 99 bytes for dsn, 999 for sql.
        return {std::to_string(sizeof(AppSettings::dsn) - 1)};
    case ScheduleError::SqlTooLong:
        return {std::to_string(sizeof(AppSettings::sql) - 1)};
    // Other errors take no values.
    default:
        return {};
    }
}

std::string MakeSetCommand(std::string_view name, std::string_view value)
{
    // An empty value gives an empty command rather than a name and a space; ("CMD_SET_DSN", "X")
    // gives "CMD_SET_DSN X".
    if (value.empty())
        return {};
    std::string command(name);
    command += ' ';
    command += value;
    return command;
}

std::vector<std::string> ScheduleCommands(const ScheduleSession& session, const std::string& dsn,
                                          const std::string& sql, const ScheduleTexts& texts)
{
    // Always fourteen entries in this order: both threads stop before any value is set and start
    // again after the last one; an empty value leaves an empty entry in its place.
    return {
        "CMD_STOP_SEND_THREAD",
        "CMD_STOP_SYNC_THREAD",
        MakeSetCommand("CMD_SET_APPID", session.appId),
        MakeSetCommand("CMD_SET_USERNAME", session.userName),
        MakeSetCommand("CMD_SET_PASSWORD", session.password),
        MakeSetCommand("CMD_SET_SEND_OFFSET", texts.sendOffset),
        MakeSetCommand("CMD_SET_SEND_INTERVAL", texts.sendInterval),
        MakeSetCommand("CMD_SET_SYNC_INTERVAL", texts.syncInterval),
        MakeSetCommand("CMD_SET_MSG_DB", session.dbPath),
        MakeSetCommand("CMD_SET_DSN", dsn),
        MakeSetCommand("CMD_SET_SQL", sql),
        MakeSetCommand("CMD_SET_SEND_ONCE", texts.sendOnce),
        "CMD_START_SEND_THREAD",
        "CMD_START_SYNC_THREAD",
    };
}

int FindSavedDsn(const std::vector<std::string>& names, const std::string& saved)
{
    // With nothing saved the first name is chosen, or -1 when there are no names.
    if (saved.empty())
        return names.empty() ? -1 : 0;
    // The first name equal to saved, ignoring ASCII case, wins: saved "sales" among {"hr",
    // "Sales"} gives 1; no match gives -1.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (EqualIgnoringCase(names[i], saved))
            return static_cast<int>(i);
    return -1;
}

} // namespace msg

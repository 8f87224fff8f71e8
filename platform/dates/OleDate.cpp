#include "platform/dates/OleDate.h"

#include "platform/text/Utf.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <locale.h>
#include <map>
#include <mutex>

namespace platform {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kFirstDay = -657434;    // 1 January 100
constexpr int64_t kLastDay = 2958465;     // 31 December 9999
constexpr int64_t kUnixEpochDay = 25569;  // 1 January 1970

constexpr sys_days kOleEpoch = sys_days{year{1899} / 12 / 30};

int64_t DayNumber(const year_month_day& ymd) { return (sys_days{ymd} - kOleEpoch).count(); }

year_month_day DateOfDayNumber(int64_t dayNumber)
{
    return year_month_day{kOleEpoch + std::chrono::days{dayNumber}};
}

// An OLE date split into its calendar day and the seconds since that day's
// midnight, rounded to the nearest second.
bool SplitOleDate(double date, int64_t& dayNumber, int64_t& seconds)
{
    if (!std::isfinite(date) || date <= static_cast<double>(kFirstDay - 1) ||
        date >= static_cast<double>(kLastDay + 1))
        return false;
    const double whole = std::trunc(date);
    dayNumber = static_cast<int64_t>(whole);
    seconds = std::llround(std::fabs(date - whole) * kSecondsPerDay);
    if (seconds == kSecondsPerDay) {
        seconds = 0;
        // The fraction counts forwards from midnight on both sides of day 0.
        ++dayNumber;
    }
    return dayNumber >= kFirstDay && dayNumber <= kLastDay;
}

double JoinOleDate(int64_t dayNumber, int64_t seconds)
{
    const double fraction = static_cast<double>(seconds) / kSecondsPerDay;
    return dayNumber < 0 ? static_cast<double>(dayNumber) - fraction
                         : static_cast<double>(dayNumber) + fraction;
}

// The name the environment gives LC_TIME, as newlocale() would read it.
std::string TimeLocaleName()
{
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

// The user's LC_TIME, made once per distinct setting and kept for the life of
// the process (the C library's global locale is left alone: other threads may
// be formatting at the same time). Falls back to the C locale when the named
// one is not installed.
locale_t UserTimeLocale()
{
    static std::mutex lock;
    // Never destroyed: the locales in it live as long as the process, and a
    // table reachable to the end keeps a leak checker from counting them lost.
    static auto& made = *new std::map<std::string, locale_t>;
    const std::string name = TimeLocaleName();
    std::lock_guard<std::mutex> guard(lock);
    const auto it = made.find(name);
    if (it != made.end())
        return it->second;
    locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    made.emplace(name, locale);
    return locale;
}

std::string WideToUtf8(const wchar_t* text, std::size_t length)
{
    std::u16string units;
    units.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto cp = static_cast<char32_t>(text[i]);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(cp > 0x10FFFF ? u'\xFFFD' : static_cast<char16_t>(cp));
        }
    }
    return Utf16ToUtf8(units);
}

std::string FormatCivil(const CivilTime& civil, const wchar_t* format)
{
    std::tm tm{};
    tm.tm_year = civil.year - 1900;
    tm.tm_mon = civil.month - 1;
    tm.tm_mday = civil.day;
    tm.tm_hour = civil.hour;
    tm.tm_min = civil.minute;
    tm.tm_sec = civil.second;
    tm.tm_wday = static_cast<int>(
        std::chrono::weekday{sys_days{year{civil.year} / civil.month / civil.day}}.c_encoding());
    tm.tm_isdst = -1;
    locale_t locale = UserTimeLocale();
    if (locale == static_cast<locale_t>(nullptr))
        return kInvalidDateTime;
    wchar_t buffer[256];
    const std::size_t length = wcsftime_l(buffer, std::size(buffer), format, &tm, locale);
    if (length == 0)
        return kInvalidDateTime;
    return WideToUtf8(buffer, length);
}

} // namespace

bool OleDateFromCivil(const CivilTime& civil, double& date)
{
    // Every field is checked before a date is built from it: the calendar
    // types keep a day in eight bits, so day 285 would read as day 29.
    if (civil.month < 1 || civil.month > 12 || civil.day < 1 || civil.day > 31 || civil.hour < 0 ||
        civil.hour > 23 || civil.minute < 0 || civil.minute > 59 || civil.second < 0 || civil.second > 59 ||
        civil.year < 100 || civil.year > 9999)
        return false;
    const year_month_day ymd{year{civil.year}, month{static_cast<unsigned>(civil.month)},
                             day{static_cast<unsigned>(civil.day)}};
    if (!ymd.ok())
        return false;
    date = JoinOleDate(DayNumber(ymd), civil.hour * 3600 + civil.minute * 60 + civil.second);
    return true;
}

bool CivilFromOleDate(double date, CivilTime& civil)
{
    int64_t dayNumber = 0;
    int64_t seconds = 0;
    if (!SplitOleDate(date, dayNumber, seconds))
        return false;
    const year_month_day ymd = DateOfDayNumber(dayNumber);
    civil.year = static_cast<int>(ymd.year());
    civil.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    civil.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    civil.hour = static_cast<int>(seconds / 3600);
    civil.minute = static_cast<int>(seconds / 60 % 60);
    civil.second = static_cast<int>(seconds % 60);
    return true;
}

double OleDateFromUnixTime(int64_t unixSeconds)
{
    // Floor division keeps times before 1970 on the right calendar day.
    int64_t days = unixSeconds / kSecondsPerDay;
    int64_t seconds = unixSeconds % kSecondsPerDay;
    if (seconds < 0) {
        seconds += kSecondsPerDay;
        --days;
    }
    return JoinOleDate(days + kUnixEpochDay, seconds);
}

bool UnixTimeFromOleDate(double date, int64_t& unixSeconds)
{
    int64_t dayNumber = 0;
    int64_t seconds = 0;
    if (!SplitOleDate(date, dayNumber, seconds))
        return false;
    unixSeconds = (dayNumber - kUnixEpochDay) * kSecondsPerDay + seconds;
    return true;
}

std::string FormatOleDate(double date)
{
    CivilTime civil;
    if (!CivilFromOleDate(date, civil))
        return kInvalidDateTime;
    const bool midnight = civil.hour == 0 && civil.minute == 0 && civil.second == 0;
    const bool dayZero = civil.year == 1899 && civil.month == 12 && civil.day == 30;
    if (midnight)
        return FormatCivil(civil, L"%x");
    if (dayZero)
        return FormatCivil(civil, L"%X");
    return FormatCivil(civil, L"%x %X");
}

std::string FormatLocalUnixTime(int64_t unixSeconds)
{
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (static_cast<int64_t>(t) != unixSeconds || localtime_r(&t, &tm) == nullptr)
        return kInvalidDateTime;
    const CivilTime civil{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour, tm.tm_min, tm.tm_sec};
    double date = 0;
    if (!OleDateFromCivil(civil, date))
        return kInvalidDateTime;
    return FormatOleDate(date);
}

} // namespace platform

#pragma once
// OLE automation dates: days since 30 December 1899 as a double, the time of
// day in the fraction. For dates before that day the whole part counts days
// backwards and the fraction still counts the time forwards from midnight, so
// -1.25 is 29 December 1899, 06:00 (and -0.5 is the same instant as 0.5).
// Valid dates run from 1 January 100 to 31 December 9999.

#include <cstdint>
#include <string>

namespace platform {

// A calendar date and time of day, without a time zone.
struct CivilTime {
    int year = 1899;
    int month = 12;   // 1..12
    int day = 30;     // 1..31
    int hour = 0;     // 0..23
    int minute = 0;   // 0..59
    int second = 0;   // 0..59
};

// The text the formatting gives for a date it cannot show.
inline constexpr const char* kInvalidDateTime = "Invalid DateTime";

// False when a field is out of its range or the date lies outside 100..9999.
bool OleDateFromCivil(const CivilTime& civil, double& date);
// Rounds to the nearest second. False for NaN or a date outside the valid range.
bool CivilFromOleDate(double date, CivilTime& civil);

// Unix seconds (UTC) to an OLE date and back, without any time-zone shift.
// The conversion back rounds to the nearest second and fails outside the range.
double OleDateFromUnixTime(int64_t unixSeconds);
bool UnixTimeFromOleDate(double date, int64_t& unixSeconds);

// The date as the user's locale (LC_TIME of the environment) writes it, in
// UTF-8: date and time; the date alone when the time is midnight; the time
// alone when the whole-day part is 0. kInvalidDateTime when it can't be shown.
std::string FormatOleDate(double date);

// Unix seconds shown in the local time zone, formatted as FormatOleDate does.
std::string FormatLocalUnixTime(int64_t unixSeconds);

} // namespace platform

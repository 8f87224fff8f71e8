/*
 * Checks conversions between calendar fields, OLE dates and Unix seconds, as well as how OLE dates
 * and local Unix times are formatted. An OLE date counts days from 1899-12-30 in its whole part
 * and the time of day in its fraction. That fraction counts forwards even when the whole part is
 * negative. Valid dates run from year 100 to 9999. Every function must refuse anything outside
 * that range and any invalid field, and formatting then returns kInvalidDateTime.
 */
#include "platform/dates/OleDate.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

using platform::CivilTime;
using platform::CivilFromOleDate;
using platform::FormatLocalUnixTime;
using platform::FormatOleDate;
using platform::kInvalidDateTime;
using platform::OleDateFromCivil;
using platform::OleDateFromUnixTime;
using platform::UnixTimeFromOleDate;

namespace {

// Field-by-field equality, so round trips can compare a whole CivilTime at once.
bool operator==(const CivilTime& a, const CivilTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// Renders a CivilTime as zero-padded year-month-day text, both for failure messages and for exact
// string checks.
std::string Show(const CivilTime& c)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return text;
}

} // namespace

TEST(OleDate, CalendarAndOleDateAgree)
{
    struct Case { CivilTime civil; double date; };
    // Example: -1.25 has whole part -1, which is 1899-12-29, and fraction 0.25 of a day, six
    // hours, giving 06:00. Likewise -2.75 gives 18:00 on 1899-12-28.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 12, 0, 0}, 1.5},
        {{1899, 12, 29, 6, 0, 0}, -1.25},          // whole part back, fraction forward
        {{1899, 12, 28, 18, 0, 0}, -2.75},
        {{1900, 3, 1, 0, 0, 0}, 61.0},             // 1900 is no leap year
        {{1970, 1, 1, 0, 0, 0}, 25569.0},
        {{2000, 2, 29, 18, 0, 0}, 36585.75},
        {{100, 1, 1, 0, 0, 0}, -657434.0},         // first valid day
        {{9999, 12, 31, 0, 0, 0}, 2958465.0},      // last valid day
    };
    for (const auto& c : cases) {
        // Seeded with a value no case expects, so a conversion that doesn't write its output is
        // caught.
        double date = 1e9;
        ASSERT_TRUE(OleDateFromCivil(c.civil, date)) << Show(c.civil);
        EXPECT_DOUBLE_EQ(date, c.date) << Show(c.civil);
        CivilTime back;
        ASSERT_TRUE(CivilFromOleDate(c.date, back)) << c.date;
        EXPECT_TRUE(back == c.civil) << Show(back) << " for " << c.date;
    }
}

TEST(OleDate, TimeOnBothSidesOfDayZeroCountsForwards)
{
    CivilTime a, b;
    ASSERT_TRUE(CivilFromOleDate(-0.5, a));
    ASSERT_TRUE(CivilFromOleDate(0.5, b));
    // -0.5 and 0.5 both have whole part 0, so both are noon on 1899-12-30.
    EXPECT_TRUE(a == b) << Show(a);
    EXPECT_EQ(Show(a), "1899-12-30 12:00:00");
}

TEST(OleDate, RoundsToTheNearestSecondAcrossMidnight)
{
    CivilTime c;
    // A time 0.2 seconds before midnight rounds up, and the carry moves it to the next day.
    ASSERT_TRUE(CivilFromOleDate(1.0 - 0.2 / 86400, c));
    EXPECT_EQ(Show(c), "1899-12-31 00:00:00");
    // Its whole part is -1 and its fraction about 0.99999768, so rounding carries it to midnight
    // of day 0.
    ASSERT_TRUE(CivilFromOleDate(-1.0 - (1.0 - 0.2 / 86400), c));   // day -1 at 23:59:59.8
    EXPECT_EQ(Show(c), "1899-12-30 00:00:00");
}

TEST(OleDate, RefusesWhatCannotBeADate)
{
    const CivilTime badCivil[] = {
        {99, 12, 31, 0, 0, 0}, {10000, 1, 1, 0, 0, 0}, {2001, 2, 29, 0, 0, 0},
        {2001, 13, 1, 0, 0, 0}, {2001, 1, 0, 0, 0, 0}, {2001, 1, 1, 24, 0, 0},
        {2001, 1, 1, 0, 60, 0}, {2001, 1, 1, 0, 0, 60}, {2001, 1, 1, -1, 0, 0},
        // Out-of-range days that eight bits would wrap onto a real day.
        {2024, 2, 285, 0, 0, 0}, {2024, 1, 257, 0, 0, 0}, {2024, 1, 32, 0, 0, 0}, {2024, 1, -1, 0, 0, 0},
        {2024, 1, -255, 0, 0, 0}, {2024, 1, std::numeric_limits<int>::max(), 0, 0, 0},
        {2024, 1, 1, 0, 0, std::numeric_limits<int>::min()},
    };
    for (const auto& c : badCivil) {
        double date = 0;
        EXPECT_FALSE(OleDateFromCivil(c, date)) << Show(c);
    }
    // One day before the first valid date and one day after the last, followed by values no date
    // can have.
    const double badDates[] = {-657435.0, 2958466.0, 1e300, -1e300,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    for (double d : badDates) {
        CivilTime c;
        int64_t t = 0;
        EXPECT_FALSE(CivilFromOleDate(d, c)) << d;
        EXPECT_FALSE(UnixTimeFromOleDate(d, t)) << d;
        EXPECT_EQ(FormatOleDate(d), kInvalidDateTime) << d;
    }
}

TEST(OleDate, UnixTimeRoundTrips)
{
    struct Case { int64_t unix; double date; };
    // 25569 days times 86400 seconds is 2209161600, so Unix 0 is OLE 25569 and -2209161600 is OLE
    // 0. Going back one more day and forward 21600 seconds gives -1.25.
    const Case cases[] = {
        {0, 25569.0},
        {86400 + 43200, 25570.5},
        {-86400, 25568.0},
        {-2209161600, 0.0},               // 1899-12-30
        {-2209161600 - 86400 + 21600, -1.25},
        {1700000000, 25569 + 1700000000 / 86400.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(OleDateFromUnixTime(c.unix), c.date, 1e-9) << c.unix;
        int64_t back = 0;
        ASSERT_TRUE(UnixTimeFromOleDate(OleDateFromUnixTime(c.unix), back)) << c.unix;
        EXPECT_EQ(back, c.unix);
    }
    // One second before 1970 lies on 31 December 1969, not on 1 January.
    CivilTime c;
    // -1 second is OLE 25568.9999884, whose whole part 25568 is 31 December 1969, with the time
    // near the end of that day.
    ASSERT_TRUE(CivilFromOleDate(OleDateFromUnixTime(-1), c));
    EXPECT_EQ(Show(c), "1969-12-31 23:59:59");
}

TEST(OleDate, FormatsWithTheUsersLocale)
{
    testsupport::ScopedEnv locale("LC_ALL", "C.UTF-8");
    // The C locale writes dates as %m/%d/%y and times as %H:%M:%S.
    struct Case { double date; const char* text; };
    // Day 37623 prints as 01/02/03 here. A whole number prints the date alone. A value on day 0
    // prints the time alone, and -0.75 counts as day 0 because its whole part is 0. Anything else
    // prints both.
    const Case cases[] = {
        {37623.0 + (4 * 3600 + 5 * 60 + 6) / 86400.0, "01/02/03 04:05:06"},  // date and time
        {37623.0, "01/02/03"},                                             // midnight: date alone
        {0.5, "12:00:00"},                                                 // day 0: time alone
        {-0.75, "18:00:00"},
        {0.0, "12/30/99"},                                                 // a whole number: date alone
        {-1.25, "12/29/99 06:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatOleDate(c.date), c.text) << c.date;
}

TEST(OleDate, FormatsLocalTime)
{
    testsupport::ScopedEnv locale("LC_ALL", "C.UTF-8");
    testsupport::ScopedEnv zone("TZ", "XST-2");   // two hours east of UTC
    // tzset makes the C library read the TZ value just set.
    tzset();
    EXPECT_EQ(FormatLocalUnixTime(0), "01/01/70 02:00:00");
    // 22 * 3600 seconds is local midnight on 2 January, so only the date prints.
    EXPECT_EQ(FormatLocalUnixTime(22 * 3600), "01/02/70");
    // This is 23:00 UTC on 1899-12-29, which is 01:00 local on day 0, so only the time prints.
    EXPECT_EQ(FormatLocalUnixTime(-2209161600 - 7200 + 3600), "01:00:00");
    // Extremes that can't be converted must be refused rather than wrap around.
    EXPECT_EQ(FormatLocalUnixTime(std::numeric_limits<int64_t>::max()), kInvalidDateTime);
    EXPECT_EQ(FormatLocalUnixTime(std::numeric_limits<int64_t>::min()), kInvalidDateTime);
    EXPECT_EQ(FormatLocalUnixTime(253402300800), kInvalidDateTime);  // year 10000
}

TEST(OleDate, UnknownLocaleFallsBackToTheCLocale)
{
    testsupport::ScopedEnv locale("LC_ALL", "xx_NOWHERE.UTF-8");
    // An unknown locale must not change the output; it matches the C format.
    EXPECT_EQ(FormatOleDate(37623.5), "01/02/03 12:00:00");
}

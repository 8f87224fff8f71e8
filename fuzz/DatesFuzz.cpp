// The date code: a calendar date is refused unless every field is in range
// and the day exists, and one that is taken reads back equal.

#include "fuzz/FuzzSupport.h"
#include "platform/dates/OleDate.h"

#include <chrono>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    int fields[6] = {};
    // Input shorter than 24 bytes leaves the remaining fields zero, and bytes past the six ints
    // are ignored; empty input gives year 0, which both sides refuse.
    std::memcpy(fields, data, std::min(size, sizeof fields));
    const platform::CivilTime civil{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    double date = 0;
    const bool taken = platform::OleDateFromCivil(civil, date);
    // The same range rules are written out here, apart from the code under test, so that the two
    // can be compared.
    const bool inRange = civil.year >= 100 && civil.year <= 9999 && civil.month >= 1 && civil.month <= 12
                      && civil.day >= 1 && civil.day <= 31 && civil.hour >= 0 && civil.hour <= 23
                      && civil.minute >= 0 && civil.minute <= 59 && civil.second >= 0 && civil.second <= 59;
    // The short circuit means the unsigned casts only ever see in-range values; ok() then refuses,
    // for example, 31 April or 29 February 2023.
    const bool exists = inRange
                     && std::chrono::year_month_day{std::chrono::year{civil.year},
                                                    std::chrono::month{static_cast<unsigned>(civil.month)},
                                                    std::chrono::day{static_cast<unsigned>(civil.day)}}
                            .ok();
    // Acceptance must match exactly, with no extra refusals and no extra acceptances.
    FUZZ_CHECK(taken == exists);
    if (!taken)
        return 0;
    platform::CivilTime back;
    FUZZ_CHECK(platform::CivilFromOleDate(date, back));
    FUZZ_CHECK(back.year == civil.year && back.month == civil.month && back.day == civil.day);
    FUZZ_CHECK(back.hour == civil.hour && back.minute == civil.minute && back.second == civil.second);
    // The Unix seconds are turned back into a date and compared with ==, so the conversion must
    // give back the very same double.
    int64_t unix = 0;
    FUZZ_CHECK(platform::UnixTimeFromOleDate(date, unix));
    FUZZ_CHECK(platform::OleDateFromUnixTime(unix) == date);
    return 0;
}

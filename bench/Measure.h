#pragma once
// What the benchmarks share: wall-clock milliseconds, the median of rounds,
// and the check that a run really did its work.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// False (and the failed check on stderr) unless `ok`.
inline bool Check(bool ok, const char* what)
{
    if (!ok)
        std::fprintf(stderr, "CHECK FAILED: %s\n", what);
    return ok;
}

} // namespace bench

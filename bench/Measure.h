#pragma once
// What the benchmarks share: wall-clock milliseconds, the median of rounds,
// and the check that a run really did its work.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// a / b; 0 when b is not above 0.
inline double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

// Ends the program unless `ok`: times of a run that did not do its work
// would mean nothing.
inline void Require(bool ok, const char* what)
{
    if (!Check(ok, what))
        std::exit(1);
}

// The median of `rounds` timed runs; `before` (may be empty) runs untimed
// ahead of each.
inline double MedianMs(int rounds, const std::function<void()>& before, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        if (before)
            before();
        const auto start = Clock::now();
        run();
        times.push_back(Ms(start));
    }
    return Median(times);
}

} // namespace bench

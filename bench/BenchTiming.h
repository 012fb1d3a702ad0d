#pragma once
// Timing by hand, for benchmarks that time one part of an iteration beside its yardstick.
#include <algorithm>
#include <chrono>
#include <vector>

namespace DravoBench
{
template <typename Work>
double millisecondsOf (Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

inline double median (std::vector<double> samples)
{
    if (samples.empty())
        return 0.0;
    std::sort (samples.begin(), samples.end());
    const auto middle = samples.size() / 2;
    return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2.0;
}
} // namespace DravoBench

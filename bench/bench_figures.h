#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quillmar::bench {

// The value at or below which the share `p` (0 to 1) of the samples lie.
inline double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(p * double(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

inline void printFigure(const char *name, const std::vector<double> &milliseconds)
{
    std::printf("%-44s p50 %8.2f ms   p95 %8.2f ms   (%zu runs)\n", name, percentile(milliseconds, 0.5),
                percentile(milliseconds, 0.95), milliseconds.size());
}

inline void printVerdict(const char *target, bool met)
{
    std::printf("  target: %-60s %s\n", target, met ? "met" : "NOT MET");
}

} // namespace quillmar::bench

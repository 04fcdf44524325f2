#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora::benchmarks {

// The value below which the fraction p (0 to 1) of the samples lie, by nearest rank; 0.5 is the median.
inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace velmora::benchmarks

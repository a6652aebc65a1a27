// The figure the benchmarks of whole runs report: the median, which a single slow run (a
// neighbour's compile, a page-cache miss) does not move.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace bench

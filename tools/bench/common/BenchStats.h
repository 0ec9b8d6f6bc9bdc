#pragma once

#include <algorithm>
#include <vector>

namespace tolvex::bench {

// The middle of a run's measurements (the upper one of an even count), 0 for none: what a user
// sees on a machine that is busy with other work too.
inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The least of a run's measurements, 0 for none: the cost with the least interference.
inline double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

} // namespace tolvex::bench

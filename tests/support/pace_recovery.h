#pragma once
// How soon a search is back at its pace after the server last refused it, from the times its answers
// came: the tests of the key's pace and the benchmarks of whole searches read it the same way.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace kelvarn::testing {

// The time from `from` to the end of the first second after it that holds `share` of `rate` answers,
// `taken` in order; none if the pace never comes back.
inline std::optional<double> back_to_pace(const std::vector<double>& taken, double from, double rate,
                                          double share = 0.9)
{
    const double wanted = share * rate;
    for (std::size_t i = 0, j = 0; i < taken.size(); ++i) {
        if (taken[i] < from)
            continue;
        j = std::max(j, i);
        while (j < taken.size() && taken[j] < taken[i] + 1.0)
            ++j;
        if (double(j - i) >= wanted)
            return taken[i] + 1.0 - from;
    }
    return std::nullopt;
}

} // namespace kelvarn::testing

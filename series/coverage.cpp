#include "series/coverage.h"

#include <algorithm>

namespace series {

std::vector<YearRun> uncovered_years(const console::Mat<int>& iyrs, int ns) {
    std::vector<YearRun> spans;
    spans.reserve(static_cast<std::size_t>(std::max(ns, 0)));
    for (int j = 1; j <= ns; ++j) spans.push_back({iyrs(j, 1), iyrs(j, 2)});
    std::sort(spans.begin(), spans.end(),
              [](const YearRun& a, const YearRun& b) { return a.first < b.first; });
    std::vector<YearRun> gaps;
    if (spans.empty()) return gaps;
    // Sweep in order of first years: a series starting after every span so
    // far has ended leaves the years between uncovered.
    long long covered_to = spans.front().last;
    for (const YearRun& s : spans) {
        if (s.first > covered_to + 1)
            gaps.push_back({static_cast<int>(covered_to + 1), s.first - 1});
        covered_to = std::max<long long>(covered_to, s.last);
    }
    return gaps;
}

}  // namespace series

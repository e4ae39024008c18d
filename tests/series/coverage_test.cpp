// Years that no series of a set covers.
#include "series/coverage.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Spans = std::vector<std::pair<int, int>>;

// Builds the year table that uncovered_years takes, one row per span with first year, last year
// and number of years: {700, 815} becomes 700, 815, 116.
std::vector<std::pair<int, int>> gaps_of(const Spans& spans) {
    // Indices count from 1. The extra row gives even an empty list a matrix with one row.
    console::Mat<int> iyrs(static_cast<int>(spans.size()) + 1, 3, 0);
    for (std::size_t j = 0; j < spans.size(); ++j) {
        iyrs(static_cast<int>(j) + 1, 1) = spans[j].first;
        iyrs(static_cast<int>(j) + 1, 2) = spans[j].second;
        iyrs(static_cast<int>(j) + 1, 3) = spans[j].second - spans[j].first + 1;
    }
    std::vector<std::pair<int, int>> out;
    for (const series::YearRun& r : series::uncovered_years(iyrs, static_cast<int>(spans.size())))
        out.emplace_back(r.first, r.last);
    return out;
}

TEST(UncoveredYears, Cases) {
    struct Case {
        const char* what;
        Spans spans;
        Spans gaps;
    };
    // Consecutive years such as 815 and 816 leave no gap. In the last case 1000-1100 and 1050-1200
    // join to 1000-1200, so the gaps run from -99 to 999 and from 1201 to 2999.
    const Case cases[] = {
        {"no series", {}, {}},
        {"one series", {{1900, 1950}}, {}},
        {"overlapping", {{1900, 1950}, {1940, 2000}}, {}},
        {"the next series starts the year after", {{700, 815}, {816, 900}}, {}},
        {"a long series spans the short ones' gap", {{1900, 1910}, {1800, 2000}, {1950, 1960}}, {}},
        {"two groups", {{700, 815}, {1735, 1980}, {750, 800}}, {{816, 1734}}},
        {"one year alone", {{1900, 1949}, {1951, 2000}}, {{1950, 1950}}},
        {"in any order, each run once", {{3000, 3100}, {-500, -100}, {1000, 1100}, {1050, 1200}},
         {{-99, 999}, {1201, 2999}}},
    };
    for (const Case& c : cases) EXPECT_EQ(gaps_of(c.spans), c.gaps) << c.what;
}

}  // namespace

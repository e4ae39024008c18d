/*
 * Checks the plain and the depth-weighted mean and median that stats::sftest computes over one
 * series of yearly values. The tests call it through run, which sizes each span from its vector
 * and gathers the four outputs in a Result. The caller owns work because its contents after the
 * call are checked too: the weighted values in ascending order. A series without a counted year
 * has to end in a console::StopRun, not in numbers.
 */
#include "stats/sftest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "console/stop.h"

using console::Span;

namespace {

struct Result {
    float pmean, pmed, wmean, wmed;
};

Result run(const std::vector<float>& d, const std::vector<int>& depth, std::vector<float>& work) {
    // The count passed on comes from d alone, so depth and work need at least d.size() entries.
    Result r{};
    stats::sftest(Span<const float>(d.data(), static_cast<int>(d.size())),
                  Span<float>(work.data(), static_cast<int>(work.size())),
                  Span<const int>(depth.data(), static_cast<int>(depth.size())),
                  static_cast<int>(d.size()), r.pmean, r.pmed, r.wmean, r.wmed);
    return r;
}

}  // namespace

TEST(Sftest, PlainAndDepthWeightedStatistics) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> d;
        std::vector<int> depth;
        Result expect;
    };
    const Case cases[] = {
        // Weights 1, 0.5, 1: weighted values 0.1, 0.1, 0.3.
        {"worked", {0.1f, 0.2f, 0.3f}, {4, 1, 4}, {0.2f, 0.2f, 0.5f / 3.0f, 0.1f}},
        // Years without depth are never read (a not-a-number there shows it).
        {"empty years", {nan, 0.1f, 0.2f, nan, 0.3f}, {0, 4, 1, 0, 4},
         {0.2f, 0.2f, 0.5f / 3.0f, 0.1f}},
        {"full depth everywhere", {0.4f, 0.1f, 0.3f, 0.2f}, {5, 5, 5, 5}, {0.25f, 0.25f, 0.25f, 0.25f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> before = c.d;
        std::vector<float> work(c.d.size(), -1.0f);
        const Result r = run(c.d, c.depth, work);
        EXPECT_FLOAT_EQ(r.pmean, c.expect.pmean) << c.what;
        EXPECT_FLOAT_EQ(r.pmed, c.expect.pmed) << c.what;
        EXPECT_FLOAT_EQ(r.wmean, c.expect.wmean) << c.what;
        EXPECT_FLOAT_EQ(r.wmed, c.expect.wmed) << c.what;
        for (std::size_t i = 0; i < before.size(); ++i)  // d keeps its order
            EXPECT_TRUE(c.d[i] == before[i] || (c.d[i] != c.d[i] && before[i] != before[i]));
        // Order is required of the counted years alone: in the case with empty years these fill
        // the first 3 of 5 entries, and the tail is left open.
        const int counted = static_cast<int>(
            std::count_if(c.depth.begin(), c.depth.end(), [](int v) { return v > 0; }));
        EXPECT_TRUE(std::is_sorted(work.begin(), work.begin() + counted)) << c.what;
    }
}

TEST(Sftest, WorkEndsHoldingTheSortedWeightedValues) {
    const std::vector<float> d = {0.3f, 0.1f, 0.2f};
    const std::vector<int> depth = {4, 4, 1};
    std::vector<float> work(3);
    run(d, depth, work);
    // In input order the weighted values are 0.3, 0.1, 0.1, so this entry shows the sorting.
    EXPECT_FLOAT_EQ(work[0], 0.1f);
    EXPECT_FLOAT_EQ(work[1], 0.1f);  // 0.2 at half weight
    EXPECT_FLOAT_EQ(work[2], 0.3f);
}

TEST(Sftest, NoCountedYearIsAnInternalError) {
    const std::vector<float> d = {0.1f, 0.2f};
    const std::vector<int> depth = {0, 0};
    std::vector<float> work(2);
    try {
        run(d, depth, work);
        FAIL() << "expected a stop";
    } catch (const console::StopRun& s) {
        EXPECT_NE(s.message.find("sftest"), std::string::npos);
    }
}

#include "stats/lowess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/stats/console_capture.h"

using console::Span;
using console::Vec;
using stats_test::ConsoleCapture;

namespace {

Vec<float> vec(const std::vector<float>& v) {
    Vec<float> out(int(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) out(int(i) + 1) = v[i];
    return out;
}

std::vector<float> values(const Vec<float>& v, int n) {
    std::vector<float> out;
    for (int i = 1; i <= n; ++i) out.push_back(v(i));
    return out;
}

}  // namespace

TEST(Lowess, IgnoresOneGrossOutlier) {
    // Noisy values (an irregular wiggle of amplitude 0.3 about a line) with
    // one value 30 too high: the robust fit with the outlier is the fit
    // without it, within a small part of the noise, while one plain local
    // fit would be pulled up by several units there.
    const int n = 50;
    Vec<float> clean(n), y(n), ys(n), ys_clean(n);
    for (int t = 1; t <= n; ++t) clean(t) = 2.0f + 0.1f * t + 0.3f * std::sin(2.7f * t + 0.37f * t * t);
    y = clean;
    y(25) += 30.0f;
    stats::LowessWork work;
    stats::lowess(y, ys, n, 0.3f, work);
    stats::lowess(clean, ys_clean, n, 0.3f, work);
    for (int t = 1; t <= n; ++t) {
        EXPECT_NEAR(ys(t), ys_clean(t), 0.05f) << t;
        EXPECT_NEAR(ys_clean(t), 2.0f + 0.1f * t, 0.3f) << t;
    }
}

TEST(Lowess, AnExactFitAtHalfThePointsKeepsTheFirstFit) {
    // Zeros with one value of 50: the first fit is exact (0) at all but the
    // three points whose neighbourhood weights the 50, so the median
    // absolute residual is 0 and no robustness weights can be formed. The
    // first fit stays: at the 50 itself the tricube weights 1 and
    // (1 - (1/2)^3)^3 of its neighbours give 50 / (1 + 2 (7/8)^3).
    const int n = 40;
    Vec<float> y(n, 0.0f), ys(n);
    y(10) = 50.0f;
    stats::LowessWork work;
    stats::lowess_points(y, ys, n, 5, work);
    EXPECT_NEAR(ys(10), 50.0 / (1.0 + 2.0 * std::pow(7.0 / 8.0, 3)), 1.0e-4);
    EXPECT_EQ(ys(8), 0.0f);
    EXPECT_EQ(ys(20), 0.0f);
}

TEST(Lowess, FractionGivesTheTruncatedNeighbourhoodWithinTwoToN) {
    const int n = 50;
    Vec<float> y(n);
    for (int t = 1; t <= n; ++t) y(t) = std::sin(0.4f * t) + 0.02f * t;
    struct Case {
        float f;
        int ns;
    };
    const Case cases[] = {{0.3f, 15},  {0.319f, 15}, {0.02f, 2},  {-0.5f, 2},
                          {1.0f, 50},  {7.5f, 50},   {std::numeric_limits<float>::quiet_NaN(), 2}};
    stats::LowessWork work;
    for (const Case& c : cases) {
        Vec<float> by_fraction(n), by_points(n);
        stats::lowess(y, by_fraction, n, c.f, work);
        stats::lowess_points(y, by_points, n, c.ns, work);
        EXPECT_EQ(values(by_fraction, n), values(by_points, n)) << "f = " << c.f;
    }
}

TEST(Lowess, FewPointsReturnTheValues) {
    Vec<float> y = vec({4.5f}), ys(1, 0.0f);
    stats::LowessWork work;
    stats::lowess(y, ys, 1, 0.5f, work);
    EXPECT_EQ(ys(1), 4.5f);
    // A straight line is reproduced by every local line.
    Vec<float> line = vec({1.0f, 3.0f, 5.0f, 7.0f}), out(4);
    stats::lowess(line, out, 4, 0.5f, work);
    for (int t = 1; t <= 4; ++t) EXPECT_NEAR(out(t), line(t), 1.0e-5f);
}

TEST(Msmoor, RepeatsRunningMediansUntilTheyStop) {
    // Span 3 over 1 5 2 8 3: medians 2 5 3 with the ends copied, then
    // 2 2 3 3 3, then no change.
    Vec<float> x = vec({1, 5, 2, 8, 3}), y(5), work(5);
    int k = 3, passes = 0, ierr = -1;
    stats::msmoor(x, y, work, 5, k, passes, ierr, 9001);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(values(y, 5), (std::vector<float>{2, 2, 3, 3, 3}));
    EXPECT_EQ(values(x, 5), (std::vector<float>{2, 2, 3, 3, 3}));  // the second pass

    Vec<float> once = vec({1, 5, 2, 8, 3}), one(5);
    stats::msmoo(once, one, work, 5, 3, ierr, 9001);
    EXPECT_EQ(values(one, 5), (std::vector<float>{2, 2, 5, 3, 3}));
}

TEST(Msmoor, InputErrorsAndTheSpanVariable) {
    struct Case {
        int n, k;
        int ierr, k_after;
    };
    const Case cases[] = {
        {5, 4, 0, 3},         // an even span is lowered in the caller's variable
        {3, 5, 1, 5},         // longer than the series
        {4, 6, 1, 5},         // the length is tested before the lowering
        {9002, 3, 1, 3},      // longer than the capacity
        {5, 9002, 2, 9001},   // span above the capacity
        {5, 0, 3, -1},        // a span of 0 reports error 3
        {5, -2, 3, -3},
    };
    for (const Case& c : cases) {
        Vec<float> x(9002, 1.0f), y(9002, 0.0f), work(9002);
        int k = c.k, passes = -1, ierr = -1;
        ConsoleCapture console;
        stats::msmoor(x, y, work, c.n, k, passes, ierr, 9001);
        EXPECT_EQ(ierr, c.ierr) << c.n << " " << c.k;
        EXPECT_EQ(k, c.k_after) << c.n << " " << c.k;
        if (c.ierr == 0) {
            EXPECT_EQ(console.text(), "");
        } else {
            EXPECT_EQ(console.text(), "\n input error " + std::to_string(c.ierr) + " in msmoor.\n \n");
            EXPECT_EQ(y(1), 0.0f);  // nothing smoothed
        }
    }
    // One pass alone refuses an even span.
    Vec<float> x(5, 1.0f), y(5, 0.0f), work(5);
    int ierr = 0;
    ConsoleCapture console;
    stats::msmoo(x, y, work, 5, 2, ierr, 9001);
    EXPECT_EQ(ierr, 3);
    EXPECT_EQ(console.text(), "\n input error 3 in msmoo.\n \n");
}

TEST(Msmoor, StopsAfterTenPasses) {
    // Alternating values: every pass flips the inside and lengthens the flat
    // ends by one value only, so 40 values need far more than ten passes.
    const int n = 40;
    Vec<float> x(n), y(n), work(n);
    for (int t = 1; t <= n; ++t) x(t) = float(t % 2);
    int k = 3, passes = 0, ierr = 0;
    ConsoleCapture console;
    stats::msmoor(x, y, work, n, k, passes, ierr, 9001);
    EXPECT_EQ(ierr, 20);
    EXPECT_EQ(passes, 10);
    EXPECT_EQ(console.text(), "\n *** maximum iterations reached in msmoor ***\n");
    EXPECT_EQ(values(x, n), values(y, n));  // x received the tenth pass too
    EXPECT_EQ(y(1), y(11));                 // ten values flat at each end
    EXPECT_NE(y(12), y(13));
}

TEST(Sort, SortsAscending) {
    const std::vector<std::vector<float>> cases = {
        {2, 1},
        {1, 2, 3, 4},
        {4, 3, 2, 1},
        {3, 1, 3, 1, 3},
        {0.5f, -1, 7, 7, -3, 2.5f, 0, 9, -1},
    };
    for (const auto& c : cases) {
        Vec<float> a = vec(c);
        stats::sort(a.size(), a);
        std::vector<float> expect = c;
        std::sort(expect.begin(), expect.end());
        EXPECT_EQ(values(a, a.size()), expect);
    }
}

/*
 * Checks series moments, their depth-masked variant, a plain mean and integer extremes against
 * numbers worked by hand. Vectors reach the routines as pointer-and-length spans. A statistic that
 * cannot be formed is expected as one shared marker value, not as an error. The plain mean
 * differs: with no values it writes to the console and stops the run by an exception, so that test
 * captures the console before the call.
 */
#include "stats/moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "console/stop.h"
#include "tests/stats/console_capture.h"

using console::Span;
using stats::Moments;

namespace {

Span<const float> view(const std::vector<float>& v) {
    return Span<const float>(v.data(), static_cast<int>(v.size()));
}

// The checks below compare this marker with itself, so it has to be an ordinary value: a NaN would
// fail them.
constexpr float X = stats::moment_missing;

}  // namespace

TEST(Moment, WorkedCases) {
    struct Case {
        const char* what;
        std::vector<float> x;
        Moments m;  // ave adev sdev var skew curt msens ar1
    };
    // For 2, 4 the variance is (1 + 1) / 1 = 2, msens is |4 - 2| / 3, and ar1 is the product -1
    // over the population variance 1, divided by n = 2.
    const Case cases[] = {
        {"2, 4", {2, 4}, {3, 1, std::sqrt(2.0f), 2, 0, 0.25f, 2.0f / 3.0f, -0.5f}},
        {"constant", {5, 5, 5}, {5, 0, X, 0, X, X, 0, X}},
        {"one value", {7}, {7, X, X, X, X, X, X, X}},
        {"none", {}, {X, X, X, X, X, X, X, X}},
        // Pairs (2,-2) and (-2,0) have means 0 and -1: they add nothing to
        // the mean sensitivity but count in its divisor 3; (0,2) adds 2.
        // (Its higher moments: the next test.)
        {"zeros and negatives", {2, -2, 0, 2}, {0.5f, 1.5f, std::sqrt(11.0f / 3.0f), 11.0f / 3.0f,
                                                 X, X, 2.0f / 3.0f, X}},
    };
    for (const Case& c : cases) {
        const Moments m = stats::moment(view(c.x), static_cast<int>(c.x.size()));
        EXPECT_FLOAT_EQ(m.ave, c.m.ave) << c.what;
        EXPECT_FLOAT_EQ(m.adev, c.m.adev) << c.what;
        EXPECT_FLOAT_EQ(m.sdev, c.m.sdev) << c.what;
        EXPECT_FLOAT_EQ(m.var, c.m.var) << c.what;
        EXPECT_FLOAT_EQ(m.msens, c.m.msens) << c.what;
        // The four-value case holds X in these three fields as a filler, so comparing them there
        // would fail.
        if (c.x.size() <= 3) {
            EXPECT_FLOAT_EQ(m.skew, c.m.skew) << c.what;
            EXPECT_FLOAT_EQ(m.curt, c.m.curt) << c.what;
            EXPECT_FLOAT_EQ(m.ar1, c.m.ar1) << c.what;
        }
    }
}

TEST(Moment, FactorsOfTheLargerSamples) {
    // x = 2, -2, 0, 2: mean 0.5, d = 1.5, -2.5, -0.5, 1.5.
    const std::vector<float> x = {2, -2, 0, 2};
    const Moments m = stats::moment(view(x), 4);
    const double var = 11.0 / 3.0, sd = std::sqrt(var);
    // The cubes sum to -9 and the fourth powers to 49.25.
    const double s3 = 2 * 3.375 - 15.625 - 0.125, s4 = 2 * 5.0625 + 39.0625 + 0.0625;
    const double f1 = std::sqrt(12.0) / 2.0 * (8.5 / 4.0 + 1.0);
    // With n = 4 this is n^2 (n + 1) / ((n - 2)(n - 1)(n - 3)), which would divide by zero at n =
    // 3.
    const double f2 = 16.0 * 5.0 / (2.0 * 3.0 * 1.0);
    EXPECT_NEAR(m.skew, s3 / (sd * sd * sd * 4.0) * f1, 1e-5);
    EXPECT_NEAR(m.curt, s4 / (var * var * 4.0) * f2, 1e-5);
    // ar1 with the population sd sqrt(var x 3 / 4) = sqrt(11 / 4).
    const double sp2 = 11.0 / 4.0;
    EXPECT_NEAR(m.ar1, (1.5 * -2.5 + -2.5 * -0.5 + -0.5 * 1.5) / sp2 / 4.0, 1e-6);
}

TEST(Moment, AlternatingSeriesHasNegativeAutocorrelation) {
    std::vector<float> x(100);
    for (int i = 0; i < 100; ++i) x[static_cast<std::size_t>(i)] = i % 2 ? 1.0f : 3.0f;
    const Moments m = stats::moment(view(x), 100);
    EXPECT_NEAR(m.ar1, -0.99f, 1e-5f);  // 99 products of -1, divided by 100
    EXPECT_NEAR(m.msens, 1.0f, 1e-6f);  // |2 / 2| at every pair
    EXPECT_NEAR(m.skew, 0.0f, 1e-6f);
}

TEST(Moment1, OnlyYearsWithDepth) {
    const std::vector<float> x = {100.0f, 2.0f, 4.0f, -50.0f, 6.0f};
    const std::vector<int> depth = {0, 3, 1, 0, 2};
    // Depth leaves 2, 4 and 6: mean 4, deviation sqrt(8 / 2) = 2. Counting 100 or -50 would move
    // both.
    const Moments m = stats::moment1(view(x), Span<const int>(depth.data(), 5), 5);
    EXPECT_FLOAT_EQ(m.ave, 4.0f);
    EXPECT_FLOAT_EQ(m.sdev, 2.0f);
    struct Case {
        std::vector<int> depth;
        float ave, sdev;
    };
    const Case cases[] = {
        {{0, 0, 1, 0, 0}, 4.0f, X},  // one year: no deviation
        {{0, 0, 0, 0, 0}, X, X},     // no year
    };
    for (const Case& c : cases) {
        const Moments r = stats::moment1(view(x), Span<const int>(c.depth.data(), 5), 5);
        EXPECT_EQ(r.ave, c.ave);
        EXPECT_EQ(r.sdev, c.sdev);
    }
    const std::vector<float> flat = {3, 3, 3};
    const std::vector<int> d3 = {1, 1, 1};
    EXPECT_EQ(stats::moment1(view(flat), Span<const int>(d3.data(), 3), 3).sdev, X);
}

TEST(Xmean2, MeanAndEmptySeries) {
    const std::vector<float> x = {1.0f, 2.0f, 6.0f};
    float xm = 0.0f;
    stats::xmean2(view(x), 3, xm);
    EXPECT_EQ(xm, 3.0f);
    stats_test::ConsoleCapture cap;
    try {
        stats::xmean2(view(x), 0, xm);
        FAIL() << "expected a stop";
    } catch (const console::StopRun& s) {
        EXPECT_TRUE(s.pause);
    }
    EXPECT_EQ(cap.text(), "\n error in xmean2: n=0\n");
}

TEST(MinimumMaximum, Extremes) {
    struct Case {
        std::vector<int> ia;
        int n, lo, hi;
    };
    // The count bounds the search, not the array length: the first two of 5, -3, 9, 0 have maximum
    // 5. A count of 0 still returns the first element, so one must exist.
    const Case cases[] = {
        {{5, -3, 9, 0}, 4, -3, 9},
        {{5, -3, 9, 0}, 2, -3, 5},
        {{7}, 1, 7, 7},
        {{7, 1}, 0, 7, 7},
    };
    for (const Case& c : cases) {
        const Span<const int> v(c.ia.data(), static_cast<int>(c.ia.size()));
        EXPECT_EQ(stats::minimum(v, c.n), c.lo);
        EXPECT_EQ(stats::maximum(v, c.n), c.hi);
    }
}

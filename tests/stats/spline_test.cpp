/*
 * Checks the smoothing spline through its three entries: spline takes one stiffness in years and
 * reports the smoothing parameter p, spline1 takes a stiffness code, and spline2 takes one
 * stiffness per row of the system. Expected curves come from theory, from a least-squares line or
 * from a separate dense solution, and some tests demand equality bit for bit. A failed fit shows
 * as a marker in the first curve value, while a series beyond the size limit throws
 * console::StopRun. The entries work in a caller-owned SplineWork, which most tests reuse from
 * call to call.
 */
#include "stats/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/stats1_workloads.h"
#include "console/stop.h"
#include "tests/stats/console_capture.h"

using console::Span;
using console::Vec;
using stats_test::ConsoleCapture;

namespace {

// Least-squares straight line through (i, y(i)), i = 1..n, in double.
std::vector<double> ls_line(const Vec<float>& y) {
    const int n = y.size();
    double sx = 0, sy = 0;
    for (int i = 1; i <= n; ++i) {
        sx += i;
        sy += y(i);
    }
    const double xm = sx / n, ym = sy / n;
    double sxx = 0, sxy = 0;
    for (int i = 1; i <= n; ++i) {
        // Centring on the mean keeps the sums small and makes the slope sxy / sxx. At least two
        // points are needed, or sxx is 0; for n = 4 the mean is 2.5 and sxx is 5.
        sxx += (i - xm) * (i - xm);
        sxy += (i - xm) * (y(i) - ym);
    }
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) f[static_cast<std::size_t>(i - 1)] = ym + sxy / sxx * (i - xm);
    return f;
}

// Goes through spline1, so stiff is a code and not always a number of years: 8 means 20 years and
// 9 a stiffness that grows along the series, as EntriesAgreeOnTheSameStiffnesses shows.
Vec<float> fit(const Vec<float>& y, int stiff, stats::SplineWork& work) {
    Vec<float> curve(y.size(), 0.0f);
    stats::spline1(y.size(), y.span(), curve.span(), stiff, work);
    return curve;
}

// Stricter than comparing with ==: 0.0 and -0.0 count as different, and equal not-a-number
// patterns count as the same. The sizes are compared first so that memcmp stays inside both
// arrays.
bool same_bits(const Vec<float>& a, const Vec<float>& b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), sizeof(float) * static_cast<std::size_t>(a.size())) == 0;
}

}  // namespace

TEST(Spline, FailedMeansExactlyOneOfTheMarkers) {
    struct Case {
        float first;
        bool failed;
    };
    // The value -9998.5 lies between the two markers, so a test for a range instead of the two
    // exact values would be caught here.
    const Case cases[] = {{stats::spline_too_few, true}, {stats::spline_no_fit, true},
                          {-9998.5f, false},          {-10000.0f, false},
                          {-9997.0f, false},          {0.0f, false}};
    for (const Case& c : cases) {
        console::Vec<float> curve(3, 1.0f);
        curve(1) = c.first;
        EXPECT_EQ(stats::spline_failed(curve), c.failed) << c.first;
    }
    // What a spline of too few points leaves is recognised.
    auto work = std::make_unique<stats::SplineWork>();
    console::Vec<float> y(3, 1.0f), curve(3, 0.0f);
    float p = 0.0f;
    stats::spline(3, y, curve, p, 10, *work);
    EXPECT_TRUE(stats::spline_failed(curve));
}

TEST(Spline, HalfAmplitudeAtTheStiffnessPeriod) {
    // The response of the spline to a cycle of S years is p Q / (|D|^2 + p Q)
    // with |D|^2 = (2 - 2 cos w)^2 and Q = (4 + 2 cos w) / 3; the chosen p
    // makes it exactly 1/2, which the middle of a long series shows.
    stats::SplineWork work;
    for (int S : {10, 20, 32, 50}) {
        // Sixty cycles leave twenty on each side of the part measured. For S = 10 that is n = 600,
        // measured over i = 201 to 400.
        const int n = 60 * S;
        Vec<float> y(n);
        const double w = 2.0 * std::numbers::pi / S;
        for (int i = 1; i <= n; ++i) y(i) = static_cast<float>(std::sin(w * i));
        const Vec<float> curve = fit(y, S, work);
        double ss = 0, sc = 0, cc = 0;
        for (int i = 20 * S + 1; i <= 40 * S; ++i) {  // whole cycles far from both ends
            // Over whole cycles the products of sine and cosine sum to 0, so sc / ss is the
            // amplitude in phase with the input. The squares of sine and cosine have equal sums,
            // which lets cc / ss measure the part out of phase.
            ss += std::sin(w * i) * std::sin(w * i);
            sc += curve(i) * std::sin(w * i);
            cc += curve(i) * std::cos(w * i);
        }
        EXPECT_NEAR(sc / ss, 0.5, 2e-5) << "S = " << S;
        EXPECT_NEAR(cc / ss, 0.0, 2e-5) << "S = " << S;  // no shift of phase
    }
}

TEST(Spline, StraightLinesAndConstantsAreReproducedExactly) {
    // One work area serves all lengths and stiffnesses in turn, so values left from a longer
    // series must not leak into a shorter one.
    stats::SplineWork work;
    for (int stiff : {1, 2, 3, 20, -20, 5000}) {
        for (int n : {4, 5, 40}) {
            Vec<float> line(n), flat(n, 1.75f);
            // Steps of 0.25 are exact in float, so every second difference is exactly 0. The
            // right-hand side and its solution then vanish, and the curve is y with nothing
            // subtracted, which is why equality of bits can be asked for.
            for (int i = 1; i <= n; ++i) line(i) = 3.0f + 0.25f * static_cast<float>(i);
            EXPECT_TRUE(same_bits(fit(line, stiff, work), line)) << stiff << " " << n;
            EXPECT_TRUE(same_bits(fit(flat, stiff, work), flat)) << stiff << " " << n;
        }
    }
}

TEST(Spline, StiffnessOneAndVeryStiffGiveTheLeastSquaresLine) {
    stats::SplineWork work;
    for (int n : {4, 5, 13, 200}) {
        const Vec<float> y = stats1_workloads::ring_series(n);
        const std::vector<double> line = ls_line(y);
        // Stiffness 1 gives cos = 1 and so p = 0; a million years gives a p below 1e-21. Both
        // leave nothing but the straight line.
        for (int stiff : {1, 1000000}) {
            const Vec<float> curve = fit(y, stiff, work);
            for (int i = 1; i <= n; ++i)
                EXPECT_NEAR(curve(i), line[static_cast<std::size_t>(i - 1)], 2e-5)
                    << "n " << n << " stiffness " << stiff << " i " << i;
        }
    }
}

TEST(Spline, ShortStiffnessFollowsTheData) {
    // Stiffness 2 (p = 24) keeps a 10-year cycle at over 99 % of its amplitude.
    stats::SplineWork work;
    Vec<float> y(300);
    for (int i = 1; i <= 300; ++i) y(i) = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 10.0));
    const Vec<float> curve = fit(y, 2, work);
    // The absolute 1e-5 is needed where the sine crosses zero and the relative tolerance shrinks
    // to almost nothing.
    for (int i = 100; i <= 200; ++i) EXPECT_NEAR(curve(i), y(i), 0.01 * std::fabs(y(i)) + 1e-5);
}

TEST(Spline, SmoothingParameterOfAStiffness) {
    struct Case {
        int stiff;
        float p;
    };
    const double c20 = std::cos(2.0 * std::numbers::pi / 20.0);
    // All rows follow p = 6 (cos - 1)^2 / (cos + 2) with cos taken at 2 pi / stiffness. For 2
    // years cos = -1 gives 6 x 4 / 1 = 24; for 4 years cos = 0 gives 3, which makes |D|^2 = 4 and
    // p Q = 3 x 4/3 = 4, hence the response of 1/2.
    const Case cases[] = {
        {1, 0.0f},
        {2, 24.0f},
        {3, 6.0f * 2.25f / 1.5f},  // cos = -1/2
        {4, 6.0f / 2.0f},          // cos = 0
        {20, static_cast<float>(6.0 * (c20 - 1) * (c20 - 1) / (c20 + 2))},
        {-20, static_cast<float>(6.0 * (c20 - 1) * (c20 - 1) / (c20 + 2))},
    };
    stats::SplineWork work;
    const Vec<float> y = stats1_workloads::ring_series(30);
    for (const Case& c : cases) {
        Vec<float> curve(30);
        float p = -1.0f;
        stats::spline(30, y.span(), curve.span(), p, c.stiff, work);
        // The tolerance is relative, so stiffness 1 must give exactly 0; the starting value -1
        // would reveal a p that was never set.
        EXPECT_NEAR(p, c.p, 1e-6f * c.p) << "stiffness " << c.stiff;
    }
    Vec<float> a(30), b(30);
    float p;
    stats::spline(30, y.span(), a.span(), p, 20, work);
    stats::spline(30, y.span(), b.span(), p, -20, work);
    EXPECT_TRUE(same_bits(a, b));  // a negative stiffness is its absolute value
}

TEST(Spline, EntriesAgreeOnTheSameStiffnesses) {
    stats::SplineWork work;
    const int n = 12;
    const Vec<float> y = stats1_workloads::ring_series(n);
    auto by_rows = [&](std::vector<int> s) {
        Vec<float> curve(n);
        // There is one stiffness for each second difference, so s must hold at least n - 2 = 10
        // entries.
        stats::spline2(n, y.span(), curve.span(), Span<const int>(s.data(), n - 2), work);
        return curve;
    };
    auto by_one = [&](int s) {
        Vec<float> curve(n);
        float p;
        stats::spline(n, y.span(), curve.span(), p, s, work);
        return curve;
    };
    EXPECT_TRUE(same_bits(fit(y, 8, work), by_one(20)));  // code 8: 20 years
    // Code 9 starts at 9 years and adds one per row until it reaches 12, here the length of the
    // series.
    EXPECT_TRUE(same_bits(fit(y, 9, work), by_rows({9, 10, 11, 12, 12, 12, 12, 12, 12, 12})));
    EXPECT_TRUE(same_bits(fit(y, 15, work), by_one(15)));
    EXPECT_TRUE(same_bits(by_rows(std::vector<int>(10, 7)), by_one(7)));
    // Stiffer rows towards the end smooth the end more than the start.
    const Vec<float> growing = by_rows({5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    // Both curves have 5 years in the first row, so the difference can only come from the later
    // rows.
    EXPECT_FALSE(same_bits(growing, by_one(5)));
}

TEST(Spline, RowStiffnessesSolveTheirOwnSystem) {
    // spline2 against a dense elimination of the system itself: row i has
    // 1, -4 + p(i)/3, 6 + 4 p(i)/3 left of and on its diagonal, the upper
    // triangle mirrors the lower one (the coupling of rows i-1 and i is row
    // i's), the right-hand side is the second difference of y, and the curve
    // is y minus the second difference of the solution.
    const int n = 25, m = n - 2;
    const Vec<float> y = stats1_workloads::ring_series(n);
    std::vector<int> s(m);
    // Neighbouring rows get clearly different stiffnesses between 3 and 13 years: i = 0 gives 3
    // years and p = 9, i = 2 gives 13 years and p near 0.027. A mix-up of rows in the coupling
    // terms would therefore show.
    for (int i = 0; i < m; ++i) s[static_cast<std::size_t>(i)] = 3 + (i * 5) % 11;  // p from 0.01 to 6
    // The extra column m carries the right-hand side, so the elimination below treats it together
    // with the matrix.
    std::vector<std::vector<long double>> a(m, std::vector<long double>(m + 1, 0.0L));
    for (int i = 0; i < m; ++i) {
        const long double c = std::cos(2.0L * std::numbers::pi_v<long double> / s[static_cast<std::size_t>(i)]);
        const long double p = 6.0L * (c - 1.0L) * (c - 1.0L) / (c + 2.0L);
        auto& row = a[static_cast<std::size_t>(i)];
        row[static_cast<std::size_t>(i)] = 6.0L + 4.0L * p / 3.0L;
        // The chained assignment writes row i's coupling into the row above as well, so p of row i
        // - 1 never enters it and the matrix stays symmetric.
        if (i >= 1) row[static_cast<std::size_t>(i - 1)] = a[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(i)] = -4.0L + p / 3.0L;
        if (i >= 2) row[static_cast<std::size_t>(i - 2)] = a[static_cast<std::size_t>(i - 2)][static_cast<std::size_t>(i)] = 1.0L;
        row[static_cast<std::size_t>(m)] = static_cast<long double>(y(i + 1)) - 2.0L * y(i + 2) + y(i + 3);
    }
    for (int k = 0; k < m; ++k)
        for (int i = k + 1; i < m; ++i) {
            auto& ri = a[static_cast<std::size_t>(i)];
            const auto& rk = a[static_cast<std::size_t>(k)];
            // The factor is taken before the loop over j, which starts at k and overwrites the
            // very element the factor is made from.
            const long double f = ri[static_cast<std::size_t>(k)] / rk[static_cast<std::size_t>(k)];
            for (int j = k; j <= m; ++j) ri[static_cast<std::size_t>(j)] -= f * rk[static_cast<std::size_t>(j)];
        }
    // Two zeros on each side let one formula serve the ends too: at i = 1 it reduces to y(1) -
    // c(1), at i = n to y(n) - c(m).
    std::vector<long double> c(static_cast<std::size_t>(m + 4), 0.0L);  // c(k) at c[k + 1], zeros outside 1..m
    for (int i = m - 1; i >= 0; --i) {
        const auto& ri = a[static_cast<std::size_t>(i)];
        long double t = ri[static_cast<std::size_t>(m)];
        for (int j = i + 1; j < m; ++j) t -= ri[static_cast<std::size_t>(j)] * c[static_cast<std::size_t>(j + 2)];
        c[static_cast<std::size_t>(i + 2)] = t / ri[static_cast<std::size_t>(i)];
    }
    stats::SplineWork work;
    Vec<float> curve(n);
    stats::spline2(n, y.span(), curve.span(), Span<const int>(s.data(), m), work);
    for (int i = 1; i <= n; ++i) {
        const long double expect = y(i) - (c[static_cast<std::size_t>(i - 1)] - 2.0L * c[static_cast<std::size_t>(i)] +
                                           c[static_cast<std::size_t>(i + 1)]);
        EXPECT_NEAR(curve(i), static_cast<double>(expect), 1e-6 * std::fabs(static_cast<double>(expect)))
            << "i " << i;
    }
}

TEST(Spline, FailureMarkers) {
    struct Case {
        const char* what;
        int n;
        std::vector<int> s;  // row stiffnesses (spline2)
        float marker;
        const char* message;
    };
    // Each s has n - 2 entries. In the last case the row of 2 years has p = 24, so its diagonal is
    // 6 + 32 = 38 and its coupling to the row above -4 + 8 = 4, among rows with 6 and -4.
    const Case cases[] = {
        {"three points", 3, {5}, -9998.0f, ""},
        {"a row of stiffness 0", 10, {5, 5, 5, 5, 0, 5, 5, 5}, -9999.0f,
         ">> sbr spline: stiffness of 0 years in row 5\n"},
        // A stiff row between unstiff ones leaves the system indefinite.
        {"indefinite system", 13, {1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1}, -9999.0f,
         ">> sbr spline: matrix not positive definite\n"},
    };
    stats::SplineWork work;
    for (const Case& c : cases) {
        const Vec<float> y = stats1_workloads::ring_series(c.n);
        // The fill value 42 shows that a failure writes the marker and leaves the rest of the
        // curve untouched.
        Vec<float> curve(c.n, 42.0f);
        ConsoleCapture cap;
        stats::spline2(c.n, y.span(), curve.span(), Span<const int>(c.s.data(), static_cast<int>(c.s.size())), work);
        EXPECT_EQ(curve(1), c.marker) << c.what;
        for (int i = 2; i <= c.n; ++i) EXPECT_EQ(curve(i), 42.0f) << c.what;
        EXPECT_EQ(cap.text(), c.message) << c.what;
    }
    // The one-stiffness entries: p is left alone when nothing is fitted.
    const Vec<float> y = stats1_workloads::ring_series(10);
    Vec<float> curve(10, 42.0f);
    float p = 7.0f;
    ConsoleCapture cap;
    stats::spline(10, y.span(), curve.span(), p, 0, work);
    EXPECT_EQ(curve(1), -9999.0f);
    EXPECT_EQ(p, 7.0f);
    stats::spline(3, y.span(), curve.span(), p, 20, work);
    EXPECT_EQ(curve(1), -9998.0f);
    EXPECT_EQ(p, 7.0f);
    // Clears the marker of the previous call, so the one found next must come from spline1.
    curve(1) = 42.0f;
    stats::spline1(10, y.span(), curve.span(), 0, work);
    EXPECT_EQ(curve(1), -9999.0f);
}

TEST(Spline, TooLongSeriesStopsTheRun) {
    stats::SplineWork work;
    Vec<float> y(9002, 1.0f), curve(9002);
    ConsoleCapture cap;
    EXPECT_THROW(stats::spline1(9002, y.span(), curve.span(), 20, work), console::StopRun);
    EXPECT_EQ(cap.text(),
              "\n"
              " *** series too long for spline subroutine ***\n"
              "  *** enlarge mxy parameter in subroutine ***\n"
              "\n");
    // 9001 points still fit.
    Vec<float> y9001(9001, 1.0f), c9001(9001);
    stats::spline1(9001, y9001.span(), c9001.span(), 20, work);
    // A constant series comes back unchanged, so the last point shows that the curve was filled to
    // its full length.
    EXPECT_EQ(c9001(9001), 1.0f);
}

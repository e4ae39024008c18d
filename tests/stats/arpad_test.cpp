/*
 * Checks how a series is padded by autoregressive prediction, in three layers: memcof estimates
 * coefficients and residual variance, extend fills the cells beside the values from given
 * coefficients, and arpad takes a raw series to a padded one. Expected numbers come from hand
 * calculation, from simulated series with known coefficients, and from a sine wave. Vec counts
 * from 1, so loops over std::vector tables subtract 1 from the index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bench/index_sets.h"
#include "console/arrays.h"
#include "console/stop.h"
#include "stats/arpad.h"
#include "tests/stats/console_capture.h"

using console::Span;
using console::Vec;
using stats::ArpadWork;

namespace {

Vec<float> vec(std::initializer_list<float> v) {
    Vec<float> out(static_cast<int>(v.size()));
    int i = 1;
    for (float f : v) out(i++) = f;
    return out;
}

}  // namespace

// Burg by hand. Order 1 on (1, 2): k = 2 x 2 x 1 / (4 + 1) = 0.8, pm =
// 2.5 x (1 - 0.64). Order 2 on (1, 2, 3): k1 = 16/18; errors of order 1
// f3 = 3 - 2 k1, b2 = 1 - 2 k1; k2 = 2 f3 b2 / (f3^2 + b2^2);
// cof = (k1 - k2 k1, k2); pm = 14/3 (1 - k1^2)(1 - k2^2).
TEST(Memcof, HandWorkedBurgCoefficients) {
    ArpadWork work;
    Vec<double> cof(2);
    double pm = 0;
    EXPECT_TRUE(stats::memcof(vec({1, 2}).span(), 2, 1, pm, cof.span(), work));
    EXPECT_NEAR(cof(1), 0.8, 1e-12);
    EXPECT_NEAR(pm, 0.9, 1e-12);

    // The numerator is 2 (1 x 2 + 2 x 3) = 16 and the denominator (1 + 4) + (4 + 9) = 18.
    const double k1 = 16.0 / 18.0;
    const double f3 = 3 - 2 * k1, b2 = 1 - 2 * k1;
    const double k2 = 2 * f3 * b2 / (f3 * f3 + b2 * b2);
    // The same work area serves a second, longer call, so values left by the first must not leak
    // into this result.
    EXPECT_TRUE(stats::memcof(vec({1, 2, 3}).span(), 3, 2, pm, cof.span(), work));
    EXPECT_NEAR(cof(1), k1 - k2 * k1, 1e-12);
    EXPECT_NEAR(cof(2), k2, 1e-12);
    EXPECT_NEAR(pm, 14.0 / 3.0 * (1 - k1 * k1) * (1 - k2 * k2), 1e-12);
}

// Order 0 leaves no stage to run: the routine's "never get here" pause.
TEST(Memcof, OrderZeroPausesAndGivesTheMeanSquare) {
    ArpadWork work;
    // The filler 7 shows below that order 0 leaves the coefficients untouched.
    Vec<double> cof(1, 7.0);
    double pm = 0;
    stats_test::ConsoleCapture cap("\n");
    EXPECT_FALSE(stats::memcof(vec({1, 3}).span(), 2, 0, pm, cof.span(), work));
    EXPECT_EQ(cap.text(), " never get here\n");
    // With no coefficient to reduce it, pm stays (1 + 9) / 2 = 5.
    EXPECT_EQ(pm, 5.0);
    EXPECT_EQ(cof(1), 7.0);
}

// Burg's coefficients of long autoregressive series come back close to the
// true ones (standard error about sqrt((1 - phi^2) / n)).
TEST(Memcof, RecoversAutoregressiveCoefficients) {
    const struct {
        std::vector<double> phi;
    } cases[] = {{{0.6}}, {{0.5, -0.3}}, {{-0.4}}};
    for (const auto& c : cases) {
        const int n = 5000;
        const int m = static_cast<int>(c.phi.size());
        testsets::Rng rng(99 + m);
        Vec<float> x(n);
        std::vector<double> past(static_cast<std::size_t>(m), 0.0);
        // The steps up to t = 0 are thrown away: they let the series forget its start from zeros
        // before values are stored.
        for (int t = -200; t <= n; ++t) {
            double v = rng.normal();
            for (int j = 0; j < m; ++j) v += c.phi[static_cast<std::size_t>(j)] * past[static_cast<std::size_t>(j)];
            // Shifting runs from the oldest value down, because the other direction would copy the
            // newest value into every slot.
            for (int j = m - 1; j > 0; --j) past[static_cast<std::size_t>(j)] = past[static_cast<std::size_t>(j - 1)];
            past[0] = v;
            if (t >= 1) x(t) = static_cast<float>(v);
        }
        ArpadWork work;
        Vec<double> cof(m);
        double pm = 0;
        EXPECT_TRUE(stats::memcof(x.span(), n, m, pm, cof.span(), work));
        for (int j = 1; j <= m; ++j)
            EXPECT_NEAR(cof(j), c.phi[static_cast<std::size_t>(j - 1)], 0.04) << "coefficient " << j;
        EXPECT_NEAR(pm, 1.0, 0.06);  // the innovations' variance
    }
}

TEST(Extend, PredictsForwardsAndBackwardsFromValuesInPlace) {
    const Vec<double> cof(1, 0.5);
    // With the coefficient 0.5 each new cell is half its inner neighbour: 6 gives 3 and 1.5
    // forwards, 8 gives 4 and 2 backwards. Direction 0 fills both sides, 1 the end and -1 the
    // front. Halving is exact in float, so the checks can ask for equality.
    const struct {
        int direction;
        std::vector<float> expect;
    } cases[] = {{0, {2, 4, 8, 6, 3, 1.5f}},
                 {1, {0, 0, 8, 6, 3, 1.5f}},
                 {-1, {2, 4, 8, 6, 0, 0}}};
    for (const auto& c : cases) {
        Vec<float> xp = vec({0, 0, 8, 6, 0, 0});
        stats::extend(xp.span(), 2, 2, cof.span(), 1, c.direction);
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(xp(i), c.expect[static_cast<std::size_t>(i - 1)]) << "direction " << c.direction;
    }
}

// A sine wave is exactly autoregressive: the padding continues it on both
// sides, around its mean.
TEST(Arpad, ContinuesASineWaveAtBothEnds) {
    const int n = 60;
    Vec<float> x(n);
    for (int t = 1; t <= n; ++t) x(t) = 2.0f + std::sin(0.3f * static_cast<float>(t));
    Vec<float> xp(100, -1.0f);
    // npad is passed as a variable because arpad may lower it; np receives the padded length, here
    // 60 + 2 x 10 = 80.
    int np = 0, npad = 10;
    ArpadWork work;
    stats::arpad(x.span(), n, xp.span(), np, npad, 100, work);
    EXPECT_EQ(npad, 10);
    EXPECT_EQ(np, 80);
    for (int i = 1; i <= np; ++i) {
        // Runs from -9 to 70, so the sine is also checked at the ten padded positions on each
        // side.
        const int t = i - npad;  // position in the original series
        EXPECT_NEAR(xp(i), 2.0 + std::sin(0.3 * t), 0.02) << "t " << t;
    }
    for (int i = np + 1; i <= 100; ++i) EXPECT_EQ(xp(i), 0.0f);  // cleared to the capacity
}

TEST(Arpad, PaddingIsLimitedAndAConstantSeriesRepeatsItsValue) {
    const Vec<float> x(10, 0.7f);
    Vec<float> xp(40);
    int np = 0, npad = 20;
    ArpadWork work;
    stats::arpad(x.span(), 10, xp.span(), np, npad, 40, work);
    EXPECT_EQ(npad, 6);  // truncation of 0.67 x 10
    // The 10 values plus 6 on each side; the 20 asked for would have needed 50 cells, more than xp
    // has.
    EXPECT_EQ(np, 22);
    for (int i = 1; i <= np; ++i) EXPECT_EQ(xp(i), 0.7f);
}

TEST(Arpad, CapacityAndValuesThatAreNotNumbersStopTheRun) {
    Vec<float> x = vec({1, 3, 2, 5, 4, 6, 5, 8, 7, 9});
    ArpadWork work;
    // Ten values with 6 on each side need 22 cells. The first case offers 20; the second offers
    // 30, so that the value which is not a number is what stops it.
    const struct {
        int capacity;
        bool with_nan;
        const char* message;
    } cases[] = {{20, false, "22 padded values exceed the capacity of 20"},
                 {30, true, "value 4 of the series is not a finite number"}};
    for (const auto& c : cases) {
        Vec<float> in = x;
        if (c.with_nan) in(4) = std::numeric_limits<float>::quiet_NaN();
        Vec<float> xp(30);
        int np = 0, npad = 6;
        try {
            stats::arpad(in.span(), 10, xp.span(), np, npad, c.capacity, work);
            // Reached when nothing was thrown. ADD_FAILURE lets the loop go on to the next case,
            // where FAIL would leave the test.
            ADD_FAILURE() << "no stop";
        } catch (const console::StopRun& stop) {
            EXPECT_NE(stop.message.find(c.message), std::string::npos) << stop.message;
        }
    }
}

/*
 * Checks the growth-curve fits: gamoff scores a parameter set by its squared residuals, ametry
 * tries one move of a simplex, amoeba repeats such moves until it converges or reaches its limit,
 * and gamoeba runs a whole fit. hughdi and gexp, which obtain start values by regression, are
 * tested on exact curves with known parameters. The simplex tests fill the shared Simplex by hand,
 * and the vertices in p must agree with their objectives in y before amoeba or ametry is called.
 * Expected optima come from an independent search in double precision.
 */
#include "stats/growth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "console/stop.h"
#include "tests/stats/console_capture.h"

using console::Span;
using console::Vec;
using stats_test::ConsoleCapture;

namespace {

Vec<float> positions(int n) {
    Vec<float> t(n);
    for (int i = 1; i <= n; ++i) t(i) = float(i);
    return t;
}

// A small deterministic disturbance, so that a least-squares optimum is not
// an exact fit.
float wiggle(int t) { return 0.05f * std::sin(1.7f * float(t)) + 0.03f * std::cos(0.3f * t * t); }

// The least-squares optimum of A exp(C t) + E found without the simplex: for
// a given C the best A and E are a linear regression on exp(C t); C itself by
// golden-section search in double.
struct Optimum {
    // The parameters of A exp(C t) + E and the sum of squared residuals they leave.
    double a, c, e, sse;
};
// The bracket must not contain 0: at c = 0 every exp(c t) is 1 and the regression's denominator n
// sxx - sx^2 vanishes. The search also relies on the sum of squares having a single minimum
// between c_lo and c_hi.
Optimum exponential_optimum(const Vec<float>& y, double c_lo, double c_hi) {
    const int n = y.size();
    auto at = [&](double c) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int t = 1; t <= n; ++t) {
            const double x = std::exp(c * t);
            sx += x;
            sy += y(t);
            sxx += x * x;
            sxy += x * y(t);
        }
        const double a = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double e = (sy - a * sx) / n;
        double sse = 0;
        // A second pass is needed because the residuals depend on a and e, which are known only
        // after the sums are complete.
        for (int t = 1; t <= n; ++t) {
            const double r = a * std::exp(c * t) + e - y(t);
            sse += r * r;
        }
        return Optimum{a, c, e, sse};
    };
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double lo = c_lo, hi = c_hi;
    // Each round keeps about 0.618 of the interval, so 200 rounds shrink it far below what a
    // double can resolve.
    for (int k = 0; k < 200; ++k) {
        const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
        // The better inner point decides which end moves: if m1 is lower, the minimum cannot lie
        // beyond m2, so hi comes down to m2.
        if (at(m1).sse < at(m2).sse) hi = m2; else lo = m1;
    }
    return at(0.5 * (lo + hi));
}

}  // namespace

TEST(Gamoeba, GeneralNegativeExponentialReachesTheLeastSquaresOptimum) {
    const int n = 80;
    Vec<float> y(n);
    for (int t = 1; t <= n; ++t) y(t) = 3.0f * std::exp(-0.05f * t) + 0.5f + wiggle(t);
    const Optimum best = exponential_optimum(y, -0.2, -0.001);

    ConsoleCapture console;
    stats::Simplex s;
    // Row 1 goes in as zeros and comes back holding the best vertex, which the checks below read.
    // All five columns are set, though model 1 uses just three.
    for (int j = 1; j <= 5; ++j) s.p(1, j) = 0.0f;
    // The fit sees n values, while f has 20 more cells for the curve beyond them.
    Vec<float> ages = positions(n), f(n + 20);
    int iterations = 0;
    float fbest = 0.0f;
    stats::gamoeba(s, iterations, 1, 9001, n + 20, n, ages, y, f, fbest);

    EXPECT_LT(iterations, stats::simplex_itmax);
    EXPECT_EQ(console.text(), "");
    EXPECT_LE(fbest, best.sse * (1.0 + 1.0e-3));
    // No parameters can beat the least-squares optimum, so a value clearly below it would mean a
    // wrong objective. The small margin allows for single-precision rounding.
    EXPECT_GE(fbest, best.sse * (1.0 - 1.0e-4));
    EXPECT_NEAR(s.p(1, 1), best.a, 0.01 * std::fabs(best.a));
    EXPECT_NEAR(s.p(1, 2), best.c, 0.01 * std::fabs(best.c));
    EXPECT_NEAR(s.p(1, 3), best.e, 0.02);
    // The curve beyond the data comes from the same parameters.
    for (int t : {1, n, n + 20}) {
        const double expect = s.p(1, 1) * std::exp(double(s.p(1, 2)) * t) + s.p(1, 3);
        EXPECT_NEAR(f(t), expect, 1.0e-4) << t;
    }
    // fbest is the objective of the returned vertex.
    Vec<float> x(5);
    for (int j = 1; j <= 5; ++j) x(j) = s.p(1, j);
    // Equality is fair here: the same function gets the same float parameters again.
    EXPECT_EQ(fbest, stats::gamoff(x, 9001, n, ages, y, 1));
}

TEST(Gamoff, SumsSquaredResidualsOfEachModel) {
    // f(t) = A (t+P)^B exp(C (t+P)) + E at ages 1 and 2 against data 0.
    Vec<float> ages = positions(2), zero(2, 0.0f);
    struct Case {
        int model;
        std::vector<float> x;
        double f1, f2;
    };
    // The models differ in which parameters are free. Model 1 takes A, C, E with B and P at 0;
    // model 2 takes A, C, P, E with B at 1; model 3 has all five. The data are 0, so each residual
    // is the curve value itself: model 1 gives about 2.213^2 + 1.736^2 = 7.91.
    const std::vector<Case> cases = {
        {1, {2.0f, -0.5f, 1.0f}, 2 * std::exp(-0.5) + 1, 2 * std::exp(-1.0) + 1},
        {2, {2.0f, -0.5f, 1.0f, 1.0f}, 2 * 2 * std::exp(-1.0) + 1, 2 * 3 * std::exp(-1.5) + 1},
        {3, {2.0f, 0.5f, -0.5f, 1.0f, 1.0f}, 2 * std::sqrt(2.0) * std::exp(-1.0) + 1,
         2 * std::sqrt(3.0) * std::exp(-1.5) + 1},
    };
    for (const Case& c : cases) {
        // Slots beyond the model's own parameters stay 0.
        Vec<float> x(5, 0.0f);
        for (std::size_t j = 0; j < c.x.size(); ++j) x(int(j) + 1) = c.x[j];
        EXPECT_NEAR(stats::gamoff(x, 9001, 2, ages, zero, c.model), c.f1 * c.f1 + c.f2 * c.f2,
                    1.0e-5)
            << "model " << c.model;
    }
}

TEST(Gamoff, FatalConditionsStopTheRun) {
    Vec<float> ages = positions(3), data(3, 1.0f), x(5, 0.0f);
    {
        // Each block has its own capture, so the text of one stop does not run into the next.
        ConsoleCapture console;
        // Three values against a limit of 2.
        EXPECT_THROW(stats::gamoff(x, 2, 3, ages, data, 1), console::StopRun);
        EXPECT_EQ(console.text(), "\n in gamoff ne > nemax:          3         2\n bye.\n");
    }
    {
        ConsoleCapture console;
        x(3) = -1.5f;  // model 2: the shift P
        // At age 1 the shift of -1.5 gives 1 - 1.5 = -0.5, the first number in the message.
        EXPECT_THROW(stats::gamoff(x, 9001, 3, ages, data, 2), console::StopRun);
        EXPECT_EQ(console.text(),
                  "\n in gamoff tmd \u2264 0 at xd.-0.5000000000D+00 0.1000000000D+01\n"
                  " this is a fatal condition.\n");
    }
}

TEST(Ametry, ATrialShiftBelowZeroIsEvaluatedAtZero) {
    // Model 2 (A, C, P, E): vertices whose reflection of the worst one puts
    // the shift at -0.45.
    const int n = 10;
    Vec<float> ages = positions(n), y(n);
    for (int t = 1; t <= n; ++t) y(t) = 2.0f * t * std::exp(-0.1f * t) + 0.5f;
    stats::Simplex s;
    const float rows[5][4] = {
        {2.0f, -0.1f, 0.1f, 0.5f},
        {2.1f, -0.1f, 0.1f, 0.5f},
        {2.0f, -0.11f, 0.1f, 0.5f},
        {2.0f, -0.1f, 0.1f, 0.6f},
        {2.0f, -0.1f, 0.65f, 0.5f},  // the worst, reflected through the others' centroid
    };
    // Every row needs its objective, computed with the same model and data that ametry will use.
    for (int i = 1; i <= 5; ++i) {
        for (int j = 1; j <= 4; ++j) s.p(i, j) = rows[i - 1][j - 1];
        for (int j = 1; j <= 4; ++j) s.x(j) = s.p(i, j);
        s.y(i) = stats::gamoff(s.x, 9001, n, ages, y, 2);
    }
    // ametry expects the column sums to be ready: with them the centroid of the other vertices
    // follows from subtracting the worst row. For the shift that is (1.05 - 0.65) / 4 = 0.1.
    for (int j = 1; j <= 4; ++j) {
        s.colsum(j) = 0.0f;
        for (int i = 1; i <= 5; ++i) s.colsum(j) += s.p(i, j);
    }
    // Reflection: trial = 2 x (mean shift of the other four) - worst shift.
    const float expected_unclamped = 2.0f * (0.4f / 4.0f) - 0.65f;
    // Guards the test itself: if the rows were changed so that the reflection stayed at or above
    // 0, the clamp would no longer be exercised.
    ASSERT_LT(expected_unclamped, 0.0f);
    // Row 5 is named as the vertex to move, and the factor -1 reflects it through the centroid to
    // an equal distance on the other side.
    const float v = stats::ametry(s, 4, 5, -1.0f, 2, 9001, n, ages, y);
    EXPECT_EQ(s.trial(3), 0.0f);
    Vec<float> at_zero(5, 0.0f);
    for (int j = 1; j <= 4; ++j) at_zero(j) = s.trial(j);
    // The returned objective must belong to the clamped point and not to the shift of -0.45.
    EXPECT_EQ(v, stats::gamoff(at_zero, 9001, n, ages, y, 2));
}

TEST(Amoeba, AllZeroValuesCountAsConverged) {
    const int n = 5;
    Vec<float> ages = positions(n), zero(n, 0.0f);
    stats::Simplex s;
    // Every vertex with A = 0 and E = 0 fits data of 0 exactly.
    for (int i = 1; i <= 4; ++i) {
        s.p(i, 1) = 0.0f;
        s.p(i, 2) = -0.01f * float(i);
        s.p(i, 3) = 0.0f;
        // With the highest and lowest objective both 0, a spread measured relative to their size
        // would be 0 / 0, so this case needs its own answer.
        s.y(i) = 0.0f;
    }
    // Starts at -1 so that the 0 checked below must have been written by amoeba.
    int iterations = -1;
    stats::amoeba(s, 3, stats::simplex_tolerance, iterations, 1, 9001, n, ages, zero);
    EXPECT_EQ(iterations, 0);
}

TEST(Amoeba, AtTheIterationLimitTheBestVertexIsInRowOne) {
    // A tolerance below 0 can never be met: the method runs to its limit,
    // pauses, and still hands back the best vertex first.
    const int n = 30;
    Vec<float> ages = positions(n), y(n);
    for (int t = 1; t <= n; ++t) y(t) = 3.0f * std::exp(-0.05f * t) + 0.5f + wiggle(t);
    stats::Simplex s;
    // Three parameters need four vertices: the origin and one step along each axis. Without a step
    // in some direction the simplex would be flat and could never move that way.
    const float start[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, -0.01f, 0}, {0, 0, 0.1f}};
    for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 3; ++j) s.x(j) = s.p(i, j) = start[i - 1][j - 1];
        s.y(i) = stats::gamoff(s.x, 9001, n, ages, y, 1);
    }
    // The scripted newline answers the pause at the iteration limit.
    ConsoleCapture console("\n");
    int iterations = 0;
    stats::amoeba(s, 3, -1.0f, iterations, 1, 9001, n, ages, y);
    // The count may pass the limit, since one step can use several evaluations.
    EXPECT_GE(iterations, stats::simplex_itmax);
    EXPECT_EQ(console.text(), " itmax exceeded in amoeba\n");
    for (int i = 2; i <= 4; ++i) EXPECT_LE(s.y(1), s.y(i)) << i;
    // Row 1 and y(1) must have moved together: scoring the returned row again has to give the
    // stored objective.
    for (int j = 1; j <= 3; ++j) s.x(j) = s.p(1, j);
    EXPECT_EQ(s.y(1), stats::gamoff(s.x, 9001, n, ages, y, 1));
}

TEST(Amoeba, AnObjectiveThatCannotBeEvaluatedEndsAtTheLimit) {
    // Data that are not numbers make every vertex +infinity: every step
    // shrinks, and the shrinks must count towards the limit.
    const int n = 5;
    Vec<float> ages = positions(n), y(n, std::numeric_limits<float>::quiet_NaN());
    stats::Simplex s;
    for (int i = 1; i <= 4; ++i) {
        // Row 1 is the origin, and rows 2 to 4 each have a 1 in one column.
        for (int j = 1; j <= 3; ++j) s.x(j) = s.p(i, j) = (i == j + 1) ? 1.0f : 0.0f;
        s.y(i) = stats::gamoff(s.x, 9001, n, ages, y, 1);
        // Infinity still compares and orders, whereas every ordered comparison with a value that
        // is not a number is false and would leave the ranking of vertices meaningless.
        EXPECT_EQ(s.y(i), std::numeric_limits<float>::infinity());
    }
    ConsoleCapture console("\n");
    int iterations = 0;
    stats::amoeba(s, 3, stats::simplex_tolerance, iterations, 1, 9001, n, ages, y);
    EXPECT_GE(iterations, stats::simplex_itmax);
    EXPECT_EQ(console.text(), " itmax exceeded in amoeba\n");
}

TEST(Hughdi, RecoversExactHugershoffCurve) {
    const int n = 100, nc = 120;
    const double a = 2.0, b = 0.8, c = -0.03;
    Vec<float> ages = positions(nc), y(nc), f(nc), start(3);
    for (int t = 1; t <= nc; ++t) y(t) = float(a * std::pow(t, b) * std::exp(c * t));
    // The regression uses the first 100 positions, while f is filled to 120 and checked there too.
    // The last argument, 0, is the marker for a missing value.
    ASSERT_TRUE(stats::hughdi(ages, y, nc, n, f, start, 0.0f));
    EXPECT_NEAR(start(1), a, 1.0e-4 * a);
    EXPECT_NEAR(start(2), b, 1.0e-5);
    EXPECT_NEAR(start(3), c, 1.0e-6);
    for (int t = 1; t <= nc; ++t) EXPECT_NEAR(f(t), y(t), 2.0e-4f * y(t)) << t;
}

TEST(Hughdi, MarkerAndNonPositiveValuesAreLeftOut) {
    // Exact Hugershoff values with holes: 0 (the marker) and a negative
    // value; the regression over the rest still recovers the curve.
    const int n = 40;
    Vec<float> ages = positions(n), y(n), f(n), start(3);
    for (int t = 1; t <= n; ++t) y(t) = float(1.5 * std::pow(t, 1.2) * std::exp(-0.05 * t));
    // Position 3 equals the marker passed below; the value at position 7 does not, but it has no
    // logarithm.
    y(3) = 0.0f;
    y(7) = -2.0f;
    ASSERT_TRUE(stats::hughdi(ages, y, n, n, f, start, 0.0f));
    EXPECT_NEAR(start(2), 1.2, 1.0e-4);
    EXPECT_NEAR(start(3), -0.05, 1.0e-5);
}

TEST(Hughdi, FewerThanThreeUsablePointsGiveNoStartValues) {
    // The fillers 7 and 9 reveal any write to the curve or the start values after a refusal. In
    // logarithms the curve is ln a + b ln t + c t, with three unknowns, so the two positive values
    // cannot determine it.
    Vec<float> ages = positions(6), f(6, 7.0f), start(3, 9.0f);
    Vec<float> y(6, 0.0f);
    y(2) = 1.0f;
    y(5) = 2.0f;
    ConsoleCapture console;
    EXPECT_FALSE(stats::hughdi(ages, y, 6, 6, f, start, 0.0f));
    EXPECT_EQ(console.text(), ">> sbr hughdi: only  2 usable values, no start values\n");
    EXPECT_EQ(start(1), 9.0f);
    EXPECT_EQ(f(1), 7.0f);
}

TEST(Gexp, RecoversExactGeneralExponentialAndSkipsAZeroFirstValue) {
    const int n = 60, nc = 70;
    const double a = 0.7, c = -0.04;
    Vec<float> y(nc), f(nc), wa(nc), wv(nc), start(2);
    for (int t = 1; t <= nc; ++t) y(t) = float(a * t * std::exp(c * t));
    y(1) = 0.0f;
    ASSERT_TRUE(stats::gexp(y, nc, n, f, wa, wv, start, 0.0f));
    EXPECT_NEAR(start(1), a, 1.0e-5);
    // gexp returns the decay rate with its sign turned, 0.04 for c = -0.04, whereas hughdi returns
    // c as it stands.
    EXPECT_NEAR(start(2), -c, 1.0e-7);
    // The first point used is position 2, its log-ratio formed with ln 2.
    EXPECT_EQ(wa(1), 2.0f);
    // The value is ln(y / t) at t = 2, that is ln 0.7 - 0.08, about -0.437.
    EXPECT_NEAR(wv(1), std::log(a) + c * 2, 1.0e-6);
    // Starts at 2 because y(1) was set to 0, while the curve there is about 0.67.
    for (int t = 2; t <= nc; ++t) EXPECT_NEAR(f(t), y(t), 1.0e-5f * y(t) + 1.0e-7f) << t;
}

TEST(Gexp, TooFewPointsFallBackOrStop) {
    // All values equal the marker 0 at first, so the second block has positions but nothing
    // usable. The last block supplies one value, which is refused without a stop because two
    // unknowns need two points.
    Vec<float> y(5, 0.0f), f(5), wa(5), wv(5), start(2, 3.0f);
    {
        ConsoleCapture console;
        EXPECT_THROW((void)stats::gexp(y, 5, 0, f, wa, wv, start, 0.0f), console::StopRun);
        EXPECT_EQ(console.text(), "\n *** n .le. 0 in sbr gexp ***\n\n \n");
    }
    {
        ConsoleCapture console;
        EXPECT_THROW((void)stats::gexp(y, 5, 5, f, wa, wv, start, 0.0f), console::StopRun);
        EXPECT_EQ(console.text(), "\n *** n1 .le. 0 in sbr gexp ***\n\n \n");
    }
    {
        y(4) = 2.0f;
        ConsoleCapture console;
        EXPECT_FALSE(stats::gexp(y, 5, 5, f, wa, wv, start, 0.0f));
        EXPECT_EQ(console.text(), ">> sbr gexp: only one usable value, no start values\n");
        // The filler 3 is still there, so a caller that gets false finds its own start values
        // unchanged.
        EXPECT_EQ(start(1), 3.0f);
    }
}

#include "stats/stabilize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "bench/index_sets.h"
#include "console/arrays.h"
#include "console/stop.h"
#include "stats/curvefits.h"
#include "tests/stats/console_capture.h"

using console::Span;
using console::Vec;
using stats::StabitReport;
using stats::StabitWork;

namespace {

// Which stabilization a case runs: stabit, or stabit1 with that many years.
constexpr int kAgeSpline = 0;

struct Result {
    Vec<float> x, fit, out;
    StabitReport report;
    int years = 0;
    std::string console_text;
};

Result stabilize(const Vec<float>& chron, const Vec<int>& depth, int years, StabitWork& work) {
    const int n = chron.size();
    Result r;
    r.x = chron;
    r.fit.resize(n, -1.0f);
    r.out.resize(n, -1.0f);
    r.years = years;
    stats_test::ConsoleCapture cap;
    if (years == kAgeSpline)
        r.report = stats::stabit(r.x.span(), r.fit.span(), r.out.span(), depth.span(), n, work);
    else
        r.report = stats::stabit1(r.x.span(), r.fit.span(), r.out.span(), depth.span(), n,
                                  r.years, work);
    r.console_text = cap.text();
    return r;
}

// Mean and standard deviation (divisor count - 1) in double, over [from, to].
void mean_sd(const Vec<float>& v, int from, int to, double& mean, double& sd) {
    double s = 0;
    for (int i = from; i <= to; ++i) s += v(i);
    mean = s / (to - from + 1);
    double q = 0;
    for (int i = from; i <= to; ++i) q += (v(i) - mean) * (v(i) - mean);
    sd = std::sqrt(q / (to - from));
}

void expect_same_mean_and_sd(const Vec<float>& out, const Vec<float>& in, int from, int to) {
    double m_in, s_in, m_out, s_out;
    mean_sd(in, from, to, m_in, s_in);
    mean_sd(out, from, to, m_out, s_out);
    EXPECT_NEAR(m_out, m_in, 1e-5);
    EXPECT_NEAR(s_out, s_in, 1e-5);
}

// 1 + noise whose size is sd_first over the first half, sd_second after.
Vec<float> chronology(int n, double sd_first, double sd_second, std::uint64_t seed,
                      double level = 1.0) {
    testsets::Rng rng(seed);
    Vec<float> c(n);
    for (int i = 1; i <= n; ++i)
        c(i) = static_cast<float>(level + (i <= n / 2 ? sd_first : sd_second) * rng.normal());
    return c;
}

}  // namespace

// The output keeps the input's mean and standard deviation over the
// reference years (all years here: depth 6, or depth 3 with no year of 5),
// while the variance is evened out: a chronology whose spread is 4 times
// larger in its second half comes out with about equal halves.
TEST(Stabilize, KeepsMeanAndSpreadAndEvensOutTheVariance) {
    const int n = 300;
    const Vec<float> chron = chronology(n, 0.05, 0.2, 31);
    StabitWork work;
    for (int years : {kAgeSpline, 50, -20}) {
        for (int d : {6, 3}) {
            const Vec<int> depth(n, d);
            const Result r = stabilize(chron, depth, years, work);
            EXPECT_TRUE(r.report.stabilized && r.report.rescaled);
            EXPECT_EQ(r.report.floored, 0);
            double m_in, s_in, m_out, s_out;
            mean_sd(chron, 1, n, m_in, s_in);
            mean_sd(r.out, 1, n, m_out, s_out);
            EXPECT_NEAR(m_out, m_in, 1e-5) << "years " << years << " depth " << d;
            EXPECT_NEAR(s_out, s_in, 1e-5) << "years " << years << " depth " << d;
            double m1, s1, m2, s2;
            mean_sd(r.out, 1, n / 2, m1, s1);
            mean_sd(r.out, n / 2 + 1, n, m2, s2);
            EXPECT_GT(s1 / s2, 0.7) << "years " << years;
            EXPECT_LT(s1 / s2, 1.4) << "years " << years;
            for (int i = 1; i <= n; ++i) EXPECT_NEAR(r.x(i), std::fabs(chron(i) - m_in), 1e-5) << i;
        }
    }
}

// The reference years are those of depth 5 or more when they are more than
// n / 3 of all: only their statistics are kept.
TEST(Stabilize, ReferenceYearsAreTheWellReplicatedOnes) {
    const int n = 240;
    Vec<float> chron = chronology(n, 0.1, 0.1, 5);
    for (int i = 1; i <= 80; ++i) chron(i) += 0.5f;  // a poorly replicated start, higher
    Vec<int> depth(n, 8);
    for (int i = 1; i <= 80; ++i) depth(i) = 2;
    StabitWork work;
    const Result r = stabilize(chron, depth, kAgeSpline, work);
    expect_same_mean_and_sd(r.out, chron, 81, n);
}

// Deviations that grow towards the end: the variance curve is held from its
// last local minimum on, so it stays flat there instead of rising with them
// (which would damp the last years).
TEST(Stabit, RisingEndOfTheVarianceCurveIsHeldFlat) {
    const int n = 200;
    testsets::Rng rng(77);
    Vec<float> chron(n);
    for (int i = 1; i <= n; ++i) {
        const double size = i <= 140 ? 0.1 : 0.1 + 0.01 * (i - 140);
        chron(i) = static_cast<float>(1.0 + size * rng.normal());
    }
    StabitWork work;
    const Result r = stabilize(chron, Vec<int>(n, 10), kAgeSpline, work);
    float lo = r.fit(n), hi = r.fit(n);
    for (int i = n - 30; i <= n; ++i) {
        lo = std::min(lo, r.fit(i));
        hi = std::max(hi, r.fit(i));
    }
    EXPECT_LT(hi - lo, 0.02f * hi);
    // The deviations of the last 30 years average about 0.5, the curve stays
    // well below them.
    EXPECT_LT(r.fit(n), 0.4f);
}

// A variance curve rising over its whole length is held at its first value.
TEST(Stabit, CurveRisingThroughoutIsHeldAtItsFirstValue) {
    const int n = 150;
    Vec<float> chron(n);
    for (int i = 1; i <= n; ++i)
        chron(i) = 1.0f + (i % 2 ? 1.0f : -1.0f) * (0.02f + 0.3f * static_cast<float>(i) / n);
    StabitWork work;
    const Result r = stabilize(chron, Vec<int>(n, 10), kAgeSpline, work);
    for (int i = 2; i <= n; ++i) EXPECT_NEAR(r.fit(i), r.fit(1), 1e-5f * r.fit(1)) << i;
}

// The super smoother takes the fixed span 0.3 when fewer than 40 years have
// depth 5 or more, and chooses its span by cross-validation from 40 on; the
// curve is then the age-dependent spline (stiffness 20, 21, ...) of the
// smooth, its rising end held flat and splined again.
TEST(Stabit, SmootherSpanFollowsTheNumberOfWellReplicatedYears) {
    const int n = 150;
    const Vec<float> chron = chronology(n, 0.05, 0.25, 12);
    StabitWork work;
    const struct {
        int well;
        float span;
    } cases[] = {{39, 0.3f}, {40, 0.0f}};
    Vec<float> fits[2];
    for (int c = 0; c < 2; ++c) {
        Vec<int> depth(n, 3);
        for (int i = 1; i <= cases[c].well; ++i) depth(n - i + 1) = 5;
        const Result r = stabilize(chron, depth, kAgeSpline, work);
        // The same curve from the absolute deviations stabit leaves in x.
        Vec<float> pos(n), w(n, 1.0f), z(n), expect(n);
        for (int i = 1; i <= n; ++i) pos(i) = static_cast<float>(i);
        Vec<int> s(n);
        stats::SupsmuWork sw;
        stats::SplineWork spw;
        stats::supsmu(n, pos.span(), r.x.span(), w.span(), 1, cases[c].span, 3.0f, z.span(), sw);
        stats::lsmake(n, 20, s.span());
        stats::spline2(n, z.span(), expect.span(), s.span(), spw);
        z = expect;
        (void)stats::flatten_rising_end(z.span(), n);
        stats::spline2(n, z.span(), expect.span(), s.span(), spw);
        for (int i = 1; i <= n; ++i)
            EXPECT_EQ(r.fit(i), expect(i)) << "well " << cases[c].well << " year " << i;
        fits[c] = r.fit;
    }
    bool differ = false;
    for (int i = 1; i <= n; ++i) differ = differ || fits[0](i) != fits[1](i);
    EXPECT_TRUE(differ);  // the two spans give different curves on this chronology
}

// Values near 0 with a large spread: the rescaled output that falls below
// 0 is set to 0, never negative.
TEST(Stabilize, NegativeOutputBecomesZero) {
    const int n = 200;
    const Vec<float> chron = chronology(n, 0.5, 0.5, 8, 0.4);
    StabitWork work;
    for (int years : {kAgeSpline, 40}) {
        const Result r = stabilize(chron, Vec<int>(n, 7), years, work);
        int zeros = 0;
        for (int i = 1; i <= n; ++i) {
            EXPECT_GE(r.out(i), 0.0f);
            zeros += r.out(i) == 0.0f;
        }
        EXPECT_GT(zeros, 10) << "years " << years;
    }
}

// One spike in a flat chronology: a 10-year spline's side lobes dip below 0;
// those years are floored at a small positive value and counted, and the
// output stays finite.
TEST(Stabilize, VarianceCurveAtOrBelowZeroIsFlooredAndReported) {
    const int n = 200;
    Vec<float> chron(n, 1.0f);
    chron(100) = 11.0f;
    StabitWork work;
    const Result r = stabilize(chron, Vec<int>(n, 6), 10, work);
    EXPECT_GT(r.report.floored, 0);
    EXPECT_NE(r.console_text.find("the variance curve is 0 or below in"), std::string::npos);
    for (int i = 1; i <= n; ++i) {
        EXPECT_GT(r.fit(i), 0.0f);
        EXPECT_TRUE(std::isfinite(r.out(i)));
    }
}

// A constant chronology has no spread: the scaling is skipped and the
// output is the constant (no division by a zero deviation).
TEST(Stabilize, ConstantChronologyStaysConstant) {
    const int n = 120;
    StabitWork work;
    for (int years : {kAgeSpline, 30}) {
        const Result r = stabilize(Vec<float>(n, 0.9f), Vec<int>(n, 6), years, work);
        EXPECT_FALSE(r.report.rescaled);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(r.out(i), 0.9f, 1e-5f) << "years " << years;
    }
}

TEST(Stabit1, PercentageIsTurnedIntoYearsAndDepthZeroYearsStayOut) {
    const int n = 300;
    const Vec<float> chron = chronology(n, 0.1, 0.3, 4);
    Vec<int> depth(n, 4);
    for (int i = 1; i <= 10; ++i) depth(i) = 0;
    StabitWork work;
    const Result r = stabilize(chron, depth, -50, work);
    EXPECT_EQ(r.years, 150);
    // The curve is the 150-year spline of x as stabit1 leaves it.
    Vec<float> expect(n);
    float p = 0;
    stats::SplineWork spw;
    stats::spline(n, r.x.span(), expect.span(), p, 150, spw);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(r.fit(i), expect(i)) << i;
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(r.x(i), chron(i));   // keeps its value
        EXPECT_EQ(r.out(i), -1.0f);    // out as it was
    }
    expect_same_mean_and_sd(r.out, chron, 11, n);
}

TEST(Stabilize, TooShortForACurveLeavesTheChronology) {
    const Vec<float> chron = chronology(3, 0.2, 0.2, 1);
    StabitWork work;
    for (int years : {kAgeSpline, 20}) {
        const Result r = stabilize(chron, Vec<int>(3, 6), years, work);
        EXPECT_FALSE(r.report.stabilized);
        EXPECT_NE(r.console_text.find("no variance curve could be fitted"), std::string::npos);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.out(i), chron(i));
    }
}

TEST(Stabilize, ValueThatIsNotANumberStopsTheRun) {
    Vec<float> chron = chronology(50, 0.2, 0.2, 1);
    chron(7) = std::numeric_limits<float>::quiet_NaN();
    StabitWork work;
    for (int years : {kAgeSpline, 20}) {
        try {
            stabilize(chron, Vec<int>(50, 6), years, work);
            ADD_FAILURE() << "no stop";
        } catch (const console::StopRun& stop) {
            EXPECT_NE(stop.message.find("year 7 of the chronology is not a finite number"),
                      std::string::npos);
        }
    }
}

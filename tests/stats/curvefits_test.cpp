#include "stats/curvefits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/stop.h"
#include "stats/spline.h"
#include "stats/supsmu.h"
#include "tests/stats/console_capture.h"

using console::Span;
using console::Text;
using console::Vec;
using stats::CurveCode;
using stats_test::ConsoleCapture;

namespace {

Vec<float> series(int n, const std::function<double(int)>& g) {
    Vec<float> y(n);
    for (int t = 1; t <= n; ++t) y(t) = float(g(t));
    return y;
}

float mean_of(const Vec<float>& y, int nfit) {
    float s = 0.0f;
    for (int t = 1; t <= nfit; ++t) s += y(t);
    return s / float(nfit);
}

struct Fit {
    Vec<float> curve;
    CurveCode code;
    std::string console;
};

Fit fit(const Vec<float>& y, int n, int nfit, int code, int stiff = 10, int endopt = 0,
        float alpha = 7.0f) {
    auto work = std::make_unique<stats::CurvefitsWork>();
    Fit r{Vec<float>(n, 777.0f), stats::curve_code(code), {}};
    ConsoleCapture console;
    stats::curvefits(y, r.curve, n, nfit, Text(8, "TREE01"), r.code, alpha, stiff, endopt, *work);
    r.console = console.text();
    return r;
}

void expect_mean_line(const Fit& f, const Vec<float>& y, int nfit, const char* what) {
    const float m = mean_of(y, nfit);
    for (int t = 1; t <= f.curve.size(); ++t) EXPECT_EQ(f.curve(t), m) << what << " t = " << t;
}

}  // namespace

TEST(Curve, RecoversTheNegativeExponential) {
    const int n = 100;
    Vec<float> y = series(n, [](int t) { return 1.5 * std::exp(-0.03 * t) + 0.5; });
    Vec<float> c(n + 10);
    stats::Cpar cpar;
    ConsoleCapture console;
    Vec<double> scratch(n);
    stats::curve(n + 10, n, y, c, cpar, scratch);
    EXPECT_EQ(console.text(), "");
    EXPECT_NEAR(cpar(1), 1.5, 2.0e-3);
    EXPECT_NEAR(cpar(2), 0.03, 2.0e-6);
    EXPECT_NEAR(cpar(5), 0.5, 2.0e-3);
    EXPECT_GE(cpar(6), 2.0f);
    EXPECT_LE(cpar(6), 34.0f);
    double sum = 0;
    for (int t = 1; t <= n; ++t) sum += y(t);
    EXPECT_NEAR(cpar(7), sum, 1.0e-3);
    for (int t = 1; t <= n + 10; ++t) EXPECT_NEAR(c(t), 1.5 * std::exp(-0.03 * t) + 0.5, 1.0e-4) << t;
}

TEST(Curve, FailureMarksRateAndFirstValueOnly) {
    Vec<float> y = series(19, [](int t) { return 10.0 - t * 0.1; });
    Vec<float> c(19, 5.0f);
    stats::Cpar cpar;
    ConsoleCapture console;
    Vec<double> scratch(19);
    stats::curve(19, 19, y, c, cpar, scratch);
    EXPECT_EQ(console.text(), ">> sbr curve:  only 19 values, no exponential curve fit\n");
    EXPECT_EQ(cpar(2), -999.0f);
    EXPECT_EQ(c(1), -999.0f);
    EXPECT_EQ(c(2), 5.0f);
}

TEST(Curve, SearchStepsUntilTheHalvedStepIsSmallEnough) {
    // y = 1 + 4 (1/base)^t, the exponential with A 4, K 1 and rate ln(base),
    // exact in single precision. The start rate is small, so the middle
    // climbs by 0.0005, 0.001, ... (j doublings) until the step brackets the
    // optimum; the step is then halved from 0.0005 2^j down to 5.0e-7 or
    // less, which takes j + 10 halvings: the search ends in iteration 2j + 10.
    // For base 8 that is j = 12, the 34th and last allowed iteration. With 30
    // values the 13th iteration's upper rate (about 2.05 + 2.048) reaches
    // t x rate > 112.8 within the fitted values: a silent failure.
    struct Case {
        int nfit;
        double base;
        int iterations;  // 0: the fit fails
    };
    const Case cases[] = {{20, 2.0, 30}, {30, 4.0, 32}, {20, 8.0, 34}, {30, 8.0, 0}};
    for (const Case& c : cases) {
        Vec<float> y = series(c.nfit, [&](int t) { return 1.0 + 4.0 * std::pow(c.base, -t); });
        Vec<float> fitted(c.nfit, 5.0f);
        Vec<double> scratch(c.nfit);
        stats::Cpar cpar;
        ConsoleCapture console;
        stats::curve(c.nfit, c.nfit, y, fitted, cpar, scratch);
        EXPECT_EQ(console.text(), "") << c.base;
        if (c.iterations == 0) {
            EXPECT_EQ(cpar(2), -999.0f);
            EXPECT_EQ(fitted(1), -999.0f);
            EXPECT_EQ(fitted(2), 5.0f);
            continue;
        }
        EXPECT_EQ(cpar(6), float(c.iterations)) << c.base;
        EXPECT_NEAR(cpar(2), std::log(c.base), 2.0e-6) << c.base;
        EXPECT_NEAR(cpar(1), 4.0, 1.0e-5) << c.base;
        EXPECT_NEAR(cpar(5), 1.0, 1.0e-6) << c.base;
    }
}

TEST(Curvefits, ParametricCodesAndTheirFallBacks) {
    // Lines exact in single precision are reproduced exactly by the
    // least-squares line; the mean line is the mean of the fitted values.
    enum Kind { exponential, line, mean, any };
    struct Case {
        const char* what;
        int code, n, nfit;
        std::function<double(int)> g;
        int code_after;
        Kind kind;
        const char* message;  // nullptr: not checked
    };
    auto falling = [](int t) { return 8.0 - 0.125 * t; };
    auto rising = [](int t) { return 1.0 + 0.0625 * t; };
    auto decay = [](int t) { return 2.0 * std::exp(-0.04 * t) + 1.0; };
    auto faint_rise = [](int t) { return 0.015625 + 5.0e-7 * t; };
    auto flat_ends = [](int t) { return (t == 1 || t == 6) ? 1.0 : (t == 3 || t == 4) ? 2.0 : 3.0; };
    auto steep = [](int t) { return t <= 10 ? 1.0e30 : t <= 30 ? 1.0 : 1.0e-8; };
    const std::vector<Case> cases = {
        {"1 kept", 1, 120, 100, decay, 1, exponential, ""},
        {"1 with 19 values", 1, 19, 19, falling, 3, line,
         ">> sbr curve:  only 19 values, no exponential curve fit\n"},
        {"2 rising", 2, 50, 50, rising, 6, mean, nullptr},
        {"2 faint rise keeps the line", 2, 19, 19, faint_rise, 4, line,
         ">> sbr curve:  only 19 values, no exponential curve fit\n"},
        {"4 faint rise is the mean", 4, 19, 19, faint_rise, 6, mean, ""},
        {"4 slope exactly 0", 4, 6, 6, flat_ends, 4, mean, ""},
        {"3 any slope, extrapolated", 3, 30, 20, rising, 3, line, ""},
        {"4 falling", 4, 30, 30, falling, 4, line, ""},
        {"steep decline fails silently", 1, 40, 40, steep, 3, any, ""},
        {"6 mean over nfit", 6, 30, 10, rising, 6, mean, ""},
    };
    for (const Case& c : cases) {
        Vec<float> y = series(c.n, c.g);
        const Fit f = fit(y, c.n, c.nfit, c.code);
        EXPECT_EQ(stats::value(f.code), c.code_after) << c.what;
        if (c.message) {
            EXPECT_EQ(f.console, c.message) << c.what;
        }
        for (int t = 1; t <= c.n; ++t) {
            if (c.kind == line) {
                EXPECT_NEAR(f.curve(t), c.g(t), 1.0e-5 * std::fabs(c.g(t)) + 1.0e-6) << c.what << t;
            } else if (c.kind == exponential) {
                EXPECT_NEAR(f.curve(t), c.g(t), 1.0e-4) << c.what << t;
            }
        }
        if (c.kind == mean) expect_mean_line(f, y, c.nfit, c.what);
    }
}

TEST(Curvefits, EveryCellIsWrittenOrTheMeanLineTakesOver) {
    // Codes that fit nothing, and series too short for their code, get the
    // mean line (code 6) with a message; nothing of an earlier series stays.
    struct Case {
        int code, n, nfit;
        std::string message;
    };
    const std::string tail = ", mean line used (option 6)\n";
    const std::vector<Case> cases = {
        {0, 12, 12, ">> sbr curvefits: TREE01   option     0 is no curve-fit option" + tail},
        {5, 12, 12, ">> sbr curvefits: TREE01   option     5 is no curve-fit option" + tail},
        {7, 12, 12, ">> sbr curvefits: TREE01   option     7 is no curve-fit option" + tail},
        {9, 12, 12, ">> sbr curvefits: TREE01   option     9 is no curve-fit option" + tail},
        {-7, 12, 12, ">> sbr curvefits: TREE01   option    -7 is no curve-fit option" + tail},
        {-1, 12, 12, ">> sbr curvefits: TREE01   option    -1 is no curve-fit option" + tail},
        {8, 3, 3, ">> sbr curvefits: TREE01   has only    3 values for option     8" + tail},
        {20, 10, 3, ">> sbr curvefits: TREE01   has only    3 values for option    20" + tail},
        {-50, 3, 3, ">> sbr curvefits: TREE01   has only    3 values for option   -50" + tail},
        {-5, 8, 3, ">> sbr curvefits: TREE01   has only    3 values for option    -5" + tail},
        {1, 5, 1, ">> sbr curvefits: TREE01   has only    1 values for option     1" + tail},
        {3, 5, 1, ">> sbr curvefits: TREE01   has only    1 values for option     3" + tail},
        {-10, 9, 9,
         ">> sbr curvefits: TREE01   option   -10 gives a spline of 0 years for    9 values" +
             tail},
    };
    for (const Case& c : cases) {
        Vec<float> y = series(c.n, [](int t) { return 1.0 + 0.5 * std::sin(double(t)); });
        const Fit f = fit(y, c.n, c.nfit, c.code);
        EXPECT_EQ(stats::value(f.code), 6) << c.code;
        EXPECT_EQ(f.console, c.message) << c.code;
        expect_mean_line(f, y, c.nfit, "");
    }
}

TEST(Curvefits, SplineFailureFallsBackToTheMeanLine) {
    // A first stiffness of 0 years gives the age-dependent spline no
    // smoothing parameter for its first row.
    Vec<float> y = series(30, [](int t) { return 2.0 + std::sin(0.3 * t); });
    const Fit f = fit(y, 30, 30, 8, /*stiff=*/0);
    EXPECT_EQ(stats::value(f.code), 6);
    EXPECT_NE(f.console.find(">> sbr curvefits: TREE01   spline of option     8 failed, mean line "
                             "used (option 6)\n"),
              std::string::npos)
        << f.console;
    expect_mean_line(f, y, 30, "stiffness 0");
}

TEST(Curvefits, OnlyTheSplineMarkersMeanFailure) {
    // A straight line passes the age-dependent spline unchanged, so its
    // curve starts at the line's first value: far below the markers, and
    // just between them, it is still a fit and no mean line.
    const int n = 40;
    for (const double level : {-12000.0, -9998.6}) {
        Vec<float> line = series(n, [&](int t) { return level + 0.1 * t; });
        const Fit f = fit(line, n, n, 8);
        EXPECT_EQ(stats::value(f.code), 8) << level;
        EXPECT_EQ(f.console, "") << level;
        for (int t = 1; t <= n; ++t) EXPECT_NEAR(f.curve(t), line(t), 2.0e-2) << level << " " << t;
    }
}

TEST(Curvefits, SplineCodesAndTheirStiffness) {
    const int n = 120;
    Vec<float> y = series(n, [](int t) { return 3.0 + std::sin(0.2 * t) + 0.01 * t; });
    auto work = std::make_unique<stats::SplineWork>();
    auto spline1 = [&](int m, int stiff) {
        Vec<float> c(n, 0.0f);
        stats::spline1(m, y, c, stiff, *work);
        return c;
    };
    struct Case {
        int code, nfit;
        int spline1_code;  // what spline1 must have been asked for
    };
    const Case cases[] = {
        {30, 120, 30},  {30, 100, 30},  // a fixed spline; beyond nfit held at its last value
        {-50, 120, 60}, {-10, 85, 8},   // 8: spline1's 20 years
        {-10, 95, 9},                   // 9: spline1's age-dependent stiffness
    };
    for (const Case& c : cases) {
        const Fit f = fit(y, n, c.nfit, c.code);
        EXPECT_EQ(stats::value(f.code), c.code);
        EXPECT_EQ(f.console, "");
        const Vec<float> expect = spline1(c.nfit, c.spline1_code);
        for (int t = 1; t <= n; ++t)
            EXPECT_EQ(f.curve(t), expect(std::min(t, c.nfit))) << c.code << " " << c.nfit << " " << t;
    }
    // spline1's code 8 is 20 years everywhere.
    const Vec<float> a = spline1(85, 8), b = spline1(85, 20);
    for (int t = 1; t <= 85; ++t) EXPECT_EQ(a(t), b(t));
}

TEST(Curvefits, AgeDependentSplineAndItsEndOption) {
    // A straight line passes every spline unchanged; a rising one is
    // flattened at its first value by the end option.
    const int n = 60;
    Vec<float> up = series(n, [](int t) { return 1.0 + 0.1 * t; });
    const Fit plain = fit(up, n, n, 8, 10, 0);
    const Fit flat = fit(up, n, n, 8, 10, 1);
    for (int t = 1; t <= n; ++t) {
        EXPECT_NEAR(plain.curve(t), up(t), 1.0e-4) << t;
        EXPECT_NEAR(flat.curve(t), 1.1f, 1.0e-4) << t;
    }
    EXPECT_EQ(stats::value(flat.code), 8);

    // A falling end is left as fitted.
    Vec<float> down = series(n, [](int t) { return 5.0 + std::cos(0.15 * t) - 0.02 * t; });
    const Fit d0 = fit(down, n, n, 8, 20, 0);
    ASSERT_LE(d0.curve(n), d0.curve(n - 1));
    const Fit d1 = fit(down, n, n, 8, 20, 1);
    for (int t = 1; t <= n; ++t) EXPECT_EQ(d1.curve(t), d0.curve(t));
    // A curve whose last values rise: those take the value where the rise
    // starts, and the spline of that replaces the first one.
    Vec<float> hook = series(n, [](int t) { return t < 50 ? 10.0 - 0.1 * t : 5.0 + 0.5 * (t - 50); });
    const Fit h0 = fit(hook, n, n, 8, 10, 0);
    const Fit h1 = fit(hook, n, n, 8, 10, 1);
    Vec<float> z(n);
    for (int t = 1; t <= n; ++t) z(t) = h0.curve(t);
    ASSERT_TRUE(stats::flatten_rising_end(z, n));
    Vec<int> s(n);
    stats::lsmake(n, 10, s);
    Vec<float> expect(n);
    auto work = std::make_unique<stats::SplineWork>();
    stats::spline2(n, z, expect, s, *work);
    for (int t = 1; t <= n; ++t) EXPECT_EQ(h1.curve(t), expect(t)) << t;
    EXPECT_LE(h1.curve(n), h1.curve(40));
}

TEST(Curvefits, SuperSmootherSpanAndExtension) {
    const int n = 60;
    Vec<float> y = series(n, [](int t) { return 2.0 + std::sin(0.25 * t) + 0.1 * std::cos(2.1 * t); });
    Vec<float> x(n), w(n, 1.0f);
    for (int t = 1; t <= n; ++t) x(t) = float(t);
    auto work = std::make_unique<stats::SupsmuWork>();
    auto smooth = [&](const Vec<float>& v, int m, float span) {
        Vec<float> out(n, 0.0f);
        stats::supsmu(m, x, v, w, 1, span, 7.0f, out, *work);
        return out;
    };
    // Fewer than 40 values: the fixed span 0.3; 40 or more: cross-validated.
    const Fit f39 = fit(y, 39, 39, -5);
    const Fit f40 = fit(y, 40, 40, -5);
    const Vec<float> e39 = smooth(y, 39, 0.3f), e40 = smooth(y, 40, 0.0f);
    for (int t = 1; t <= 39; ++t) EXPECT_EQ(f39.curve(t), e39(t)) << t;
    for (int t = 1; t <= 40; ++t) EXPECT_EQ(f40.curve(t), e40(t)) << t;
    // n > nfit: the series continued with its last smoothed value, smoothed again.
    const Fit ext = fit(y, n, 45, -5);
    const Vec<float> first = smooth(y, 45, 0.0f);
    Vec<float> z(n);
    for (int t = 1; t <= n; ++t) z(t) = t <= 45 ? y(t) : first(45);
    const Vec<float> expect = smooth(z, n, 0.0f);
    for (int t = 1; t <= n; ++t) EXPECT_EQ(ext.curve(t), expect(t)) << t;
    EXPECT_EQ(stats::value(ext.code), -5);
}

TEST(Trend, LineThroughValues) {
    Vec<float> y = series(10, [](int t) { return 3.0 - 0.25 * t; });
    Vec<float> c(15);
    float slope = 0, intercept = 0;
    stats::trend(15, 10, y, c, slope, intercept);
    EXPECT_FLOAT_EQ(slope, -0.25f);
    EXPECT_FLOAT_EQ(intercept, 3.0f);
    EXPECT_FLOAT_EQ(c(15), 3.0f - 0.25f * 15);
    // Through one value: slope 0 and the value itself.
    Vec<float> one(1, 4.25f), c1(3);
    stats::trend(3, 1, one, c1, slope, intercept);
    EXPECT_EQ(slope, 0.0f);
    EXPECT_EQ(intercept, 4.25f);
    for (int t = 1; t <= 3; ++t) EXPECT_EQ(c1(t), 4.25f);
}

TEST(Xmean, NoValuesStopsTheRun) {
    Vec<float> y(3, 1.0f), c(3);
    ConsoleCapture console;
    EXPECT_THROW(stats::xmean(y, c, 3, 0), console::StopRun);
    EXPECT_EQ(console.text(), "\n error in xmean: n=0\n \n");
}

TEST(Lsmake, CountsUpFromTheFirstStiffness) {
    Vec<int> iv(4, -1);
    stats::lsmake(4, 50, iv);
    EXPECT_EQ(iv(1), 50);
    EXPECT_EQ(iv(4), 53);
    Vec<int> one(2, -1);
    stats::lsmake(0, 7, one);  // the first element is written even for n < 1
    EXPECT_EQ(one(1), 7);
    EXPECT_EQ(one(2), -1);
}

TEST(FlattenRisingEnd, HoldsTheEndAtTheStartOfItsRise) {
    struct Case {
        std::vector<float> in, out;
        bool changed;
    };
    const std::vector<Case> cases = {
        {{5, 4, 3, 4, 5, 6}, {5, 4, 3, 3, 3, 3}, true},  // the last three rise
        {{1, 2, 3}, {1, 1, 1}, true},                    // rising throughout: flat at the first
        {{3, 2, 1}, {3, 2, 1}, false},                   // falling end
        {{1, 3, 3}, {1, 3, 3}, false},                   // a tie ends the run
        {{1, 3, 2, 2, 5}, {1, 3, 2, 2, 2}, true},
    };
    for (const Case& c : cases) {
        Vec<float> z(int(c.in.size()));
        for (std::size_t i = 0; i < c.in.size(); ++i) z(int(i) + 1) = c.in[i];
        EXPECT_EQ(stats::flatten_rising_end(z, z.size()), c.changed);
        for (std::size_t i = 0; i < c.in.size(); ++i) EXPECT_EQ(z(int(i) + 1), c.out[i]);
    }
}

TEST(Calind, RatiosAndRescaledResiduals) {
    struct Case {
        const char* what;
        std::vector<float> x, curve;
        int mode;
        std::vector<double> ind;
    };
    const std::vector<Case> cases = {
        {"ratios", {2, 4, 6}, {1, 2, 2}, 1, {2, 2, 3}},
        {"any other mode gives ratios", {2, 4, 6}, {1, 2, 2}, 7, {2, 2, 3}},
        // residuals 1, 2, 4 (mean 7/3, sd sqrt(7/3)) onto the ratios'
        // mean 7/3 and sd sqrt(1/3)
        {"residuals", {2, 4, 6}, {1, 2, 2}, 2, {1.8293807, 2.2073452, 2.9632741}},
        {"an index below 0 becomes 0", {1, 10, 10, 10}, {20, 10, 10, 5}, 2,
         {0.0, 1.2754324, 1.2754324, 1.6510501}},
        // all residuals 1: no spread to rescale, the index is the mean ratio
        {"residuals without spread", {2, 3, 5}, {1, 2, 4}, 2, {19.0 / 12, 19.0 / 12, 19.0 / 12}},
        {"one value", {3}, {2}, 2, {1.5}},
    };
    for (const Case& c : cases) {
        const int n = int(c.x.size());
        Vec<float> x(n), cv(n), ind(n);
        for (int i = 1; i <= n; ++i) {
            x(i) = c.x[std::size_t(i - 1)];
            cv(i) = c.curve[std::size_t(i - 1)];
        }
        ConsoleCapture console;
        stats::calind(x, cv, ind, n, c.mode);
        EXPECT_EQ(console.text(), "") << c.what;
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(ind(i), c.ind[std::size_t(i - 1)], 2.0e-6) << c.what;
    }
}

TEST(Calind, CurveValuesAtOrBelowZeroAreRaisedToTheFloor) {
    Vec<float> x(5, 1.0f), cv(5), ind(5);
    cv(1) = 0.0f;
    cv(2) = -1.0f;
    cv(3) = std::numeric_limits<float>::quiet_NaN();
    cv(4) = 2.0f;
    cv(5) = 0.01f;  // small but above 0: kept
    ConsoleCapture console;
    stats::calind(x, cv, ind, 5, 1);
    EXPECT_EQ(console.text(),
              ">> sbr calind:     3 curve values at or below 0 or not finite raised to 0.02\n");
    const float expect_curve[] = {0.02f, 0.02f, 0.02f, 2.0f, 0.01f};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(cv(i), expect_curve[i - 1]);
        EXPECT_EQ(ind(i), 1.0f / expect_curve[i - 1]);
    }
}

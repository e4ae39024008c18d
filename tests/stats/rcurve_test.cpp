/*
 * Checks how a mean curve by biological age is built from ring series and how such a curve is then
 * fitted or smoothed. The Rcurve tests fill a Set, pass it through run() and read the Result; the
 * Detrend2 tests make a curve with values(), pass it through fit() and read the Fit. Both helpers
 * preset the outputs with marker numbers, so a test can tell an untouched element from a written
 * one, and both capture the console text. The option code goes in and comes back, possibly
 * changed, because a fit that cannot be done is replaced by a simpler one and reported under
 * another code. Expected curves are worked by hand or computed by calling the underlying line,
 * spline or smoother routine directly.
 */
#include "stats/rcurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/capacity.h"
#include "console/stop.h"
#include "stats/lowess.h"
#include "stats/moments.h"
#include "stats/spline.h"
#include "stats/supsmu.h"
#include "tests/stats/console_capture.h"

using console::Mat;
using console::Vec;
using console::rmiss;
using stats::RcsCode;
using stats_test::ConsoleCapture;

namespace {

constexpr int maxyrs = console::maxyrs;

// A series set in ring order: column i holds series i from row 1.
struct Set {
    // Four columns, so a Set takes at most four series. Rows past the end of a series stay rmiss
    // and do not count as rings.
    Mat<float> x{maxyrs, 4, rmiss};
    Mat<int> iyrs{console::maxser, 3, 0};
    Vec<int> pith{console::maxser, 0};
    int ns = 0;
    // The offset shifts ring j to biological age offset + j, so an offset of 10 puts the first
    // ring at age 11. Calendar years start at 1900 for each series; five values give 1900 to 1904.
    void add(const std::vector<float>& v, int offset) {
        ++ns;
        for (std::size_t j = 0; j < v.size(); ++j) x(int(j) + 1, ns) = v[j];
        iyrs(ns, 1) = 1900;
        iyrs(ns, 2) = 1900 + int(v.size()) - 1;
        pith(ns) = offset;
    }
};

// The generator g is called with positions counted from 1, while the vector counts from 0. It
// works in double and the result is rounded once to float.
std::vector<float> values(int n, const std::function<double(int)>& g) {
    std::vector<float> v;
    for (int t = 1; t <= n; ++t) v.push_back(float(g(t)));
    return v;
}

struct Result {
    // 123 is neither rmiss nor a value used by the tests, so finding it after a call proves that
    // the element was not written.
    Vec<float> RC{maxyrs, 123.0f}, fRC{maxyrs, 123.0f};
    int nbio = 0, rcshift = 0;
    stats::Cpar cpar;
    RcsCode code{};
    std::string console;
};

Result run(Set& s, int code, int usepith = 0, int rctrunc = 0, int rcswin = 0) {
    Result r;
    r.code = stats::rcs_code(code);
    auto work = std::make_unique<stats::RcurveWork>();
    // The capture has to exist before the call and be read before it goes out of scope, otherwise
    // the messages would not reach the Result.
    ConsoleCapture console;
    stats::rcurve(s.ns, s.x, r.RC, r.fRC, s.iyrs, s.pith, r.nbio, r.cpar, r.code, 7.0f, rcswin,
                  usepith, rctrunc, r.rcshift, 10, *work);
    r.console = console.text();
    return r;
}

// detrend2 on a copy of y over nc positions, fitting the first n.
struct Fit {
    Vec<float> y, f;
    // Passed to detrend2 and read back afterwards, since the call can lower it: with code -1 six
    // values come back as five.
    int n;
    RcsCode code;
    stats::Cpar cpar;
    std::string console;
};

// A negative n means that the whole of v is fitted. With 40 values and n = 30 the fit rests on the
// first 30, while nc still tells detrend2 that the curve has 40 positions.
Fit fit(const std::vector<float>& v, int code, int n = -1, int rcswin = 0, int stiff = 10) {
    const int nc = int(v.size());
    // y is preset to 0 and f to 555, which marks the positions that detrend2 leaves alone.
    Fit r{Vec<float>(maxyrs, 0.0f), Vec<float>(maxyrs, 555.0f), n < 0 ? nc : n,
          stats::rcs_code(code), {}, {}};
    for (int t = 1; t <= nc; ++t) r.y(t) = v[std::size_t(t - 1)];
    auto work = std::make_unique<stats::Detrend2Work>();
    ConsoleCapture console;
    stats::detrend2(r.y, r.f, nc, r.n, r.cpar, r.code, rcswin, 7.0f, stiff, *work);
    r.console = console.text();
    return r;
}

// The sum runs in float and in index order on purpose: callers compare the result with EXPECT_EQ,
// and a sum in double or in another order could differ in the last bit.
float mean_of(const std::vector<float>& v, int n) {
    float s = 0.0f;
    for (int t = 0; t < n; ++t) s += v[std::size_t(t)];
    return s / float(n);
}

}  // namespace

// Ages 1 to 3 average two series: (1+3)/2 = 2, (2+4)/2 = 3 and (3+5)/2 = 4; ages 4 and 5 come from
// the first series alone. The line through these five has mean 3.6 at age 3 and slope 7/10, hence
// intercept 1.5.
TEST(Rcurve, MeanByAgeWithoutPithOffsets) {
    Set s;
    s.add({1, 2, 3, 4, 5}, 0);
    s.add({3, 4, 5}, 0);
    const Result r = run(s, 4);
    EXPECT_EQ(r.rcshift, 0);
    EXPECT_EQ(r.nbio, 5);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(stats::value(r.code), 4);
    const float rc[] = {2, 3, 4, 4, 5};
    for (int a = 1; a <= 5; ++a) {
        EXPECT_EQ(r.RC(a), rc[a - 1]) << a;
        EXPECT_NEAR(r.fRC(a), 1.5f + 0.7f * a, 1.0e-5f) << a;  // least-squares line of 2 3 4 4 5
    }
    EXPECT_EQ(r.RC(6), rmiss);
    EXPECT_EQ(r.fRC(6), rmiss);
    EXPECT_EQ(r.fRC(maxyrs), rmiss);
}

// The offsets 5, 8 and 12 put the three series at ages 6 to 15, 9 to 18 and 13 to 22. The shift is
// therefore the smallest offset, 5, and the curve ends at 12 + 10 = 22.
TEST(Rcurve, PithOffsetsShiftTheAges) {
    Set s;
    s.add(values(10, [](int t) { return 2.0 + 0.1 * t; }), 5);
    s.add(values(10, [](int t) { return 1.0 + 0.1 * t; }), 8);
    s.add(values(10, [](int) { return 3.0; }), 12);
    const Result r = run(s, 6, /*usepith=*/1);
    EXPECT_EQ(r.rcshift, 5);
    EXPECT_EQ(r.nbio, 22);
    for (int a = 1; a <= 5; ++a) {
        EXPECT_EQ(r.RC(a), rmiss);
        EXPECT_EQ(r.fRC(a), rmiss);
    }
    EXPECT_FLOAT_EQ(r.RC(6), 2.1f);                     // series 1 alone
    // Age 13 is ring 8 of series 1 (2.8), ring 5 of series 2 (1.5) and ring 1 of series 3 (3.0).
    EXPECT_FLOAT_EQ(r.RC(13), (2.8f + 1.5f + 3.0f) / 3);  // all three
    float sum = 0;
    // Code 6 is the mean line, taken over the 17 ages 6 to 22 that remain once the first five are
    // cut.
    for (int a = 6; a <= 22; ++a) sum += r.RC(a);
    for (int a = 6; a <= 22; ++a) EXPECT_FLOAT_EQ(r.fRC(a), sum / 17.0f) << a;
    EXPECT_EQ(r.fRC(23), rmiss);
    // Without usepith the same offsets still place the rings, but nothing
    // is cut: ages 1..5 are filled from age 6.
    const Result u = run(s, 6, /*usepith=*/0);
    EXPECT_EQ(u.rcshift, 0);
    EXPECT_EQ(u.nbio, 22);
    EXPECT_EQ(u.RC(1), rmiss);
    EXPECT_NE(u.fRC(1), rmiss);
}

TEST(Rcurve, TruncationHoldsTheFitFlat) {
    Set s;
    // The falling part reaches 10 - 0.125 * 40 = 5 at age 40, exactly the level of the plateau
    // after it, so the line fitted to ages 1 to 40 continues into the data without a jump.
    s.add(values(200, [](int t) { return t <= 40 ? 10.0 - 0.125 * t : 5.0; }), 0);
    const Result r = run(s, 4, 0, /*rctrunc=*/40);
    EXPECT_EQ(r.nbio, 200);
    for (int a = 1; a <= 40; ++a) EXPECT_NEAR(r.fRC(a), 10.0f - 0.125f * a, 1.0e-5f) << a;
    for (int a = 41; a <= 200; ++a) EXPECT_EQ(r.fRC(a), r.fRC(40)) << a;
    EXPECT_EQ(r.RC(100), 5.0f);  // the mean curve is not truncated
    // A truncation age outside the curve fits the whole curve.
    for (int bad : {250, -3}) {
        const Result w = run(s, 4, 0, bad);
        EXPECT_EQ(w.console, "\n >> sbr rcurve: truncation age" +
                                 std::string(bad == 250 ? "   250" : "    -3") +
                                 " outside 1 to   200, the whole curve is fitted\n");
        // With the plateau included in the fit the line is flatter and ends elsewhere than the
        // truncated one, which shows that the bad age was really ignored.
        EXPECT_NE(w.fRC(200), r.fRC(40));
    }
}

TEST(Rcurve, AgesWithoutRingsAreInterpolated) {
    // Ring value = its age, with no ring at ages 6..10: the gap is filled on
    // the line, so the fitted line is the ages themselves.
    Set s;
    s.add({1, 2, 3, 4, 5}, 0);
    s.add({11, 12, 13, 14, 15}, 10);
    const Result r = run(s, 4, /*usepith=*/1);
    EXPECT_EQ(r.rcshift, 0);
    EXPECT_EQ(r.nbio, 15);
    EXPECT_EQ(r.console,
              "\n >> sbr rcurve: no rings at these biological ages, filled by linear "
              "interpolation:\n"
              "      6     7     8     9    10\n");
    for (int a = 1; a <= 15; ++a) EXPECT_NEAR(r.fRC(a), float(a), 1.0e-4f) << a;
    // The interpolation serves the fit alone; the mean curve still shows the gap as rmiss.
    for (int a = 6; a <= 10; ++a) EXPECT_EQ(r.RC(a), rmiss) << a;
    EXPECT_EQ(r.RC(11), 11.0f);
}

TEST(Rcurve, OffsetsOutsideTheAgeArraysStopBeforeAnythingIsWritten) {
    struct Case {
        int offset;
        std::string message;
    };
    const std::vector<Case> cases = {
        {-1, ">> sbr rcurve: series    2 has a pith offset of     -1 (below 0)"},
        {8997, ">> sbr rcurve: series    2 reaches biological age    9002, beyond 9001"},
    };
    for (const Case& c : cases) {
        Set s;
        s.add({1, 2, 3}, 0);
        s.add({1, 2, 3, 4, 5}, c.offset);
        // rcurve is called directly and not through run(), because the exception would leave run()
        // before it returned the Result whose arrays are inspected below.
        Result r;
        r.code = RcsCode::mean_line;
        auto work = std::make_unique<stats::RcurveWork>();
        ConsoleCapture console;
        try {
            stats::rcurve(s.ns, s.x, r.RC, r.fRC, s.iyrs, s.pith, r.nbio, r.cpar, r.code, 7.0f, 0,
                          1, 0, r.rcshift, 10, *work);
            FAIL() << "no stop";
        } catch (const console::StopRun& stop) {
            EXPECT_EQ(stop.message, c.message);
            EXPECT_TRUE(stop.pause);
        }
        EXPECT_EQ(r.RC(1), 123.0f);
        EXPECT_EQ(r.fRC(1), 123.0f);
    }
}

// The same replacement can come back under different codes: a rising curve ends as the mean line
// under 5 when asked for as 2, but under 6 when asked for as 5. The curve and the code are
// therefore checked separately.
TEST(Detrend2, ParametricCodesAndTheirOwnNumbering) {
    // The kinds same and line both compare with the generating function and differ in tolerance;
    // mean is the average of the 30 fitted values, and flat_first repeats the first value at all
    // checked positions.
    enum Kind { same, line, mean, flat_first };
    struct Case {
        const char* what;
        int code;
        std::function<double(int)> g;
        int code_after;
        Kind kind;
    };
    auto decay = [](int t) { return 2.0 * std::exp(-0.04 * t) + 1.0; };
    auto rising = [](int t) { return 1.0 + 0.0625 * t; };
    auto falling = [](int t) { return 8.0 - 0.125 * t; };
    const std::vector<Case> cases = {
        {"1 kept", 1, decay, 1, same},
        {"1 rising: line", 1, rising, 4, line},
        {"2 rising: mean line, reported as 5", 2, rising, 5, mean},
        {"2 falling line after a failed exponential", 2, falling, 5, line},
        {"4 line", 4, rising, 4, line},
        {"5 falling", 5, falling, 5, line},
        {"5 rising: mean line", 5, rising, 6, mean},
        {"6 mean", 6, rising, 6, mean},
        {"-2 rising: flat at the first value", -2, rising, -2, flat_first},
    };
    for (const Case& c : cases) {
        const std::vector<float> v = values(40, c.g);
        // Fitting 30 of 40 values shows whether a curve is extended past the data it was fitted
        // to.
        const Fit f = fit(v, c.code, 30);
        EXPECT_EQ(stats::value(f.code), c.code_after) << c.what;
        const int cover = c.code >= 1 ? 40 : 30;  // codes 1 to 8 fill 1..nc
        for (int t = 1; t <= cover; ++t) {
            const float got = f.f(t);
            switch (c.kind) {
                case same: EXPECT_NEAR(got, c.g(t), 1.0e-4) << c.what << t; break;
                case line: EXPECT_NEAR(got, c.g(t), 1.0e-5) << c.what << t; break;
                case mean: EXPECT_EQ(got, mean_of(v, 30)) << c.what << t; break;
                case flat_first: EXPECT_NEAR(got, c.g(1), 1.0e-4) << c.what << t; break;
            }
        }
        if (c.code < 1) {
            // Code -2 stops at the last fitted position, so position 31 must still hold the
            // marker.
            EXPECT_EQ(f.f(31), 555.0f) << c.what;
        }
        if (c.kind == mean) {
            // A mean line is also reported through cpar(5), the constant term; for the rising data
            // it is 1 + 0.0625 * 15.5 = 1.96875.
            EXPECT_EQ(f.cpar(5), mean_of(v, 30)) << c.what;
        }
    }
    // The exponential kept on weaker conditions than the general codes ask.
    const Fit e = fit(values(40, decay), 1);
    // For 2 exp(-0.04 t) + 1 the parameters come back as factor in cpar(1), rate in cpar(2) and
    // constant in cpar(5).
    EXPECT_NEAR(e.cpar(2), 0.04, 1.0e-5);
    EXPECT_NEAR(e.cpar(1), 2.0, 1.0e-3);
    EXPECT_NEAR(e.cpar(5), 1.0, 1.0e-3);
}

TEST(Detrend2, GeneralNegativeExponentialOnARisingCurveIsTheLine) {
    const std::vector<float> v = values(40, [](int t) { return 1.0 + 0.1 * std::exp(0.05 * t); });
    const Fit f = fit(v, 3);
    EXPECT_EQ(stats::value(f.code), 4);
    Vec<float> y(40), line(40);
    for (int t = 1; t <= 40; ++t) y(t) = v[std::size_t(t - 1)];
    float slope = 0, intercept = 0;
    stats::trend(40, 40, y, line, slope, intercept);
    // Exact equality is meant here: the fallback has to give the same line as trend() on the same
    // values, not merely a close one.
    for (int t = 1; t <= 40; ++t) EXPECT_EQ(f.f(t), line(t)) << t;
    EXPECT_EQ(f.cpar(3), slope);
    EXPECT_EQ(f.cpar(5), intercept);
}

// The lambdas produce each reference curve by calling the smoother itself, so the test checks
// which smoother detrend2 picks and which span it derives from the code and rcswin.
TEST(Detrend2, SplinesAndSmoothers) {
    const int n = 60;
    const std::vector<float> v = values(n, [](int t) { return 3.0 + std::sin(0.2 * t) + 0.02 * t; });
    Vec<float> y(n), x(n), w(n, 1.0f);
    for (int t = 1; t <= n; ++t) {
        y(t) = v[std::size_t(t - 1)];
        x(t) = float(t);
    }
    auto sw = std::make_unique<stats::SplineWork>();
    auto spline = [&](int years) {
        Vec<float> out(n);
        float p = 0;
        stats::spline(n, y, out, p, years, *sw);
        return out;
    };
    auto medians = [&](int k) {
        // The copy keeps y unchanged for the other reference curves, whatever msmoor does with its
        // input.
        Vec<float> xx = y, out(n), work(n);
        int passes = 0, ierr = 0;
        stats::msmoor(xx, out, work, n, k, passes, ierr, maxyrs);
        return out;
    };
    auto lowess = [&](int ns) {
        Vec<float> out(n);
        stats::LowessWork lw;
        stats::lowess_points(y, out, n, ns, lw);
        return out;
    };
    auto supsmu = [&] {
        Vec<float> out(n);
        auto work = std::make_unique<stats::SupsmuWork>();
        stats::supsmu(n, x, y, w, 1, 0.0f, 7.0f, out, *work);
        return out;
    };
    struct Case {
        const char* what;
        int code, rcswin, code_after;
        Vec<float> expect;
    };
    // A negative rcswin is a percentage of the 60 values, a positive one a span in values. Thus
    // -20 gives 12, lowered to the odd 11, and -30 gives 18. For code -66 the length is 0.66 * 60
    // = 39.6, cut down to 39.
    const std::vector<Case> cases = {
        {"fixed spline", 25, 0, 25, spline(25)},
        {"the engine's -66: 66 percent of the length", -66, 0, -66, spline(39)},
        {"running medians of a fixed span", -3, 5, -3, medians(5)},
        {"running medians of 20 percent: 12 made odd", -3, -20, -3, medians(11)},
        {"lowess of 30 percent", -4, -30, -4, lowess(18)},
        {"lowess of a fixed window", -4, 7, -4, lowess(7)},
        {"super smoother", -5, 7, -5, supsmu()},
    };
    for (const Case& c : cases) {
        const Fit f = fit(v, c.code, -1, c.rcswin);
        EXPECT_EQ(stats::value(f.code), c.code_after) << c.what;
        EXPECT_EQ(f.console, "") << c.what;
        for (int t = 1; t <= n; ++t) EXPECT_EQ(f.f(t), c.expect(t)) << c.what << " " << t;
    }
}

TEST(Detrend2, FallBacksWithTheirMessages) {
    struct Case {
        const char* what;
        int code, n, rcswin;
        std::string message;
        int code_after;
    };
    const std::string mean6 = ", mean line used (option 6)\n";
    // Ten percent of 9 values is 0.9, which is cut down to 0 years, so code -10 ends in the same
    // message as the codes that give no stiffness at all.
    const std::vector<Case> cases = {
        {"stiffness 0", 0, 30, 0, ">> sbr detrend2: option     0 gives a spline of 0 years" + mean6, 6},
        {"code 9", 9, 30, 0, ">> sbr detrend2: option     9 gives a spline of 0 years" + mean6, 6},
        {"code -7", -7, 30, 0, ">> sbr detrend2: option    -7 gives a spline of 0 years" + mean6, 6},
        {"percentage of 0 years", -10, 9, 0,
         ">> sbr detrend2: option   -10 gives a spline of 0 years" + mean6, 6},
        {"short spline", 20, 3, 0, ">> sbr detrend2: only    3 values for option    20" + mean6, 6},
        {"short age spline", -2, 3, 0, ">> sbr detrend2: only    3 values for option    -2" + mean6, 6},
        {"short smoother", -5, 2, 0, ">> sbr detrend2: only    2 values for option    -5" + mean6, 6},
    };
    for (const Case& c : cases) {
        // The cosine makes the data uneven, so a curve returned unsmoothed could not pass for the
        // mean line.
        const std::vector<float> v = values(c.n, [](int t) { return 2.0 + std::cos(double(t)); });
        const Fit f = fit(v, c.code, -1, c.rcswin);
        EXPECT_EQ(f.console, c.message) << c.what;
        EXPECT_EQ(stats::value(f.code), c.code_after) << c.what;
        for (int t = 1; t <= c.n; ++t) EXPECT_EQ(f.f(t), mean_of(v, c.n)) << c.what;
    }
}

TEST(Detrend2, RunningMedianErrorFallsBackToTheAgeDependentSpline) {
    const std::vector<float> v = values(30, [](int t) { return 5.0 - 0.1 * t + std::sin(double(t)); });
    // A span of 31 is one more than the 30 values, and msmoor answers with error 1.
    const Fit f = fit(v, -3, -1, /*rcswin=*/31);
    EXPECT_EQ(stats::value(f.code), -2);
    EXPECT_EQ(f.console,
              "\n input error 1 in msmoor.\n \n"
              ">> sbr detrend2: running medians failed (error  1), age-dependent spline used "
              "(option -2)\n");
    // The reference is a direct request for code -2, so the replacement must match the regular
    // option at every position.
    const Fit spline = fit(v, -2);
    for (int t = 1; t <= 30; ++t) EXPECT_EQ(f.f(t), spline.f(t)) << t;
}

TEST(Detrend2, FirstDifferencesRescaledToTheRatios) {
    // Curve 1 2 4 7 11 16: its last five values 2 4 7 11 16 under a spline
    // of 5 / 3 = 1 year (the least-squares line 1, 4.5, 8, 11.5, 15); the
    // differences 1 2 3 4 5 take the ratios' mean and deviation.
    const Fit f = fit({1, 2, 4, 7, 11, 16}, -1);
    EXPECT_EQ(f.n, 5);
    EXPECT_EQ(stats::value(f.code), -1);
    // Five values are fitted, but the curve has six positions: the last one repeats 15.
    const double fitted[] = {1.0, 4.5, 8.0, 11.5, 15.0, 15.0};
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(f.f(k), fitted[k - 1], 1.0e-5) << k;
    // Differencing uses up one value. The rescaled differences are written back into y from
    // position 2, and position 1 is set to missing.
    EXPECT_EQ(f.y(1), rmiss);
    const double rescaled[] = {0.5539563, 0.8556859, 1.1574155, 1.4591450, 1.7608746};
    for (int k = 1; k <= 5; ++k) EXPECT_NEAR(f.y(k + 1), rescaled[k - 1], 2.0e-6) << k;
}

TEST(Detrend2, GrowthCurvesBySimplex) {
    const int n = 80;
    // Hugershoff data: the fit starts at the regression's values and stays.
    const std::vector<float> hug = values(n, [](int t) { return 2.0 * std::pow(t, 0.8) * std::exp(-0.03 * t); });
    const Fit h = fit(hug, 7);
    EXPECT_EQ(stats::value(h.code), 7);
    EXPECT_EQ(h.cpar(7), 7.0f);
    EXPECT_NEAR(h.cpar(2), 0.8, 1.0e-3);
    EXPECT_NEAR(h.cpar(3), 0.03, 1.0e-4);
    for (int t = 1; t <= n; ++t) EXPECT_NEAR(h.f(t), hug[std::size_t(t - 1)], 2.0e-3) << t;

    // A declining general negative exponential keeps its code, with |C| as the rate.
    const std::vector<float> dec = values(n, [](int t) { return 3.0 * std::exp(-0.05 * t) + 0.5; });
    const Fit g = fit(dec, 3);
    EXPECT_EQ(stats::value(g.code), 3);
    EXPECT_NEAR(g.cpar(2), 0.05, 2.0e-3);
    EXPECT_NEAR(g.cpar(5), 0.5, 0.05);
    for (int t = 1; t <= n; ++t) EXPECT_NEAR(g.f(t), dec[std::size_t(t - 1)], 0.02) << t;

    // General exponential data: a fit at least as good as the start curve.
    const std::vector<float> gen = values(n, [](int t) { return 0.7 * t * std::exp(-0.04 * t) + 0.2; });
    const Fit e = fit(gen, 8);
    EXPECT_EQ(stats::value(e.code), 8);
    EXPECT_EQ(e.cpar(7), 8.0f);
    double sse = 0;
    for (int t = 1; t <= n; ++t) sse += std::pow(e.f(t) - gen[std::size_t(t - 1)], 2);
    // The sum covers 80 points, so the limit allows a typical error of about 0.025 on a curve that
    // peaks near 6.6.
    EXPECT_LT(sse, 0.05);
}

TEST(Detrend2, GrowthCurvesWithoutStartValuesFallBackToTheLine) {
    struct Case {
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {7,
         ">> sbr hughdi: only  2 usable values, no start values\n"
         ">> sbr detrend2: no start values for option     7, straight line used (option 4)\n"},
        {8,
         ">> sbr gexp: only one usable value, no start values\n"
         ">> sbr detrend2: no start values for option     8, straight line used (option 4)\n"},
    };
    for (const Case& c : cases) {
        // Zeros do not count as usable values here: code 7 is left with two and code 8 with one,
        // both too few for start values.
        std::vector<float> v(10, 0.0f);
        v[3] = 2.0f;
        if (c.code == 7) v[6] = 3.0f;
        const Fit f = fit(v, c.code);
        EXPECT_EQ(stats::value(f.code), 4);
        EXPECT_EQ(f.console, c.message);
        Vec<float> y(10), line(10);
        for (int t = 1; t <= 10; ++t) y(t) = v[std::size_t(t - 1)];
        float slope = 0, intercept = 0;
        // The replacement line is fitted to all ten values, the zeros included.
        stats::trend(10, 10, y, line, slope, intercept);
        for (int t = 1; t <= 10; ++t) EXPECT_EQ(f.f(t), line(t));
    }
}

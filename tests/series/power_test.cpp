/*
 * Checks the straight-line fit trend2 and the power transformation slpt1, which derives a power
 * for each series from how spread grows with level, transforms the series in place and stretches
 * it back to its old range. The expected numbers are worked by hand from neighbouring values: the
 * spread is their absolute difference, the level is the later of the two, and the power is 1 minus
 * the slope of ln spread on ln level. A PowerSet supplies the data, and record_chart copies what
 * the chart callback receives into g_chart, which a test must clear before the run it examines.
 */
#include "series/power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/capacity.h"
#include "tests/series/series_fixture.h"

namespace {

using console::Mat;

struct TrendCase {
    std::vector<float> x, y;
    // Slope b comes before intercept a, the same order as the output arguments of trend2.
    float b, a;
};

TEST(Trend2, LeastSquaresLineAndItsDegenerateCases) {
    // In the second case both means are 1, so the slope is 1/2 and the intercept 1 - 0.5 * 1 =
    // 0.5. With all x equal the divisor is 0, and the line becomes the mean, (1 + 4 + 7) / 3 = 4.
    const std::vector<TrendCase> cases = {
        {{1, 2, 3, 4}, {5, 8, 11, 14}, 3.0f, 2.0f},   // exact line y = 2 + 3x
        {{0, 1, 2}, {1, 0, 2}, 0.5f, 0.5f},           // hand-worked: Sxy' = 1, Sxx' = 2
        {{2, 2, 2}, {1, 4, 7}, 0.0f, 4.0f},           // all x equal: slope 0, mean of y
        {{3}, {7}, 0.0f, 7.0f},                       // one point
        {{}, {}, 0.0f, 0.0f},                         // no point
    };
    for (const TrendCase& c : cases) {
        std::vector<float> x = c.x, y = c.y;
        const int n = static_cast<int>(x.size());
        // No case expects -1, so a result left unwritten, for instance with no points, fails the
        // check.
        float b = -1.0f, a = -1.0f;
        series::trend2(n, console::Span<const float>(x.data(), n),
                       console::Span<const float>(y.data(), n), b, a);
        EXPECT_FLOAT_EQ(b, c.b) << "n " << n;
        EXPECT_FLOAT_EQ(a, c.a) << "n " << n;
    }
}

// What the level-spread chart was handed, kept by the recording chart.
struct ChartCall {
    int calls = 0;
    int ngrp = 0, ninth = 0;
    std::vector<int> npt;
    std::vector<float> slope;
    float rho = 0, a = 0, b = 0;
};
ChartCall g_chart;

void record_chart(const series::PowerWork& w, int ngrp, float rho, float a, float b) {
    ++g_chart.calls;
    g_chart.ngrp = ngrp;
    g_chart.ninth = w.npooled;
    // The copies count from 0 while the work arrays count from 1: slope[0] in the record belongs
    // to series 1.
    g_chart.npt.assign(w.npair.data(), w.npair.data() + ngrp);
    g_chart.slope.assign(w.slope.data(), w.slope.data() + ngrp);
    g_chart.rho = rho;
    g_chart.a = a;
    g_chart.b = b;
}

constexpr float kUntouched = 77.0f;  // rows after a series' values

// A set with the given series in ring order from row 1, first years
// staggered, rows after each series' values holding kUntouched.
struct PowerSet {
    Mat<float> xdata;
    Mat<int> iyrs;
    int ns;
    // Sizes come from series.size() because ns is declared last and not yet set when the matrices
    // are built. A series may hold at most 39 values, so that a marker row remains below it.
    explicit PowerSet(const std::vector<std::vector<float>>& series)
        : xdata(40, static_cast<int>(series.size()) + 1, kUntouched),
          iyrs(static_cast<int>(series.size()) + 1, 3, 0),
          ns(static_cast<int>(series.size())) {
        for (int j = 1; j <= ns; ++j) {
            const auto& s = series[static_cast<std::size_t>(j - 1)];
            for (int i = 1; i <= static_cast<int>(s.size()); ++i) xdata(i, j) = s[i - 1];
            iyrs(j, 1) = 1700 + 3 * j;
            // The series length reaches slpt1 through the years: five values in series 1 give 1703
            // to 1707.
            iyrs(j, 2) = iyrs(j, 1) + static_cast<int>(s.size()) - 1;
            iyrs(j, 3) = -1;  // not read
        }
    }
};

struct PowerCase {
    const char* what;
    std::vector<float> x;
    // A negative value means the power is not checked.
    float power;
    std::vector<float> expect;  // empty: only the power is checked
};

// A zero is taken as 0.05 = 1/20 before the logarithm, so ln x - ln 0.05 = ln x + ln 20. For a
// largest value of 8 the whole range is ln 8 + ln 20 = ln 160, the divisor in the expected values.
const float kLn20 = std::log(20.0f);
const float kLn160 = std::log(160.0f);

// The square root case traced: {10, 4, 16} has spread 6 at level 4 and 12 at level 16, so slope
// and power are 0.5. The roots 3.162, 2 and 4 are stretched from 2..4 to 4..16, giving 4 + 6 *
// (sqrt(10) - 2) = 6 * sqrt(10) - 8 for the first.
const std::vector<PowerCase> kCases = {
    {"spread proportional to level: slope 1, the logarithm", {1, 2, 4, 8, 16}, 0.0f,
     {1.0f, 4.75f, 8.5f, 12.25f, 16.0f}},
    {"constant spread: slope 0, power 1, values unchanged", {1, 2, 3, 4, 5}, 1.0f,
     {1, 2, 3, 4, 5}},
    {"two pairs of slope ln2/ln4 = 0.5: the square root", {10, 4, 16}, 0.5f,
     {6.0f * std::sqrt(10.0f) - 8.0f, 4.0f, 16.0f}},
    {"spread falling with level: power 1", {1, 5, 7, 8}, 1.0f, {1, 5, 7, 8}},
    {"slope ln3.75/ln4 = 0.9535: power 0.0465 becomes 0", {7.2f, 4, 16}, 0.0f, {}},
    {"slope ln(12/3.3)/ln4 = 0.9313: power 0.0687 kept", {7.3f, 4, 16},
     1.0f - std::log(12.0f / 3.3f) / std::log(4.0f), {}},
    {"power 0: a 0 is ln 0.05 before the stretch (its pair is left out)", {1, 2, 4, 8, 0}, 0.0f,
     {8.0f * kLn20 / kLn160, 8.0f * (std::log(2.0f) + kLn20) / kLn160,
      8.0f * (std::log(4.0f) + kLn20) / kLn160, 8.0f, 0.0f}},
    {"power 1: a 0 is raised to 0.01 first", {1, 2, 3, 0}, 1.0f,
     {0.99f * 3.0f / 2.99f, 1.99f * 3.0f / 2.99f, 3.0f, 0.0f}},
    {"a spread of 0 takes no part in the fit", {1, 2, 2, 3}, 1.0f, {1, 2, 2, 3}},
    {"constant series: no pair, left as it is", {5, 5, 5}, 1.0f, {5, 5, 5}},
    {"one value", {3}, 1.0f, {3}},
    {"every value below the floor: nothing to stretch, left as it is", {0.001f, 0.005f, 0.002f},
     -1.0f, {0.001f, 0.005f, 0.002f}},
};

TEST(Slpt1, PowerAndStretchPerSeries) {
    std::vector<std::vector<float>> all;
    for (const PowerCase& c : kCases) all.push_back(c.x);
    PowerSet set(all);
    series::PowerWork work;
    float meanpow = -1.0f;
    // Any pass number but 0 would do here; 1 keeps the chart from being called.
    series::slpt1(set.xdata, set.iyrs, set.ns, meanpow, 1, work, record_chart);

    float sum = 0.0f;
    for (int j = 1; j <= set.ns; ++j) {
        const PowerCase& c = kCases[static_cast<std::size_t>(j - 1)];
        SCOPED_TRACE(c.what);
        if (c.power >= 0.0f) {
            EXPECT_NEAR(work.power(j), c.power, 1e-5f);
        }
        sum += work.power(j);
        for (std::size_t i = 0; i < c.expect.size(); ++i) {
            // The tolerance is absolute up to 1 and relative above it, as float rounding grows
            // with the value.
            EXPECT_NEAR(set.xdata(static_cast<int>(i) + 1, j), c.expect[i],
                        1e-5f * std::max(1.0f, std::fabs(c.expect[i])))
                << "value " << i + 1;
        }
        const int n = static_cast<int>(c.x.size());
        // The row after the last value must keep its marker, which catches a loop running one too
        // far.
        EXPECT_EQ(set.xdata(n + 1, j), kUntouched);
        for (int i = 1; i <= n; ++i) EXPECT_TRUE(std::isfinite(set.xdata(i, j)));
    }
    EXPECT_FLOAT_EQ(meanpow, sum / static_cast<float>(set.ns));
    // The index is the position in kCases, so inserting or moving a case means renumbering this
    // check and the next.
    EXPECT_EQ(work.npair(9), 2);  // {1, 2, 2, 3}: the equal neighbours give no pair
    EXPECT_EQ(work.npair(7), 3);  // {1, 2, 4, 8, 0}: no pair at level 0
}

TEST(Slpt1, ChartOnFirstPassOnlyWithPooledFit) {
    // Both series' pairs lie on ln spread = ln level - ln 2.
    const std::vector<std::vector<float>> series = {{1, 2, 4, 8}, {3, 6, 12}};
    // Two separate sets are needed because slpt1 overwrites its data; they are compared at the
    // end, marker rows included.
    PowerSet first(series), retry(series);
    series::PowerWork work;
    float meanpow = 0.0f;

    g_chart = {};
    // The retry runs first, so the charted pass also shows that a PowerWork already used leaves
    // nothing behind in the counts.
    series::slpt1(retry.xdata, retry.iyrs, retry.ns, meanpow, 3, work, record_chart);
    EXPECT_EQ(g_chart.calls, 0);

    series::slpt1(first.xdata, first.iyrs, first.ns, meanpow, 0, work, record_chart);
    ASSERT_EQ(g_chart.calls, 1);
    EXPECT_EQ(g_chart.ngrp, 2);
    EXPECT_EQ(g_chart.npt, (std::vector<int>{3, 2}));
    // The pooled fit uses the pairs of both series: 3 from four values and 2 from three.
    EXPECT_EQ(g_chart.ninth, 5);
    EXPECT_NEAR(g_chart.slope[0], 1.0f, 1e-5f);
    EXPECT_NEAR(g_chart.rho, 1.0f, 1e-5f);
    EXPECT_NEAR(g_chart.b, 1.0f, 1e-5f);
    EXPECT_NEAR(g_chart.a, -std::log(2.0f), 1e-5f);
    EXPECT_EQ(meanpow, 0.0f);

    // A retry transforms exactly as a first pass does.
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(first.xdata(i, j), retry.xdata(i, j));
}

TEST(Slpt1, NoPooledFitIsToldAndChartedWithZeros) {
    // Equal neighbours have spread 0 and give no pair, so there is nothing to pool.
    PowerSet set({{4, 4, 4, 4}});
    series::PowerWork work;
    float meanpow = 0.0f;
    g_chart = {};
    // Has to exist before the call so that the notice printed by slpt1 is captured.
    series_test::ScriptedConsole con;
    series::slpt1(set.xdata, set.iyrs, set.ns, meanpow, 0, work, record_chart);
    ASSERT_EQ(g_chart.calls, 1);
    EXPECT_EQ(g_chart.rho, 0.0f);
    EXPECT_EQ(g_chart.a, 0.0f);
    EXPECT_EQ(g_chart.b, 0.0f);
    EXPECT_NE(con.text().find("too few distinct level-spread pairs"), std::string::npos);
    // A series without pairs falls back to power 1, so the mean over this single series is 1 as
    // well.
    EXPECT_EQ(meanpow, 1.0f);
}

}  // namespace

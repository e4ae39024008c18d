// The benchmark workloads of the curve fits, checked against facts found
// without the routines under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/stats2_workloads.h"
#include "console/year_table.h"
#include "stats/comint.h"
#include "stats/curvefits.h"
#include "stats/lowess.h"
#include "stats/rcurve.h"
#include "tests/stats/console_capture.h"

using console::Vec;
using stats_test::ConsoleCapture;

TEST(Workloads, CurvefitsOnARingWidthSeries) {
    // 0.5 + 2 exp(-t / 60) with a cycle and noise: the exponential is kept
    // near its rate and asymptote; a falling line stays a line.
    const int n = 500;
    const Vec<float> y = stats2_workloads::ring_series(n);
    auto work = std::make_unique<stats::CurvefitsWork>();
    for (int code : {1, 4, 8, -5, -67}) {
        Vec<float> curve(n, 777.0f);
        stats::CurveCode c = stats::curve_code(code);
        ConsoleCapture console;
        stats::curvefits(y, curve, n, n, console::Text(8, "W"), c, 7.0f, 10, 0, *work);
        EXPECT_EQ(console.text(), "") << code;
        EXPECT_EQ(stats::value(c), code);
        double dev = 0.0;
        for (int t = 1; t <= n; ++t) {
            ASSERT_TRUE(std::isfinite(curve(t))) << code << " " << t;
            dev += std::fabs(curve(t) - y(t));
        }
        // Within the noise and the cycle; a line is only the trend's chord.
        EXPECT_LT(dev / n, code == 4 ? 0.5 : 0.25) << code;
        if (code == 1) {
            EXPECT_NEAR(work->cpar(2), 1.0 / 60.0, 0.003);
            EXPECT_NEAR(work->cpar(5), 0.5, 0.05);
        }
        if (code == 4) {
            EXPECT_LT(curve(n), curve(1));
        }
    }
}

TEST(Workloads, RegionalCurveOfALargeSet) {
    const stats2_workloads::RegionalSet s = stats2_workloads::regional_set(1000);
    // The mean by biological age, summed in double without rcurve.
    std::vector<double> sum(console::maxyrs + 1, 0.0), count(console::maxyrs + 1, 0.0);
    int amax = 0, pmin = 9999;
    for (int i = 1; i <= s.ns; ++i) {
        const int len = console::years_of(s.iyrs, i);
        for (int j = 1; j <= len; ++j) {
            sum[std::size_t(s.pith(i) + j)] += s.x(j, i);
            count[std::size_t(s.pith(i) + j)] += 1.0;
        }
        amax = std::max(amax, s.pith(i) + len);
        pmin = std::min(pmin, s.pith(i));
    }
    auto work = std::make_unique<stats::RcurveWork>();
    for (int code : {-2, -4, 7}) {
        Vec<float> rc(console::maxyrs), frc(console::maxyrs);
        stats::RcsCode c = stats::rcs_code(code);
        int nbio = 0, rcshift = 0;
        stats::Cpar cpar;
        ConsoleCapture console;
        stats::rcurve(s.ns, s.x, rc, frc, s.iyrs, s.pith, nbio, cpar, c, 7.0f, -30, 1, 0, rcshift,
                      10, *work);
        EXPECT_EQ(stats::value(c), code);
        EXPECT_EQ(nbio, amax);
        EXPECT_EQ(rcshift, pmin);
        for (int a = 1; a <= console::maxyrs; ++a) {
            if (a <= pmin || a > amax) {
                EXPECT_EQ(rc(a), console::rmiss);
                EXPECT_EQ(frc(a), console::rmiss);
                continue;
            }
            const double mean = sum[std::size_t(a)] / count[std::size_t(a)];
            EXPECT_NEAR(rc(a), mean, 1.0e-4 * mean) << a;
            ASSERT_TRUE(std::isfinite(frc(a))) << code << " " << a;
            // The growth behind the set is 0.4 + 2.5 exp(-age / 80) times a
            // level about 1: every fit keeps close to it where rings are many
            // (the Hugershoff curve, a power of the age near 1, less so at
            // the youngest ages).
            if (count[std::size_t(a)] >= 100) {
                EXPECT_NEAR(frc(a), 0.4 + 2.5 * std::exp(-a / 80.0), 0.25) << code << " " << a;
            }
        }
    }
}

TEST(Workloads, LowessOfALongCurveFollowsItsGrowth) {
    for (int n : {500, 9001}) {
        const Vec<float> y = stats2_workloads::ring_series(n);
        Vec<float> ys(n);
        stats::LowessWork work;
        stats::lowess(y, ys, n, 0.3f, work);
        // The noise (uniform, 0.3 wide) averages out; the slow parts stay
        // (a 37-year cycle is far shorter than the neighbourhood and goes).
        double dev = 0.0;
        for (int t = 1; t <= n; ++t) dev += std::fabs(ys(t) - (0.5 + 2.0 * std::exp(-t / 60.0)));
        EXPECT_LT(dev / n, 0.1) << n;
    }
}

namespace {

// The optimum common interval by the definition itself: every end year in
// order (latest first) and every start in the series order (latest last
// year, earliest first year, longest, identifier), the count taken series
// by series; a start already tried for this end cannot score higher again.
std::tuple<int, int, int, int> interval_by_definition(const stats2_workloads::SpanSet& s) {
    struct Rec {
        int last, first, len;
        std::string id;
    };
    std::vector<Rec> r;
    for (int i = 1; i <= s.ns; ++i)
        r.push_back({s.first(i) + s.len(i) - 1, s.first(i), s.len(i), std::string(s.ids(i).str())});
    std::sort(r.begin(), r.end(), [](const Rec& a, const Rec& b) {
        if (a.last != b.last) return a.last > b.last;
        if (a.first != b.first) return a.first < b.first;
        if (a.len != b.len) return a.len > b.len;
        return a.id > b.id;
    });
    int best = 0, bs = 0, be = 0, bc = 0;
    for (std::size_t e = 0; e < r.size(); ++e) {
        if (e > 0 && r[e].last == r[e - 1].last) continue;
        const int end = r[e].last;
        std::set<int> tried;
        for (const Rec& k : r) {
            if (!tried.insert(k.first).second) continue;
            int count = 0;
            for (const Rec& q : r) count += (q.first <= k.first && q.last >= end) ? 1 : 0;
            const int score = count * (end - k.first + 1);
            if (score > best) std::tie(best, bs, be, bc) = std::make_tuple(score, k.first, end, count);
        }
    }
    return {bs, be, bc, best};
}

std::string field(int v, int w) {
    const std::string s = std::to_string(v);
    return std::string(std::size_t(w) - s.size(), ' ') + s;
}

}  // namespace

TEST(Workloads, CommonIntervalOfAFullSet) {
    for (int ns : {300, 3000}) {
        const stats2_workloads::SpanSet s = stats2_workloads::span_set(ns);
        const auto [start, end, count, rings] = interval_by_definition(s);
        ConsoleCapture console;
        stats::comint(s.first, s.ids, s.len, s.ns);
        const std::string text = console.text();
        EXPECT_NE(text.find(" **  Optimum common interval: " + field(start, 5) + " to" + field(end, 5)),
                  std::string::npos)
            << ns << "\n" << text;
        EXPECT_NE(text.find(" **  Number of Series included:     " + field(count, 7)), std::string::npos)
            << ns;
        EXPECT_NE(text.find(" **  Number of rings:               " + field(rings, 7)), std::string::npos)
            << ns;
    }
}

#include "stats/supsmu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "bench/stats1_workloads.h"

using console::Span;
using console::Vec;

namespace {

struct Points {
    Vec<float> x, y, w;
    explicit Points(int n) : x(n), y(n), w(n, 1.0f) {
        for (int i = 1; i <= n; ++i) x(i) = static_cast<float>(i);
    }
};

Vec<float> super(const Points& p, float span, float alpha, stats::SupsmuWork& work,
                 int periodic = 1) {
    Vec<float> out(p.x.size(), -1.0f);
    stats::supsmu(p.x.size(), p.x.span(), p.y.span(), p.w.span(), periodic, span, alpha,
                  out.span(), work);
    return out;
}

Vec<float> running(const Points& p, float span) {
    Vec<float> out(p.x.size()), cv(p.x.size());
    stats::smooth(p.x.size(), p.x.span(), p.y.span(), p.w.span(), span, 1, 0.0f, out.span(),
                  cv.span());
    return out;
}

}  // namespace

TEST(Supsmu, StraightLinesAndConstantsAreReproduced) {
    stats::SupsmuWork work;
    for (int n : {3, 4, 5, 30, 39, 100, 1000}) {
        Points line(n), flat(n);
        for (int i = 1; i <= n; ++i) {
            line.y(i) = 2.0f - 0.125f * static_cast<float>(i);
            flat.y(i) = 0.8f;
        }
        for (float span : {0.0f, 0.3f}) {
            for (float alpha : {0.0f, 3.0f, 7.0f, 10.0f}) {
                const Vec<float> a = super(line, span, alpha, work);
                const Vec<float> b = super(flat, span, alpha, work);
                for (int i = 1; i <= n; ++i) {
                    EXPECT_NEAR(a(i), line.y(i), 1e-5f * (1.0f + std::fabs(line.y(i))))
                        << "n " << n << " span " << span << " alpha " << alpha << " i " << i;
                    EXPECT_NEAR(b(i), 0.8f, 1e-6f) << "n " << n << " i " << i;
                }
            }
        }
    }
}

TEST(Supsmu, WindowSizesOfTheRunningLines) {
    // y = i^2: the least-squares line over a centred window of 2k + 1 points
    // takes the value j^2 + k(k + 1)/3 at its centre j (the mean of i^2 over
    // the window), so the centre values show the half-width k.
    struct Case {
        int n;
        float span;
        int k;
    };
    const Case cases[] = {
        {30, 0.3f, 5},   // INT(0.5 x 0.3 x 30 + 0.5) = 5: windows of 11
        {99, 0.05f, 2},  // the narrow span below 100 points: the minimum 2
        {100, 0.05f, 3},
        {50, 0.5f, 13},
        {10, 0.05f, 2},
        {9, 1.0f, 4},    // INT(5.0) = 5 is wider than the data: held at 4, all 9 points
    };
    for (const Case& c : cases) {
        Points p(c.n);
        for (int i = 1; i <= c.n; ++i) p.y(i) = static_cast<float>(i) * static_cast<float>(i);
        const Vec<float> out = running(p, c.span);
        const int k = c.k;
        const double shift = k * (k + 1) / 3.0;
        for (int j = k + 1; j <= c.n - k; ++j)
            EXPECT_NEAR(out(j), j * j + shift, 1e-4 * j * j) << "n " << c.n << " j " << j;
        // The first k + 1 points share the first window, the last k the last.
        const double c1 = k + 1, m1 = c1 * c1 + shift, slope1 = 2 * c1;
        for (int j = 1; j <= k; ++j) EXPECT_NEAR(out(j), m1 + slope1 * (j - c1), 1e-3) << j;
        const double c2 = c.n - k, m2 = c2 * c2 + shift, slope2 = 2 * c2;
        for (int j = c.n - k + 1; j <= c.n; ++j)
            EXPECT_NEAR(out(j), m2 + slope2 * (j - c2), 1e-3 * c2) << j;
    }
}

TEST(Supsmu, RunningLinesAndResidualsAgainstWholeWindows) {
    // Uneven abscissae and weights: every fitted value is the weighted
    // least-squares line of its window (2k + 1 points, held at the ends),
    // and every residual |y - fit| / (1 - w (1/W + (x - xm)^2 / var)), both
    // computed here from the window's points directly.
    const int n = 57;
    Points p(n);
    for (int i = 1; i <= n; ++i) {
        p.x(i) = static_cast<float>(i) + (i % 3 == 0 ? 0.3f : 0.0f);
        p.y(i) = static_cast<float>(std::sin(0.3 * i) + 0.01 * i * i);
        p.w(i) = 1.0f + 0.1f * static_cast<float>(i % 4);
    }
    const int k = 3;  // INT(0.5 x 0.1 x 57 + 0.5)
    Vec<float> out(n), cv(n);
    stats::smooth(n, p.x.span(), p.y.span(), p.w.span(), 0.1f, 1, 0.0f, out.span(), cv.span());
    for (int j = 1; j <= n; ++j) {
        const int lo = std::clamp(j - k, 1, n - 2 * k), hi = lo + 2 * k;
        double sw = 0, sx = 0, sy = 0, vv = 0, cvv = 0;
        for (int i = lo; i <= hi; ++i) {
            sw += p.w(i);
            sx += p.w(i) * static_cast<double>(p.x(i));
            sy += p.w(i) * static_cast<double>(p.y(i));
        }
        const double xm = sx / sw, ym = sy / sw;
        for (int i = lo; i <= hi; ++i) {
            vv += p.w(i) * (p.x(i) - xm) * (p.x(i) - xm);
            cvv += p.w(i) * (p.x(i) - xm) * (p.y(i) - ym);
        }
        const double dx = p.x(j) - xm, fit = ym + cvv / vv * dx;
        const double lev = p.w(j) * (1.0 / sw + dx * dx / vv);
        EXPECT_NEAR(out(j), fit, 2e-6 * (1.0 + std::fabs(fit))) << "j " << j;
        EXPECT_NEAR(cv(j), std::fabs(p.y(j) - out(j)) / (1.0 - lev), 1e-6) << "j " << j;
    }
}

TEST(Supsmu, FixedSpanIsOneRunningSmooth) {
    // How the system smooths a series of fewer than 40 values.
    stats::SupsmuWork work;
    Points p(30);
    const Vec<float> y = stats1_workloads::ring_series(30);
    for (int i = 1; i <= 30; ++i) p.y(i) = y(i);
    const Vec<float> once = running(p, 0.3f);
    for (float alpha : {0.0f, 7.0f}) {
        const Vec<float> out = super(p, 0.3f, alpha, work);
        for (int i = 1; i <= 30; ++i) EXPECT_FLOAT_EQ(out(i), once(i));
    }
}

TEST(Supsmu, BassControlSmoothsOnlyInItsRange) {
    stats::SupsmuWork work;
    Points p(400);
    const Vec<float> y = stats1_workloads::ring_series(400, 5);
    for (int i = 1; i <= 400; ++i) p.y(i) = y(i);
    auto roughness = [](const Vec<float>& f) {
        double r = 0;
        for (int i = 2; i < f.size(); ++i) r += std::pow(f(i + 1) - 2.0 * f(i) + f(i - 1), 2);
        return r;
    };
    const Vec<float> plain = super(p, 0.0f, 0.0f, work);
    const Vec<float> above = super(p, 0.0f, 11.0f, work);
    const Vec<float> bass = super(p, 0.0f, 10.0f, work);
    for (int i = 1; i <= 400; ++i) EXPECT_EQ(plain(i), above(i));  // alpha > 10 acts as 0
    EXPECT_LT(roughness(bass), roughness(plain));
}

TEST(Supsmu, FewPointsAndNoSpread) {
    stats::SupsmuWork work;
    // Three points: the least-squares line 1.5, 2, 2.5 through (1,1), (2,3), (3,2).
    Points three(3);
    three.y(1) = 1.0f;
    three.y(2) = 3.0f;
    three.y(3) = 2.0f;
    const Vec<float> a = super(three, 0.0f, 7.0f, work);
    EXPECT_FLOAT_EQ(a(1), 1.5f);
    EXPECT_FLOAT_EQ(a(2), 2.0f);
    EXPECT_FLOAT_EQ(a(3), 2.5f);
    // A weighted line: weight 0 drops a point.
    three.w(2) = 0.0f;
    const Vec<float> b = super(three, 0.0f, 7.0f, work);
    EXPECT_FLOAT_EQ(b(2), 1.5f);
    // All abscissae equal: the weighted mean everywhere.
    Points same(6);
    for (int i = 1; i <= 6; ++i) {
        same.x(i) = 5.0f;
        same.y(i) = static_cast<float>(i);
        same.w(i) = i <= 3 ? 1.0f : 0.0f;
    }
    const Vec<float> c = super(same, 0.0f, 7.0f, work);
    for (int i = 1; i <= 6; ++i) EXPECT_FLOAT_EQ(c(i), 2.0f);
}

TEST(Supsmu, TiedAbscissaeShareOneValue) {
    Points p(12);
    const float xs[] = {1, 2, 3, 3, 3, 4, 5, 6, 6, 7, 8, 9};
    for (int i = 1; i <= 12; ++i) {
        p.x(i) = xs[i - 1];
        p.y(i) = static_cast<float>((i * 7) % 5);
    }
    const Vec<float> out = running(p, 0.3f);
    EXPECT_EQ(out(3), out(4));
    EXPECT_EQ(out(4), out(5));
    EXPECT_EQ(out(8), out(9));
}

TEST(Supsmu, PeriodicWindowsWrapAroundTheEnds) {
    // Equally spaced periodic abscissae: turning the data round the circle
    // turns the smooth with it.
    stats::SupsmuWork work;
    const int n = 60, shift = 17;
    Points p(n), q(n);
    for (int i = 1; i <= n; ++i) {
        p.x(i) = q.x(i) = static_cast<float>(i - 1) / n;
        const double t = 2.0 * std::numbers::pi * (i - 1) / n;
        p.y(i) = static_cast<float>(std::sin(t) + 0.3 * std::cos(3.0 * t) + 0.1 * ((i * 13) % 7));
    }
    for (int i = 1; i <= n; ++i) q.y(i) = p.y((i - 1 + shift) % n + 1);
    for (float span : {0.0f, 0.2f}) {
        const Vec<float> a = super(p, span, 5.0f, work, 2);
        const Vec<float> b = super(q, span, 5.0f, work, 2);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(b(i), a((i - 1 + shift) % n + 1), 2e-5f) << i;
    }
}

TEST(Supsmu, PeriodicOutsideTheUnitIntervalIsOrdinary) {
    stats::SupsmuWork work;
    Points p(50);
    const Vec<float> y = stats1_workloads::ring_series(50);
    for (int i = 1; i <= 50; ++i) p.y(i) = y(i);
    const Vec<float> a = super(p, 0.0f, 7.0f, work, 2);
    const Vec<float> b = super(p, 0.0f, 7.0f, work, 1);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(a(i), b(i));
}

#include "stats/spline.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>

#include "console/console.h"
#include "console/stop.h"

namespace stats {

using console::Span;

namespace {

constexpr int kMxy = 9001;  // longest series the band storage holds
// Band coefficients: second differences (C1) and the smoothness term (C2),
// the values as stored.
constexpr double kC1[4] = {1.0, -4.0, 6.0, -2.0};
constexpr double kC2[3] = {0.0, 0.33333333333333, 1.33333333333333};
// Stiffnesses up to this many years keep their p once computed.
constexpr int kCacheSize = 4 * kMxy;

double p_of_stiffness(long s) {
    const double w = 2.0 * std::numbers::pi / static_cast<double>(s);
    const double c = std::cos(w);
    return 6.0 * ((c - 1.0) * (c - 1.0)) / (c + 2.0);
}

// p of a stiffness (not 0); cos is even, so |s| serves as the key.
double cached_p(long s, SplineWork& work) {
    const long a = std::labs(s);
    if (a >= work.pcache.size()) return p_of_stiffness(a);
    double& slot = work.pcache(static_cast<int>(a) + 1);
    if (std::isnan(slot)) slot = p_of_stiffness(a);
    return slot;
}

void fail_zero_stiffness(int row, Span<float> curve) {
    console::write_line(">> sbr spline: stiffness of 0 years in row " + std::to_string(row));
    curve(1) = spline_no_fit;
}

// The checks every entry makes first; false when the call is finished
// (curve(1) marked). Too long a series ends the run.
bool admit(int n, Span<float> curve) {
    if (n < 4) {
        curve(1) = spline_too_few;
        return false;
    }
    if (n > kMxy) {
        console::write_line("");
        console::write_line(" *** series too long for spline subroutine ***");
        console::write_line("  *** enlarge mxy parameter in subroutine ***");
        console::write_line("");
        console::stop();
    }
    return true;
}

// Solves the band system with the parameters work.p(1..n-2) and writes the
// spline into curve(1..n); marks curve(1) when a row is not positive definite.
void solve(int n, Span<const float> y, Span<float> curve, SplineWork& work) {
    const int m = n - 2;
    const double dm16 = 16.0 * static_cast<double>(m);
    // Factor lower band: l1(i) = L(i, i-2), l2(i) = L(i, i-1), l3(i) = 1 / L(i, i).
    console::Vec<double>& l1 = work.l1;
    console::Vec<double>& l2 = work.l2;
    console::Vec<double>& l3 = work.l3;
    const console::Vec<double>& p = work.p;
    // z(i), i = -1 .. m + 2, is held in work.z(i + 2); the two zeros on
    // either side of 1..m stand for c(k) outside 1..m.
    console::Vec<double>& zstore = work.z;
    const auto z = [&zstore](int i) -> double& { return zstore(i + 2); };
    z(-1) = z(0) = z(m + 1) = z(m + 2) = 0.0;
    l1(m + 1) = l1(m + 2) = l2(m + 1) = l2(m + 2) = 0.0;

    for (int i = 1; i <= m; ++i) {
        const double prow = p(i);
        const double mdiag = kC1[2] + prow * kC2[2];
        double li2 = 0.0;
        double li1 = 0.0;
        if (i >= 3) li2 = (kC1[0] + prow * kC2[0]) * l3(i - 2);
        if (i >= 2) {
            double d = kC1[1] + prow * kC2[1];
            d -= li2 * l2(i - 1);
            li1 = d * l3(i - 1);
        }
        double d = mdiag;
        d -= li2 * li2;
        d -= li1 * li1;
        // d must be positive and not negligible against the unreduced
        // diagonal (written so that an undefined d also fails).
        if (!(mdiag + d / dm16 > mdiag)) {
            console::write_line(">> sbr spline: matrix not positive definite");
            curve(1) = spline_no_fit;
            return;
        }
        l1(i) = li2;
        l2(i) = li1;
        l3(i) = 1.0 / std::sqrt(d);
    }
    // Right-hand side (second differences of y) and forward substitution.
    for (int i = 1; i <= m; ++i) {
        const double r = static_cast<double>(y(i)) + kC1[3] * static_cast<double>(y(i + 1)) +
                         static_cast<double>(y(i + 2));
        double v = r;
        v -= l1(i) * z(i - 2);
        v -= l2(i) * z(i - 1);
        z(i) = v * l3(i);
    }
    // Backward substitution with L'.
    for (int i = m; i >= 1; --i) {
        double v = z(i);
        v -= l2(i + 1) * z(i + 1);
        v -= l1(i + 2) * z(i + 2);
        z(i) = v * l3(i);
    }
    for (int i = 1; i <= n; ++i) {
        const double c = (z(i - 2) - 2.0 * z(i - 1)) + z(i);
        curve(i) = static_cast<float>(static_cast<double>(y(i)) - c);
    }
}

}  // namespace

SplineWork::SplineWork(int n)
    : l1(n + 2), l2(n + 2), l3(n + 2), z(n + 4), p(n),
      pcache(std::min(kCacheSize, 4 * n), std::numeric_limits<double>::quiet_NaN()) {}

void spline(int n, Span<const float> y, Span<float> curve, float& p, int stiff,
            SplineWork& work) {
    if (!admit(n, curve)) return;
    assert(n <= work.p.size());
    if (stiff == 0) {
        fail_zero_stiffness(1, curve);
        return;
    }
    const double pv = cached_p(stiff, work);
    p = static_cast<float>(pv);
    std::fill(work.p.data(), work.p.data() + (n - 2), pv);
    solve(n, y, curve, work);
}

void spline1(int n, Span<const float> y, Span<float> curve, int stiff, SplineWork& work) {
    if (!admit(n, curve)) return;
    assert(n <= work.p.size());
    if (stiff == 9) {
        for (int i = 1; i <= n - 2; ++i) work.p(i) = cached_p(std::min(i + 8, n), work);
    } else {
        const int s = stiff == 8 ? 20 : stiff;
        if (s == 0) {
            fail_zero_stiffness(1, curve);
            return;
        }
        std::fill(work.p.data(), work.p.data() + (n - 2), cached_p(s, work));
    }
    solve(n, y, curve, work);
}

void spline2(int n, Span<const float> y, Span<float> curve, Span<const int> s,
             SplineWork& work) {
    if (!admit(n, curve)) return;
    assert(n <= work.p.size());
    for (int i = 1; i <= n - 2; ++i) {
        if (s(i) == 0) {
            fail_zero_stiffness(i, curve);
            return;
        }
        work.p(i) = cached_p(s(i), work);
    }
    solve(n, y, curve, work);
}

}  // namespace stats

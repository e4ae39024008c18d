/*
 * Smooths equally spaced values in two independent ways, by local line fits and by repeated
 * running medians. The regression path slides a window along positions 1..n, fits a weighted line
 * at each point, then turns the residuals into weights for the next round. The median path checks
 * its input, then smooths x into y and copies y back until the two agree. Both use the in-place
 * sort, one for the residual scale, the other for each window.
 */
#include "stats/lowess.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "console/console.h"
#include "console/format.h"

namespace stats {

using console::Format;
using console::Span;

namespace {

const Format fmt_msmoor_input = Format::parse("(/1x,'input error ',i1,' in msmoor.')");
const Format fmt_msmoo_input = Format::parse("(/1x,'input error ',i1,' in msmoo.')");
const Format fmt_msmoor_passes =
    Format::parse("(/1x,'*** maximum iterations reached in ', 'msmoor ***')");

constexpr int msmoor_max_passes = 10;

float cube(float v) { return v * v * v; }
float square(float v) { return v * v; }

// The checks shared by both running-median routines, before any lowering of
// an even span: 1 for the length, then 2 for the span (which counts over 1).
int length_and_span_error(int n, int k, int capacity) {
    // Later tests overwrite earlier ones: k = 0 leaves here as the span code, and the caller's
    // parity test then makes it 3.
    int ierr = 0;
    if (n < k || n > capacity) ierr = msmoo_err_length;
    if (k < 1 || k > capacity) ierr = msmoo_err_span;
    return ierr;
}

bool is_odd(int k) { return k % 2 == 1; }  // false for every k below 1

}  // namespace

void lowest(Span<const float> x, Span<const float> y, int n, float xs, float& ys, int nleft,
            int nright, Span<float> w, bool userw, Span<const float> rw, bool& ok) {
    const float range = x(n) - x(1);
    const float h = std::max(xs - x(nleft), x(nright) - xs);
    const float h9 = 0.999f * h;
    const float h1 = 0.001f * h;
    float a = 0.0f;
    int j = nleft;
    // The scan may pass nright while points lie within h9. For x = 1, 2, ..., xs = 4 and window
    // 2..6, h is 2, so without rw positions 3, 4, 5 weigh 0.67, 1, 0.67 and position 2 gets 0.
    while (j <= n) {
        w(j) = 0.0f;
        const float r = std::fabs(x(j) - xs);
        if (r <= h9) {
            w(j) = r <= h1 ? 1.0f : cube(1.0f - cube(r / h));
            if (userw) w(j) *= rw(j);
            a += w(j);
        } else if (x(j) > xs) {
            break;
        }
        ++j;
    }
    const int nrt = j - 1;
    // Robustness weights can zero a whole neighbourhood; leaving here avoids dividing by that sum.
    if (a <= 0.0f) {
        ok = false;
        return;
    }
    ok = true;
    for (j = nleft; j <= nrt; ++j) w(j) /= a;
    // Now a becomes the weighted mean of x and c its weighted variance. Scaling each weight by 1 +
    // b (x - a) makes the weighted sum of y the fitted line's value at xs; with too little spread
    // the plain weighted mean remains.
    if (h > 0.0f) {
        a = 0.0f;
        for (j = nleft; j <= nrt; ++j) a += w(j) * x(j);
        float b = xs - a;
        float c = 0.0f;
        for (j = nleft; j <= nrt; ++j) c += w(j) * (x(j) - a) * (x(j) - a);
        if (std::sqrt(c) > 0.001f * range) {
            b /= c;
            for (j = nleft; j <= nrt; ++j) w(j) *= b * (x(j) - a) + 1.0f;
        }
    }
    float fit = 0.0f;
    for (j = nleft; j <= nrt; ++j) fit += w(j) * y(j);
    ys = fit;
}

void lowess_points(Span<const float> y, Span<float> ys, int n, int ns, LowessWork& work) {
    if (n < 1) return;
    if (n < 2) {
        ys(1) = y(1);
        return;
    }
    assert(n <= work.x.size());
    ns = std::max(std::min(ns, n), 2);
    Span<float> x = work.x.span().sub(1, n);
    Span<float> rw = work.rw.span().sub(1, n);
    Span<float> res = work.res.span().sub(1, n);
    for (int i = 1; i <= n; ++i) x(i) = float(i);
    constexpr int fits = 3;  // the plain fit and two robustness iterations
    for (int iter = 1; iter <= fits; ++iter) {
        int nleft = 1;
        int nright = ns;
        for (int i = 1; i <= n; ++i) {
            // Moves on while the next point is nearer than the left end: with 5 neighbours, i = 4
            // compares 3 with 2 and shifts 1..5 to 2..6.
            while (nright < n && x(i) - x(nleft) > x(nright + 1) - x(i)) {
                ++nleft;
                ++nright;
            }
            bool ok = false;
            // res is weight scratch during the fits, so the residuals must be computed after the
            // last point.
            lowest(x, y, n, x(i), ys(i), nleft, nright, res, iter > 1, rw, ok);
            if (!ok) ys(i) = y(i);
        }
        if (iter == fits) break;
        for (int i = 1; i <= n; ++i) {
            res(i) = y(i) - ys(i);
            rw(i) = std::fabs(res(i));
        }
        // Sorting loses the positions in rw; res still holds the residuals by position for the
        // weights below.
        sort(n, rw);
        const int m1 = n / 2 + 1;
        // Six times the median: 3 (rw(5) + rw(6)) for n = 10, 6 rw(5) for n = 9.
        const float cmad = n % 2 == 0 ? 3.0f * (rw(m1 - 1) + rw(m1)) : 6.0f * rw(m1);
        // An exact fit at half the points leaves no scale for the weights.
        if (cmad == 0.0f) break;
        const float c9 = 0.999f * cmad;
        const float c1 = 0.001f * cmad;
        for (int i = 1; i <= n; ++i) {
            const float r = std::fabs(res(i));
            // A residual of half cmad weighs (1 - 0.25)^2 = 0.5625.
            rw(i) = r <= c1 ? 1.0f : r > c9 ? 0.0f : square(1.0f - square(r / cmad));
        }
    }
}

void lowess(Span<const float> y, Span<float> ys, int n, float f, LowessWork& work) {
    // The truncation of f n, kept within 2..n before it becomes an integer
    // (a negative or not-a-number fraction gives the smallest neighbourhood).
    const float v = f * float(n);
    const int ns = !(v >= 2.0f) ? 2 : v >= float(n) ? n : int(v);
    lowess_points(y, ys, n, ns, work);
}

void msmoo(Span<const float> x, Span<float> y, Span<float> work, int n, int k, int& ierr,
           int capacity) {
    ierr = length_and_span_error(n, k, capacity);
    if (!is_odd(k)) ierr = msmoo_err_even;
    if (ierr != 0) {
        console::write(fmt_msmoo_input, {ierr});
        console::pause("");
        return;
    }
    if (k == 1) {
        for (int i = 1; i <= n; ++i) y(i) = x(i);
        return;
    }
    const int h = (k - 1) / 2;
    // The sort reorders work, not x, which later windows still read; y must therefore not overlap
    // x. For n = 7 and k = 5, i runs from 3 to 5.
    for (int i = h + 1; i <= n - h; ++i) {
        for (int j = 1; j <= k; ++j) work(j) = x(i - h - 1 + j);
        sort(k, work);
        y(i) = work(h + 1);
    }
    for (int i = 1; i <= h; ++i) y(i) = y(h + 1);
    for (int i = n - h + 1; i <= n; ++i) y(i) = y(n - h);
}

void msmoor(Span<float> x, Span<float> y, Span<float> work, int n, int& k, int& passes,
            int& ierr, int capacity) {
    passes = 0;
    ierr = length_and_span_error(n, k, capacity);
    if (k % 2 == 0) k -= 1;
    if (!is_odd(k)) ierr = msmoo_err_even;
    if (ierr != 0) {
        console::write(fmt_msmoor_input, {ierr});
        console::pause("");
        return;
    }
    for (;;) {
        // Tested before counting, so the tenth pass is still checked for convergence.
        if (passes == msmoor_max_passes) {
            console::write(fmt_msmoor_passes);
            ierr = msmoor_err_passes;
            return;
        }
        ++passes;
        int e = 0;
        msmoo(x, y, work, n, k, e, capacity);
        if (e != 0) {
            ierr = e + 10;
            return;
        }
        float sum = 0.0f;
        for (int i = 1; i <= n; ++i) sum += std::fabs(x(i) - y(i));
        if (sum < 1.0e-6f) return;
        for (int i = 1; i <= n; ++i) x(i) = y(i);
    }
}

void sort(int n, Span<float> a) {
    if (n < 2) return;
    // Heapsort: build a max-heap, then move the largest to the end.
    auto sift_down = [&](int root, int last) {
        const float v = a(root);
        int i = root;
        int j = 2 * i;
        while (j <= last) {
            // The children of i are 2i and 2i + 1; j < last keeps the sibling read inside the
            // heap.
            if (j < last && a(j) < a(j + 1)) ++j;
            if (!(v < a(j))) break;
            a(i) = a(j);
            i = j;
            j = 2 * i;
        }
        a(i) = v;
    };
    // Positions above n / 2 have no children and already are heaps.
    for (int root = n / 2; root >= 1; --root) sift_down(root, n);
    for (int last = n; last >= 2; --last) {
        std::swap(a(1), a(last));
        sift_down(1, last - 1);
    }
}

}  // namespace stats

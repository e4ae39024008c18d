/*
 * Computes descriptive statistics in separate passes, the mean first because the deviations need
 * it. Results start at the missing marker and are filled as far as the data allow, so an early
 * return leaves the remaining ones marked. The depth-gated variant applies the same scheme to the
 * selected values.
 */
#include "stats/moments.h"

#include <cmath>

#include "console/console.h"
#include "console/stop.h"

namespace stats {

using console::Span;

Moments moment(Span<const float> x, int n) {
    Moments r;
    if (n <= 0) return r;
    // Kept as a float so that products such as fn * fn * (fn + 1) cannot overflow an int.
    const float fn = static_cast<float>(n);
    float sum = 0.0f;
    for (int i = 1; i <= n; ++i) sum += x(i);
    r.ave = sum / fn;
    if (n == 1) return r;

    float sabs = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    for (int i = 1; i <= n; ++i) {
        const float d = x(i) - r.ave;
        sabs += std::fabs(d);
        const float d2 = d * d;
        s2 += d2;
        s3 += d2 * d;
        s4 += d2 * d2;
    }
    r.adev = sabs / fn;
    r.var = s2 / (fn - 1.0f);

    // Pairs whose mean is not positive add nothing but still count.
    float ssens = 0.0f;
    for (int i = 1; i < n; ++i) {
        const float m = (x(i) + x(i + 1)) / 2.0f;
        if (m > 0.0f) ssens += std::fabs((x(i + 1) - x(i)) / m);
    }
    r.msens = ssens / (fn - 1.0f);

    // Written as a negation so that a not-a-number variance also returns here, before the
    // divisions by sdev and sp.
    if (!(r.var > 0.0f)) return r;
    r.sdev = std::sqrt(r.var);
    const float f1 = n >= 3 ? std::sqrt(std::fabs((fn - 1.0f) * fn)) / (fn - 2.0f) * (8.5f / fn + 1.0f)
                            : 1.0f;
    // The bounds on n keep the divisors off zero: fn - 2 at n = 2, fn - 3 at n = 3.
    const float f2 = n >= 4 ? fn * fn * (fn + 1.0f) / ((fn - 2.0f) * (fn - 1.0f) * (fn - 3.0f))
                            : 1.0f;
    r.skew = s3 / (r.sdev * r.sdev * r.sdev * fn) * f1;
    r.curt = s4 / (r.var * r.var * fn) * f2;

    // Rescales the variance to divisor n. For x = 1, 1, 3, 3, sp is 1, the z are -1, -1, 1, 1, and
    // their neighbour products sum to 1, so ar1 = 1 / 4.
    const float sp = std::sqrt(r.var * (fn - 1.0f) / fn);
    float sz = 0.0f;
    float zprev = (x(1) - r.ave) / sp;
    for (int i = 2; i <= n; ++i) {
        const float z = (x(i) - r.ave) / sp;
        sz += zprev * z;
        zprev = z;
    }
    r.ar1 = sz / fn;
    return r;
}

Moments moment1(Span<const float> x, Span<const int> depth, int n) {
    Moments r;
    if (n <= 0) return r;
    int c = 0;
    float sum = 0.0f;
    for (int i = 1; i <= n; ++i) {
        // For x = 2, 9, 4 with depth 1, 0, 3, c is 2, ave 3 and sdev the root of 2; the 9 is
        // ignored.
        if (depth(i) > 0) {
            ++c;
            sum += x(i);
        }
    }
    if (c == 0) return r;
    r.ave = sum / static_cast<float>(c);
    if (c == 1) return r;
    float s2 = 0.0f;
    for (int i = 1; i <= n; ++i) {
        if (depth(i) > 0) {
            const float d = x(i) - r.ave;
            s2 += d * d;
        }
    }
    const float var = s2 / static_cast<float>(c - 1);
    if (var > 0.0f) r.sdev = std::sqrt(var);
    return r;
}

void xmean2(Span<const float> x, int n, float& xm) {
    if (n <= 0) {
        console::write_line("");
        console::write_line(" error in xmean2: n=0");
        console::stop(" ", true);  // the pause shows a blank text
    }
    float sum = 0.0f;
    for (int i = 1; i <= n; ++i) sum += x(i);
    xm = sum / static_cast<float>(n);
}

int minimum(Span<const int> ia, int n) {
    // Read before the loop, so ia needs one element even when n is 0.
    int v = ia(1);
    for (int i = 2; i <= n; ++i)
        if (ia(i) < v) v = ia(i);
    return v;
}

int maximum(Span<const int> ia, int n) {
    int v = ia(1);
    for (int i = 2; i <= n; ++i)
        if (ia(i) > v) v = ia(i);
    return v;
}

}  // namespace stats

/*
 * Lengthens a series at both ends with values predicted by an autoregressive model fitted to the
 * series itself. arpad places the series less its mean in the middle of xp, memcof fits the
 * coefficients to that part by Burg's method, extend predicts outwards from it, and arpad adds the
 * mean back. ArpadWork holds the scratch vectors, which are kept between calls and only grow.
 */
#include "stats/arpad.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "console/console.h"
#include "console/stop.h"
#include "stats/robust.h"

namespace stats {

namespace {

void grow(console::Vec<double>& v, int n) {
    if (v.size() < n) v.resize(n);
}

}  // namespace

bool memcof(console::Span<const float> data, int n, int m, double& pm, console::Span<double> cof,
            ArpadWork& work) {
    assert(n >= 1 && n <= data.size());
    double sq = 0.0;
    for (int t = 1; t <= n; ++t) sq += static_cast<double>(data(t)) * data(t);
    pm = sq / n;
    if (m < 1) {
        console::pause("never get here");
        return false;
    }
    assert(m < n && m <= cof.size());
    // Both vectors are sized before their spans are taken, since a resize may move the storage.
    grow(work.forward, n);
    grow(work.backward, n);
    console::Span<double> f = work.forward.span();
    console::Span<double> b = work.backward.span();
    for (int t = 1; t <= n; ++t) {
        f(t) = data(t);
        b(t) = data(t);
    }
    for (int k = 1; k <= m; ++k) {
        // Errors of order k-1: f(t) forwards, b(t-1) backwards, t = k+1..n.
        double num = 0.0;
        double den = 0.0;
        for (int t = k + 1; t <= n; ++t) {
            num += f(t) * b(t - 1);
            den += f(t) * f(t) + b(t - 1) * b(t - 1);
        }
        // As 2ab is at most a*a + b*b, the coefficient stays within -1 to 1 and pm cannot grow,
        // rounding aside. Data 1, 1 give num 1 and den 2, so refl is 1 and pm falls from 1 to 0.
        // When all errors are zero, refl is 0 instead of a division by zero.
        const double refl = den > 0.0 ? 2.0 * num / den : 0.0;
        // Order k from order k-1 (Levinson's update, in place by pairs).
        for (int j = 1; j <= (k - 1) / 2; ++j) {
            const double lo = cof(j);
            const double hi = cof(k - j);
            cof(j) = lo - refl * hi;
            cof(k - j) = hi - refl * lo;
        }
        // For even k the middle coefficient pairs with itself: at k = 4 the loop handles 1 with 3,
        // and 2 is left for here.
        if ((k - 1) % 2 == 1) {
            const int mid = k / 2;
            cof(mid) -= refl * cof(mid);
        }
        cof(k) = refl;
        pm *= 1.0 - refl * refl;
        // Errors of order k; descending t keeps b(t-1) of order k-1 until used.
        for (int t = n; t >= k + 1; --t) {
            const double ft = f(t);
            f(t) = ft - refl * b(t - 1);
            b(t) = b(t - 1) - refl * ft;
        }
    }
    return true;
}

void extend(console::Span<float> xp, int n, int npad, console::Span<const double> cof, int m,
            int direction) {
    // The series must already stand in xp(npad+1..npad+n). With m at most n, a prediction uses the
    // series and its own side's padding, not the other side's.
    assert(m <= n && n + 2 * npad <= xp.size() && m <= cof.size());
    if (direction >= 0) {
        for (int t = 1; t <= npad; ++t) {
            const int at = npad + n + t;
            double sum = 0.0;
            // Predictions feed later ones: beyond the first step, the newest inputs are padded
            // values themselves.
            for (int j = 1; j <= m; ++j) sum += cof(j) * xp(at - j);
            xp(at) = static_cast<float>(sum);
        }
    }
    if (direction <= 0) {
        for (int t = 1; t <= npad; ++t) {
            const int at = npad + 1 - t;
            double sum = 0.0;
            for (int j = 1; j <= m; ++j) sum += cof(j) * xp(at + j);
            xp(at) = static_cast<float>(sum);
        }
    }
}

void arpad(console::Span<const float> x, int n, console::Span<float> xp, int& np, int& npad,
           int capacity, ArpadWork& work) {
    if (n < 1) {
        np = 0;
        npad = 0;
        return;
    }
    // The cut to about two thirds of n also keeps the model order below n, as memcof requires. For
    // n = 10 the most is 6 on each side, so np is 22.
    npad = std::clamp(npad, 0, static_cast<int>(0.67f * static_cast<float>(n)));
    np = n + 2 * npad;
    if (capacity > xp.size() || np > capacity)
        console::stop("Error in arpad: " + std::to_string(np) +
                      " padded values exceed the capacity of " +
                      std::to_string(std::min(capacity, xp.size())));
    for (int i = 1; i <= n; ++i)
        if (!std::isfinite(x(i)))
            console::stop("Error in arpad: value " + std::to_string(i) +
                          " of the series is not a finite number");
    xp.sub(1, capacity).fill(0.0f);

    float mean = 0.0f, sd = 0.0f;
    mnsd(x, n, mean, sd);
    // Equality is tested on the values themselves, so rounding in the mean or deviation cannot
    // hide a constant series. A single value counts as constant.
    const bool constant = std::all_of(x.data(), x.data() + n, [&](float v) { return v == x(1); });
    if (constant) {
        // No variation to model: the padding repeats the value.
        xp.sub(1, np).fill(x(1));
        return;
    }
    // The model has no constant term, so it needs deviations from the mean.
    for (int i = 1; i <= n; ++i) xp(npad + i) = x(i) - mean;
    if (npad > 0) {
        // memcof resizes only the other two work vectors, so the span of cof stays valid during
        // the fit.
        grow(work.cof, npad);
        double pm = 0.0;
        (void)memcof(xp.sub(npad + 1, n), n, npad, pm, work.cof.span(), work);
        extend(xp, n, npad, work.cof.span(), npad, 0);
    }
    for (int i = 1; i <= np; ++i) xp(i) += mean;
}

}  // namespace stats

/*
 * Fits a line to ln spread against ln level for each series, turns its slope into a power,
 * transforms the series and stretches it back in place. slpt1 drives this: a first pass over the
 * year table sizes the PowerWork tables, the second takes one series at a time, with trend2 giving
 * the slope. The pairs also go into a pool, from which the chart's title is computed after the
 * loop.
 */
#include "series/power.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"
#include "console/format.h"
#include "console/year_table.h"
#include "stats/rbar.h"

namespace series {

using console::Mat;
using console::Span;

namespace {

const console::Format f_no_pooled_fit = console::Format::parse(
    "(/1x,'Level-spread chart: too few distinct level-spread pairs for a pooled fit;',"
    "/1x,'its title shows 0 for the correlation, intercept and slope.')");

// The power that flattens a slope of ln spread on ln level.
float power_of_slope(float b) {
    // A slope of 0.3 gives p = 0.7. A slope of 0.97 gives 0.03, below the floor, so 0; a slope of
    // -0.4 gives 1.4, cut to 1.
    float p = 1.0f - b;
    if (p < power_floor) p = 0.0f;
    if (p > 1.0f) p = 1.0f;
    return p;
}

float transformed(float x, float p) {
    if (p > 0.0f) return std::pow(std::max(x, power_value_floor), p);
    return x > 0.0f ? std::log(x) : log_of_nothing;
}

}  // namespace

void trend2(int n, Span<const float> x, Span<const float> y, float& b, float& a) {
    if (n < 1) {
        b = 0.0f;
        a = 0.0f;
        return;
    }
    float sx = 0.0f, sy = 0.0f, sxx = 0.0f, sxy = 0.0f;
    for (int i = 1; i <= n; ++i) {
        sx += x(i);
        sy += y(i);
        sxx += x(i) * x(i);
        sxy += x(i) * y(i);
    }
    const float fn = static_cast<float>(n);
    const float d = sxx - sx * sx / fn;
    b = d != 0.0f ? (sxy - sy * sx / fn) / d : 0.0f;
    if (!std::isfinite(b)) b = 0.0f;
    a = sy / fn - b * sx / fn;
}

void PowerWork::prepare(int maxlen, int ns, long total) {
    const int rows = std::max(maxlen, 1);
    // The new size is the larger of old and needed in both directions, so a set with fewer but
    // longer series does not lose columns. spread follows level's shape and is not tested on its
    // own.
    if (level.rows() < rows || level.cols() < ns) {
        level.resize(std::max(rows, level.rows()), std::max(ns, level.cols()));
        spread.resize(level.rows(), level.cols());
    }
    if (npair.size() < ns) {
        npair.resize(ns);
        slope.resize(ns);
        icept.resize(ns);
        power.resize(ns);
    }
    if (y.size() < rows) y.resize(rows);
    const int pooled = static_cast<int>(std::max(total, 1L));
    if (pooled_level.size() < pooled) {
        pooled_level.resize(pooled);
        pooled_spread.resize(pooled);
    }
}

void slpt1(Mat<float>& xdata, const Mat<int>& iyrs, int NS, float& meanpow, int nretry,
           PowerWork& w, LevelSpreadChart chart) {
    int maxlen = 1;
    long total = 0;
    for (int j = 1; j <= NS; ++j) {
        const int n = console::years_of(iyrs, j);
        maxlen = std::max(maxlen, n);
        total += n;
    }
    w.prepare(maxlen, NS, total);

    float sumpow = 0.0f;
    w.npooled = 0;
    for (int j = 1; j <= NS; ++j) {
        const int n = console::years_of(iyrs, j);
        const Span<float> x = xdata.col(j).sub(1, n);
        const auto [lo, hi] = std::minmax_element(x.data(), x.data() + n);
        const float rawmin = *lo;
        const float rawrange = *hi - *lo;

        // Pairs of ln level and ln spread, for the series and the pool.
        int np = 0;
        for (int i = 2; i <= n; ++i) {
            const float lev = x(i);
            const float spr = std::fabs(x(i) - x(i - 1));
            if (lev > 0.0f && spr > 0.0f) {
                // np restarts with each series while npooled runs on through the set. Room for
                // `total` pooled pairs is enough, as n values yield at most n - 1 pairs.
                ++np;
                w.level(np, j) = std::log(lev);
                w.spread(np, j) = std::log(spr);
                ++w.npooled;
                w.pooled_level(w.npooled) = w.level(np, j);
                w.pooled_spread(w.npooled) = w.spread(np, j);
            }
        }
        w.npair(j) = np;
        trend2(np, w.level.col(j), w.spread.col(j), w.slope(j), w.icept(j));

        const float p = power_of_slope(w.slope(j));
        w.power(j) = p;
        // Added before the stretch is attempted, so a series left as it is still counts in the
        // mean with its power.
        sumpow += p;

        float t0 = 0.0f, t1 = 0.0f;
        for (int i = 1; i <= n; ++i) {
            const float y = transformed(x(i), p);
            w.y(i) = y;
            t0 = i == 1 ? y : std::min(t0, y);
            t1 = i == 1 ? y : std::max(t1, y);
        }
        console::yield();
        // Equal transformed values cannot be stretched onto the raw range.
        if (!(t1 > t0)) continue;
        const float tspan = t1 - t0;
        // x views the column of xdata, so this writes the set itself. With raw minimum 10, raw
        // range 40 and y from 0.5 to 2.5, y = 1.0 becomes 0.5 * 40 / 2 + 10 = 20.
        for (int i = 1; i <= n; ++i) x(i) = (w.y(i) - t0) * rawrange / tspan + rawmin;
    }
    meanpow = sumpow / static_cast<float>(NS);

    if (nretry != 0) return;
    float r = 0.0f, a = 0.0f, b = 0.0f;
    if (!stats::pearsn(w.pooled_level.span(), w.pooled_spread.span(), w.npooled, r, a, b)) {
        console::write(f_no_pooled_fit);
        r = a = b = 0.0f;
    }
    chart(w, NS, r, a, b);
}

}  // namespace series

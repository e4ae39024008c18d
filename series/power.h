// Adaptive power transformation of the series before an engine run.
//
// For residual indices the variance of a series should not depend on its
// level. slpt1 measures, per series, how the spread of year-to-year changes
// grows with the level (the slope of ln spread on ln level), takes the power
// p = 1 - slope that removes that growth (0 standing for the logarithm),
// applies it and stretches the result back onto the series' raw range, so
// the transformed series keeps its raw minimum and maximum.
#pragma once

#include "console/arrays.h"

namespace series {

// Least-squares straight line y = a + b x over x(1..n), y(1..n), single
// precision, sums in index order:
//   D = Sxx - Sx Sx / n;  b = (Sxy - Sy Sx / n) / D;  a = Sy / n - b Sx / n.
// b = 0 when D is 0 (all x equal, or a single point), and also when the
// quotient is not a finite number (a D that rounding left a few units above
// 0); a = 0 and b = 0 for n below 1.
void trend2(int n, console::Span<const float> x, console::Span<const float> y, float& b, float& a);

// Constants of the transformation.
inline constexpr float power_floor = 0.05f;      // a power below it becomes 0 (the logarithm)
inline constexpr float power_value_floor = 0.01f;  // values below it are raised to it (power > 0)
inline constexpr float log_of_nothing = -2.9957323f;  // ln 0.05, the logarithm of a value <= 0

// Working storage of slpt1, owned by the caller for the whole run. The
// tables are sized at a call for the set it is given and reused while the
// set fits them (a later call allocates nothing).
struct PowerWork {
    console::Mat<float> level;   // column j: ln level of series j's pairs
    console::Mat<float> spread;  // column j: ln spread of series j's pairs
    console::Vec<int> npair;     // pairs of each series
    console::Vec<float> slope;   // fitted slope of each series (ln spread on ln level)
    console::Vec<float> icept;   // fitted intercept of each series
    console::Vec<float> power;   // power applied to each series (0 the logarithm)
    console::Vec<float> pooled_level;   // every series' pairs, one after the other
    console::Vec<float> pooled_spread;
    int npooled = 0;
    console::Vec<float> y;       // the transformed values of one series

    // Room for ns series of at most maxlen values, total values in all.
    void prepare(int maxlen, int ns, long total);
};

// The level-spread chart, drawn on a first pass: for series 1..NS the pairs
// level(1..npair(j), j), spread(1..npair(j), j) with the fitted line
// icept(j) + slope(j) x, titled by the pooled correlation rho, intercept a and
// slope b (npooled pairs in pooled_level and pooled_spread). The caller hands
// in the chart to draw (the driver the plotting library's, tests a recorder).
using LevelSpreadChart = void (*)(const PowerWork& work, int NS, float rho, float a, float b);

// Transforms series 1..NS of xdata in place. Series j holds its
// iyrs(j,2) - iyrs(j,1) + 1 values from row 1 (column 3 of iyrs is not
// read). Per series:
//   pairs (ln x(i), ln |x(i) - x(i-1)|), i = 2..n, where both are above 0;
//   b from trend2 over the pairs; p = 1 - b, 0 below 0.05, 1 above 1;
//   y = max(x, 0.01)^p for p > 0; y = ln x (ln 0.05 for x <= 0) for p = 0;
//   x := (y - t0) (raw max - raw min) / (t1 - t0) + raw min, t0 and t1
//   the least and greatest y.
// A series without pairs (a single value, a constant series) has slope 0,
// so power 1. A series whose transformed values are all equal (a constant
// series, or one whose values all lie below the 0.01 floor) cannot be
// stretched and is left as it is.
// meanpow := the mean of the powers. When nretry is 0 the chart is drawn:
// every series' pairs with its line, titled by the pooled correlation,
// intercept and slope of all pairs (pearsn); with fewer than two pooled
// pairs, or pairs without any spread, the title shows 0 for all three and
// a console line says why. Rows of xdata after each series' values are not
// touched. NS must be at least 1.
void slpt1(console::Mat<float>& xdata, const console::Mat<int>& iyrs, int NS, float& meanpow,
           int nretry, PowerWork& work, LevelSpreadChart chart);

}  // namespace series

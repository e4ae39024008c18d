// Small descriptive statistics of one series, single precision, sums in
// index order; no routine changes its input.
#pragma once

#include "console/arrays.h"

namespace stats {

// Marker of a moment that cannot be computed.
inline constexpr float moment_missing = -99.0f;

// The eight results of moment and moment1, in their given order.
struct Moments {
    float ave = moment_missing;    // mean
    float adev = moment_missing;   // mean absolute deviation from the mean
    float sdev = moment_missing;   // standard deviation (divisor n - 1)
    float var = moment_missing;    // variance (divisor n - 1)
    float skew = moment_missing;   // skewness, small-sample factored
    float curt = moment_missing;   // kurtosis, small-sample factored (no 3 subtracted)
    float msens = moment_missing;  // mean sensitivity
    float ar1 = moment_missing;    // first-order autocorrelation
};

// Moments of x(1..n). n = 0: all -99.0; n = 1: ave only, the rest -99.0.
// A variance that is not greater than 0 leaves sdev, skew, curt and ar1 at
// -99.0 (adev, var and msens stand). Mean sensitivity sums
// |(x(i+1) - x(i)) / m|, m the pair's mean, over the pairs whose m > 0, and
// divides by n - 1 (every pair counts in the divisor).
Moments moment(console::Span<const float> x, int n);

// Mean and standard deviation of the values x(i) whose depth(i) > 0 (c of
// them): ave = their sum / c, sdev with divisor c - 1, -99.0 where it
// cannot be computed (n = 0 or c = 0: all -99.0; c = 1 or a variance not
// greater than 0: sdev -99.0). The other six results are -99.0 (no caller
// reads them).
Moments moment1(console::Span<const float> x, console::Span<const int> depth, int n);

// Mean of x(1..n) into xm. n <= 0 writes "error in xmean2: n=0" and stops
// the run with a pause.
void xmean2(console::Span<const float> x, int n, float& xm);

// Smallest and largest element of ia(1..n); ia(1) for n of 1 or less.
int minimum(console::Span<const int> ia, int n);
int maximum(console::Span<const int> ia, int n);

}  // namespace stats

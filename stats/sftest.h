// Convergence statistics of the signal-free iteration: mean and median of
// the absolute year-by-year differences between two successive
// chronologies, plain and weighted by sqrt(depth / largest depth).
#pragma once

#include "console/arrays.h"

namespace stats {

// d(1..n): absolute differences (unchanged); depth(1..n): sample depth of
// the same years; work(1..n): receives the values whose median is taken and
// is left sorted ascending holding the weighted values.
// Only years with depth > 0 count (c of them); their d values are the only
// ones read:
//   plain_mean     = sum of d / c,   plain_median    = median of d,
//   weighted_mean  = sum of v / c,   weighted_median = median of v,
// with v = sqrt(depth) / sqrt(D) x d and D the largest depth of all n
// years; medians as mfs gives them (mean of the middle two for even c).
// Single precision, sums in year order. A call without a counted year is an
// internal error: it stops the run with a message.
void sftest(console::Span<const float> d, console::Span<float> work,
            console::Span<const int> depth, int n, float& plain_mean, float& plain_median,
            float& weighted_mean, float& weighted_median);

}  // namespace stats

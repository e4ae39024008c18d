/*
 * Makes two passes over the years of positive depth, sharing one scratch array. The first packs
 * their differences for the plain mean and median; the second overwrites the same cells with the
 * depth-weighted values. Each sum is accumulated in year order before the median call sorts the
 * array.
 */
#include "stats/sftest.h"

#include <algorithm>
#include <cmath>

#include "console/stop.h"
#include "stats/robust.h"

namespace stats {

using console::Span;

namespace {

// The median of work(1..c) as mfs gives it (work left sorted).
float median_of(Span<float> work, int c) {
    float med, upper, lower, spread, lo, hi;
    mfs(work, c, med, upper, lower, spread, lo, hi);
    return med;
}

}  // namespace

void sftest(Span<const float> d, Span<float> work, Span<const int> depth, int n,
            float& plain_mean, float& plain_median, float& weighted_mean,
            float& weighted_median) {
    int c = 0;
    float sum = 0.0f;
    int dmax = 0;
    for (int i = 1; i <= n; ++i) {
        if (i == 1 || depth(i) > dmax) dmax = depth(i);
        if (depth(i) > 0) {
            work(++c) = d(i);
            sum += d(i);
        }
    }
    if (c == 0) {
        console::stop(" Internal error in sftest: no year with a positive sample depth");
    }
    const float fc = static_cast<float>(c);
    plain_mean = sum / fc;
    plain_median = median_of(work, c);

    // At least one counted year makes dmax positive, so the division below is defined. Depths 4
    // and 16 give weights 0.5 and 1.
    const float root_max = std::sqrt(static_cast<float>(dmax));
    float wsum = 0.0f;
    int k = 0;
    for (int i = 1; i <= n; ++i) {
        if (depth(i) > 0) {
            const float v = std::sqrt(static_cast<float>(depth(i))) / root_max * d(i);
            work(++k) = v;
            wsum += v;
        }
    }
    weighted_mean = wsum / fc;
    weighted_median = median_of(work, c);
}

}  // namespace stats

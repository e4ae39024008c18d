// Friedman's super smoother: running straight lines in windows of three
// spans (narrow 0.05, middle 0.2, wide 0.5 of the points), a span chosen
// for every point by cross-validation, the bass control pulling it towards
// the wide span, and a final narrow smooth of the point-wise blend.
//
// Inputs and outputs are single precision; each running smooth keeps its
// window weight, means, sum of squares and cross-products in double and
// updates them point by point (one pass, O(1) per point: a super smooth
// costs seven passes, linear in n).
#pragma once

#include "console/arrays.h"
#include "console/capacity.h"

namespace stats {

// Span fractions and constants of the smoother.
inline constexpr float supsmu_narrow = 0.05f;
inline constexpr float supsmu_middle = 0.2f;
inline constexpr float supsmu_wide = 0.5f;
inline constexpr float supsmu_big = 1.0e20f;     // start of the minimum search
inline constexpr float supsmu_sml = 1.0e-7f;     // floor of the residual ratio (bass)
inline constexpr float supsmu_eps = 1.0e-3f;     // x spread, as a fraction of the scale, that counts as zero

// Work matrix work(n, 7) for up to n points (at most maxyrs): columns 1..6
// the narrow, middle and wide smooths and their smoothed residuals, column 7
// the chosen spans. Sized once; owned by the caller.
struct SupsmuWork {
    explicit SupsmuWork(int n = console::maxyrs);
    console::Mat<float> work;
};

// Smooths y(1..n) against ascending x(1..n) with weights w into out(1..n).
// periodic: 1 ordinary abscissae, 2 periodic abscissae in [0, 1] (taken as
// 1 when x leaves [0, 1] or for any other value). span > 0: one running
// smooth with that span fraction; span <= 0: the span is chosen by
// cross-validation, with the bass control alpha acting when 0 < alpha <= 10
// (larger is smoother; 10 takes the wide span wherever it helps).
// x(n) <= x(1): the weighted mean everywhere (0 when the weights sum to 0 or
// less). n <= 4 (too few points for a window): the weighted least-squares
// line. n > work's capacity (maxyrs) is a programming error.
// Inputs are unchanged; out may not alias them.
void supsmu(int n, console::Span<const float> x, console::Span<const float> y,
            console::Span<const float> w, int periodic, float span, float alpha,
            console::Span<float> out, SupsmuWork& work);

// Running-lines smooth of y with one span fraction: half-width
// k = INT(0.5 span n + 0.5) (single precision), at least 2, and at most
// (n - 1) / 2 so that no window reaches past the data; a window holds
// 2k + 1 points. Without the periodic option
// the first k + 1 points share the first window and the last k the last.
// A window gets a slope when its x sum of squares exceeds vmin. When
// periodic > 0 the cross-validated absolute residuals go to cvres(1..n);
// periodic < 0 means the same window rule as |periodic| without residuals
// (cvres then not touched and may be empty). |periodic| = 2 wraps the
// windows around the ends (abscissae shifted by -1 / +1). Runs of equal x
// values get the weighted mean of their fitted values. n >= 1.
void smooth(int n, console::Span<const float> x, console::Span<const float> y,
            console::Span<const float> w, float span, int periodic, float vmin,
            console::Span<float> out, console::Span<float> cvres);

}  // namespace stats

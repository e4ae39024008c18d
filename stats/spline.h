// Cubic smoothing splines with unit knot spacing and unit weights.
//
// The stiffness S (years) is the period of a cycle whose amplitude the
// spline keeps by half; it sets the smoothing parameter of a system row,
//   w = 2 pi / S,  p = 6 (cos w - 1)^2 / (cos w + 2)   (double),
// so S = 1 gives p = 0 (the least-squares straight line), S = 2 the largest
// p = 24, and longer stiffnesses approach the straight line again. A
// negative stiffness acts as its absolute value.
//
// Three entries share one banded Cholesky solve (linear in n, double
// arithmetic, result rounded to single):
//   spline  one stiffness, also returns p;
//   spline1 one stiffness with two codes: 8 means 20 years, 9 the
//           age-dependent min(i + 8, n) years in row i;
//   spline2 a stiffness for every row i = 1..n-2.
//
// On return curve(1..n) holds the spline, unless a failure marker was
// written into curve(1):
//   -9998.0  n < 4 (no message; the rest of curve untouched);
//   -9999.0  a row with stiffness 0 (no defined p; message
//            ">> sbr spline: stiffness of 0 years in row" and the row), or
//            a row failing the positive-definite test (message
//            ">> sbr spline: matrix not positive definite"); the rest of
//            curve keeps what it held.
// n > 9001 writes "*** series too long for spline subroutine ***" and
// stops the run. y is never changed; curve may not alias y.
#pragma once

#include "console/arrays.h"
#include "console/capacity.h"

namespace stats {

// The markers a spline leaves in curve(1) when it has no curve to give.
inline constexpr float spline_too_few = -9998.0f;  // fewer than 4 points
inline constexpr float spline_no_fit = -9999.0f;   // a stiffness of 0 or no positive-definite system

// True when curve(1) holds one of those markers, i.e. the spline that wrote
// curve failed and the rest of curve is not a spline. Only the markers
// count: a fitted curve may start at any other value.
inline bool spline_failed(console::Span<const float> curve) {
    return curve(1) == spline_too_few || curve(1) == spline_no_fit;
}

// Band system, solution and per-row parameters for up to n points (at most
// maxyrs), and a cache of p by stiffness. Sized once; no result depends on
// what an earlier call left here. Owned by the caller.
struct SplineWork {
    explicit SplineWork(int n = console::maxyrs);
    console::Vec<double> l1, l2, l3;  // lower band of the factor: rows i-2, i-1, 1/diagonal
    console::Vec<double> z;           // right-hand side, then the solution (padded by 2 zeros each side)
    console::Vec<double> p;           // smoothing parameter of each row
    console::Vec<double> pcache;      // p by |stiffness|, filled on first use
};

// One stiffness for every row; p (out) the smoothing parameter used,
// rounded to single, stored before the solve can fail (left as it was for
// n < 4 and for a stiffness of 0).
void spline(int n, console::Span<const float> y, console::Span<float> curve, float& p,
            int stiff, SplineWork& work);

// One stiffness with the codes 8 (20 years) and 9 (min(i + 8, n) years in row i).
void spline1(int n, console::Span<const float> y, console::Span<float> curve, int stiff,
             SplineWork& work);

// s(1..n-2): the stiffness in years of row i.
void spline2(int n, console::Span<const float> y, console::Span<float> curve,
             console::Span<const int> s, SplineWork& work);

}  // namespace stats

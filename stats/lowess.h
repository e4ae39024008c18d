// Robust smoothers of equally spaced values (positions 1..n): Cleveland's
// locally weighted regression with robustness iterations, and running
// medians of an odd span repeated until they no longer change. Both serve
// the regional curve indexed by biological age. Single precision.
#pragma once

#include "console/arrays.h"
#include "console/capacity.h"

namespace stats {

// Working storage of lowess: the positions, the robustness weights and the
// residuals, capacity values each (sized once, by the caller).
struct LowessWork {
    explicit LowessWork(int capacity = console::maxyrs)
        : x(capacity, 0.0f), rw(capacity, 0.0f), res(capacity, 0.0f) {}
    console::Vec<float> x;
    console::Vec<float> rw;
    console::Vec<float> res;
};

// ys(1..n) := the robust locally weighted linear fit of y(1..n) against the
// positions 1..n: three fits (two robustness iterations), every point fitted
// directly, a neighbourhood of max(min(INT(f n), n), 2) points. n below 2
// copies y(1). The robustness iterations stop early, keeping the current
// fit, when the median absolute residual is 0 (the fit is already exact at
// half the points or more). Needs n <= the work's capacity.
void lowess(console::Span<const float> y, console::Span<float> ys, int n, float f,
            LowessWork& work);
// The same with the neighbourhood given as a number of points (raised to 2,
// cut to n).
void lowess_points(console::Span<const float> y, console::Span<float> ys, int n, int ns,
                   LowessWork& work);

// The weighted local straight line at xs over the neighbourhood
// nleft..nright of x(1..n) (ascending): tricube weights of the distance
// relative to the farther end of the neighbourhood, times rw when userw,
// normalized; the slope is used only when the weighted spread of x exceeds
// 0.001 of the range of x. w(1..n) receives the weights. ok is false (ys
// unchanged) when no point has positive weight.
void lowest(console::Span<const float> x, console::Span<const float> y, int n, float xs,
            float& ys, int nleft, int nright, console::Span<float> w, bool userw,
            console::Span<const float> rw, bool& ok);

// Error codes of the running medians.
inline constexpr int msmoo_err_length = 1;   // n below the span, or above the capacity
inline constexpr int msmoo_err_span = 2;     // span below 1 or above the capacity
inline constexpr int msmoo_err_even = 3;     // span not odd (after msmoor's lowering: below 1)
inline constexpr int msmoor_err_passes = 20; // ten passes without convergence

// One pass of running medians of the odd span k: y(i) = the median of
// x(i-h .. i+h), h = (k-1)/2, for i = h+1 .. n-h; the first and last h
// values copy their nearest median. work holds a window (at least k values).
// An input error (ierr 1, 2, 3, tested in that order, the later one
// counting) writes "input error <ierr> in msmoo.", pauses and returns
// without smoothing.
void msmoo(console::Span<const float> x, console::Span<float> y, console::Span<float> work, int n,
           int k, int& ierr, int capacity);

// Running medians of span k repeated until a pass changes the values by less
// than 1.0e-6 in sum: y := the result, passes := the passes made. An even k is
// lowered by one in the caller's variable. x is overwritten: after every
// pass that still changed the values it receives them. Input errors as in
// msmoo ("input error <ierr> in msmoor.", pause, no smoothing); an error of
// a pass comes back as its code + 10; after 10 passes without convergence
// "*** maximum iterations reached in msmoor ***", ierr 20 and y the tenth
// pass.
void msmoor(console::Span<float> x, console::Span<float> y, console::Span<float> work, int n,
            int& k, int& passes, int& ierr, int capacity);

// Sorts a(1..n) ascending in place (heapsort).
void sort(int n, console::Span<float> a);

}  // namespace stats

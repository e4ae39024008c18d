// Nonlinear growth curves fitted by the downhill simplex (Nelder and Mead).
//
// One family covers the three growth curves the regional curve can use:
//   f(t) = A (t + P)^B exp(C (t + P)) + E
// with t the position in the curve (1, 2, ...), A the amplitude, B the
// exponent of the age term, C the exponential coefficient (negative for a
// declining curve), P a shift of the age origin and E an additive level.
//
//   model 1  A exp(C t) + E                     x = (A, C, E)        ndim 3
//   model 2  A (t + P) exp(C (t + P)) + E       x = (A, C, P, E)     ndim 4
//   model 3  A (t + P)^B exp(C (t + P)) + E     x = (A, B, C, P, E)  ndim 5
//
// The simplex works in single precision, the objective sums in double. The
// age shift P of a trial point is never allowed below 0, so with the ages
// 1, 2, ... every shifted age stays at 1 or more.
#pragma once

#include "console/arrays.h"

namespace stats {

inline constexpr float simplex_tolerance = 1.0e-5f;  // relative spread of the vertex values
inline constexpr int simplex_itmax = 2000;           // iteration limit of amoeba

// The simplex: up to six vertices of five parameters (row i of p is vertex
// i), their objective values y, the column sums, a trial point and one
// parameter vector. Owned by the caller and reused for every fit.
struct Simplex {
    console::Mat<float> p{6, 5, 0.0f};
    console::Vec<float> y{6, 0.0f};
    console::Vec<float> colsum{5, 0.0f};
    console::Vec<float> trial{5, 0.0f};
    console::Vec<float> x{5, 0.0f};
};

// Number of parameters of a model (3, 4 or 5).
int simplex_ndim(int model);

// Fits the model to data(1..n) at ages(1..n) (the regional curve passes
// ages(t) = t), starting from vertex 1 in row 1 of s.p; vertices 2..ndim+1
// are the fixed start table (the i-th unit vector scaled by 1 for A, B and P,
// -0.01 for C and 0.1 for E). On return row 1 of s.p holds the fitted
// parameters (the best vertex found), fbest their objective value and
// iterations the simplex's count; the fitted curve is evaluated at
// t = 1..nc into f(1..nc) (nc >= n) in single precision.
// Fatal conditions of the objective (see gamoff) stop the run.
void gamoeba(Simplex& s, int& iterations, int model, int nemax, int nc, int n,
             console::Span<const float> ages, console::Span<const float> data,
             console::Span<float> f, float& fbest);

// The objective: sum over i = 1..n of (f(ages(i)) - data(i))^2 for the
// parameters x(1..ndim) of the model, summed in double and returned as a
// float. A sum that is not a number (the model cannot be evaluated there)
// comes back as +infinity, so the simplex moves away from such a point.
// Stops the run (message and pause) when n > nemax or a shifted age is
// below 0.
float gamoff(console::Span<const float> x, int nemax, int n, console::Span<const float> ages,
             console::Span<const float> data, int model);

// The downhill simplex over rows 1..ndim+1 of s.p with their values in s.y.
// Converged when the relative spread 2|y(worst) - y(best)| / (|y(worst)| +
// |y(best)|) is below tolerance, or when every value is 0. At the iteration
// limit it pauses with "itmax exceeded in amoeba" and returns. Either way
// the best vertex is moved into row 1 (and its value into y(1)).
void amoeba(Simplex& s, int ndim, float tolerance, int& iterations, int model, int nemax, int n,
            console::Span<const float> ages, console::Span<const float> data);

// One trial step: the point on the line from vertex `worst` through the
// centroid scaled by factor (-1 reflect, 2 expand, 0.5 contract); replaces
// the worst vertex when better. Returns the trial's value.
float ametry(Simplex& s, int ndim, int worst, float factor, int model, int nemax, int n,
             console::Span<const float> ages, console::Span<const float> data);

// Start values of the Hugershoff curve a t^b exp(c t) by least squares on
// ln y = ln a + b ln t + c t over the points i = 1..n whose data value is
// above 0 and differs from marker (ages(i) > 0), level-corrected so that the
// curve sums like the data over positions 1..nc (ages and data are read at
// all nc positions, ages(t) = t). Fills start(1..3) = (a, b, c)
// and the start curve f(1..nc), and returns true. Returns false (writing a
// message naming the reason, leaving start and f unchanged) with fewer than
// three usable points or start values that are not finite.
[[nodiscard]] bool hughdi(console::Span<const float> ages, console::Span<const float> data, int nc,
                          int n, console::Span<float> f, console::Span<float> start, float marker);

// Start values of the general exponential a t exp(c t) by regressing
// ln data(t) - ln t on t over the positions t = 1..n with data above 0 and
// different from marker; wages/wvals receive the ages and log-ratios used.
// Fills start(1) = a, start(2) = -c and the start curve f(1..nc) and returns
// true. n <= 0 or no usable point stops the run (message and pause); a
// single usable point or start values that are not finite return false
// with a message, leaving start and f unchanged.
[[nodiscard]] bool gexp(console::Span<const float> data, int nc, int n, console::Span<float> f,
                        console::Span<float> wages, console::Span<float> wvals,
                        console::Span<float> start, float marker);

}  // namespace stats

// Extension of a series at both ends by autoregressive prediction: an
// autoregressive model fitted by Burg's maximum-entropy method (memcof)
// predicts values forwards past the end and backwards before the start
// (extend); arpad does both around the series' mean.
#pragma once

#include "console/arrays.h"

namespace stats {

// Working storage of memcof and arpad: the forward and backward prediction
// errors (one value per point) and the model coefficients. Grows to the
// largest series it is given and is reused; owned by the caller.
struct ArpadWork {
    console::Vec<double> forward;
    console::Vec<double> backward;
    console::Vec<double> cof;
};

// Burg's method of order m over data(1..n), double precision: the model
//   data(t) ~ sum j=1..m of cof(j) data(t - j)
// with cof(1..m), and pm the mean square discrepancy (the mean square of the
// data times the product of (1 - k^2) over the reflection coefficients k).
// Each stage takes the reflection coefficient that minimizes the summed
// squares of its forward and backward prediction errors; a stage with no
// error left (the lower orders already predict the data exactly) adds the
// coefficient 0. Requires 1 <= m < n and cof with room for m; m < 1 leaves
// no stage to run: it pauses with "never get here" and returns false with pm
// the mean square and no coefficient.
bool memcof(console::Span<const float> data, int n, int m, double& pm, console::Span<double> cof,
            ArpadWork& work);

// Predicts npad values at each end of the series that stands in
// xp(npad+1 .. npad+n), each from the m values next to it in the direction
// of prediction, those already predicted included (double sums):
//   forwards  xp(npad+n+t) = sum j of cof(j) xp(npad+n+t-j),
//   backwards xp(npad+1-t) = sum j of cof(j) xp(npad+1-t+j),  t = 1..npad.
// direction 0 both ends, above 0 forwards only, below 0 backwards only.
// Requires m <= n and room for n + 2 npad values in xp.
void extend(console::Span<float> xp, int n, int npad, console::Span<const double> cof, int m,
            int direction);

// Pads x(1..n) (unchanged) at both ends into xp(1..np):
//   npad (in/out) is lowered to the truncation of 0.67 n when larger (and
//   raised to 0 when negative); np = n + 2 npad; xp(1..capacity) is cleared;
//   the series less its mean (mnsd) stands in xp(npad+1 .. npad+n), a model
//   of order npad (memcof) extends it both ways (extend), and the mean is
//   added back over xp(1..np).
// A constant series is padded with its value. n < 1 gives np = npad = 0.
// Stops the run with a message when np exceeds capacity (or capacity
// exceeds xp) and when x holds a value that is not a finite number.
void arpad(console::Span<const float> x, int n, console::Span<float> xp, int& np, int& npad,
           int capacity, ArpadWork& work);

}  // namespace stats

// Variance stabilization of a chronology with a smoothing spline through the
// absolute deviations from its mean: every deviation is divided by its
// smoothed size (the variance curve), its sign restored, and the result
// rescaled to the mean and standard deviation of the input; negative values
// become 0.
//   stabit   age-dependent spline (stiffness 20, 21, ... years) over a super
//            smooth of the deviations, with a rising end held flat;
//   stabit1  one smoothing spline of a fixed number of years or of a
//            percentage of the chronology's length.
// All arithmetic is single precision.
#pragma once

#include "console/arrays.h"
#include "stats/spline.h"
#include "stats/supsmu.h"

namespace stats {

// Working storage of both routines for up to maxyrs years: a copy of the
// input, the sign of every deviation, a copy of the curve, positions and
// unit weights for the super smoother, the per-row stiffness, and the
// smoother's and spline's storage. Sized once; owned by the caller.
struct StabitWork {
    StabitWork();
    console::Vec<float> input;
    console::Vec<unsigned char> negative;
    console::Vec<float> z;
    console::Vec<float> pos;
    console::Vec<float> wts;
    console::Vec<int> s;
    SupsmuWork smooth;
    SplineWork spline;
};

// What a stabilization did besides its outputs.
struct StabitReport {
    int floored = 0;        // years whose variance curve was 0 or below (floored)
    bool rescaled = true;   // false when the output had no spread to rescale
    bool stabilized = true; // false when no variance curve could be fitted
};

// Stabilizes x(1..n) into out(1..n); fit(1..n) receives the variance curve.
// depth(1..n) is the sample depth of each year. Reference years: those with
// depth 5 or more, or all n years when they are no more than n / 3.
//  1. m1, s1 = mnsd of x over the reference years; x := |x - m1| (its sign
//     remembered) in every year.
//  2. Super smoother of x against 1..n (unit weights, bass 3.0; span by
//     cross-validation, or 0.3 with fewer than 40 years of depth 5 or more),
//     then the age-dependent spline of it (stiffness 20 + i - 1 in row i).
//  3. A rising end is held flat: from the last local minimum on (the last
//     year whose value is not above its predecessor's) every year takes its
//     value; a curve rising over its whole length is held at its first
//     value. The flattened curve is splined again the same way into fit.
//  4. out = x / fit, negated where the deviation was negative; with m, s the
//     mean and standard deviation of out over the reference years,
//     out := (out - m) / s x s1 + m1, and 0 where that is negative.
// A variance curve of 0 or below is floored at 1e-3 times the mean absolute
// deviation (the mean of x after step 1), and the number of such years is
// written to the console. An s of 0 skips the scaling (out := out - m + m1).
// No curve (fewer than 4 years, a spline failure): a console line, fit :=
// the mean absolute deviation, out := the input unchanged. x holds the
// absolute deviations on return. A value of x that is not finite stops the
// run; n > maxyrs is a programming error.
StabitReport stabit(console::Span<float> x, console::Span<float> fit, console::Span<float> out,
                    console::Span<const int> depth, int n, StabitWork& work);

// Stabilizes x(1..n) into out(1..n) with a spline of `years` stiffness;
// only years of depth above 0 take part.
//  1. m1, s1 = mean and standard deviation (moment1) over the years with
//     depth above 0; in those years x := |x - m1| (sign remembered); years of
//     depth 0 keep their value.
//  2. years <= -10 is a percentage of n: it is replaced, in the caller's
//     variable, by the truncation of |years / 100 x n| before use.
//  3. fit = spline of x(1..n) with that stiffness (spline).
//  4. In years of depth above 0: out = x / fit with the sign restored, then
//     out := (out - m) / s x s1 + m1 (m, s of out over those years, moment1),
//     0 where negative. Years of depth 0 leave out as it was.
// The floor of a variance curve of 0 or below, the skipped scaling and the
// fall-back without a curve are those of stabit (a standard deviation that
// moment1 cannot give counts as 0). No year of depth above 0: a console
// line and nothing changed but years.
StabitReport stabit1(console::Span<float> x, console::Span<float> fit, console::Span<float> out,
                     console::Span<const int> depth, int n, int& years, StabitWork& work);

}  // namespace stats

// One series' expected-growth curve and its indices.
//
// curvefits is the dispatcher of the general curve-fit codes (one curve per
// series): the modified negative exponential (curve), a least-squares
// straight line (trend), the horizontal line through the mean (xmean), the
// super smoother and the cubic smoothing splines. A fit that fails or has the
// wrong shape falls back to a simpler curve and rewrites the caller's code,
// so the caller knows which curve it got. calind forms ratio or residual
// indices from a series and its curve; lsmake builds the per-row stiffness
// of the age-dependent spline.
//
// A series is y(1..n), its values from its first year on; its curve covers
// the same positions. Every curve is fitted against the positions
// t = 1, 2, ... (never calendar years), using the first nfit values
// (1 <= nfit <= n). Measurements, curves and indices are single precision;
// curve and trend sum and solve in double.
//
// The regional curve has its own code numbering (RcsCode, stats/rcurve.h);
// the two enum types cannot be mixed up.
#pragma once

#include <array>
#include <cassert>

#include "console/arrays.h"
#include "console/text.h"
#include "stats/spline.h"
#include "stats/supsmu.h"

namespace stats {

// The general curve-fit codes. Besides the named ones, a code of 10 or more
// is a fixed spline of that many years and -10 or less a spline of that
// percentage of the fitted length; any other value is no curve.
enum class CurveCode : int {
    supersmoother = -5,
    regional = -2,        // the regional curve: handled by the engine, not here
    raw_average = 0,      // the engine turns it into mean_line
    negexp_or_line = 1,   // negative exponential, else a line of any slope
    negexp_or_mean = 2,   // negative exponential, else a falling line, else the mean
    line = 3,             // straight line of any slope
    falling_line = 4,     // straight line, the mean line when it rises
    mean_line = 6,        // horizontal line through the mean
    age_spline = 8,       // age-dependent spline
    median_segment = 9,   // replaced by the median segment length before a fit
};
constexpr CurveCode curve_code(int v) { return static_cast<CurveCode>(v); }
constexpr int value(CurveCode c) { return static_cast<int>(c); }

// The fit record: 1 amplitude A, 2 rate b, 3 slope of a line, 4 zero,
// 5 asymptote K or intercept, 6 search iterations, 7 sum of the data.
struct Cpar {
    std::array<float, 7> e{};
    float& operator()(int i) {
        assert(i >= 1 && i <= 7);
        return e[static_cast<std::size_t>(i - 1)];
    }
    float operator()(int i) const {
        assert(i >= 1 && i <= 7);
        return e[static_cast<std::size_t>(i - 1)];
    }
    void clear() { e.fill(0.0f); }
};

inline constexpr float cpar_failed = -999.0f;  // rate and curve(1) of a failed exponential
inline constexpr float curve_floor = 0.02f;    // lowest curve value an index divides by,
                                               // and every series' curve minimum

// Working storage of curvefits: positions and unit weights for the super
// smoother, a copy of the series or curve, the per-row stiffness, the
// smoother's and the splines' storage and the fit record. Sized once;
// owned by the caller.
struct CurvefitsWork {
    // For series of up to n values (at most maxyrs).
    explicit CurvefitsWork(int n = console::maxyrs);
    console::Vec<float> x;
    console::Vec<float> w;
    console::Vec<float> z;
    console::Vec<int> s;
    console::Vec<double> e;  // the exponential's terms
    SupsmuWork smooth;
    SplineWork spline;
    Cpar cpar;
};

// Fits the curve of y(1..n) by iopt into curve(1..n), every cell written:
//   1  negative exponential, kept when its rate > 1.0e-6 and its asymptote
//      >= 1.0e-6, else the line of any slope (code 3);
//   2  the same test, else the line (code 4), and when that line rises by
//      more than 1.0e-6 per position the mean line (code 6);
//   3  line of any slope;  4  line, the mean line (code 6) when its slope > 0;
//   6  mean line;
//  -5  super smoother of y(1..nfit) (span 0.3 below 40 values, else
//      cross-validated; bass alpha), extended to n by smoothing again the
//      series continued with its last smoothed value;
//   8  age-dependent spline over all n values, stiffness stiff, stiff+1, ...;
//      with endopt 1 a rising end is flattened and smoothed again;
//  >=10 spline1 of that many years over nfit values;
//  <=-10 spline1 of INT(|code| / 100 x nfit) years over nfit values (8 and 9
//      are spline1's codes for 20 years and the age-dependent stiffness).
// Spline curves over nfit < n values are held at their value at nfit.
// Fall-backs to the mean line (code 6, with a console message naming id):
// a series too short for its code (fewer than 4 values for a spline or the
// smoother, fewer than 2 for a line or an exponential), a percentage that
// truncates to 0 years, a spline failure marker, a code that is no
// curve-fit option, and a curve that is not finite.
// The exponential's own messages (fewer than 20 values, over 34 iterations)
// precede its fall-back. nfit < 1 or nfit > n is a programming error.
void curvefits(console::Span<const float> y, console::Span<float> curve, int n, int nfit,
               const console::Text& id, CurveCode& iopt, float alpha, int stiff, int endopt,
               CurvefitsWork& work);

// Modified negative exponential A exp(-b t) + K fitted to y(1..nfit) by a
// three-point search on the rate, evaluated at t = 1..n into curve(1..n);
// fills cpar 1 (A), 2 (b), 5 (K), 6 (iterations), 7 (sum of y). A result
// with K > 9999, A <= 0 or b < 0 gets b = 0 (the constant A + K).
// Failure: cpar(2) and curve(1) := -999.0, the rest of curve as it was;
// reported for fewer than 20 values (">> sbr curve:  only nn values, no
// exponential curve fit"), for a search that does not end within 34
// iterations (">> sbr curve: over 34 iterations") and for series means
// whose logarithm is undefined; silent for a rate with t |b| > 112.8 or sums
// outside [1.0e-15, 1.0e15]. scratch holds nfit values.
void curve(int n, int nfit, console::Span<const float> y, console::Span<float> curve, Cpar& cpar,
           console::Span<double> scratch);

// Least-squares line of y(1..nfit) on t = 1..nfit; curve(t) = slope t +
// intercept for t = 1..n. Through one value: slope 0, intercept the value.
// nfit < 1 is a programming error.
void trend(int n, int nfit, console::Span<const float> y, console::Span<float> curve,
           float& slope, float& intercept);

// curve(1..n) := the single-precision mean of y(1..nfit). nfit <= 0 writes
// "error in xmean: n=0" after an empty line, pauses and stops the run.
void xmean(console::Span<const float> y, console::Span<float> curve, int n, int nfit);

// iv(1) := first, iv(i) := iv(i-1) + 1 for i = 2..n; iv(1) is written even
// for n below 1.
void lsmake(int n, int first, console::Span<int> iv);

// Flattens a rising end of z(1..n): the longest run at the end in which
// every value is greater than the one before (a tie ends it) takes the value
// of the point where the run starts; a curve rising throughout becomes flat
// at z(1). Returns false (z unchanged) when the last value does not rise.
bool flatten_rising_end(console::Span<float> z, int n);

// Indices of x(1..n) from curve(1..n) into ind(1..n): mode 1 (or any mode
// but 2) the ratios x / curve; mode 2 the residuals x - curve rescaled to the
// mean and standard deviation of the ratios ((r - me) / se x sr + mr, with a
// scale factor of 0 where either deviation is not above 0, so the index is
// then the mean ratio), an index below 0 becoming 0. A curve value that is 0
// or below, or not finite, is first raised to curve_floor in curve itself,
// and the number of such values is reported on the console.
void calind(console::Span<const float> x, console::Span<float> curve, console::Span<float> ind,
            int n, int mode);

// Shared by the two fit dispatchers (curvefits and the regional curve's).
namespace detail {
// True when v(1..n) holds no infinite or not-a-number value.
bool all_finite(console::Span<const float> v, int n);
// The age-dependent spline of y(1..n) into curve(1..n), stiffness first,
// first + 1, ... in rows 1, 2, ... (s receives them); with flatten_end a
// rising end is flattened (flatten_rising_end, in z) and smoothed again.
// False when a spline wrote a failure marker (curve(1) holds it).
bool age_spline(int n, console::Span<const float> y, console::Span<float> curve, int first,
                bool flatten_end, console::Span<int> s, console::Span<float> z, SplineWork& work);
// INT(|pct| / 100 x m) in single precision, kept within the int range: the
// years (or points) that a percentage of a length m stands for.
int percentage_of(int pct, int m);
}  // namespace detail

}  // namespace stats

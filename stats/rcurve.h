// The regional curve: one curve of mean ring width against biological age
// for the whole series set, and the dispatcher of its fits.
//
// The biological age of ring j of series i is pith(i) + j. rcurve averages
// every ring of the same age into RC, cuts off the ages below the smallest
// pith offset (rcshift), has detrend2 fit the curve against t = 1, 2, ...
// (the age minus rcshift) and returns the fitted curve fRC, held flat beyond
// a truncation age. detrend2 reads the regional-curve codes (RcsCode), whose
// numbering is its own: it differs from the general codes of curvefits
// (CurveCode), and the two enum types cannot be mixed up. A fit that falls
// back rewrites the caller's code to the code of the curve it used.
#pragma once

#include "console/arrays.h"
#include "stats/curvefits.h"
#include "stats/growth.h"
#include "stats/lowess.h"
#include "stats/spline.h"
#include "stats/supsmu.h"

namespace stats {

// The regional-curve codes. Besides the named ones, 10 or more is a fixed
// spline of that many years and -10 or less a spline of that percentage of
// the fitted length; 0, 9 and -9 to -6 are no curve (they fall back to the
// mean line).
enum class RcsCode : int {
    supersmoother = -5,
    lowess = -4,
    running_median = -3,
    age_spline = -2,       // the default
    differences = -1,      // first differences
    negexp_or_line = 1,    // negative exponential, else a line of any slope (4)
    negexp_or_falling = 2, // negative exponential, else a line or the mean line (5)
    general_negexp = 3,    // A exp(C t) + E by the simplex, else a line (4)
    line = 4,              // line of any slope
    falling_line = 5,      // line, the mean line (6) when it rises
    mean_line = 6,         // horizontal line through the mean
    hugershoff = 7,        // A (t + P)^B exp(C (t + P)) + E
    general_exp = 8,       // A (t + P) exp(C (t + P)) + E
};
constexpr RcsCode rcs_code(int v) { return static_cast<RcsCode>(v); }
constexpr int value(RcsCode c) { return static_cast<int>(c); }

// Working storage of detrend2: positions, unit weights, copies of the
// curve, start values, the per-row stiffness, the simplex, the smoothers'
// and the splines' storage, and the last smoothing parameter. Sized once
// for maxyrs values; owned by the caller.
struct Detrend2Work {
    Detrend2Work();
    console::Vec<float> x;
    console::Vec<float> w;
    console::Vec<float> z;
    console::Vec<float> z2;
    console::Vec<float> start;
    console::Vec<int> s;
    console::Vec<double> e;  // the exponential's terms
    Simplex simplex;
    SupsmuWork smooth;
    SplineWork spline;
    LowessWork lowess;
    float p = 0.0f;  // smoothing parameter of the last spline
};

// Fits y(1..n) (n <= nc) by the regional-curve code iopt into f: positions
// 1..nc for codes 1 to 8, 1..n for the others (code -1 also fills n..nc
// with its last fitted value). cpar is cleared and filled with the fitted
// parameters. Codes, and the code on return:
//  -5  super smoother (span 0.3 below 40 values, else cross-validated; alpha)
//  -4  lowess: rcswin > 0 a neighbourhood of rcswin points, rcswin < 0 the
//      fraction |rcswin| / 100 (alpha is not changed)
//  -3  repeated running medians: rcswin > 0 that span, rcswin < 0 an odd
//      span of |rcswin| percent of n, at least 3; after an input error of
//      the running medians the age-dependent spline is fitted (-2)
//  -2  age-dependent spline, stiffness stiff + t - 1, a rising end always
//      flattened and smoothed again
//  -1  first differences: y(1) := -999.0, y(2..n) := the differences
//      rescaled to the ratios of y(2..n) to their spline of (n-1)/3 years,
//      f(1..n-1) := that spline; n becomes n - 1
//   1  negative exponential kept when its rate > 0 and asymptote >= 0, else
//      the line of any slope (4)
//   2  the same test, else the line, or the mean line when it rises (5)
//   3  general negative exponential (simplex), the line (4) when C >= 0
//   4  line;  5  line, the mean line (6) when it rises;  6  mean line
//   7  Hugershoff curve;  8  general exponential (simplex from start values;
//      the line (4) when no start values can be formed or the fit is not
//      finite)
//  >=10 spline of that many years; <=-10 spline of INT(|code| / 100 x n) years
// Fall-backs to the mean line (6) with a message: fewer than 4 values for a
// spline or the super smoother, a stiffness of 0 years (codes 0, 9, -9 to
// -6, a percentage that truncates to 0), a spline failure marker, and any
// curve that is not finite. The mean of no values stops the run.
void detrend2(console::Span<float> y, console::Span<float> f, int nc, int& n, Cpar& cpar,
              RcsCode& iopt, int rcswin, float alpha, int stiff, Detrend2Work& work);
// (alpha is the super smoother's bass control; no code changes it.)

// Working storage of rcurve: the per-age sums and counts, the shifted
// curve, its fit, the ages without rings; detrend2's storage. Sized once
// for maxyrs ages; owned by the caller (the engine keeps one for the run).
struct RcurveWork {
    RcurveWork();
    console::Vec<float> sum;
    console::Vec<float> count;
    console::Vec<float> t;
    console::Vec<float> fit;
    console::Vec<int> gaps;
    Detrend2Work fitting;
};

// Builds the regional curve of series 1..ns of x (column i = series i from
// its first value; its length iyrs(i,2) - iyrs(i,1) + 1) and fits it.
// Out: RC(1..maxyrs) the mean value per biological age, fRC(1..maxyrs) the
// fitted curve, both rmiss outside ages rcshift+1 .. nbio (and RC also at
// ages no ring reaches); nbio the largest age; rcshift the smallest pith
// offset when usepith is nonzero, else 0; cpar the fit record.
// In: rctrunc 0 for no truncation, else the fit uses the first rctrunc
// entries of the shifted curve and every later age gets the fitted value at
// entry rctrunc (a value outside 1..the curve's length fits the whole curve,
// with a message); iopt (rewritten by a fall-back), alpha, rcswin, stiff as
// detrend2 takes them. Ages are used up to maxyrs (RC and fRC have at least
// maxyrs rows; x needs only each series' values).
// Interior ages without rings are filled by linear interpolation between
// their neighbours for the fit, with a warning listing them.
// Stops the run, before anything is written, on a pith offset below 0, an
// age beyond maxyrs, or a set without any ring.
void rcurve(int ns, const console::Mat<float>& x, console::Span<float> RC, console::Span<float> fRC,
            const console::Mat<int>& iyrs, console::Span<const int> pith, int& nbio, Cpar& cpar,
            RcsCode& iopt, float alpha, int rcswin, int usepith, int rctrunc, int& rcshift,
            int stiff, RcurveWork& work);

}  // namespace stats

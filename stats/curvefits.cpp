/*
 * Fits a growth curve to one series and divides the series by it to form indices. curvefits
 * branches on the requested code, hands the work to curve, trend, xmean, the super smoother or a
 * spline, and replaces a result it cannot accept by a simpler curve while rewriting the code. The
 * buffers and the fit record live in the caller's CurvefitsWork and are overwritten by later fits.
 * calind runs afterwards on the finished curve and may raise cells of it.
 */
#include "stats/curvefits.h"

#include <climits>
#include <cmath>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "stats/moments.h"

namespace stats {

using console::Format;
using console::Span;

namespace {

const Format fmt_curve_short =
    Format::parse("('>> sbr curve:  only',i3,' values, no exponential curve fit')");
const Format fmt_curve_iterations = Format::parse("('>> sbr curve: over 34 iterations')");
const Format fmt_curve_no_rate =
    Format::parse("('>> sbr curve: series mean not above 0, no exponential curve fit')");
const Format fmt_xmean_empty = Format::parse("(/1x,'error in xmean: n=0')");
const Format fmt_calind_floor = Format::parse(
    "('>> sbr calind:',i6,' curve values at or below 0 or not finite raised to',f5.2)");

const Format fmt_fit_short = Format::parse(
    "('>> sbr curvefits: ',a8,' has only',i5,' values for option',i6,"
    "', mean line used (option 6)')");
const Format fmt_fit_zero_stiffness = Format::parse(
    "('>> sbr curvefits: ',a8,' option',i6,' gives a spline of 0 years for',i5,"
    "' values, mean line used (option 6)')");
const Format fmt_fit_spline_failed = Format::parse(
    "('>> sbr curvefits: ',a8,' spline of option',i6,' failed, mean line used (option 6)')");
const Format fmt_fit_unknown = Format::parse(
    "('>> sbr curvefits: ',a8,' option',i6,' is no curve-fit option, mean line used "
    "(option 6)')");
const Format fmt_fit_not_finite = Format::parse(
    "('>> sbr curvefits: ',a8,' curve of option',i6,' not finite, mean line used (option 6)')");

// With 20 values the first ten and the last ten, whose means give the starting rate, just do not
// overlap.
constexpr int curve_min_values = 20;   // the exponential needs this many values
constexpr int curve_max_iterations = 34;
constexpr double curve_rate_limit = 112.8;  // largest t |b| before exp(-b t) underflows
// Ten halvings take the initial step of 0.0005 to about 4.9e-7, which is below this limit; each
// doubling before that adds one more halving.
constexpr double curve_dinc = 5.0e-7;       // the search ends when its step is this small
constexpr int spline_min_values = 4;


// The least-squares A and K of A exp(-B t) + K at one rate, and its error.
struct RateFit {
    double sse = 0.0, a = 0.0, k = 0.0, sy = 0.0;
};

// With the rate fixed the model is linear in A and K, so both follow directly from the normal
// equations and only the rate has to be searched. x keeps the exponentials for the second pass,
// which sums the errors. On false, r is left as it was.
bool fit_at_rate(double rate, int nfit, Span<const float> y, RateFit& r, Span<double> x) {
    // Every t |rate| is at most the limit when the last one is.
    if (double(nfit) * std::fabs(rate) > curve_rate_limit) return false;
    double sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
    for (int t = 1; t <= nfit; ++t) {
        const double xt = std::exp(-rate * t);
        x(t) = xt;
        sx += xt;
        sxx += xt * xt;
        sy += y(t);
        sxy += xt * y(t);
    }
    // The solution divides by sx and by a difference built from sxx, so sums that are vanishing or
    // huge end the fit here.
    if (sx > 1.0e15 || sx < 1.0e-15 || sxx > 1.0e15 || sxx < 1.0e-15) return false;
    r.k = (sy * sxx - sx * sxy) / (nfit * sxx - sx * sx);
    r.a = (sy - nfit * r.k) / sx;
    r.sy = sy;
    double sse = 0.0;
    for (int t = 1; t <= nfit; ++t) {
        const double e = y(t) - r.k - r.a * x(t);
        sse += e * e;
    }
    r.sse = sse;
    return true;
}

}  // namespace

namespace detail {

bool all_finite(Span<const float> v, int n) {
    for (int i = 1; i <= n; ++i)
        if (!std::isfinite(v(i))) return false;
    return true;
}

// A code of -67 with 150 values gives 0.67 x 150 = 100.5, hence 100. The limit is tested before
// the conversion because converting a float outside the int range is undefined.
int percentage_of(int pct, int m) {
    const float v = std::fabs(float(pct)) / 100.0f * float(m);
    return v >= float(INT_MAX) ? INT_MAX : int(v);
}

// The second pass smooths the flattened first curve, not the series. The curve is copied to z for
// that, so the flattening does not touch the output and the spline reads and writes different
// arrays. Both passes use the stiffness values that lsmake puts in s.
bool age_spline(int n, Span<const float> y, Span<float> curve, int first, bool flatten_end,
                Span<int> s, Span<float> z, SplineWork& work) {
    lsmake(n, first, s);
    spline2(n, y, curve, s, work);
    if (spline_failed(curve)) return false;
    if (!flatten_end) return true;
    for (int i = 1; i <= n; ++i) z(i) = curve(i);
    if (!flatten_rising_end(z, n)) return true;
    spline2(n, z, curve, s, work);
    return !spline_failed(curve);
}

}  // namespace detail

using detail::all_finite;

CurvefitsWork::CurvefitsWork(int n)
    : x(n, 0.0f), w(n, 1.0f), z(n, 0.0f), s(n, 0), e(n, 0.0), smooth(n), spline(n) {}

// The search starts from a rate estimated from the two ends of the series, then compares the
// errors at b - step, b and b + step. The step doubles until the middle is no worse than both
// sides, and from then on halves.
void curve(int n, int nfit, Span<const float> y, Span<float> curve, Cpar& cpar,
           Span<double> scratch) {
    // The marker in cpar(2) is below the rate threshold that curvefits tests, so a failed fit
    // takes the same path to the line as a rejected one.
    auto fail = [&] {
        cpar(2) = cpar_failed;
        curve(1) = cpar_failed;
    };
    if (nfit < curve_min_values) {
        console::write(fmt_curve_short, {nfit});
        fail();
        return;
    }
    double m1 = 0.0, m2 = 0.0;
    for (int t = 1; t <= 10; ++t) m1 += y(t);
    for (int t = nfit - 9; t <= nfit; ++t) m2 += y(t);
    m1 /= 10.0;
    m2 /= 10.0;
    // The centres of the two ten-value groups are nfit - 10 positions apart (5.5 and nfit - 4.5).
    // Means of 2.0 and 1.0 with nfit 110 give ln 2 / 100, about 0.0069.
    double b = (std::log(m1) - std::log(m2)) / double(nfit - 10);
    // A negative mean, or two means of 0, makes the logarithms or their difference undefined. A
    // single mean of 0 gives an infinite rate instead: the negative one is reset below, the
    // positive one fails the limit in fit_at_rate.
    if (std::isnan(b)) {
        console::write(fmt_curve_no_rate);
        fail();
        return;
    }
    // A level or rising series starts just above 0, since the model is meant for decline; the
    // search can still step below 0.
    if (b <= 0.0) b = 1.0e-8;

    double step = 0.0005;
    int k = 1;
    bool bracketed = false;
    bool middle_known = false;
    RateFit lo, mid, hi;
    for (;;) {
        const double b1 = b - step;
        const double b3 = b + step;
        if (!fit_at_rate(b1, nfit, y, lo, scratch)) return fail();
        // After the first round the middle is a point already fitted, so only the two sides are
        // computed.
        if (!middle_known && !fit_at_rate(b, nfit, y, mid, scratch)) return fail();
        if (!fit_at_rate(b3, nfit, y, hi, scratch)) return fail();
        middle_known = true;
        // The centre moves to the better side; when both sides beat the middle, the one with the
        // smaller error wins.
        if (mid.sse > lo.sse) {
            const bool beyond = lo.sse > hi.sse;
            b = b1;
            mid = lo;
            if (beyond) {
                b = b3;
                mid = hi;
            }
        } else if (mid.sse > hi.sse) {
            b = b3;
            mid = hi;
        } else {
            bracketed = true;
        }
        // Once set, this stays set: a later move of the centre still halves the step, so the
        // search cannot widen again.
        if (bracketed) {
            step /= 2.0;
            if (step <= curve_dinc) break;
        } else {
            step *= 2.0;
        }
        ++k;
        if (k > curve_max_iterations) {
            console::write(fmt_curve_iterations);
            return fail();
        }
    }
    const double a = mid.a;
    const double kk = mid.k;
    if (!std::isfinite(a) || !std::isfinite(kk)) return fail();
    // The test comes after the search because b may have gone negative on the way. With b set to 0
    // the rate test in curvefits rejects the exponential.
    if (kk > 9999.0 || a <= 0.0 || b < 0.0) b = 0.0;
    cpar(1) = float(a);
    cpar(2) = float(b);
    cpar(5) = float(kk);
    cpar(6) = float(k);
    cpar(7) = float(mid.sy);
    // Positions beyond nfit are extrapolated from the fitted formula.
    for (int t = 1; t <= n; ++t) curve(t) = float(a * std::exp(-b * t) + kk);
}

// Solves the line from plain sums: y = 3, 5, 7 gives sums 6, 14, 15 and 34, slope (34 - 30) / (14
// - 12) = 2 and intercept 5 - 4 = 1.
void trend(int n, int nfit, Span<const float> y, Span<float> curve, float& slope,
           float& intercept) {
    assert(nfit >= 1);
    double sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
    for (int t = 1; t <= nfit; ++t) {
        sx += t;
        sxx += double(t) * t;
        sy += y(t);
        sxy += t * double(y(t));
    }
    double b = 0.0;
    double a = y(1);
    // With one value the slope's denominator would be 1 - 1 = 0, so the defaults set above stand.
    if (nfit > 1) {
        b = (sxy - sy * sx / nfit) / (sxx - sx * sx / nfit);
        a = sy / nfit - b * sx / nfit;
    }
    slope = float(b);
    intercept = float(a);
    for (int t = 1; t <= n; ++t) curve(t) = float(b * t + a);
}

void xmean(Span<const float> y, Span<float> curve, int n, int nfit) {
    // Stops before the mean would be divided by a count of 0.
    if (nfit <= 0) {
        console::write(fmt_xmean_empty);
        console::pause("");
        console::stop();
    }
    float sum = 0.0f;
    for (int t = 1; t <= nfit; ++t) sum += y(t);
    const float mean = sum / float(nfit);
    for (int t = 1; t <= n; ++t) curve(t) = mean;
}

// first = 5 and n = 4 give 5, 6, 7, 8.
void lsmake(int n, int first, Span<int> iv) {
    iv(1) = first;
    for (int i = 2; i <= n; ++i) iv(i) = iv(i - 1) + 1;
}

// Walks back from the end while the values rise: 3, 5, 4, 6, 7 stops at the 4 and becomes 3, 5, 4,
// 4, 4.
bool flatten_rising_end(Span<float> z, int n) {
    int m = n;
    while (m > 1 && z(m) > z(m - 1)) --m;
    if (m >= n) return false;
    for (int j = m + 1; j <= n; ++j) z(j) = z(m);
    return true;
}

void curvefits(Span<const float> y, Span<float> curve, int n, int nfit, const console::Text& id,
               CurveCode& iopt, float alpha, int stiff, int endopt, CurvefitsWork& work) {
    assert(nfit >= 1 && nfit <= n);
    Cpar& cpar = work.cpar;
    // Holds the code as requested. The tests and messages below use it because iopt may already
    // have been rewritten by a fall-back.
    const int entry = value(iopt);
    auto mean_line = [&](const Format& why, std::initializer_list<console::OutItem> items) {
        console::write(why, items);
        xmean(y, curve, n, nfit);
        iopt = CurveCode::mean_line;
    };
    auto too_short = [&](int have) {
        mean_line(fmt_fit_short, {id, have, entry});
    };
    // A spline over the first nfit values holds its last value beyond them.
    auto extend_spline = [&] {
        for (int t = nfit + 1; t <= n; ++t) curve(t) = curve(nfit);
    };

    switch (entry) {
        case value(CurveCode::negexp_or_line):
        case value(CurveCode::negexp_or_mean): {
            if (nfit < 2) return too_short(nfit);
            cpar.clear();
            // The qualification is needed because the parameter curve hides the function of that
            // name.
            stats::curve(n, nfit, y, curve, cpar, work.e);
            // Written as a negation so that a value that is not a number is rejected too.
            if (!(cpar(2) > 1.0e-6f && cpar(5) >= 1.0e-6f)) {
                iopt = entry == 1 ? CurveCode::line : CurveCode::falling_line;
                // Removes the rejected exponential, or its failure marker, from the record before
                // the line's slope and intercept go in.
                cpar.clear();
                trend(n, nfit, y, curve, cpar(3), cpar(5));
            }
            // Only a line fitted as the fall-back has a nonzero slope here.
            if (entry == 2 && cpar(3) > 1.0e-6f) {
                iopt = CurveCode::mean_line;
                xmean(y, curve, n, nfit);
            }
            break;
        }
        case value(CurveCode::line):
        case value(CurveCode::falling_line): {
            if (nfit < 2) return too_short(nfit);
            cpar.clear();
            trend(n, nfit, y, curve, cpar(3), cpar(5));
            // Any positive slope counts here, unlike the small tolerance of option 2. After the
            // change to the mean line, cpar still holds the slope and intercept of the rejected
            // line.
            if (entry == 4 && cpar(3) > 0.0f) {
                iopt = CurveCode::mean_line;
                xmean(y, curve, n, nfit);
            }
            break;
        }
        case value(CurveCode::mean_line):
            xmean(y, curve, n, nfit);
            break;
        case value(CurveCode::supersmoother): {
            if (nfit < spline_min_values) return too_short(nfit);
            // Written again at each call, over the full n positions the second smoothing may need.
            for (int i = 1; i <= n; ++i) {
                work.x(i) = float(i);
                work.w(i) = 1.0f;
            }
            const float span = nfit < 40 ? 0.3f : 0.0f;
            supsmu(nfit, work.x, y, work.w, 1, span, alpha, curve, work.smooth);
            // The held value is read from the first result before the second call overwrites
            // curve. With n 120 and nfit 100, positions 101 to 120 all receive curve(100).
            if (n > nfit) {
                for (int i = 1; i <= nfit; ++i) work.z(i) = y(i);
                for (int i = nfit + 1; i <= n; ++i) work.z(i) = curve(nfit);
                supsmu(n, work.x, work.z, work.w, 1, span, alpha, curve, work.smooth);
            }
            break;
        }
        case value(CurveCode::age_spline): {
            // This option smooths all n values, so the length test is on n and not on nfit.
            if (n < spline_min_values) return too_short(n);
            if (!detail::age_spline(n, y, curve, stiff, endopt == 1, work.s, work.z, work.spline))
                return mean_line(fmt_fit_spline_failed, {id, entry});
            break;
        }
        default: {
            if (entry >= 10) {
                if (nfit < spline_min_values) return too_short(nfit);
                spline1(nfit, y, curve, entry, work.spline);
            } else if (entry <= -10) {
                if (nfit < spline_min_values) return too_short(nfit);
                const int years = detail::percentage_of(entry, nfit);
                // Code -10 with 9 values gives 0.9, which truncates to 0 years.
                if (years == 0) return mean_line(fmt_fit_zero_stiffness, {id, entry, nfit});
                spline1(nfit, y, curve, years, work.spline);
            } else {
                return mean_line(fmt_fit_unknown, {id, entry});
            }
            // The failure test must come before the extension and must not be skipped, as a failed
            // spline leaves a marker in the curve instead of a fit.
            if (spline_failed(curve)) return mean_line(fmt_fit_spline_failed, {id, entry});
            extend_spline();
            break;
        }
    }
    // Reached by the branches that end in break; those that return have already written the mean
    // line.
    if (!all_finite(curve, n)) mean_line(fmt_fit_not_finite, {id, entry});
}

void calind(Span<const float> x, Span<float> curve, Span<float> ind, int n, int mode) {
    int raised = 0;
    for (int i = 1; i <= n; ++i) {
        // The negated comparison also catches values that are not a number, and the second test
        // catches positive infinity.
        if (!(curve(i) > 0.0f) || !std::isfinite(curve(i))) {
            curve(i) = curve_floor;
            ++raised;
        }
    }
    if (raised > 0) console::write(fmt_calind_floor, {raised, curve_floor});
    for (int i = 1; i <= n; ++i) ind(i) = x(i) / curve(i);
    if (mode != 2) return;
    // The spread of the ratios has to be taken now, because the next loop overwrites them with
    // residuals.
    const Moments ratios = moment(ind, n);
    // Recovers x - curve from the ratio: ratio 1.5 on a curve value of 2 gives 3 - 2 = 1.
    for (int i = 1; i <= n; ++i) ind(i) = ind(i) * curve(i) - curve(i);
    const Moments resid = moment(ind, n);
    // Without a spread on either side there is nothing to rescale: every
    // index is the mean ratio.
    const bool scaled = ratios.sdev > 0.0f && resid.sdev > 0.0f;
    // A residual of 0.4 with mean 0 and deviation 0.2, rescaled to mean 1 and deviation 0.3,
    // becomes 0.4 / 0.2 x 0.3 + 1 = 1.6.
    for (int i = 1; i <= n; ++i) {
        ind(i) = scaled ? (ind(i) - resid.ave) / resid.sdev * ratios.sdev + ratios.ave : ratios.ave;
        if (ind(i) < 0.0f) ind(i) = 0.0f;
    }
}

}  // namespace stats

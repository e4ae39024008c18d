/*
 * Averages ring values by biological age into one curve and fits that curve by a numbered choice
 * of method. rcurve checks the ages of the series, accumulates sums and counts per age, turns them
 * into a gap-free vector starting at position 1, has detrend2 fit it and copies the result back to
 * true ages. detrend2 switches on the code; its branches share local helpers that replace a failed
 * fit by a simpler curve and rewrite iopt, so the caller must read the code back. Both functions
 * work in caller-owned storage that is overwritten from call to call.
 */
#include "stats/rcurve.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/year_table.h"
#include "stats/moments.h"

namespace stats {

using console::Format;
using console::Span;

namespace {

// The items listed at a call fill the integer fields in order, so fields and calls must change
// together: {3, 20} here reports 3 values for option 20.
const Format fmt_short = Format::parse(
    "('>> sbr detrend2: only',i5,' values for option',i6,', mean line used (option 6)')");
const Format fmt_zero_stiffness = Format::parse(
    "('>> sbr detrend2: option',i6,' gives a spline of 0 years, mean line used (option 6)')");
const Format fmt_spline_failed = Format::parse(
    "('>> sbr detrend2: spline of option',i6,' failed, mean line used (option 6)')");
const Format fmt_not_finite = Format::parse(
    "('>> sbr detrend2: curve of option',i6,' not finite, mean line used (option 6)')");
const Format fmt_no_start = Format::parse(
    "('>> sbr detrend2: no start values for option',i6,', straight line used (option 4)')");
const Format fmt_growth_not_finite = Format::parse(
    "('>> sbr detrend2: growth curve of option',i6,' not finite, straight line used "
    "(option 4)')");
const Format fmt_medians_failed = Format::parse(
    "('>> sbr detrend2: running medians failed (error',i3,'), age-dependent spline used "
    "(option -2)')");

const Format fmt_gaps = Format::parse(
    "(/1x,'>> sbr rcurve: no rings at these biological ages, filled by linear "
    "interpolation:')");
const Format fmt_gap_ages = Format::parse("(1x,12i6)");
const Format fmt_bad_trunc = Format::parse(
    "(/1x,'>> sbr rcurve: truncation age',i6,' outside 1 to',i6,', the whole curve is "
    "fitted')");
const Format fmt_negative_pith =
    Format::parse("('>> sbr rcurve: series',i5,' has a pith offset of',i7,' (below 0)')");
const Format fmt_age_too_high = Format::parse(
    "('>> sbr rcurve: series',i5,' reaches biological age',i8,', beyond',i5)");
const Format fmt_no_rings =
    Format::parse("('>> sbr rcurve: no rings to build the regional curve from')");

// Also the lower limit for the super smoother. First differences compare it with n - 1, so that
// code needs five values.
constexpr int spline_min_values = 4;

[[noreturn]] void stop_with(const Format& fmt, std::initializer_list<console::OutItem> items) {
    std::string text;
    (void)console::write_string(text, fmt, items);
    console::stop(text, true);
}

// Rescaled to the mean and deviation of the reference, or the reference's
// mean where either deviation is not above 0.
float rescale(float v, const Moments& from, const Moments& to) {
    // Written as a negated test so that a deviation that is not a number also takes this exit;
    // sdev <= 0 would let it through to the division.
    if (!(from.sdev > 0.0f && to.sdev > 0.0f)) return to.ave;
    return (v - from.ave) / from.sdev * to.sdev + to.ave;
}

}  // namespace

using detail::all_finite;

Detrend2Work::Detrend2Work()
    : x(console::maxyrs, 0.0f),
      w(console::maxyrs, 1.0f),
      z(console::maxyrs, 0.0f),
      z2(console::maxyrs, 0.0f),
      start(5, 0.0f),
      s(console::maxyrs, 0),
      e(console::maxyrs, 0.0) {}

RcurveWork::RcurveWork()
    : sum(console::maxyrs, 0.0f),
      count(console::maxyrs, 0.0f),
      t(console::maxyrs, 0.0f),
      fit(console::maxyrs, 0.0f),
      gaps(console::maxyrs, 0) {}

void detrend2(Span<float> y, Span<float> f, int nc, int& n, Cpar& cpar, RcsCode& iopt,
              int rcswin, float alpha, int stiff, Detrend2Work& work) {
    cpar.clear();
    work.p = 0.0f;
    // The fall-backs overwrite iopt, while messages and the shared case branches still need the
    // code that was asked for.
    const int entry = value(iopt);
    // Bounds the finiteness check at the end. Splines and smoothers write f only up to n, so
    // checking to nc could trip over values left from an earlier use of the array.
    int filled = n;  // positions of f the code writes

    auto mean_line = [&] {
        float m = 0.0f;
        xmean2(y, n, m);
        // Removes the parameters of a rejected fit, so that the record describes the horizontal
        // line alone.
        cpar.clear();
        cpar(5) = m;
        for (int t = 1; t <= nc; ++t) f(t) = m;
        filled = nc;
        iopt = RcsCode::mean_line;
    };
    auto mean_line_because = [&](const Format& why, std::initializer_list<console::OutItem> it) {
        console::write(why, it);
        mean_line();
    };
    auto line = [&] {
        cpar.clear();
        // cpar(3) receives the slope; the falling-line codes test its sign afterwards to detect a
        // rising line.
        trend(nc, n, y, f, cpar(3), cpar(5));
        filled = nc;
        iopt = RcsCode::line;
    };
    auto age_spline = [&] {
        // Reports iopt rather than entry because failed running medians also come here, after
        // setting iopt to -2; the message then names the spline that was tried.
        if (n < spline_min_values) return mean_line_because(fmt_short, {n, value(iopt)});
        // A rising end is always flattened: a regional curve that turns up
        // at its oldest ages would read growth into the old rings.
        if (!detail::age_spline(n, y, f, stiff, true, work.s, work.z, work.spline))
            mean_line_because(fmt_spline_failed, {value(iopt)});
    };
    // The simplex fit of a growth curve from vertex 1 (already in row 1).
    auto simplex_fit = [&](int model) {
        int iterations = 0;
        float fbest = 0.0f;
        // The best parameters are read back from row 1 of simplex.p, the row that held the start
        // vertex.
        gamoeba(work.simplex, iterations, model, console::maxyrs, nc, n, work.x, y, f, fbest);
        filled = nc;
    };
    // On false the line has already replaced f, cpar and iopt. The caller must leave its case at
    // once, or it would store growth parameters over those of the line.
    auto growth_check = [&] {
        if (all_finite(f, nc)) return true;
        console::write(fmt_growth_not_finite, {entry});
        line();
        return false;
    };
    auto set_vertex = [&](std::initializer_list<float> v) {
        int j = 0;
        for (float e : v) work.simplex.p(1, ++j) = e;
    };

    switch (entry) {
        case value(RcsCode::supersmoother): {
            if (n < spline_min_values) {
                mean_line_because(fmt_short, {n, entry});
                break;
            }
            for (int t = 1; t <= n; ++t) {
                work.x(t) = float(t);
                work.w(t) = 1.0f;
                work.z(t) = y(t);
            }
            supsmu(n, work.x, work.z, work.w, 1, n < 40 ? 0.3f : 0.0f, alpha, f, work.smooth);
            break;
        }
        case value(RcsCode::lowess): {
            for (int t = 1; t <= n; ++t) work.z(t) = y(t);
            // A negative window is a percentage of the length, a positive
            // one a number of points.
            if (rcswin < 0)
                lowess(work.z, f, n, std::fabs(float(rcswin)) / 100.0f, work.lowess);
            else
                lowess_points(work.z, f, n, rcswin, work.lowess);
            break;
        }
        case value(RcsCode::running_median): {
            for (int t = 1; t <= n; ++t) work.z(t) = y(t);
            int k = rcswin;
            if (rcswin < 0) {
                // The span is made odd before the minimum is applied. With rcswin = -25, n = 50
                // gives 12 and then 11; n = 8 gives 2, then 1, then the minimum 3.
                k = detail::percentage_of(rcswin, n);
                if (k % 2 == 0) k -= 1;
                k = std::max(k, 3);
            }
            int passes = 0;
            int ierr = 0;
            msmoor(work.z, f, work.z2, n, k, passes, ierr, console::maxyrs);
            // Ten passes without convergence still give a smoothed curve.
            if (ierr != 0 && ierr != msmoor_err_passes) {
                console::write(fmt_medians_failed, {ierr});
                // Set before the call so that both the returned code and a message from the spline
                // show -2.
                iopt = RcsCode::age_spline;
                age_spline();
            }
            break;
        }
        case value(RcsCode::age_spline):
            age_spline();
            break;
        case value(RcsCode::differences): {
            const int m = n - 1;
            for (int k = 1; k <= m; ++k) work.z(k) = y(k + 1);
            float wmean = 0.0f;
            xmean2(work.z, m, wmean);
            if (m < spline_min_values) {
                mean_line_because(fmt_short, {m, entry});
                break;
            }
            spline(m, work.z, f, work.p, m / 3, work.spline);
            if (spline_failed(f)) {
                mean_line_because(fmt_spline_failed, {entry});
                break;
            }
            for (int k = 1; k <= m; ++k) work.z2(k) = work.z(k) / f(k);
            // A zero in the spline makes a ratio infinite. Testing here, before y and n are
            // changed, lets the mean line still be taken from the original values.
            if (!all_finite(work.z2, m)) {
                mean_line_because(fmt_not_finite, {entry});
                break;
            }
            const Moments ratios = moment(work.z2, m);
            // Runs downwards because the differences replace y in place: each step needs y(k)
            // still undifferenced. For 2, 5, 4 it stores 4 - 5 = -1, then 5 - 2 = 3.
            for (int k = m; k >= 1; --k) y(k + 1) = y(k + 1) - y(k);
            // The first position has no predecessor; the moments below start at position 2 so that
            // this marker does not enter them.
            y(1) = console::rmiss;
            const Moments diffs = moment(y.sub(2, m), m);
            // Puts the differences on the scale of the ratios. With difference mean 0.5 and
            // deviation 2, and ratio mean 1 and deviation 0.2, a difference of 2.5 becomes (2.5 -
            // 0.5) / 2 x 0.2 + 1 = 1.2.
            for (int k = 1; k <= m; ++k) y(k + 1) = rescale(y(k + 1), diffs, ratios);
            // The spline covers one position less than the curve; its last
            // value holds to the end.
            for (int k = m + 1; k <= nc; ++k) f(k) = f(m);
            n = m;
            filled = m;
            break;
        }
        case value(RcsCode::negexp_or_line):
        case value(RcsCode::negexp_or_falling): {
            curve(nc, n, y, f, cpar, work.e);
            filled = nc;
            // Accepts only a decaying curve that does not level off below zero; otherwise line()
            // clears these parameters and refits.
            if (cpar(2) > 0.0f && cpar(5) >= 0.0f) break;
            line();
            if (entry == value(RcsCode::negexp_or_falling)) {
                if (cpar(3) > 0.0f) mean_line();
                // Comes after mean_line(), which sets 6, so code 2 returns 5 for a falling line
                // and for the mean line alike. Code 5 asked for directly returns 6 in the second
                // case.
                iopt = RcsCode::falling_line;
            }
            break;
        }
        case value(RcsCode::general_negexp): {
            for (int t = 1; t <= n; ++t) work.x(t) = float(t);
            set_vertex({0.0f, 0.0f, 0.0f});
            simplex_fit(1);
            if (!growth_check()) break;
            const float c = work.simplex.p(1, 2);
            cpar(1) = work.simplex.p(1, 1);
            cpar(2) = std::fabs(c);
            cpar(3) = 0.0f;
            cpar(5) = work.simplex.p(1, 3);
            cpar(6) = 0.0f;
            // With C at or above 0 the curve does not decay. The sign has to be tested on c, since
            // cpar(2) keeps only its magnitude; line() then discards the parameters just stored.
            if (c >= 0.0f) line();
            break;
        }
        case value(RcsCode::line):
        case value(RcsCode::falling_line): {
            line();
            // line() has set the code to 4; this restores the requested one, which mean_line()
            // changes to 6 if the line rises.
            iopt = rcs_code(entry);
            if (entry == value(RcsCode::falling_line) && cpar(3) > 0.0f) mean_line();
            break;
        }
        case value(RcsCode::mean_line):
            mean_line();
            break;
        case value(RcsCode::hugershoff): {
            for (int t = 1; t <= nc; ++t) work.x(t) = float(t);
            if (!hughdi(work.x, y, nc, n, f, work.start, 0.0f)) {
                console::write(fmt_no_start, {entry});
                line();
                break;
            }
            set_vertex({work.start(1), work.start(2), work.start(3), 0.0f, 0.0f});
            simplex_fit(3);
            if (!growth_check()) break;
            // The record's order differs from the vertex: column 5, the constant term, goes to
            // cpar(5) as for the other curves, and column 4 to cpar(6). cpar(3) loses its sign,
            // and cpar(7) identifies the curve type.
            const auto& p = work.simplex.p;
            cpar(1) = p(1, 1);
            cpar(2) = p(1, 2);
            cpar(3) = std::fabs(p(1, 3));
            cpar(5) = p(1, 5);
            cpar(6) = p(1, 4);
            cpar(7) = 7.0f;
            break;
        }
        case value(RcsCode::general_exp): {
            if (!gexp(y, nc, n, f, work.z, work.z2, work.start, 0.0f)) {
                console::write(fmt_no_start, {entry});
                line();
                break;
            }
            for (int t = 1; t <= n; ++t) work.x(t) = float(t);
            set_vertex({work.start(1), work.start(2), 0.0f, 0.0f});
            simplex_fit(2);
            if (!growth_check()) break;
            const auto& p = work.simplex.p;
            cpar(1) = p(1, 1);
            // This curve has no free exponent; storing 1 keeps the layout of the Hugershoff
            // record.
            cpar(2) = 1.0f;
            cpar(3) = std::fabs(p(1, 2));
            cpar(5) = p(1, 4);
            cpar(6) = p(1, 3);
            cpar(7) = 8.0f;
            break;
        }
        default: {
            // Stays 0 for codes that name no curve, which leads to the mean line below. Code -50
            // with n = 75 gives 37 years; code -10 with n = 9 truncates to 0.
            int years = 0;
            if (entry >= 10) {
                years = entry;
            } else if (entry <= -10) {
                years = detail::percentage_of(entry, n);
            }
            if (n < spline_min_values) {
                mean_line_because(fmt_short, {n, entry});
                break;
            }
            if (years == 0) {
                mean_line_because(fmt_zero_stiffness, {entry});
                break;
            }
            spline(n, y, f, work.p, years, work.spline);
            if (spline_failed(f)) mean_line_because(fmt_spline_failed, {entry});
            break;
        }
    }
    if (!all_finite(f, filled)) mean_line_because(fmt_not_finite, {entry});
}

void rcurve(int ns, const console::Mat<float>& x, Span<float> RC, Span<float> fRC,
            const console::Mat<int>& iyrs, Span<const int> pith, int& nbio, Cpar& cpar,
            RcsCode& iopt, float alpha, int rcswin, int usepith, int rctrunc, int& rcshift,
            int stiff, RcurveWork& work) {
    constexpr int maxyrs = console::maxyrs;
    auto length = [&](int i) { return console::years_of(iyrs, i); };

    // Everything that would put a ring outside the age arrays is refused
    // before any result is touched.
    int rings = 0;
    for (int i = 1; i <= ns; ++i) {
        if (pith(i) < 0) stop_with(fmt_negative_pith, {i, pith(i)});
        // Added in 64 bits so that a huge pith offset cannot overflow before the comparison; the
        // cap in the message keeps the age within its eight-digit field.
        const long long last = static_cast<long long>(pith(i)) + std::max(length(i), 0);
        if (last > maxyrs) stop_with(fmt_age_too_high, {i, int(std::min(last, 99999999LL)), maxyrs});
        rings += std::max(length(i), 0);
    }
    if (rings == 0) stop_with(fmt_no_rings, {});

    for (int a = 1; a <= maxyrs; ++a) {
        RC(a) = console::rmiss;
        fRC(a) = console::rmiss;
        work.sum(a) = 0.0f;
        work.count(a) = 0.0f;
    }
    rcshift = 0;
    if (usepith != 0) {
        // With offsets 3, 5 and 8 the shift is 3, so age 4 becomes position 1 of the fitted
        // vector. Series without rings take part in this minimum too.
        rcshift = pith(1);
        for (int i = 2; i <= ns; ++i) rcshift = std::min(rcshift, pith(i));
    }
    int amax = -9999;
    for (int i = 1; i <= ns; ++i) {
        const int len = length(i);
        for (int j = 1; j <= len; ++j) {
            const int a = pith(i) + j;
            work.sum(a) += x(j, i);
            work.count(a) += 1.0f;
        }
        // A series without rings still counts with its offset, so the curve can end in ages that
        // no ring reaches.
        amax = std::max(amax, pith(i) + len);
    }
    // From here to the last statement nbio is the length of the shifted curve, not an age.
    nbio = amax - rcshift;
    Span<float> t = work.t;
    for (int k = 1; k <= nbio; ++k) {
        const int a = k + rcshift;
        t(k) = work.count(a) > 0.0f ? work.sum(a) / work.count(a) : console::rmiss;
    }

    // Ages without rings: linear interpolation between the neighbouring ages
    // that have rings (the nearest one's value where there is a single one).
    int ngaps = 0;
    int left = 0;  // last age with rings
    for (int k = 1; k <= nbio; ++k) {
        if (work.count(k + rcshift) == 0.0f) {
            work.gaps(++ngaps) = k + rcshift;
            continue;
        }
        // A gap lies between left and k. Values 2.0 at 4 and 1.4 at 7 give 1.8 at 5 and 1.6 at 6;
        // a gap at the start, where left is 0, takes t(k).
        if (left + 1 < k) {
            for (int g = left + 1; g < k; ++g) {
                t(g) = left == 0 ? t(k)
                                 : t(left) + (t(k) - t(left)) * float(g - left) / float(k - left);
            }
        }
        left = k;
    }
    // left is at least 1 here, because a set without rings was refused above.
    for (int g = left + 1; g <= nbio; ++g) t(g) = t(left);
    if (ngaps > 0) {
        console::write(fmt_gaps);
        console::write(fmt_gap_ages, {work.gaps.span().sub(1, ngaps)});
    }

    if (rctrunc != 0 && (rctrunc < 1 || rctrunc > nbio)) {
        console::write(fmt_bad_trunc, {rctrunc, nbio});
        rctrunc = 0;
    }
    // A separate variable, since detrend2 lowers its n for first differences while nbio is still
    // needed. Passing nbio as nc lets the parametric curves run past the truncation.
    int nfit = rctrunc != 0 ? rctrunc : nbio;
    detrend2(t, work.fit, nbio, nfit, cpar, iopt, rcswin, alpha, stiff, work.fitting);

    for (int k = 1; k <= nbio; ++k) {
        const int a = rcshift + k;
        // Filled ages stay rmiss in RC although fRC has a value there. t is read after the fit, so
        // with first differences RC receives the rescaled differences.
        if (work.count(a) > 0.0f) RC(a) = t(k);
        // Splines and smoothers leave the fit unset past rctrunc, so the value there is repeated.
        // With rctrunc 100, shift 3 and length 150, ages 104 to 153 take fit(100).
        fRC(a) = (rctrunc == 0 || k <= rctrunc) ? work.fit(k) : work.fit(rctrunc);
    }
    nbio += rcshift;
}

}  // namespace stats

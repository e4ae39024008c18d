/*
 * Fits the growth curve A t^B exp(C t) + E, with t shifted by P, by a downhill simplex search on
 * the sum of squared errors. gamoeba expects the starting point in row 1 of the simplex, adds the
 * other vertices from a table and calls amoeba, which moves them through ametry; gamoff values
 * each point. The Simplex holds the vertices, their errors and the column sums, and the sums must
 * follow each change of a vertex. hughdi and gexp work apart from the search and derive start
 * values by linear regression on logarithms.
 */
#include "stats/growth.h"

#include <cassert>
#include <cmath>
#include <limits>

#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"

namespace stats {

using console::Format;
using console::Span;

namespace {

const Format fmt_nemax = Format::parse("(/1x,'in gamoff ne > nemax: ',2i10)");
const Format fmt_negative_age = Format::parse("(/1x,'in gamoff tmd ',a,' 0 at xd.',2d17.10)");
const Format fmt_gexp_no_n = Format::parse("(/1x,'*** n .le. 0 in sbr gexp ***'/)");
const Format fmt_gexp_no_point = Format::parse("(/1x,'*** n1 .le. 0 in sbr gexp ***'/)");
const Format fmt_gexp_one_point =
    Format::parse("('>> sbr gexp: only one usable value, no start values')");
const Format fmt_gexp_not_finite =
    Format::parse("('>> sbr gexp: start values not finite, no start values')");
const Format fmt_hughdi_few =
    Format::parse("('>> sbr hughdi: only',i3,' usable values, no start values')");
const Format fmt_hughdi_not_finite =
    Format::parse("('>> sbr hughdi: start values not finite, no start values')");

// The less-than-or-equal sign of the negative-age message.
constexpr const char* less_or_equal = "\u2264";

// Vertices 2 .. ndim+1 of every model: absolute parameter vectors (the i-th
// unit vector scaled by 1 for A, B and P, -0.01 for C and 0.1 for E).
constexpr float simplexstart[3][6][5] = {
    {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, -0.01f, 0, 0, 0}, {0, 0, 0.1f, 0, 0}},
    {{0, 0, 0, 0, 0},
     {1, 0, 0, 0, 0},
     {0, -0.01f, 0, 0, 0},
     {0, 0, 1, 0, 0},
     {0, 0, 0, 0.1f, 0}},
    {{0, 0, 0, 0, 0},
     {1, 0, 0, 0, 0},
     {0, 1, 0, 0, 0},
     {0, 0, -0.01f, 0, 0},
     {0, 0, 0, 1, 0},
     {0, 0, 0, 0, 0.1f}},
};

// params_of fills this by position, so the order of the fields matters.
template <typename T>
struct Params {
    T A, B, C, P, E;
};

// Model 1 fixes B and P at 0, leaving A exp(C t) + E; model 2 fixes B at 1; model 3 frees all
// five. The type parameter lets the error sum work in double and the final curve in single
// precision.
template <typename T>
Params<T> params_of(Span<const float> x, int model) {
    switch (model) {
        case 1: return {T(x(1)), T(0), T(x(2)), T(0), T(x(3))};
        case 2: return {T(x(1)), T(1), T(x(2)), T(x(3)), T(x(4))};
        default: return {T(x(1)), T(x(2)), T(x(3)), T(x(4)), T(x(5))};
    }
}

// Value and coordinates are swapped together. The column sums stay valid, since exchanging rows
// does not change them.
void move_best_to_row1(Simplex& s, int ndim, int best) {
    if (best == 1) return;
    std::swap(s.y(1), s.y(best));
    for (int j = 1; j <= ndim; ++j) std::swap(s.p(1, j), s.p(best, j));
}

void column_sums(Simplex& s, int ndim) {
    for (int j = 1; j <= ndim; ++j) {
        float sum = 0.0f;
        for (int i = 1; i <= ndim + 1; ++i) sum += s.p(i, j);
        s.colsum(j) = sum;
    }
}

double det3(double a11, double a12, double a13, double a21, double a22, double a23, double a31,
            double a32, double a33) {
    return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) +
           a13 * (a21 * a32 - a22 * a31);
}

}  // namespace

// Gives 3, 4 and 5 free parameters for models 1, 2 and 3.
int simplex_ndim(int model) {
    assert(model >= 1 && model <= 3);
    return model + 2;
}

float gamoff(Span<const float> x, int nemax, int n, Span<const float> ages,
             Span<const float> data, int model) {
    if (n > nemax) {
        console::write(fmt_nemax, {n, nemax});
        console::pause("bye.");
        console::stop();
    }
    const Params<double> q = params_of<double>(x, model);
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double t = double(ages(i)) + q.P;
        // The logarithm below is undefined for a negative shifted age. An age of exactly 0 passes:
        // its logarithm is minus infinity, which gives a power of 0 when B is positive.
        if (t < 0.0) {
            console::write(fmt_negative_age, {less_or_equal, t, double(ages(i))});
            console::pause("this is a fatal condition.");
            console::stop();
        }
        // The power is folded into the exponent, as t^B = exp(B ln t), so one exponential covers
        // both factors.
        const double r = q.A * std::exp(q.C * t + q.B * std::log(t)) + q.E - double(data(i));
        sum += r * r;
    }
    // Comparisons with a value that is not a number are false and would confuse the ranking in
    // amoeba; infinity ranks the point as worst instead.
    if (std::isnan(sum)) return std::numeric_limits<float>::infinity();
    return float(sum);
}

// Moves the worst vertex along the line through the centre of the others: factor -1 reflects it, 2
// pushes it twice as far out and 0.5 brings it halfway in. In models 2 and 3 the age shift is the
// next to last parameter, which is the one held at 0 or above.
float ametry(Simplex& s, int ndim, int worst, float factor, int model, int nemax, int n,
             Span<const float> ages, Span<const float> data) {
    // The column sums include the worst vertex, and these weights take it out again. With 3
    // parameters and factor -1 they are 2/3 and 5/3, which leaves twice the centre minus the worst
    // point.
    const float g1 = (1.0f - factor) / float(ndim);
    const float g2 = g1 - factor;
    for (int j = 1; j <= ndim; ++j) s.trial(j) = s.colsum(j) * g1 - s.p(worst, j) * g2;
    // The age shift never becomes negative in a trial point.
    if (model >= 2 && s.trial(ndim - 1) <= 0.0f) s.trial(ndim - 1) = 0.0f;
    const float vtry = gamoff(s.trial.span(), nemax, n, ages, data, model);
    // Only an improvement is stored, and the sums are then corrected by the one row that changed
    // instead of being added up again.
    if (vtry < s.y(worst)) {
        s.y(worst) = vtry;
        for (int j = 1; j <= ndim; ++j) {
            s.colsum(j) = s.colsum(j) - s.p(worst, j) + s.trial(j);
            s.p(worst, j) = s.trial(j);
        }
    }
    // Returned even when the point was rejected, because amoeba chooses its next move from it.
    return vtry;
}

// Each round ranks the vertices, tests for convergence and replaces the worst one, shrinking the
// whole simplex only when no single move helps. On return the best vertex is in row 1, also when
// the iteration limit ended the search.
void amoeba(Simplex& s, int ndim, float tolerance, int& iterations, int model, int nemax, int n,
            Span<const float> ages, Span<const float> data) {
    const int mpts = ndim + 1;
    iterations = 0;
    column_sums(s, ndim);
    for (;;) {
        // Seeding from the first two vertices keeps worst and second apart from the start; the i
        // != worst test below keeps them so.
        int best = 1;
        int worst = 2;
        int second = 1;
        if (s.y(1) > s.y(2)) {
            worst = 1;
            second = 2;
        }
        for (int i = 1; i <= mpts; ++i) {
            if (s.y(i) <= s.y(best)) best = i;
            if (s.y(i) > s.y(worst)) {
                second = worst;
                worst = i;
            } else if (s.y(i) > s.y(second) && i != worst) {
                second = i;
            }
        }
        // The spread is measured relative to the size of the errors: 10.0 and 9.9 give 2 x 0.1 /
        // 19.9, about 0.01.
        const float size = std::fabs(s.y(worst)) + std::fabs(s.y(best));
        // All values 0 is a perfect fit, not 0/0.
        const bool converged =
            size == 0.0f || 2.0f * std::fabs(s.y(worst) - s.y(best)) / size < tolerance;
        if (converged) {
            move_best_to_row1(s, ndim, best);
            return;
        }
        if (iterations >= simplex_itmax) {
            console::pause("itmax exceeded in amoeba");
            move_best_to_row1(s, ndim, best);
            return;
        }
        // Counts two evaluations in advance; the last branch takes one back when the reflection
        // alone was enough.
        iterations += 2;
        float vtry = ametry(s, ndim, worst, -1.0f, model, nemax, n, ages, data);
        // The reflected point has already replaced the worst vertex, so the factor 2 extends from
        // there. The result can be ignored, since ametry keeps it only if it is better.
        if (vtry <= s.y(best)) {
            ametry(s, ndim, worst, 2.0f, model, nemax, n, ages, data);
        } else if (vtry >= s.y(second)) {
            // Read after the reflection, which may have improved this vertex; the contraction has
            // to beat the better of the two.
            const float vsave = s.y(worst);
            vtry = ametry(s, ndim, worst, 0.5f, model, nemax, n, ages, data);
            if (vtry >= vsave) {
                // Shrink towards the best vertex. The count goes on: a shrink
                // must not restart it, or the limit could never be reached.
                for (int i = 1; i <= mpts; ++i) {
                    if (i == best) continue;
                    for (int j = 1; j <= ndim; ++j) {
                        s.p(i, j) = 0.5f * (s.p(i, j) + s.p(best, j));
                        s.x(j) = s.p(i, j);
                    }
                    s.y(i) = gamoff(s.x.span(), nemax, n, ages, data, model);
                }
                iterations += ndim;
                // The shrink moved all vertices but the best, so the sums must be rebuilt before
                // the next trial.
                column_sums(s, ndim);
            }
        } else {
            iterations -= 1;
        }
    }
}

void gamoeba(Simplex& s, int& iterations, int model, int nemax, int nc, int n,
             Span<const float> ages, Span<const float> data, Span<float> f, float& fbest) {
    const int ndim = simplex_ndim(model);
    // All five cells are copied whatever the model; params_of reads only those its model uses.
    for (int j = 1; j <= 5; ++j) s.x(j) = s.p(1, j);
    s.y(1) = gamoff(s.x.span(), nemax, n, ages, data, model);
    // The table's first row is skipped, because vertex 1 is the caller's starting point.
    for (int i = 2; i <= ndim + 1; ++i) {
        for (int j = 1; j <= ndim; ++j) s.x(j) = s.p(i, j) = simplexstart[model - 1][i - 1][j - 1];
        s.y(i) = gamoff(s.x.span(), nemax, n, ages, data, model);
    }
    amoeba(s, ndim, simplex_tolerance, iterations, model, nemax, n, ages, data);
    fbest = s.y(1);
    for (int j = 1; j <= 5; ++j) s.x(j) = s.p(1, j);
    const Params<float> q = params_of<float>(s.x.span(), model);
    // The curve is evaluated at positions 1 to nc plus the fitted shift, not at the values in
    // ages.
    for (int t = 1; t <= nc; ++t) {
        const float tp = float(t) + q.P;
        f(t) = q.A * std::exp(q.B * std::log(tp) + q.C * tp) + q.E;
    }
}

// Taking logarithms makes y = a t^b exp(c t) linear in ln a, b and c, so one set of normal
// equations gives all three. f and start are written only when the whole result is finite; on
// false both are unchanged.
bool hughdi(Span<const float> ages, Span<const float> data, int nc, int n, Span<float> f,
            Span<float> start, float marker) {
    double cnt = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0,
           s8 = 0.0;
    int used = 0;
    for (int i = 1; i <= n; ++i) {
        // Both logarithms need positive arguments. The negated tests also drop values that are not
        // a number.
        if (data(i) == marker || !(data(i) > 0.0f) || !(ages(i) > 0.0f)) continue;
        const double t = ages(i);
        const double lt = std::log(t);
        const double ly = std::log(double(data(i)));
        ++used;
        cnt += 1.0;
        s1 += t;
        s2 += lt;
        s3 += lt * lt;
        s4 += t * t;
        s5 += t * lt;
        s6 += ly;
        s7 += lt * ly;
        s8 += t * ly;
    }
    // Three unknowns need at least three points.
    if (used < 3) {
        console::write(fmt_hughdi_few, {used});
        return false;
    }
    // ln y = alpha + beta ln t + gamma t by Cramer's rule.
    const double det = det3(cnt, s2, s1, s2, s3, s5, s1, s5, s4);
    const double alpha = det3(s6, s2, s1, s7, s3, s5, s8, s5, s4) / det;
    const double beta = det3(cnt, s6, s1, s2, s7, s5, s1, s8, s4) / det;
    const double gamma = det3(cnt, s2, s6, s2, s3, s7, s1, s5, s8) / det;
    double a = std::exp(alpha);
    const double b = beta;
    const double c = gamma;
    // Level correction: the ratio of the data sum to the curve sum.
    double r = 0.0, g = 0.0;
    // A fit of logarithms does not preserve the sum of the data, so a is rescaled: a data sum of
    // 110 against a curve sum of 100 gives 10 / 100 + 1 = 1.1.
    for (int t = 1; t <= nc; ++t) {
        if (data(t) == marker) continue;
        const double tt = ages(t);
        const double gt = a * std::pow(tt, b) * std::exp(c * tt);
        r += double(data(t)) - gt;
        g += gt;
    }
    const double level = r / g + 1.0;
    // A level of 0 would wipe out the curve, so a is then kept as it is.
    const double scale = level != 0.0 ? level : 1.0;
    a *= scale;
    bool finite = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(level);
    // Tests the values after conversion to single precision, where a finite double can still
    // overflow.
    for (int t = 1; finite && t <= nc; ++t) {
        const double tt = ages(t);
        finite = std::isfinite(float(a * std::pow(tt, b) * std::exp(c * tt)));
    }
    if (!finite || !std::isfinite(float(a)) || !std::isfinite(float(b)) ||
        !std::isfinite(float(c))) {
        console::write(fmt_hughdi_not_finite);
        return false;
    }
    start(1) = float(a);
    start(2) = float(b);
    start(3) = float(c);
    for (int t = 1; t <= nc; ++t) {
        const double tt = ages(t);
        f(t) = float(a * std::pow(tt, b) * std::exp(c * tt));
    }
    return true;
}

// Fits y = a t exp(c t) as a straight line, because ln y - ln t = ln a + c t. wages and wvals
// receive the usable positions and these log-ratios, packed from cell 1 on.
bool gexp(Span<const float> data, int nc, int n, Span<float> f, Span<float> wages,
          Span<float> wvals, Span<float> start, float marker) {
    if (n <= 0) {
        console::write(fmt_gexp_no_n);
        console::pause("");
        console::stop();
    }
    int k = 0;
    for (int c = 1; c <= n; ++c) {
        if (!(data(c) > 0.0f) || data(c) == marker) continue;
        ++k;
        wages(k) = float(c);
        wvals(k) = std::log(data(c)) - std::log(float(c));
    }
    if (k == 0) {
        console::write(fmt_gexp_no_point);
        console::pause("");
        console::stop();
    }
    // A single point has no spread in t, so the slope would be 0 / 0.
    if (k == 1) {
        console::write(fmt_gexp_one_point);
        return false;
    }
    double mx = 0.0, mz = 0.0;
    for (int i = 1; i <= k; ++i) {
        mx += wages(i);
        mz += wvals(i);
    }
    mx /= k;
    mz /= k;
    double sxx = 0.0, sxz = 0.0;
    for (int i = 1; i <= k; ++i) {
        const double dx = wages(i) - mx;
        sxx += dx * dx;
        sxz += dx * (wvals(i) - mz);
    }
    // The regression slope r sz / sx, formed directly so that a constant
    // log-ratio (no spread in z) gives the slope 0 instead of 0/0.
    const double c = sxz / sxx;
    // The line passes through both means, so its intercept mz - c mx is ln a.
    const double a = std::exp(mz - c * mx);
    bool finite = std::isfinite(float(a)) && std::isfinite(float(c));
    // The whole curve is tried out before f or start is touched, so a failure leaves both
    // unchanged.
    for (int t = 1; finite && t <= nc; ++t) finite = std::isfinite(float(a * t * std::exp(c * t)));
    if (!finite) {
        console::write(fmt_gexp_not_finite);
        return false;
    }
    for (int t = 1; t <= nc; ++t) f(t) = float(a * t * std::exp(c * t));
    start(1) = float(a);
    start(2) = float(-c);
    return true;
}

}  // namespace stats

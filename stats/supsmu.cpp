/*
 * Fits a smooth curve through weighted points by sliding a window along the abscissae and taking a
 * local straight line at each point. The entry first handles data without x spread or with too few
 * points, then either makes one pass with the given span or runs three passes of different width.
 * Their smoothed cross-validation residuals pick a span per point, the spans are smoothed in turn,
 * and the three curves are interpolated and smoothed once more. The passes share the caller's work
 * matrix, whose columns change meaning along the way, so their order matters.
 */
#include "stats/supsmu.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "console/capacity.h"

namespace stats {

using console::Span;

namespace {

// Running weighted sums of one window, updated a point at a time.
struct Window {
    double w = 0.0;     // total weight
    double xm = 0.0;    // weighted means
    double ym = 0.0;
    double var = 0.0;   // sum of squares of x about xm
    double cvar = 0.0;  // cross-products about the means

    // Updates the sums without revisiting the window. The means move first, because t is written
    // in terms of the new xm: adding x = 3 to a lone x = 1, both of weight 1, gives xm = 2, t = 2
    // and var = 2, the same as summing the squares directly.
    void add(double xi, double yi, double wt) {
        const double w0 = w;
        w += wt;
        if (w > 0.0) {
            xm = (w0 * xm + wt * xi) / w;
            ym = (w0 * ym + wt * yi) / w;
        }
        const double t = w0 > 0.0 ? w * wt * (xi - xm) / w0 : 0.0;
        var += t * (xi - xm);
        cvar += t * (yi - ym);
    }
    // Exact reverse of add, so here var and cvar must change before the means: t needs the mean
    // that still includes the leaving point. When no weight remains, the means keep their last
    // values and nothing is divided by 0.
    void remove(double xi, double yi, double wt) {
        const double w0 = w;
        w -= wt;
        const double t = w > 0.0 ? w0 * wt * (xi - xm) / w : 0.0;
        var -= t * (xi - xm);
        cvar -= t * (yi - ym);
        if (w > 0.0) {
            xm = (w0 * xm - wt * xi) / w;
            ym = (w0 * ym - wt * yi) / w;
        }
    }
};

// Weighted least-squares line through all points (too few for a window).
void weighted_line(int n, Span<const float> x, Span<const float> y, Span<const float> w,
                   Span<float> out) {
    double sw = 0.0, sx = 0.0, sy = 0.0;
    for (int j = 1; j <= n; ++j) {
        sw += w(j);
        sx += static_cast<double>(w(j)) * x(j);
        sy += static_cast<double>(w(j)) * y(j);
    }
    if (sw <= 0.0) {
        for (int j = 1; j <= n; ++j) out(j) = 0.0f;
        return;
    }
    const double xm = sx / sw;
    const double ym = sy / sw;
    double sxx = 0.0, sxy = 0.0;
    for (int j = 1; j <= n; ++j) {
        const double dx = x(j) - xm;
        sxx += w(j) * dx * dx;
        sxy += w(j) * dx * (y(j) - ym);
    }
    // If the weight sits at a single abscissa there is no slope to find, and the line becomes flat
    // at the weighted mean.
    const double b = sxx > 0.0 ? sxy / sxx : 0.0;
    for (int j = 1; j <= n; ++j) out(j) = static_cast<float>(ym + b * (x(j) - xm));
}

}  // namespace

// out must not share storage with y: the point leaving the window lies k + 1 places behind the one
// being written, and its original y is needed to subtract what was added.
void smooth(int n, Span<const float> x, Span<const float> y, Span<const float> w, float span,
            int periodic, float vmin, Span<float> out, Span<float> cvres) {
    assert(n >= 1 && n <= x.size() && n <= y.size() && n <= w.size() && n <= out.size());
    assert(periodic <= 0 || n <= cvres.size());
    int k = static_cast<int>(0.5f * span * static_cast<float>(n) + 0.5f);
    if (k < 2) k = 2;
    // With n = 100 and a span of 0.2, k is 10 and a window holds 21 points; with n = 5 the minimum
    // of 2 is also the cap.
    k = std::min(k, (n - 1) / 2);  // no window wider than the data
    const bool wrap = std::abs(periodic) == 2;
    const double dvmin = vmin;

    // Point j of the (possibly wrapped) sequence: abscissa, value, weight.
    auto point = [&](int j, double& xi, double& yi, double& wt) {
        float xv;
        int idx = j;
        if (j < 1) {
            idx = n + j;
            xv = x(idx) - 1.0f;
        } else if (j > n) {
            idx = j - n;
            xv = x(idx) + 1.0f;
        } else {
            xv = x(idx);
        }
        xi = xv;
        yi = y(idx);
        wt = w(idx);
    };

    Window win;
    double xi, yi, wt;
    // A wrapped window starts centred on position 0, so that the first step of the loop below
    // slides it onto point 1. Unwrapped, it starts centred on k + 1 and stays put until j reaches
    // k + 2.
    const int first = wrap ? -k : 1;
    for (int j = first; j <= first + 2 * k; ++j) {
        point(j, xi, yi, wt);
        win.add(xi, yi, wt);
    }
    for (int j = 1; j <= n; ++j) {
        const int jout = j - k - 1;
        const int jin = j + k;
        if (wrap || (jout >= 1 && jin <= n)) {
            point(jout, xi, yi, wt);
            win.remove(xi, yi, wt);
            point(jin, xi, yi, wt);
            win.add(xi, yi, wt);
        }
        const double dx = static_cast<double>(x(j)) - win.xm;
        const double a = win.var > dvmin ? win.cvar / win.var : 0.0;
        out(j) = static_cast<float>(a * dx + win.ym);
        if (periodic > 0) {
            // h is the point's share in its own fit per unit weight. Dividing the residual by 1 -
            // w h gives the residual the point would have if left out: at the centre of five
            // equally weighted points h = 0.2, so 0.4 becomes 0.5.
            double h = win.w > 0.0 ? 1.0 / win.w : 0.0;
            if (win.var > dvmin) h += dx * dx / win.var;
            const double d = 1.0 - static_cast<double>(w(j)) * h;
            if (d > 0.0) {
                cvres(j) = static_cast<float>(
                    std::fabs(static_cast<double>(y(j)) - static_cast<double>(out(j))) / d);
            } else {
                // The point determines its own fit here, so it has no usable left-out residual and
                // borrows its predecessor's.
                cvres(j) = j > 1 ? cvres(j - 1) : 0.0f;
            }
        }
    }

    // Equal abscissae share one fitted value: the weighted mean of theirs.
    for (int j = 1; j <= n;) {
        const int j0 = j;
        double sy = static_cast<double>(w(j)) * out(j);
        double sw = w(j);
        while (j < n && x(j + 1) <= x(j)) {
            ++j;
            sy += static_cast<double>(w(j)) * out(j);
            sw += w(j);
        }
        if (j > j0 && sw > 0.0) {
            const float a = static_cast<float>(sy / sw);
            for (int i = j0; i <= j; ++i) out(i) = a;
        }
        ++j;
    }
}

SupsmuWork::SupsmuWork(int n) : work(n, 7) {}

void supsmu(int n, Span<const float> x, Span<const float> y, Span<const float> w, int periodic,
            float span, float alpha, Span<float> out, SupsmuWork& work) {
    assert(n >= 1 && n <= work.work.rows());
    // This test also guarantees that the widening loop for the scale ends, since x(n) - x(1) is
    // then positive.
    if (x(n) <= x(1)) {
        float sy = 0.0f, sw = 0.0f;
        for (int j = 1; j <= n; ++j) {
            sy += w(j) * y(j);
            sw += w(j);
        }
        const float a = sw > 0.0f ? sy / sw : 0.0f;
        for (int j = 1; j <= n; ++j) out(j) = a;
        return;
    }
    if (n <= 4) {
        weighted_line(n, x, y, w, out);
        return;
    }

    // Abscissa scale: the spread of the middle half, widened until positive.
    int i = n / 4;
    int j = 3 * i;
    float scale = x(j) - x(i);
    while (scale <= 0.0f) {
        if (j < n) ++j;
        if (i > 1) --i;
        scale = x(j) - x(i);
    }
    // Squared because it is compared with a sum of squares of x.
    const float vmin = (supsmu_eps * scale) * (supsmu_eps * scale);

    int pflag = periodic;
    if (periodic == 2 && (x(1) < 0.0f || x(n) > 1.0f)) pflag = 1;
    if (pflag < 1 || pflag > 2) pflag = 1;

    auto col = [&](int c) { return work.work.col(c).sub(1, n); };
    if (span > 0.0f) {
        smooth(n, x, y, w, span, pflag, vmin, out, col(1));
        return;
    }

    const float spans[3] = {supsmu_narrow, supsmu_middle, supsmu_wide};
    const Span<float> chosen = col(7);
    for (int k = 0; k < 3; ++k) {
        // Column 7 serves as scratch for the raw residuals until the spans are chosen.
        smooth(n, x, y, w, spans[k], pflag, vmin, col(2 * k + 1), chosen);
        smooth(n, x, chosen, w, supsmu_middle, -pflag, vmin, col(2 * k + 2), {});
    }

    const Span<float> wres = col(6);
    const bool bass = alpha > 0.0f && alpha <= 10.0f;
    for (int p = 1; p <= n; ++p) {
        float rmin = supsmu_big;
        chosen(p) = supsmu_wide;  // kept only if no residual is below the start value
        for (int k = 0; k < 3; ++k) {
            const float r = work.work(p, 2 * k + 2);
            // The strict comparison lets the narrower span win a tie.
            if (r < rmin) {
                rmin = r;
                chosen(p) = spans[k];
            }
        }
        // The closer the best residual is to the wide one, the stronger the pull. With alpha = 3
        // and a narrow span of 0.05, a ratio of 0.9 gives 0.9^7 = 0.48 and a span near 0.27, while
        // a ratio of 0.5 barely moves it.
        if (bass && rmin < wres(p) && rmin > 0.0f) {
            chosen(p) += (supsmu_wide - chosen(p)) *
                         std::pow(std::max(rmin / wres(p), supsmu_sml), 10.0f - alpha);
        }
    }

    // The residual columns 2 and 4 are no longer needed and are reused for the smoothed spans and
    // the blend.
    const Span<float> sm = col(2);
    smooth(n, x, chosen, w, supsmu_middle, -pflag, vmin, sm, {});
    const Span<float> narrow = col(1), middle = col(3), blend = col(4), wide = col(5);
    for (int p = 1; p <= n; ++p) {
        // A running line can overshoot the spans it smooths; clamping keeps f within 0 to 1. A
        // span of 0.35 gives f = 0.5, half middle and half wide curve.
        sm(p) = std::clamp(sm(p), supsmu_narrow, supsmu_wide);
        float f = sm(p) - supsmu_middle;
        if (f >= 0.0f) {
            f = f / (supsmu_wide - supsmu_middle);
            blend(p) = (1.0f - f) * middle(p) + f * wide(p);
        } else {
            f = -f / (supsmu_middle - supsmu_narrow);
            blend(p) = (1.0f - f) * middle(p) + f * narrow(p);
        }
    }
    smooth(n, x, blend, w, supsmu_narrow, -pflag, vmin, out, {});
}

}  // namespace stats

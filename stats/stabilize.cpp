#include "stats/stabilize.h"

#include <cassert>
#include <cmath>
#include <string>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "stats/curvefits.h"
#include "stats/moments.h"
#include "stats/robust.h"

namespace stats {

namespace {

const console::Format kFloored = console::Format::parse(
    "(1x,'Variance stabilization: the variance curve is 0 or below in',i5,' years,'/"
    " 1x,'floored at',f12.6)");
const console::Format kNoCurve = console::Format::parse(
    "(1x,'Variance stabilization: no variance curve could be fitted to',i5,' years;'/"
    " 1x,'the chronology is not stabilized.')");
const console::Format kNoDepth = console::Format::parse(
    "(1x,'Variance stabilization: no year has sample depth; nothing is stabilized.')");

// Super smoother settings of the stabilization.
constexpr float kBass = 3.0f;
constexpr float kShortSpan = 0.3f;
constexpr int kFewWellReplicated = 40;
// Depth from which a year counts as well replicated.
constexpr int kWellReplicated = 5;
// First stiffness of the age-dependent spline of the variance curve.
constexpr int kFirstStiffness = 20;
// A curve value of 0 or below is raised to this fraction of the mean
// absolute deviation, so that the division keeps the deviation's sign and
// finite size.
constexpr float kFloorFraction = 1.0e-3f;

void check_finite(console::Span<const float> x, int n, console::Span<const int> depth,
                  bool all_years) {
    for (int i = 1; i <= n; ++i)
        if ((all_years || depth(i) > 0) && !std::isfinite(x(i)))
            console::stop("Error in the variance stabilization: the value of year " +
                          std::to_string(i) + " of the chronology is not a finite number");
}

// Years of the reference statistics: depth of 5 or more, unless those are no
// more than n / 3 of all.
bool use_well_replicated(console::Span<const int> depth, int n) {
    int c = 0;
    for (int i = 1; i <= n; ++i)
        if (depth(i) >= kWellReplicated) ++c;
    return c > n / 3;
}

// Mean and standard deviation of v over the reference years (gathered in
// year order into buf, then mnsd).
void reference_stats(console::Span<const float> v, console::Span<const int> depth, int n,
                     bool well_only, console::Span<float> buf, float& mean, float& sd) {
    int c = 0;
    for (int i = 1; i <= n; ++i)
        if (!well_only || depth(i) >= kWellReplicated) buf(++c) = v(i);
    mnsd(buf, c, mean, sd);
}

// Mean of the absolute deviations over the years that take part (0 for none).
float mean_absdev(console::Span<const float> absdev, console::Span<const int> depth, int n,
                  bool all_years) {
    float sum = 0.0f;
    int c = 0;
    for (int i = 1; i <= n; ++i)
        if (all_years || depth(i) > 0) {
            sum += absdev(i);
            ++c;
        }
    return c > 0 ? sum / static_cast<float>(c) : 0.0f;
}

// Floors a variance curve at kFloorFraction x the mean absolute deviation
// over the years that take part; returns the number of floored years and
// reports them.
int floor_curve(console::Span<float> fit, console::Span<const float> absdev,
                console::Span<const int> depth, int n, bool all_years) {
    float floor = kFloorFraction * mean_absdev(absdev, depth, n, all_years);
    if (!(floor > 0.0f)) floor = kFloorFraction;  // no deviation at all: any positive value
    int floored = 0;
    for (int i = 1; i <= n; ++i)
        if ((all_years || depth(i) > 0) && !(fit(i) > 0.0f)) {
            fit(i) = floor;
            ++floored;
        }
    if (floored > 0) console::write(kFloored, {floored, floor});
    return floored;
}

// out := (out - m) / s x s1 + m1, 0 where negative; s not above 0 (or not
// a number) shifts only. Returns whether it scaled.
bool rescale(console::Span<float> out, console::Span<const int> depth, int n, bool all_years,
             float m, float s, float m1, float s1) {
    const bool scale = s > 0.0f && std::isfinite(s);
    for (int i = 1; i <= n; ++i) {
        if (!all_years && depth(i) <= 0) continue;
        float v = scale ? (out(i) - m) / s * s1 + m1 : out(i) - m + m1;
        if (v < 0.0f) v = 0.0f;
        out(i) = v;
    }
    return scale;
}

// Without a variance curve: the input stands.
StabitReport no_curve(console::Span<float> fit, console::Span<float> out,
                      console::Span<const float> absdev, console::Span<const int> depth, int n,
                      bool all_years, console::Span<const float> input) {
    console::write(kNoCurve, {n});
    const float mad = mean_absdev(absdev, depth, n, all_years);
    for (int i = 1; i <= n; ++i) {
        fit(i) = mad;
        if (all_years || depth(i) > 0) out(i) = input(i);
    }
    return StabitReport{0, false, false};
}

void check_size(int n) {
    assert(n <= console::maxyrs);
    (void)n;
}

}  // namespace

StabitWork::StabitWork()
    : input(console::maxyrs), negative(console::maxyrs), z(console::maxyrs),
      pos(console::maxyrs), wts(console::maxyrs, 1.0f), s(console::maxyrs) {
    for (int i = 1; i <= console::maxyrs; ++i) pos(i) = static_cast<float>(i);
}

StabitReport stabit(console::Span<float> x, console::Span<float> fit, console::Span<float> out,
                    console::Span<const int> depth, int n, StabitWork& work) {
    check_size(n);
    if (n < 1) return StabitReport{0, false, false};
    check_finite(x, n, depth, true);
    for (int i = 1; i <= n; ++i) work.input(i) = x(i);
    const bool well_only = use_well_replicated(depth, n);
    float m1 = 0.0f, s1 = 0.0f;
    reference_stats(x, depth, n, well_only, work.z.span(), m1, s1);

    for (int i = 1; i <= n; ++i) {
        const float d = x(i) - m1;
        work.negative(i) = d < 0.0f;
        x(i) = std::fabs(d);
    }
    if (n < 4) return no_curve(fit, out, x, depth, n, true, work.input.span());

    int well = 0;
    for (int i = 1; i <= n; ++i)
        if (depth(i) >= kWellReplicated) ++well;
    const float span = well < kFewWellReplicated ? kShortSpan : 0.0f;
    supsmu(n, work.pos.span(), x, work.wts.span(), 1, span, kBass, work.z.span(), work.smooth);
    lsmake(n, kFirstStiffness, work.s.span());
    spline2(n, work.z.span(), fit, work.s.span(), work.spline);
    if (spline_failed(fit)) return no_curve(fit, out, x, depth, n, true, work.input.span());

    // A curve rising at its end would damp the chronology's last years.
    for (int i = 1; i <= n; ++i) work.z(i) = fit(i);
    (void)flatten_rising_end(work.z.span(), n);
    spline2(n, work.z.span(), fit, work.s.span(), work.spline);
    if (spline_failed(fit)) return no_curve(fit, out, x, depth, n, true, work.input.span());

    StabitReport report;
    report.floored = floor_curve(fit, x, depth, n, true);
    for (int i = 1; i <= n; ++i) {
        const float v = x(i) / fit(i);
        out(i) = work.negative(i) ? -v : v;
    }
    float m = 0.0f, s = 0.0f;
    reference_stats(out, depth, n, well_only, work.z.span(), m, s);
    report.rescaled = rescale(out, depth, n, true, m, s, m1, s1);
    return report;
}

StabitReport stabit1(console::Span<float> x, console::Span<float> fit, console::Span<float> out,
                     console::Span<const int> depth, int n, int& years, StabitWork& work) {
    check_size(n);
    if (years <= -10)
        years = static_cast<int>(std::fabs(static_cast<float>(years) / 100.0f *
                                           static_cast<float>(n)));
    if (n < 1) return StabitReport{0, false, false};
    check_finite(x, n, depth, false);
    const Moments in = moment1(x, depth, n);
    if (in.ave == moment_missing) {
        console::write(kNoDepth);
        return StabitReport{0, false, false};
    }
    const float m1 = in.ave;
    const float s1 = in.sdev == moment_missing ? 0.0f : in.sdev;
    for (int i = 1; i <= n; ++i) {
        work.input(i) = x(i);
        if (depth(i) <= 0) continue;
        const float d = x(i) - m1;
        work.negative(i) = d < 0.0f;
        x(i) = std::fabs(d);
    }
    float p = 0.0f;
    if (n < 4) return no_curve(fit, out, x, depth, n, false, work.input.span());
    spline(n, x, fit, p, years, work.spline);
    if (spline_failed(fit)) return no_curve(fit, out, x, depth, n, false, work.input.span());

    StabitReport report;
    report.floored = floor_curve(fit, x, depth, n, false);
    for (int i = 1; i <= n; ++i) {
        if (depth(i) <= 0) continue;
        const float v = x(i) / fit(i);
        out(i) = work.negative(i) ? -v : v;
    }
    const Moments o = moment1(out, depth, n);
    const float s = o.sdev == moment_missing ? 0.0f : o.sdev;
    report.rescaled = rescale(out, depth, n, false, o.ave, s, m1, s1);
    return report;
}

}  // namespace stats

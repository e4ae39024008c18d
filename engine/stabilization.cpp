// The steps the first and the signal-free chronology share on their way to
// a variance-stabilized chronology: the running RBAR with its table and
// charts, the EPS of every year, and the spline stabilization of a crnstab
// column with its dialogue.
#include "console/units.h"
#include "engine/detail.h"
#include "engine/questions.h"

namespace engine::detail {

namespace {

using console::Format;

const Format fmt_log_default =
    Format::parse("(/1x,'DEFAULT AGE-DEPENDENT SPLINE VARIANCE STABILIZATION APPLIED')");
const Format fmt_log_fixed =
    Format::parse("(/1x,'FIXED FILTER SPLINE VARIANCE STABILIZATION APPLIED: ',I4)");
const Format fmt_log_stars =
    Format::parse("(/1x,'*******************************************************')");
const Format fmt_log_changed =
    Format::parse("(/1x,'DEFAULT SPLINE VARIANCE STABILIZATION CHANGED TO: ',i5)");

// The EPS of depth n and RBAR r; a year without an RBAR (runbar's marker)
// has none either, rather than a number made from the marker.
float eps_of(float n, float r) {
    if (r == stats::rbar_none) return stats::rbar_none;
    return n * r / (1.0f - r + n * r);
}

// eps1 and eps2 of every year from its depth and the two RBARs of rbyear
// and the 0.85 line in ref. Returns the EPS chart's texts: those of the
// RBAR chart `rbar` with the EPS axis and legends.
ChartText eps_series(const CallSet& set, const Mat<float>& rbyear, const ChartText& rbar,
                     Span<float> eps1, Span<float> eps2, Span<float> ref) {
    for (int j = 1; j <= set.NYR; ++j) {
        const float n = rbyear(j, 1);
        eps1(j) = eps_of(n, rbyear(j, 2));
        eps2(j) = eps_of(n, rbyear(j, 4));
        ref(j) = epsref;
    }
    ChartText t = rbar;
    t.ylab = "EPS";
    t.lega.put(1, " Running EPS (");
    t.legb = "  Constant Sample EPS";
    return t;
}

// What one spline stabilization leaves for its chart and the log.
struct SplineStabilization {
    ChartText text;  // the texts of the chart of the spline
    int years = 0;   // the spline's stiffness in years (a percentage resolved)
};

// One spline stabilization of chron by splstab: absdev its absolute
// deviations, varcurve their spline, stabout the stabilized chronology
// (chron itself when splstab is 0), ref 0; the chart of the spline goes
// under the given title.
SplineStabilization spline_stabilize(const CallSet& set, Span<const float> chron,
                                     std::string_view title, const Vec<int>& nsamp,
                                     int splstab, StabilizationScratch& sc,
                                     stats::StabitWork& work) {
    for (int j = 1; j <= set.NYR; ++j) {
        sc.absdev(j) = chron(j);
        sc.stabout(j) = chron(j);
    }
    sc.ref.span().sub(1, set.NYR).fill(0.0f);
    SplineStabilization r;
    r.years = splstab;
    if (splstab == 1) {
        (void)stats::stabit(sc.absdev, sc.varcurve, sc.stabout, nsamp, set.NYR, work);
    } else if (splstab != 0) {
        (void)stats::stabit1(sc.absdev, sc.varcurve, sc.stabout, nsamp, set.NYR, r.years, work);
    }
    r.text = chart_text(title, "Years", "Indices", "  Absolute Differences",
                        splstab == 1 ? "Age-Dependent Spline" : "");
    if (splstab >= 10 || splstab <= -10) {
        r.text.legb = "Spline in Yrs:";
        put_int(r.text.legb, 16, 5, r.years);
    }
    return r;
}

// sc.stabout moved to a mean of 1 over the years after nsingle (0 where
// it falls below 0); sc.shown := chron; sc.ref 1.
void recentre_stabilized(const CallSet& set, Span<const float> chron, const Replication& rep,
                         StabilizationScratch& sc) {
    for (int j = 1; j <= set.NYR; ++j) {
        sc.ref(j) = 1.0f;
        sc.shown(j) = chron(j);
    }
    const float m = mean_of(sc.stabout, rep.after_from(), rep.nafter);
    for (int j = 1; j <= set.NYR; ++j) sc.stabout(j) = std::max(sc.stabout(j) - m + 1.0f, 0.0f);
}

}  // namespace

void running_rbar(const CallSet& set, const RunningRbar& step, const Mat<float>& x,
                  RbarWindow& win, Work::YearTables& years, Span<float> stabilized,
                  StabilizationScratch& sc, const Output& out, Work::Impl& m) {
    if (step.shown) console::write(step.perform);
    open_rewrite(iorbar, result_name(out.base, step.suffix));
    int nseg = 0;  // runbar's window count, which nothing here reads
    const stats::RunbarArgs rb{.xwork = x,
                               .crnrbar = years.crnrbar,
                               .iyrs = set.s.iyrs,
                               .ns = set.NS,
                               .rbseg = years.rbseg,
                               .rbyear = years.rbyear,
                               .nseg = nseg,
                               .winlen = win.winlen,
                               .overlap = win.overlap,
                               .unit = iorbar,
                               .quiet = step.quiet};
    stats::runbar(rb, m.rbar);
    console::unit(iorbar).close(true);

    ChartText rbar = step.rbar;
    rbar_legend(rbar.lega, win.winlen);
    sc.ref(1) = noref;
    if (step.shown) {
        plot_years(out.ch, set, rbar, years.rbyear.col(2), years.rbyear.col(4), sc.ref, 1, 2, 2);
        const ChartText eps = eps_series(set, years.rbyear, rbar, sc.eps1, sc.eps2, sc.ref);
        plot_years(out.ch, set, eps, sc.eps1, sc.eps2, sc.ref, 1, 2, 2);
    }
    for (int j = 1; j <= set.NYR; ++j) stabilized(j) = years.crnrbar(j, 3);
}

int spline_stabilization(const CallSet& set, const SplineStabilizationStep& step,
                         Span<float> chron, const Vec<int>& nsamp, int splstab,
                         const Replication& rep, StabilizationScratch& sc, Charts& ch,
                         Work::Impl& m) {
    for (;;) {
        const SplineStabilization st =
            spline_stabilize(set, chron, step.title, nsamp, splstab, sc, m.stabit);
        if (step.log && splstab == 1) (void)console::write(iolog, fmt_log_default);
        if (step.log && splstab != 0 && splstab != 1)
            (void)console::write(iolog, fmt_log_fixed, {st.years});
        if (step.interactive && splstab != 0)
            plot_years(ch, set, st.text, sc.absdev, sc.varcurve, sc.ref, 1, 2, 1);

        recentre_stabilized(set, chron, rep, sc);
        if (!step.interactive || splstab == 0) return splstab;

        plot_years(ch, set, step.compare, sc.shown, sc.stabout, sc.ref, 1, 1, 2);
        if (happy_with_stabilization()) {
            for (int j = 1; j <= set.NYR; ++j) chron(j) = sc.stabout(j);
            return splstab;
        }
        splstab = ask_stabilization_code();
        if (step.log) {
            (void)console::write(iolog, fmt_log_stars);
            (void)console::write(iolog, fmt_log_changed, {splstab});
            (void)console::write(iolog, fmt_log_stars);
        }
    }
}

}  // namespace engine::detail

// The first chronology of a call: the move of every series' indices to
// calendar rows, the mean of the first-pass indices with its sample depth,
// its two mean adjustments, the low-replication counts the iteration uses,
// and its variance stabilization (running RBAR, then an optional spline with
// its dialogue).
#include "console/units.h"
#include "engine/detail.h"
#include "engine/questions.h"

namespace engine::detail {

namespace {

using console::Format;

const Format fmt_perform_std =
    Format::parse("(/1x,'Perform standard indices running rbar calculations')");
const Format fmt_perform_raw =
    Format::parse("(/1x,'Perform raw data indices running rbar calculations')");
const Format fmt_log_default =
    Format::parse("(/1x,'DEFAULT AGE-DEPENDENT SPLINE VARIANCE STABILIZATION APPLIED')");
const Format fmt_log_fixed =
    Format::parse("(/1x,'FIXED FILTER SPLINE VARIANCE STABILIZATION APPLIED: ',I4)");
const Format fmt_log_stars =
    Format::parse("(/1x,'*******************************************************')");
const Format fmt_log_changed =
    Format::parse("(/1x,'DEFAULT SPLINE VARIANCE STABILIZATION CHANGED TO: ',i5)");

// The indices to calendar rows (row = year - IFY + 1). The measurements
// stay in ring order: what follows reads ring i of series j for calendar
// row offset(j) + i, and the caller gets its series back as it gave them.
void move_to_calendar_rows(Ctx& c) {
    Mat<float>& xwork = c.w.series.xwork;
    for (int i = 1; i <= c.NS; ++i) {
        const int off = c.offset(i), n = c.len(i);
        // The years after the series: what an earlier set left there goes.
        for (int j = off + n + 1; j <= c.NYR; ++j) xwork(j, i) = rmiss;
        if (off <= 0) continue;
        for (int j = n; j >= 1; --j) xwork(off + j, i) = xwork(j, i);
        for (int j = 1; j <= off; ++j) xwork(j, i) = rmiss;
    }
}

// nsingle: leading years of depth exactly 1; nlowrep: leading years of
// depth below 6, with its two replacements; ntest and nafter the counts
// after them.
void depth_counts(Ctx& c) {
    Work& w = c.w;
    const Vec<int>& nsamp = c.a.nsamp;
    int nsingle = 0;
    while (nsingle < c.NYR && nsamp(nsingle + 1) == 1) ++nsingle;
    // A set in which no year has two series has no signal to separate; its
    // leading "single" years would be all of them and leave nothing to
    // average over, so none are set apart.
    if (nsingle == c.NYR) nsingle = 0;
    int nlowrep = 0;
    while (nlowrep < c.NYR && nsamp(nlowrep + 1) < 6) ++nlowrep;
    if (nlowrep == c.NYR) nlowrep = nsingle;
    if (c.NYR - nlowrep < 20 && nlowrep > 0) nlowrep = nsingle;
    w.years.nsingle = nsingle;
    w.years.nlowrep = nlowrep;
    if (c.r.nretry == 0) {
        w.kept.ntest = c.NYR - nlowrep;
        w.kept.nafter = c.NYR - nsingle;
    }
}

void running_rbar(Ctx& c, bool std_names) {
    Work& w = c.w;
    Arrays& a = c.a;
    if (c.r.nretry == 0) console::write(std_names ? fmt_perform_std : fmt_perform_raw);
    c.overlap = c.r.rbarwin - 1;
    rbar_table(c, std_names ? "_Std_RBAR.txt" : "_Raw_RBAR.txt");

    ChartText rbar = chart_text(std_names ? "Standard Indices Running Average Correlations"
                                          : "Raw Data Indices Running Average Correlations",
                                "Years", "RBAR", "", " Constant Sample RBAR");
    rbar_legend(rbar.lega, c.r.rbarwin);
    w.impl->refline(1) = noref;
    if (c.r.nretry == 0) {
        plot_years(c, rbar, w.years.rbyear.col(2), w.years.rbyear.col(4), w.impl->refline, 1, 2, 2);
        const ChartText eps = eps_series(c, rbar, w.impl->eps1, w.impl->eps2, w.impl->refline);
        plot_years(c, eps, w.impl->eps1, w.impl->eps2, w.impl->refline, 1, 2, 2);
    }
    for (int j = 1; j <= c.NYR; ++j) a.crnstab(j, 1) = w.years.crnrbar(j, 3);

    const ChartText stable = chart_text(
        std_names ? "Original Vs. Running RBAR Stabilized Standard Indices"
                  : "Original Vs. Running RBAR Stabilized Raw Data Indices",
        "Years", "Indices", std_names ? "Original STD Chronology" : "Original RAW Chronology",
        std_names ? "Stable STD Chronology" : "Stable RAW Chronology");
    const float ma = mean_of(a.crnstd.col(1), after_from(c), w.kept.nafter);
    const float mb = mean_of(a.crnstab.col(1), after_from(c), w.kept.nafter);
    for (int j = 1; j <= c.NYR; ++j) {
        a.crnstd(j, 1) = std::max(a.crnstd(j, 1) - ma + 1.0f, 0.0f);
        a.crnstab(j, 1) = std::max(a.crnstab(j, 1) - mb + 1.0f, 0.0f);
        w.impl->refline(j) = 1.0f;
    }
    if (c.r.nretry == 0)
        plot_years(c, stable, a.crnstd.col(1), a.crnstab.col(1), w.impl->refline, 1, 1, 2);
}

void spline_stabilization(Ctx& c, bool std_names) {
    Work& w = c.w;
    Arrays& a = c.a;
    for (;;) {
        const int splstab = c.r.splstab;
        const SplineStabilization st = spline_stabilize(
            c, a.crnstab.col(1), "Spline Detrending of Running RBAR Stabilized Indices",
            w.impl->absdev, w.impl->varcurve, w.impl->stabout, w.impl->refline);
        if (splstab == 1) (void)console::write(iolog, fmt_log_default);
        if (splstab != 0 && splstab != 1)
            (void)console::write(iolog, fmt_log_fixed, {st.years});
        if (c.r.nretry == 0 && splstab != 0)
            plot_years(c, st.text, w.impl->absdev, w.impl->varcurve, w.impl->refline, 1, 2, 1);

        recentre_stabilized(c, a.crnstab.col(1), w.impl->stabout, w.impl->chartbuf, w.impl->refline);
        if (c.r.nretry != 0 || splstab == 0) return;

        plot_years(c,
                   chart_text(std_names
                                  ? "RBAR Only Vs. Detrended RBAR Stabilized Standard Indices"
                                  : "RBAR Only Vs. Detrended RBAR Stabilized Raw Data Indices",
                              "Years", "Indices",
                              std_names ? "RBAR Stablized STD Crn" : "RBAR Stablized RAW Crn",
                              std_names ? "DETR Stablized STD Crn" : "DETR Stablized RAW Crn"),
                   w.impl->chartbuf, w.impl->stabout, w.impl->refline, 1, 1, 2);
        if (happy_with_stabilization()) {
            for (int j = 1; j <= c.NYR; ++j) a.crnstab(j, 1) = w.impl->stabout(j);
            return;
        }
        c.r.splstab = ask_stabilization_code();
        (void)console::write(iolog, fmt_log_stars);
        (void)console::write(iolog, fmt_log_changed, {c.r.splstab});
        (void)console::write(iolog, fmt_log_stars);
    }
}

}  // namespace

void first_chronology(Ctx& c) {
    Work& w = c.w;
    Arrays& a = c.a;
    const bool first_pass = c.r.nretry == 0;
    const bool std_names = c.r.curve.code() != 0;

    move_to_calendar_rows(c);
    for (int k = 1; k <= 4; ++k) w.impl->biwsum.col(k).sub(1, c.NYR).fill(rmiss);
    stats::robsum(w.series.xwork, w.impl->biwsum, c.NYR, c.NS, a.crnstd.col(1), a.crnstd.col(2), a.nsamp,
                  c.o.meantype, w.impl->robsum);
    if (first_pass)
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= c.NYR; ++j) a.crnstd0(j, k) = a.crnstd(j, k);

    if (c.o.meantype == 2) {
        c.r.niter = 0;
        ChartText t = chart_text(std_names ? "Biweights For Standard Chronology"
                                           : "Biweights For Raw Data Chronology",
                                 "Years", "Biweights", "Iteration: ", "");
        put_int(t.lega, 12, 3, c.r.niter);
        t.lega.put(17, "hh,med,hl,min biwgts");
        w.impl->refline.span().sub(1, c.NYR).fill(1.0f);
        if (first_pass) plot_columns(c, t, w.impl->biwsum, w.impl->refline, 4);
    }

    if (first_pass) w.kept.mean0 = mean_of(a.crnstd.col(1), 1, c.NYR);
    for (int j = 1; j <= c.NYR; ++j) {
        const float v = std::max(a.crnstd(j, 1) - w.kept.mean0 + 1.0f, 0.0f);
        a.crnstd(j, 1) = v;
        w.years.crnrbar(j, 1) = v;
        w.years.rbyear(j, 1) = static_cast<float>(a.nsamp(j));
    }

    depth_counts(c);

    if (first_pass) {
        w.kept.first_pass_done = true;
        w.kept.mean1 = mean_of(a.crnstd.col(1), w.years.nsingle + 1, c.NYR - w.years.nsingle);
        for (int j = 1; j <= c.NYR; ++j) {
            const float v = a.crnstd(j, 1) - w.kept.mean1 + 1.0f;
            a.crnstd(j, 1) = v;
            w.history.hist(j, 0) = v;
            w.kept.crnzero(j) = v;
        }
    }

    if (w.years.nsingle > 0) {
        for (int i = 1; i <= c.NS; ++i) {
            if (c.first(i) != c.IFY) continue;
            const int n = c.len(i), m = n - w.years.nsingle;
            w.series.sermean(i) = m > 0 ? mean_of(c.s.xdata.col(i), w.years.nsingle + 1, m)
                                 : mean_of(c.s.xdata.col(i), 1, n);
        }
    }

    const float m2 = mean_of(a.crnstd.col(1), after_from(c), w.kept.nafter);
    for (int j = 1; j <= c.NYR; ++j) {
        float v = a.crnstd(j, 1);
        if (c.o.tweakmean == 'y') {
            v = v - m2 + 1.0f;
            a.crnstd(j, 1) = v;
        }
        if (v < 0.0f) {
            v = 0.0f;
            a.crnstd(j, 1) = 0.0f;
        }
        a.crnssf(j, 1) = v;
        w.history.crnprev(j) = v;
    }
    if (first_pass) {
        w.impl->refline.span().sub(1, c.NYR).fill(1.0f);
        plot_years(c,
                   chart_text(std_names ? "Original Non-Variance Stabilized Standard Indices"
                                        : "Original Non-Variance Stabilized Raw Data Indices",
                              "Years", "Indices", "", ""),
                   a.crnstd.col(1), w.impl->refline, w.impl->refline, 1, 1, 2);
    }

    if (c.o.rbarwin != 0) {
        running_rbar(c, std_names);
        spline_stabilization(c, std_names);
    }

    // The signal-free curves of the raw-data average are mean lines; the
    // texts above still name the raw data.
    if (c.r.curve == CurveChoice::general(stats::CurveCode::raw_average))
        c.r.curve = CurveChoice::general(stats::CurveCode::mean_line);
}

}  // namespace engine::detail

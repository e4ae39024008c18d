// The first chronology of a call: the move of every series' indices to
// calendar rows, the mean of the first-pass indices with its sample depth,
// its two mean adjustments, the low-replication counts the iteration uses,
// and its variance stabilization (running RBAR, then an optional spline with
// its dialogue).
#include "console/units.h"
#include "engine/detail.h"

namespace engine::detail {

namespace {

using console::Format;

const Format fmt_perform_std =
    Format::parse("(/1x,'Perform standard indices running rbar calculations')");
const Format fmt_perform_raw =
    Format::parse("(/1x,'Perform raw data indices running rbar calculations')");

// The indices to calendar rows (row = year - IFY + 1). The measurements
// stay in ring order: what follows reads ring i of series j for calendar
// row offset(j) + i, and the caller gets its series back as it gave them.
void move_to_calendar_rows(const CallSet& c, Mat<float>& xwork) {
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
// after them, on a first pass (kept for its retries).
Replication depth_counts(const CallSet& c, const Vec<int>& nsamp, bool first_pass,
                         Work::Kept& kept) {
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
    if (first_pass) {
        kept.ntest = c.NYR - nlowrep;
        kept.nafter = c.NYR - nsingle;
    }
    return {.nsingle = nsingle, .nlowrep = nlowrep, .ntest = kept.ntest, .nafter = kept.nafter};
}

// The running RBAR of the first chronology and its stabilized column 1 of
// crnstab, both moved to a mean of 1 over the years after nsingle.
void first_rbar(const CallSet& c, bool std_names, const PassState& pass, const Replication& rep,
                Arrays& a, const Mat<float>& xwork, RbarWindow& win, Work::YearTables& years,
                StabilizationScratch& sc, const Output& out, Work::Impl& m) {
    const bool first_pass = pass.nretry == 0;
    win.overlap = win.winlen - 1;
    const RunningRbar step{
        .perform = std_names ? fmt_perform_std : fmt_perform_raw,
        .suffix = std_names ? "_Std_RBAR.txt" : "_Raw_RBAR.txt",
        .rbar = chart_text(std_names ? "Standard Indices Running Average Correlations"
                                     : "Raw Data Indices Running Average Correlations",
                           "Years", "RBAR", "", " Constant Sample RBAR"),
        .quiet = pass.nretry,
        .shown = first_pass};
    running_rbar(c, step, xwork, win, years, a.crnstab.col(1), sc, out, m);

    const ChartText stable = chart_text(
        std_names ? "Original Vs. Running RBAR Stabilized Standard Indices"
                  : "Original Vs. Running RBAR Stabilized Raw Data Indices",
        "Years", "Indices", std_names ? "Original STD Chronology" : "Original RAW Chronology",
        std_names ? "Stable STD Chronology" : "Stable RAW Chronology");
    const float ma = mean_of(a.crnstd.col(1), rep.after_from(), rep.nafter);
    const float mb = mean_of(a.crnstab.col(1), rep.after_from(), rep.nafter);
    for (int j = 1; j <= c.NYR; ++j) {
        a.crnstd(j, 1) = std::max(a.crnstd(j, 1) - ma + 1.0f, 0.0f);
        a.crnstab(j, 1) = std::max(a.crnstab(j, 1) - mb + 1.0f, 0.0f);
        sc.ref(j) = 1.0f;
    }
    if (first_pass)
        plot_years(out.ch, c, stable, a.crnstd.col(1), a.crnstab.col(1), sc.ref, 1, 1, 2);
}

}  // namespace

FirstChronology first_chronology(const CallSet& c, const Options& o, CurveChoice curve,
                                 const PassState& pass, Arrays& a, Work::SeriesTables& t,
                                 Work::YearTables& years, Work::Kept& kept,
                                 Work::History& history, const Output& out, Work::Impl& m) {
    const bool first_pass = pass.nretry == 0;
    const bool raw_average = curve.is_raw_average();
    const bool std_names = !raw_average;
    Vec<float> ref(console::maxyrs, 0.0f);  // the reference line of the charts

    move_to_calendar_rows(c, t.xwork);
    stats::robsum(t.xwork, m.biwsum, c.NYR, c.NS, a.crnstd.col(1), a.crnstd.col(2), a.nsamp,
                  o.meantype, m.robsum);
    if (first_pass)
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= c.NYR; ++j) a.crnstd0(j, k) = a.crnstd(j, k);

    if (o.meantype == 2) {
        ChartText tx = chart_text(std_names ? "Biweights For Standard Chronology"
                                            : "Biweights For Raw Data Chronology",
                                  "Years", "Biweights", "Iteration: ", "");
        put_int(tx.lega, 12, 3, 0);  // before the first iteration
        tx.lega.put(17, "hh,med,hl,min biwgts");
        ref.span().sub(1, c.NYR).fill(1.0f);
        if (first_pass) plot_columns(out.ch, c, tx, m.biwsum, ref, 4);
    }

    if (first_pass) kept.mean0 = mean_of(a.crnstd.col(1), 1, c.NYR);
    for (int j = 1; j <= c.NYR; ++j) {
        const float v = std::max(a.crnstd(j, 1) - kept.mean0 + 1.0f, 0.0f);
        a.crnstd(j, 1) = v;
        years.crnrbar(j, 1) = v;
        years.rbyear(j, 1) = static_cast<float>(a.nsamp(j));
    }

    const Replication rep = depth_counts(c, a.nsamp, first_pass, kept);
    years.nsingle = rep.nsingle;
    years.nlowrep = rep.nlowrep;

    if (first_pass) {
        kept.first_pass_done = true;
        kept.mean1 = mean_of(a.crnstd.col(1), rep.nsingle + 1, c.NYR - rep.nsingle);
        for (int j = 1; j <= c.NYR; ++j) {
            const float v = a.crnstd(j, 1) - kept.mean1 + 1.0f;
            a.crnstd(j, 1) = v;
            kept.crnzero(j) = v;
        }
    }

    if (rep.nsingle > 0) {
        for (int i = 1; i <= c.NS; ++i) {
            if (c.first(i) != c.IFY) continue;
            const int n = c.len(i), k = n - rep.nsingle;
            t.sermean(i) = k > 0 ? mean_of(c.s.xdata.col(i), rep.nsingle + 1, k)
                                 : mean_of(c.s.xdata.col(i), 1, n);
        }
    }

    const float m2 = mean_of(a.crnstd.col(1), rep.after_from(), rep.nafter);
    for (int j = 1; j <= c.NYR; ++j) {
        float v = a.crnstd(j, 1);
        if (o.tweakmean == 'y') {
            v = v - m2 + 1.0f;
            a.crnstd(j, 1) = v;
        }
        if (v < 0.0f) {
            v = 0.0f;
            a.crnstd(j, 1) = 0.0f;
        }
        a.crnssf(j, 1) = v;
        history.crnprev(j) = v;
    }
    if (first_pass) {
        ref.span().sub(1, c.NYR).fill(1.0f);
        plot_years(out.ch, c,
                   chart_text(std_names ? "Original Non-Variance Stabilized Standard Indices"
                                        : "Original Non-Variance Stabilized Raw Data Indices",
                              "Years", "Indices", "", ""),
                   a.crnstd.col(1), ref, ref, 1, 1, 2);
    }

    FirstChronology r{.rep = rep,
                      .rbar = {.winlen = o.rbarwin},
                      .splstab = o.splstab,
                      .curve = curve};
    if (o.rbarwin != 0) {
        StabilizationScratch sc;
        first_rbar(c, std_names, pass, rep, a, t.xwork, r.rbar, years, sc, out, m);
        const SplineStabilizationStep step{
            .title = "Spline Detrending of Running RBAR Stabilized Indices",
            .compare = chart_text(
                std_names ? "RBAR Only Vs. Detrended RBAR Stabilized Standard Indices"
                          : "RBAR Only Vs. Detrended RBAR Stabilized Raw Data Indices",
                "Years", "Indices", std_names ? "RBAR Stablized STD Crn" : "RBAR Stablized RAW Crn",
                std_names ? "DETR Stablized STD Crn" : "DETR Stablized RAW Crn"),
            .interactive = first_pass,
            .log = true};
        r.splstab = spline_stabilization(c, step, a.crnstab.col(1), a.nsamp, o.splstab, rep, sc,
                                         out.ch, m);
    }

    // The signal-free curves of the raw-data average are mean lines; the
    // texts above still name the raw data.
    r.curve = curve.signal_free();
    return r;
}

}  // namespace engine::detail

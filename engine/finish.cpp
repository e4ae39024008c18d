// The end of a call that ran its iteration to an end: the final signal-free
// chronology, the regional-curve table or the first-against-last charts, the
// outcome lines, the final scaling, the stabilization of the signal-free
// chronology with its questions, the final spline detrending, and the
// summary charts of the iteration.
#include <algorithm>
#include <cmath>

#include "console/console.h"
#include "console/convert.h"
#include "console/stop.h"
#include "console/units.h"
#include "engine/detail.h"
#include "engine/questions.h"
#include "series/answers.h"

namespace engine::detail {

namespace {

using console::Format;

const Format fmt_converged_con =
    Format::parse("(/1x,'Final iteration with convergence (<',f6.4,' change): ',i2)");
const Format fmt_converged_log =
    Format::parse("(/1x,'FINAL ITERATION WITH CONVERGENCE (<',f6.4,' CHANGE): ',i2)");
const Format fmt_unconverged_con =
    Format::parse("(/1x,'Final iteration without convergence (<',f6.4,' change): ',i2)");
const Format fmt_unconverged_log =
    Format::parse("(/1x,'FINAL ITERATION WITHOUT CONVERGENCE (<',f6.4,' CHANGE): ',i2)");
const Format fmt_maximum_con =
    Format::parse("(/1x,'Maximum iterations used without converging (<',f6.4,' change): ',i3)");
const Format fmt_advice_con = Format::parse(
    "(/1x,'If you are not satisfied, try a simpler (more monotonic) curve ','fit like a negative'"
    "/1x,'exponential curve, or if you were computing ','ratios, try computing power transformed'"
    "/1x,'residuals instead with ',"
    "'the same curvefit option that did not converge. Often works.')");
const Format fmt_maximum_log =
    Format::parse("(/1x,'MAXIMUM ITERATIONS USED WITHOUT CONVERGING (<',f6.4,' CHANGE): ',i3)");
const Format fmt_advice_log = Format::parse(
    "(/1x,'IF YOU ARE NOT SATISFIED, TRY A SIMPLER (MORE MONOTONIC) CURVE ','FIT LIKE A NEGATIVE'"
    "/1x,'EXPONENTIAL CURVE, OR IF YOU WERE COMPUTING ','RATIOS, TRY COMPUTING POWER TRANSFORMED'"
    "/1x,'RESIDUALS INSTEAD WITH ',"
    "'THE SAME CURVEFIT OPTION THAT DID NOT CONVERGE. OFTEN WORKS.')");
const Format fmt_perform_ssf =
    Format::parse("(/1x,'Perform signal free indices running rbar calculations')");
const Format fmt_means1 = Format::parse("(/1x,'Orig/Stab Means1: ',2f8.4)");
const Format fmt_means2 = Format::parse("(/1x,'Orig/Stab Means2: ',2f8.4)");
const Format fmt_q_final =
    Format::parse("(/1x,'Final RCS chronology detrending? Y/<N>',t50,'==> ',$)");
const Format fmt_final_menu = Format::parse(
    "(/1x,'Okay, enter spline detrending in years'"
    "/1x,'Smoothing spline (percent N cutoff)',t39,'<-9'"
    "/1x,'Smoothing spline (fixed Yrs cutoff)',t39,'>+9',t50,'==> ',$)");
const Format fmt_q_final_happy =
    Format::parse("(/1x,'Happy with the final RCS detrending? <Y>/N',t50,'==> ',$)");
const Format fmt_final_failed = Format::parse(
    "(/1x,'No spline of ',i5,' years can be fitted to this chronology:',"
    "' it is left as it is.')");
const Format fmt_rcs_head = Format::parse("(a10,200(a15,1x))");
const Format fmt_rcs_row = Format::parse("(400f8.2)");

void regional_table(Ctx& c) {
    Work& w = c.w;
    build_name(c, "_RCScurves.txt");
    open_rewrite(c, iorcs);
    const Text head(35, "   RC     fRC ");
    const int pairs = w.regional.ncurve;
    Vec<Text> heads(pairs, Text(15, head.sub(1, 15)));
    (void)console::write(iorcs, fmt_rcs_head, {"Bio Year ", heads.span()});
    Vec<float> row(1 + 2 * pairs);
    for (int k = 1; k <= w.regional.nbio; ++k) {
        row(1) = static_cast<float>(k);
        for (int p = 1; p <= pairs; ++p) {
            row(2 * p) = w.regional.rcstore(k, charts::rc_column(1, p));
            row(2 * p + 1) = w.regional.rcstore(k, charts::rc_column(2, p));
        }
        (void)console::write(iorcs, fmt_rcs_row, {row.span()});
    }
    console::unit(iorcs).close(true);
    c.ch.plt4(w.regional.rcstore, w.regional.nbio, w.regional.ncurve, w.regional.rcshift, rmiss);
    c.ch.plt5(w.regional.rcstore, w.regional.nbio, w.regional.ncurve, w.regional.rcshift, rmiss);
}

void comparison_charts(Ctx& c) {
    Work& w = c.w;
    if (c.o.meantype == 2) {
        ChartText t = chart_text("Biweights For Signal Free Chronology", "Years", "Biweights",
                                 "Iteration: ", "");
        put_int(t.lega, 12, 3, c.r.niter);
        t.lega.put(17, "hh,med,hl,min biwgts");
        w.impl->refline.span().sub(1, c.NYR).fill(1.0f);
        plot_columns(c, t, w.impl->biwsum, w.impl->refline, 4);
    }
    auto pair_chart = [&](std::string_view title, const Mat<float>& first,
                          const Mat<float>& last, bool with_ref) {
        ChartText t = chart_text(title, "Years", "Measurements", "Iteration:   0", "Iteration: ");
        put_int(t.legb, 12, 3, c.r.niter);
        if (with_ref)
            w.impl->refline.span().sub(1, c.NYR).fill(1.0f);
        else
            w.impl->refline(1) = noref;
        const charts::Linguine2Args l{first,  last,   w.impl->refline, c.NS,   c.s.iyrs,
                                      t.xlab, t.ylab, t.title,   t.lega, t.legb,
                                      console::maxyrs, 0, console::maxser};
        c.ch.linguine2(l);
    };
    pair_chart("Original and Final Signal Free Raw Data", w.series.rawfirst, w.series.rawlast, false);
    pair_chart("Original and Final Signal Free Curvefits", w.series.crvfirst, w.series.crvlast, false);
    pair_chart("Original and Final Signal Free Indices", w.series.indfirst, w.series.indlast, true);
}

void outcome(Ctx& c) {
    const float t = c.o.convtest;
    const int niter = c.r.niter;
    if (niter < Work::maxiter) {
        // A loop that gave up, or whose statistic was not a number, ends
        // below the maximum too: only a statistic at the threshold converged.
        const bool met = c.w.history.converged;
        console::write(met ? fmt_converged_con : fmt_unconverged_con, {t, niter});
        (void)console::write(iolog, met ? fmt_converged_log : fmt_unconverged_log, {t, niter});
        return;
    }
    console::write(fmt_maximum_con, {t, niter});
    console::write(fmt_advice_con);
    (void)console::write(iolog, fmt_maximum_log, {t, niter});
    (void)console::write(iolog, fmt_advice_log);
}

// Mean and standard deviation over the test years.
void test_stats(const Ctx& c, Span<const float> x, float& m, float& sd) {
    mean_sd_of(x, test_from(c), c.w.kept.ntest, m, sd);
}

void final_scaling(Ctx& c) {
    Work& w = c.w;
    Arrays& a = c.a;
    float mz, sz, ms, ss, mf, sf;
    test_stats(c, w.kept.crnzero, mz, sz);
    test_stats(c, a.crnstd.col(1), ms, ss);
    test_stats(c, a.crnssf.col(1), mf, sf);
    for (int i = 1; i <= c.NYR; ++i) {
        if (w.history.nretryend > 0) {
            a.crnstd(i, 1) = rescaled(a.crnstd(i, 1), ms, ss, sz, 1.0f);
            float v = (sf > 0.0f && std::isfinite(sf)) ? 1.0f + sz * (a.crnssf(i, 1) - mf) / sf
                                                       : 1.0f + (a.crnssf(i, 1) - mf);
            a.crnssf(i, 1) = std::max(v, 0.0f);
        } else {
            a.crnstd(i, 1) = w.kept.crnzero(i) - mz + 1.0f;
            a.crnssf(i, 1) = a.crnssf(i, 1) - mf + 1.0f;
        }
        w.years.crnrbar(i, 1) = a.crnssf(i, 1);
    }
    const Vec<float> one(c.NYR, 1.0f);
    ChartText t = chart_text("", "Years", "Indices",
                             c.o.curve.code() != 0 ? "Original STD Chronology"
                                               : "Original RAW Chronology",
                             c.o.curve.code() != 0 ? "Signal Free STD Chron" : "Mean Adjust RAW Chron");
    if (c.o.meantype == 1) {
        t.title = "Original & Signal Free Chronology, Iter =";
        put_int(t.title, 42, 3, c.r.niter);
    } else if (c.o.meantype == 2) {
        t.title = "Robust Original & Signal Free Chronology, Iter =";
        put_int(t.title, 49, 3, c.r.niter);
    }
    plot_years(c, t, a.crnstd.col(1), a.crnssf.col(1), one, 1, 1, 2);
}

void signal_free_rbar(Ctx& c) {
    Work& w = c.w;
    Arrays& a = c.a;
    const bool std_names = c.o.curve.code() != 0;
    console::write(fmt_perform_ssf);
    rbar_table(c, "_Ssf_RBAR.txt");

    ChartText rbar = chart_text("Signal Free Indices Running Correlations", "Years", "RBAR", "",
                                "Constant Sample RBAR");
    rbar_legend(rbar.lega, c.r.rbarwin);
    w.impl->refline(1) = noref;
    plot_years(c, rbar, w.years.rbyear.col(2), w.years.rbyear.col(4), w.impl->refline, 1, 2, 2);
    const ChartText eps = eps_series(c, rbar, w.impl->eps1, w.impl->eps2, w.impl->refline);
    plot_years(c, eps, w.impl->eps1, w.impl->eps2, w.impl->refline, 1, 2, 2);

    for (int j = 1; j <= c.NYR; ++j) {
        float v = w.years.crnrbar(j, 3);
        if (v < 0.0f) {
            v = 0.0f;
            w.years.crnrbar(j, 3) = 0.0f;
        }
        a.crnstab(j, 2) = v;
    }
    const float m = mean_of(a.crnstab.col(2), 1, c.NYR);
    for (int j = 1; j <= c.NYR; ++j) {
        a.crnstab(j, 2) = std::max(a.crnstab(j, 2) - m + w.kept.mean0, 0.0f);
        w.impl->refline(j) = 1.0f;
    }
    float ma = mean_of(a.crnssf.col(1), after_from(c), w.kept.nafter);
    float mb = mean_of(a.crnstab.col(2), after_from(c), w.kept.nafter);
    console::write(fmt_means1, {ma, mb});
    for (int j = 1; j <= c.NYR; ++j) {
        a.crnssf(j, 1) = std::max(a.crnssf(j, 1) - ma + 1.0f, 0.0f);
        a.crnstab(j, 2) = std::max(a.crnstab(j, 2) - mb + 1.0f, 0.0f);
    }
    ma = mean_of(a.crnssf.col(1), after_from(c), w.kept.nafter);
    mb = mean_of(a.crnstab.col(2), after_from(c), w.kept.nafter);
    console::write(fmt_means2, {ma, mb});
    plot_years(c,
               chart_text("Original vs. Running RBAR Stabilized Signal Free Indices", "Years",
                          "Indices", std_names ? "Orig Signal Free STD" : "Orig Mean-Adjust RAW",
                          std_names ? "Stab Signal Free STD" : "Stab Mean-Adjust RAW"),
               a.crnssf.col(1), a.crnstab.col(2), w.impl->refline, 1, 1, 2);
}

void signal_free_stabilization(Ctx& c) {
    Work& w = c.w;
    Arrays& a = c.a;
    const bool std_names = c.o.curve.code() != 0;
    for (;;) {
        const int splstab = c.r.splstab;
        const SplineStabilization st = spline_stabilize(
            c, a.crnstab.col(2), "Spline Detrending of RBAR Stabilized Signal Free Indices",
            w.impl->absdev, w.impl->varcurve, w.impl->stabout, w.impl->refline);
        if (splstab != 0) plot_years(c, st.text, w.impl->absdev, w.impl->varcurve, w.impl->refline, 1, 2, 1);
        recentre_stabilized(c, a.crnstab.col(2), w.impl->stabout, w.impl->chartbuf, w.impl->refline);
        if (splstab == 0) return;

        plot_years(c,
                   chart_text("RBAR Only Vs. Detrended RBAR Stabilized Sig Free Indices", "Years",
                              "Indices",
                              std_names ? "RBAR Stablized SSF Crn" : "RBAR Stablized RAW Crn",
                              std_names ? "DETR Stablized SSF Crn" : "DETR Stablized RAW Crn"),
                   w.impl->chartbuf, w.impl->stabout, w.impl->refline, 1, 1, 2);
        if (happy_with_stabilization()) {
            for (int j = 1; j <= c.NYR; ++j) a.crnstab(j, 2) = w.impl->stabout(j);
            return;
        }
        c.r.splstab = ask_stabilization_code();
    }
}

// The length of the final detrending spline as typed: a value from -9 to 9,
// or an answer that does not decode, asks again.
int ask_final_spline_years(int nyr) {
    for (;;) {
        int v = 0;
        series::ask_int(fmt_final_menu, v, series::curve_code_range);
        if (v >= -9 && v <= 9) continue;
        if (v <= -10)
            v = console::trunc_int_or_stop(
                std::fabs(static_cast<float>(v) / 100.0f * static_cast<float>(nyr)),
                "the length of the final detrending spline");
        return v;
    }
}

void final_detrending(Ctx& c) {
    Work& w = c.w;
    Arrays& a = c.a;
    const char answer = ask_char(fmt_q_final);
    if (answer != 'Y' && answer != 'y') return;
    for (;;) {
        const int v = ask_final_spline_years(c.NYR);
        for (int j = 1; j <= c.NYR; ++j) w.impl->chartbuf(j) = a.crnstab(j, 2);
        float p = 0.0f;
        stats::spline(c.NYR, w.impl->chartbuf, w.impl->detrcurve, p, v, w.impl->spline);
        if (stats::spline_failed(w.impl->detrcurve)) {
            console::write(fmt_final_failed, {v});
            return;
        }
        w.impl->refline.span().sub(1, c.NYR).fill(1.0f);
        ChartText t = chart_text("Final Detrending of the RCS Signal Free Indices", "Years",
                                 "Indices", " RCS tree-ring indices", "Spline in Yrs:");
        put_int(t.legb, 16, 5, v);
        plot_years(c, t, w.impl->chartbuf, w.impl->detrcurve, w.impl->refline, 1, 2, 1);
        const float m = mean_of(a.crnstab.col(2), after_from(c), w.kept.nafter);
        for (int j = 1; j <= c.NYR; ++j) w.impl->stabout(j) = w.impl->chartbuf(j) - w.impl->detrcurve(j) + m;
        plot_years(c,
                   chart_text("Final Detrending of the RCS Signal Free Chronology", "Years",
                              "Indices", "Original RCS Crn", "Detrended RCS Crn"),
                   w.impl->chartbuf, w.impl->stabout, w.impl->refline, 1, 1, 2);
        const char ok = ask_char(fmt_q_final_happy);
        if (ok == 'N' || ok == 'n') continue;
        for (int j = 1; j <= c.NYR; ++j) a.crnstab(j, 2) = w.impl->stabout(j);
        return;
    }
}

void standardize_stabilized(Ctx& c) {
    Work& w = c.w;
    Arrays& a = c.a;
    float mz, sz, mstd, ss, mssf, sf, m1, s1, m2, s2;
    test_stats(c, w.kept.crnzero, mz, sz);
    test_stats(c, a.crnstd.col(1), mstd, ss);
    test_stats(c, a.crnssf.col(1), mssf, sf);
    test_stats(c, a.crnstab.col(1), m1, s1);
    test_stats(c, a.crnstab.col(2), m2, s2);
    const bool common = c.o.iresid == 0 && w.history.nretryend > 0;
    for (int i = 1; i <= c.NYR; ++i) {
        const float v1 = common ? rescaled(a.crnstab(i, 1), m1, s1, sz, 1.0f)
                                : rescaled(a.crnstab(i, 1), m1, s1, ss, 1.0f);
        const float v2 = common ? rescaled(a.crnstab(i, 2), m2, s2, sz, 1.0f)
                                : rescaled(a.crnstab(i, 2), m2, s2, sf, 1.0f);
        a.crnstab(i, 1) = std::max(v1, 0.0f);
        a.crnstab(i, 2) = std::max(v2, 0.0f);
    }
}

void summary_charts(Ctx& c) {
    Work& w = c.w;
    const int niter = c.r.niter, NYR = c.NYR;

    {
        const Vec<float> zero(std::max(NYR, niter), 0.0f);
        ChartText t = chart_text("Iteration Convergence Statistics, Iter =", "Iterations",
                                 "Absolute Differences", "   Mean ABS Diff Test",
                                 "Median ABS Diff Test");
        put_int(t.title, 41, 3, niter);
        plot_points(c, t, w.history.stathist.col(3), w.history.stathist.col(4), niter, 1, zero, 2, 2, 2);
    }

    for (int m = 1; m <= niter; ++m) {
        const int k = niter - m + 1;
        const float d = mean_of(w.history.diffhist.col(k), 1, NYR);
        const float drop = 0.1f * static_cast<float>(m - 1);
        for (int i = 1; i <= NYR; ++i) w.history.diffhist(i, k) = w.history.diffhist(i, k) - d - drop;
    }
    w.impl->refline(1) = noref;
    plot_columns(c,
                 chart_text("Signal Free Chronology Iteration Differences", "Years",
                            "Absolute Differences", "First Iteration", "   Final Iteration"),
                 w.history.diffhist, w.impl->refline, niter);

    const int years = NYR <= 100 ? 10 : NYR <= 500 ? 30 : NYR <= 2000 ? 50 : 100;
    const std::string title = "Signal Free Chronology Iterations: " + std::to_string(years) +
                              "-Yr Splines";
    float m0, s0;
    for (int i = 1; i <= NYR; ++i) w.impl->chartbuf(i) = w.history.hist(i, 0);
    test_stats(c, w.impl->chartbuf, m0, s0);
    for (int k = 1; k <= niter + 1; ++k) {
        for (int i = 1; i <= NYR; ++i) w.impl->chartbuf(i) = w.history.hist(i, k - 1);
        if (k >= 2 && w.history.nretryend > 0) {
            float m, s;
            test_stats(c, w.impl->chartbuf, m, s);
            for (int i = 1; i <= NYR; ++i) {
                w.impl->chartbuf(i) = std::max(rescaled(w.impl->chartbuf(i), m, s, s0, m0), 0.0f);
                w.history.hist(i, k - 1) = w.impl->chartbuf(i);
            }
        }
        Span<float> smooth = w.history.histsmooth.col(k);
        stats::spline1(NYR, w.impl->chartbuf, smooth, years, w.impl->spline);
        // Too short a chronology for a spline is drawn as it is.
        if (stats::spline_failed(smooth))
            for (int i = 1; i <= NYR; ++i) smooth(i) = w.impl->chartbuf(i);
    }
    w.impl->refline.span().sub(1, NYR).fill(1.0f);
    ChartText t = chart_text(title, "Years", "Indices", " Iteration:   0", "  Iteration:    ");
    put_int(t.legb, 14, 3, niter);
    plot_columns(c, t, w.history.histsmooth, w.impl->refline, niter + 1);
}

}  // namespace

void finish(Ctx& c) {
    Work& w = c.w;
    Arrays& a = c.a;
    stats::robsum(w.series.indfinal, w.impl->biwsum, c.NYR, c.NS, a.crnssf.col(1), a.crnssf.col(2), a.nsamp,
                  c.o.meantype, w.impl->robsum);
    if (c.o.curve.is_regional())
        regional_table(c);
    else
        comparison_charts(c);
    outcome(c);
    final_scaling(c);
    if (c.o.rbarwin != 0) {
        signal_free_rbar(c);
        signal_free_stabilization(c);
        if (c.r.curve.code() == -2 || c.r.curve.code() == 6) final_detrending(c);
        standardize_stabilized(c);
    }
    summary_charts(c);
}

}  // namespace engine::detail

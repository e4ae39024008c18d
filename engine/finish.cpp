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
// A row is one age followed by two values per pair, so 199 pairs (399 values) are the most that
// fit the 400 fields of a single record.
const Format fmt_rcs_row = Format::parse("(400f8.2)");

// The regional-curve table: every stored pair by biological age, and its
// two charts.
void regional_table(const Work::RegionalStore& rc, const Output& out) {
    open_rewrite(iorcs, result_name(out.base, "_RCScurves.txt"));
    const Text head(35, "   RC     fRC ");
    const int pairs = rc.ncurve;
    Vec<Text> heads(pairs, Text(15, head.sub(1, 15)));
    (void)console::write(iorcs, fmt_rcs_head, {"Bio Year ", heads.span()});
    // Slot 1 is the age and pair p takes slots 2p and 2p + 1, so pair 3 lands in 6 and 7 and the
    // last pair ends exactly at 1 + 2 * pairs.
    Vec<float> row(1 + 2 * pairs);
    for (int k = 1; k <= rc.nbio; ++k) {
        row(1) = static_cast<float>(k);
        for (int p = 1; p <= pairs; ++p) {
            row(2 * p) = rc.rcstore(k, charts::rc_column(1, p));
            row(2 * p + 1) = rc.rcstore(k, charts::rc_column(2, p));
        }
        (void)console::write(iorcs, fmt_rcs_row, {row.span()});
    }
    console::unit(iorcs).close(true);
    out.ch.plt4(rc.rcstore, rc.nbio, rc.ncurve, rc.rcshift, rmiss);
    out.ch.plt5(rc.rcstore, rc.nbio, rc.ncurve, rc.rcshift, rmiss);
}

// The biweights of the signal-free chronology (biweight means) and the
// first-against-last charts of the measurements, curves and indices.
void comparison_charts(const CallSet& c, int meantype, int niter, const Mat<float>& biwsum,
                       const Work::SeriesTables& t, Charts& ch) {
    Vec<float> ref(console::maxyrs, 0.0f);
    if (meantype == 2) {
        ChartText tx = chart_text("Biweights For Signal Free Chronology", "Years", "Biweights",
                                  "Iteration: ", "");
        // "Iteration: " fills columns 1 to 11, so the count goes right-justified into 12 to 14 and
        // the column names start at 17 after two blanks. A changed label needs these columns
        // changed with it.
        put_int(tx.lega, 12, 3, niter);
        tx.lega.put(17, "hh,med,hl,min biwgts");
        ref.span().sub(1, c.NYR).fill(1.0f);
        plot_columns(ch, c, tx, biwsum, ref, 4);
    }
    auto pair_chart = [&](std::string_view title, const Mat<float>& first,
                          const Mat<float>& last, bool with_ref) {
        ChartText tx = chart_text(title, "Years", "Measurements", "Iteration:   0", "Iteration: ");
        put_int(tx.legb, 12, 3, niter);
        // ref is shared by the calls of this lambda and the biweight chart. The charts without a
        // reference line overwrite only its first element with noref, so a chart that wants the
        // line must fill the ones again.
        if (with_ref)
            ref.span().sub(1, c.NYR).fill(1.0f);
        else
            ref(1) = noref;
        const charts::Linguine2Args l{.xa = first,
                                      .xb = last,
                                      .yref = ref,
                                      .nser = c.NS,
                                      .iyrs = c.s.iyrs,
                                      .xlab = tx.xlab,
                                      .ylab = tx.ylab,
                                      .ctitle = tx.title,
                                      .lega = tx.lega,
                                      .legb = tx.legb};
        ch.linguine2(l);
    };
    pair_chart("Original and Final Signal Free Raw Data", t.rawfirst, t.rawlast, false);
    pair_chart("Original and Final Signal Free Curvefits", t.crvfirst, t.crvlast, false);
    pair_chart("Original and Final Signal Free Indices", t.indfirst, t.indlast, true);
}

void outcome(float convtest, int niter, bool converged) {
    const float t = convtest;
    if (niter < Work::maxiter) {
        // A loop that gave up, or whose statistic was not a number, ends
        // below the maximum too: only a statistic at the threshold converged.
        const bool met = converged;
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
void test_stats(const Replication& rep, Span<const float> x, float& m, float& sd) {
    // The range starts after the nlowrep poorly replicated years: with nlowrep 12 and ntest 300 it
    // is rows 13 to 312.
    mean_sd_of(x, rep.test_from(), rep.ntest, m, sd);
}

// Brings crnstd and crnssf to a mean of 1 over the test years. After retries the engine has worked
// on measurements with a constant added, so both also get the standard deviation of crnzero, the
// first pass's chronology. Without retries the spread is left alone and only the level moves: with
// mz 0.98 a crnzero value of 1.10 becomes 1.12.
void final_scaling(const CallSet& c, const Options& o, const Replication& rep, int niter,
                   int nretryend, const Vec<float>& crnzero, Arrays& a, Mat<float>& crnrbar,
                   Charts& ch) {
    float mz, sz, ms, ss, mf, sf;
    // All means and deviations are taken before the loop, because it overwrites the columns they
    // come from.
    test_stats(rep, crnzero, mz, sz);
    test_stats(rep, a.crnstd.col(1), ms, ss);
    test_stats(rep, a.crnssf.col(1), mf, sf);
    for (int i = 1; i <= c.NYR; ++i) {
        if (nretryend > 0) {
            a.crnstd(i, 1) = rescaled(a.crnstd(i, 1), ms, ss, sz, 1.0f);
            // Multiplies by sz before dividing by sf, whereas rescaled divides first, so calling
            // that instead could change the last digits. With sz 0.2, mf 1.0 and sf 0.1 a value of
            // 0.4 gives 1 - 1.2 = -0.2, which the next step raises to 0. A deviation that is zero
            // or not finite leaves only the shift.
            float v = (sf > 0.0f && std::isfinite(sf)) ? 1.0f + sz * (a.crnssf(i, 1) - mf) / sf
                                                       : 1.0f + (a.crnssf(i, 1) - mf);
            a.crnssf(i, 1) = std::max(v, 0.0f);
        } else {
            a.crnstd(i, 1) = crnzero(i) - mz + 1.0f;
            a.crnssf(i, 1) = a.crnssf(i, 1) - mf + 1.0f;
        }
        // running_rbar takes the chronology from column 1 of crnrbar, so the scaled values must be
        // put there before the stabilization starts.
        crnrbar(i, 1) = a.crnssf(i, 1);
    }
    const Vec<float> one(c.NYR, 1.0f);
    const bool std_names = !o.iopt.is_raw_average();
    ChartText t = chart_text("", "Years", "Indices",
                             std_names ? "Original STD Chronology" : "Original RAW Chronology",
                             std_names ? "Signal Free STD Chron" : "Mean Adjust RAW Chron");
    if (o.meantype == 1) {
        t.title = "Original & Signal Free Chronology, Iter =";
        put_int(t.title, 42, 3, niter);
    } else if (o.meantype == 2) {
        t.title = "Robust Original & Signal Free Chronology, Iter =";
        put_int(t.title, 49, 3, niter);
    }
    plot_years(ch, c, t, a.crnstd.col(1), a.crnssf.col(1), one, 1, 1, 2);
}

// The running RBAR of the signal-free indices and column 2 of crnstab,
// brought to the first chronology's mean and then, with crnssf, to 1 over
// the years after nsingle.
void signal_free_rbar(const CallSet& c, bool std_names, const Replication& rep, int nretry,
                      float mean0, Arrays& a, const Mat<float>& indices, RbarWindow& win,
                      Work::YearTables& years, StabilizationScratch& sc, const Output& out,
                      Work::Impl& m) {
    // quiet takes the retry count itself: any nonzero count silences runbar's own lines, while
    // shown still lets the opening line and the charts through.
    const RunningRbar step{.perform = fmt_perform_ssf,
                           .suffix = "_Ssf_RBAR.txt",
                           .rbar = chart_text("Signal Free Indices Running Correlations", "Years",
                                              "RBAR", "", "Constant Sample RBAR"),
                           .quiet = nretry,
                           .shown = true};
    running_rbar(c, step, indices, win, years, a.crnstab.col(2), sc, out, m);
    for (int j = 1; j <= c.NYR; ++j) {
        // Negative values are cut in both copies of the stabilized chronology before the mean
        // below is taken, so that mean already counts them as 0.
        if (years.crnrbar(j, 3) < 0.0f) {
            years.crnrbar(j, 3) = 0.0f;
            a.crnstab(j, 2) = 0.0f;
        }
    }
    const float mean = mean_of(a.crnstab.col(2), 1, c.NYR);
    for (int j = 1; j <= c.NYR; ++j) {
        // The shift uses the mean over all years and can push small values under 0 again, hence
        // the second floor: 0.05 with mean 1.02 and mean0 0.95 gives -0.02 and is stored as 0.
        a.crnstab(j, 2) = std::max(a.crnstab(j, 2) - mean + mean0, 0.0f);
        sc.ref(j) = 1.0f;
    }
    // These means skip the nsingle leading years that rest on one series, so those years do not
    // influence the level although they are shifted with the rest.
    float ma = mean_of(a.crnssf.col(1), rep.after_from(), rep.nafter);
    float mb = mean_of(a.crnstab.col(2), rep.after_from(), rep.nafter);
    console::write(fmt_means1, {ma, mb});
    for (int j = 1; j <= c.NYR; ++j) {
        a.crnssf(j, 1) = std::max(a.crnssf(j, 1) - ma + 1.0f, 0.0f);
        a.crnstab(j, 2) = std::max(a.crnstab(j, 2) - mb + 1.0f, 0.0f);
    }
    // Taken again rather than assumed to be 1, since values raised to 0 by the floor can leave the
    // new means slightly above it.
    ma = mean_of(a.crnssf.col(1), rep.after_from(), rep.nafter);
    mb = mean_of(a.crnstab.col(2), rep.after_from(), rep.nafter);
    console::write(fmt_means2, {ma, mb});
    plot_years(out.ch, c,
               chart_text("Original vs. Running RBAR Stabilized Signal Free Indices", "Years",
                          "Indices", std_names ? "Orig Signal Free STD" : "Orig Mean-Adjust RAW",
                          std_names ? "Stab Signal Free STD" : "Stab Mean-Adjust RAW"),
               a.crnssf.col(1), a.crnstab.col(2), sc.ref, 1, 1, 2);
}

// The length of the final detrending spline as typed: a value from -9 to 9,
// or an answer that does not decode, asks again.
int ask_final_spline_years(int nyr) {
    for (;;) {
        // 0 lies in the refused range, so an answer that leaves v as it is leads to the question
        // again.
        int v = 0;
        series::ask_int(fmt_final_menu, v, series::curve_code_range);
        if (v >= -9 && v <= 9) continue;
        // A negative entry is a percentage of the chronology's length, cut to whole years: -50
        // with nyr 251 gives 125.5 and so 125. The refused range applies to what is typed, not to
        // this result: -10 with nyr 40 passes as 4 years.
        if (v <= -10)
            v = console::trunc_int_or_stop(
                std::fabs(static_cast<float>(v) / 100.0f * static_cast<float>(nyr)),
                "the length of the final detrending spline");
        return v;
    }
}

// "Final RCS chronology detrending?": a spline of the typed length taken
// out of column 2 of crnstab, charted, until the user is happy with it.
void final_detrending(const CallSet& c, const Replication& rep, Mat<float>& crnstab,
                      Charts& ch, Work::Impl& m) {
    const char answer = series::ask_letter(fmt_q_final);
    if (answer != 'Y' && answer != 'y') return;
    Vec<float> chron(console::maxyrs, 0.0f), curve(console::maxyrs, 0.0f);
    Vec<float> detrended(console::maxyrs, 0.0f), ref(console::maxyrs, 0.0f);
    for (;;) {
        const int v = ask_final_spline_years(c.NYR);
        // crnstab is written only once the user accepts, so each new length is fitted to the same
        // undetrended chronology and not to the previous attempt.
        for (int j = 1; j <= c.NYR; ++j) chron(j) = crnstab(j, 2);
        float p = 0.0f;
        stats::spline(c.NYR, chron, curve, p, v, m.spline);
        // A failed fit ends the whole step with column 2 unchanged; no other length is asked for.
        if (stats::spline_failed(curve)) {
            console::write(fmt_final_failed, {v});
            return;
        }
        ref.span().sub(1, c.NYR).fill(1.0f);
        ChartText t = chart_text("Final Detrending of the RCS Signal Free Indices", "Years",
                                 "Indices", " RCS tree-ring indices", "Spline in Yrs:");
        put_int(t.legb, 16, 5, v);
        plot_years(ch, c, t, chron, curve, ref, 1, 2, 1);
        const float mean = mean_of(crnstab.col(2), rep.after_from(), rep.nafter);
        // The curve is subtracted, not divided out, and the mean puts the level back: 1.30 on a
        // curve of 1.20 with mean 1.00 becomes 1.10.
        for (int j = 1; j <= c.NYR; ++j) detrended(j) = chron(j) - curve(j) + mean;
        plot_years(ch, c,
                   chart_text("Final Detrending of the RCS Signal Free Chronology", "Years",
                              "Indices", "Original RCS Crn", "Detrended RCS Crn"),
                   chron, detrended, ref, 1, 1, 2);
        const char ok = series::ask_letter(fmt_q_final_happy);
        // Only N or n asks for another length; whatever else is answered accepts the result, in
        // line with the <Y> default of the question.
        if (ok == 'N' || ok == 'n') continue;
        for (int j = 1; j <= c.NYR; ++j) crnstab(j, 2) = detrended(j);
        return;
    }
}

void standardize_stabilized(const CallSet& c, const Replication& rep, bool common,
                            const Vec<float>& crnzero, Arrays& a) {
    float mz, sz, mstd, ss, mssf, sf, m1, s1, m2, s2;
    test_stats(rep, crnzero, mz, sz);
    test_stats(rep, a.crnstd.col(1), mstd, ss);
    test_stats(rep, a.crnssf.col(1), mssf, sf);
    test_stats(rep, a.crnstab.col(1), m1, s1);
    test_stats(rep, a.crnstab.col(2), m2, s2);
    for (int i = 1; i <= c.NYR; ++i) {
        const float v1 = common ? rescaled(a.crnstab(i, 1), m1, s1, sz, 1.0f)
                                : rescaled(a.crnstab(i, 1), m1, s1, ss, 1.0f);
        const float v2 = common ? rescaled(a.crnstab(i, 2), m2, s2, sz, 1.0f)
                                : rescaled(a.crnstab(i, 2), m2, s2, sf, 1.0f);
        a.crnstab(i, 1) = std::max(v1, 0.0f);
        a.crnstab(i, 2) = std::max(v2, 0.0f);
    }
}

void summary_charts(const CallSet& c, const Replication& rep, int niter,
                    const Vec<float>& crnzero, Work::History& history, Charts& ch,
                    Work::Impl& m) {
    const int NYR = c.NYR;
    Vec<float> ref(console::maxyrs, 0.0f), chron(console::maxyrs, 0.0f);

    {
        // Serves as reference for niter points, so it must be long enough even when there are more
        // iterations than years.
        const Vec<float> zero(std::max(NYR, niter), 0.0f);
        ChartText t = chart_text("Iteration Convergence Statistics, Iter =", "Iterations",
                                 "Absolute Differences", "   Mean ABS Diff Test",
                                 "Median ABS Diff Test");
        put_int(t.title, 41, 3, niter);
        plot_points(ch, t, history.stathist.col(3), history.stathist.col(4), niter, 1, zero, 2,
                    2, 2);
    }

    // Centres each iteration's differences on their own mean and then stacks them 0.1 apart,
    // counting back from the last iteration, so the lines do not share one level. With niter 5,
    // iteration 5 lies around 0 and iteration 1 around -0.4. This happens in place, so diffhist no
    // longer holds the plain differences afterwards.
    for (int k2 = 1; k2 <= niter; ++k2) {
        const int k = niter - k2 + 1;
        const float d = mean_of(history.diffhist.col(k), 1, NYR);
        const float drop = 0.1f * static_cast<float>(k2 - 1);
        for (int i = 1; i <= NYR; ++i) history.diffhist(i, k) = history.diffhist(i, k) - d - drop;
    }
    ref(1) = noref;
    plot_columns(ch, c,
                 chart_text("Signal Free Chronology Iteration Differences", "Years",
                            "Absolute Differences", "First Iteration", "   Final Iteration"),
                 history.diffhist, ref, niter);

    // The smoothing grows with the span so that long charts stay readable: 100 years get 10-year
    // splines, 450 get 30, 2000 get 50 and 2001 get 100.
    const int years = NYR <= 100 ? 10 : NYR <= 500 ? 30 : NYR <= 2000 ? 50 : 100;
    const std::string title = "Signal Free Chronology Iterations: " + std::to_string(years) +
                              "-Yr Splines";
    float m0, s0;
    test_stats(rep, crnzero, m0, s0);
    // Column k the chronology of iteration k - 1, the first pass's in column 1.
    for (int k = 1; k <= niter + 1; ++k) {
        for (int i = 1; i <= NYR; ++i) chron(i) = k == 1 ? crnzero(i) : history.hist(i, k - 1);
        // After retries the stored iterations are matched to the first pass's chronology, here to
        // its own mean m0 and not to 1, so that all lines share one scale. Column 1 is that
        // chronology itself and needs no change. The result is written back to hist, not only
        // drawn.
        if (k >= 2 && history.nretryend > 0) {
            float mk, sk;
            test_stats(rep, chron, mk, sk);
            for (int i = 1; i <= NYR; ++i) {
                chron(i) = std::max(rescaled(chron(i), mk, sk, s0, m0), 0.0f);
                history.hist(i, k - 1) = chron(i);
            }
        }
        Span<float> smooth = history.histsmooth.col(k);
        stats::spline1(NYR, chron, smooth, years, m.spline);
        // Too short a chronology for a spline is drawn as it is.
        if (stats::spline_failed(smooth))
            for (int i = 1; i <= NYR; ++i) smooth(i) = chron(i);
    }
    // Restores the first element, which held noref for the differences chart, so that this chart
    // gets its reference line.
    ref.span().sub(1, NYR).fill(1.0f);
    ChartText t = chart_text(title, "Years", "Indices", " Iteration:   0", "  Iteration:    ");
    put_int(t.legb, 14, 3, niter);
    plot_columns(ch, c, t, history.histsmooth, ref, niter + 1);
}

}  // namespace

// The order of the steps matters. robsum fills crnssf and the biweight summary the comparison
// charts read; final_scaling then sets the level of crnssf and hands it to the running RBAR
// through crnrbar; the spline stabilization and final detrending change column 2 of crnstab, and
// standardize_stabilized must come after both to fix its final mean and spread. The summary charts
// come last and rewrite the history tables while drawing.
void finish(const CallSet& c, const Options& o, const Replication& rep, const IterationEnd& it,
            RbarWindow& rbar, int& splstab, Arrays& a, Work::SeriesTables& t,
            Work::YearTables& years, const Work::Kept& kept, Work::RegionalStore& rc,
            Work::History& history, const Output& out, Work::Impl& m) {
    stats::robsum(t.indfinal, m.biwsum, c.NYR, c.NS, a.crnssf.col(1), a.crnssf.col(2), a.nsamp,
                  o.meantype, m.robsum);
    if (o.iopt.is_regional())
        regional_table(rc, out);
    else
        comparison_charts(c, o.meantype, it.niter, m.biwsum, t, out.ch);
    outcome(o.convtest, it.niter, history.converged);
    final_scaling(c, o, rep, it.niter, history.nretryend, kept.crnzero, a, years.crnrbar, out.ch);
    // With a window of 0 no running RBAR is wanted, and the questions, the final detrending and
    // the scaling of crnstab are all skipped with it.
    if (o.rbarwin != 0) {
        const bool std_names = !o.iopt.is_raw_average();
        StabilizationScratch sc;
        signal_free_rbar(c, std_names, rep, it.nretry, kept.mean0, a, t.indfinal, rbar, years, sc,
                         out, m);
        const SplineStabilizationStep step{
            .title = "Spline Detrending of RBAR Stabilized Signal Free Indices",
            .compare = chart_text("RBAR Only Vs. Detrended RBAR Stabilized Sig Free Indices",
                                  "Years", "Indices",
                                  std_names ? "RBAR Stablized SSF Crn" : "RBAR Stablized RAW Crn",
                                  std_names ? "DETR Stablized SSF Crn" : "DETR Stablized RAW Crn"),
            .interactive = true,
            .log = false};
        // Starts from the code the caller passes in and returns the user's last choice to it
        // through the reference.
        splstab = spline_stabilization(c, step, a.crnstab.col(2), a.nsamp, splstab, rep, sc,
                                       out.ch, m);
        // The final detrending is offered after the age-dependent spline and
        // the mean line (the raw-data average's curve), of either kind.
        const int code = it.curve.code();
        // it.curve is the code the iteration ended with, after any fall-back, so the offer can
        // depend on a different curve than the one in o.iopt.
        if (code == stats::value(stats::RcsCode::age_spline) ||
            code == stats::value(stats::CurveCode::mean_line))
            final_detrending(c, rep, a.crnstab, out.ch, m);
        // The common spread is used only for ratios (iresid 0) after retries; residuals keep the
        // spread of their own unstabilized chronologies.
        standardize_stabilized(c, rep, o.iresid == 0 && history.nretryend > 0, kept.crnzero, a);
    }
    summary_charts(c, rep, it.niter, kept.crnzero, history, out.ch, m);
}

}  // namespace engine::detail

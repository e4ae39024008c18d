// The signal-free iteration: the chronology divided out of (or subtracted
// from) every measurement series, new curves fitted to these signal-free
// series, new indices from the measurements and the new curves, a new
// chronology, and the convergence statistics of its change, until the
// chosen statistic is small enough.
#include <cmath>
#include <string>

#include "console/console.h"
#include "console/convert.h"
#include "console/units.h"
#include "engine/detail.h"
#include "engine/names.h"
#include "stats/sftest.h"

namespace engine::detail {

namespace {

using console::Format;

const Format fmt_head_1 =
    Format::parse("(/36x,'| -------- SIGNAL FREE CONVERGENCE STATISTICS ------- |')");
const Format fmt_head_2 =
    Format::parse("(36x,'UW MN ABSD     UW MD ABSD     WT MN ABSD     WT MD ABSD')");
const Format fmt_iter =
    Format::parse("(1x,'Iter ',i3,'  Convergence Criteria: ',f13.8,a,3(f14.8,a))");
const Format fmt_not_monotonic = Format::parse(
    "(/1x,'WARNING: CONVERGENCE TESTS ARE NOT MONOTONIC DECREASING, ITER:',t67,i3)");
const Format fmt_give_up = Format::parse(
    "(/1x,'OKAY, ADDING A CONSTANT TO THE DATA USUALLY RESULTS IN CONVERGENCE'"
    "/1x,'EVENTUALLY WHEN USING FLEXIBLE DATA-ADAPTIVE CURVE FITS LIKE THE'"
    "/1x,'SPLINE OR FRIEDMAN SMOOTHER. BUT NOT THIS TIME. EVEN SO, THE FINAL'"
    "/1x,'CONVERGENCE TRACE MAY BE CLOSE ENOUGH TO FLAT TO BE ACCEPTABLE.'/)");
const Format fmt_not_a_number = Format::parse(
    "(/1x,'WARNING: THE CONVERGENCE STATISTIC IS NOT A NUMBER, ITER:',t67,i3,"
    "/1x,'The iteration ends with the chronology of this iteration.')");
const Format fmt_store_full = Format::parse(
    "(/1x,'Note: the store of regional curves is full (',i3,' curves);',"
    "' later curves are not kept.')");

// What the steps of one iteration read: the set in calendar rows, the
// options, the replication counts, the chronology of the iteration before,
// the depths, each series' mean and the iteration's number.
struct Step {
    const CallSet& c;
    const Options& o;
    const Replication& rep;
    const Mat<float>& crnssf;
    const Vec<int>& nsamp;
    const Vec<float>& sermean;
    float addconst;
    int niter;
};

// The signal-free series of series j into s(1..n): the measurement divided
// by (ratios) or less (residuals) the current chronology in every year with
// two or more series, then brought back to the level of the measurements.
void signal_free(const Step& st, int j, Span<float> s) {
    const CallSet& c = st.c;
    const int n = c.len(j), o = c.offset(j);
    const bool ratios = st.o.iresid == 0;
    for (int i = 1; i <= n; ++i) {
        const int r = o + i;
        const float x = c.s.xdata(i, j);
        const float cr = st.crnssf(r, 1);
        const bool replicated = st.nsamp(r) >= 2;
        if (ratios)
            s(i) = (replicated && cr > 0.0f) ? x / cr : x;
        else
            s(i) = replicated ? x - cr : x;
    }
    if (st.o.sfrescale != 'y') return;
    // The series that alone covers the first nsingle years keeps them as
    // they are and is rescaled on its later rings only.
    const int nsingle = st.rep.nsingle;
    int from = 1;
    if (c.first(j) == c.IFY && nsingle > 0 && n > nsingle) from = nsingle + 1;
    const float m = mean_of(s, from, n - from + 1);
    if (ratios) {
        if (!(m != 0.0f) || !std::isfinite(m)) return;  // nothing to rescale by
        for (int i = from; i <= n; ++i) s(i) = s(i) / m * st.sermean(j);
    } else {
        for (int i = from; i <= n; ++i) s(i) = s(i) - m + st.sermean(j);
    }
}

// The current regional curve and its fit as the next pair of the store
// (once full, said once and not kept).
void store_pair(Work::RegionalStore& rc) {
    if (rc.ncurve >= Work::maxpairs) {
        if (!rc.full_noted) {
            console::write(fmt_store_full, {Work::maxpairs});
            rc.full_noted = true;
        }
        return;
    }
    ++rc.ncurve;
    for (int a = rc.rcshift + 1; a <= rc.nbio; ++a) {
        rc.rcstore(a, charts::rc_column(1, rc.ncurve)) = rc.RC(a);
        rc.rcstore(a, charts::rc_column(2, rc.ncurve)) = rc.fRC(a);
    }
}

// The fall-back refit of a series whose curve code keeps changing (or fell
// to the mean line): a spline of 66% of its length after code 1, the mean
// line after any other. A code of -10 or less is a spline of that
// percentage, and 6 the mean line, in the general and the regional-curve
// numbering alike.
constexpr int refit_spline_percent = -66;
constexpr int refit_mean_line = 6;
static_assert(refit_mean_line == stats::value(stats::CurveCode::mean_line) &&
              refit_mean_line == stats::value(stats::RcsCode::mean_line) &&
              stats::value(stats::CurveCode::negexp_or_line) ==
                  stats::value(stats::RcsCode::negexp_or_line));

int refit_code(CurveChoice curve) {
    return curve.code() == stats::value(stats::CurveCode::negexp_or_line) ? refit_spline_percent
                                                                          : refit_mean_line;
}

// Due from the fifth iteration (unless the codes are kept) for series j
// whose code of this iteration differs from the last one's, or was the
// mean line.
bool refit_due(const Options& o, const Mat<int>& optser, int j, int niter) {
    return niter >= 5 && o.keepopt == 'n' &&
           (optser(j, niter + 1) != optser(j, niter) || optser(j, niter) == refit_mean_line);
}

void individual_branch(const Step& st, CurveChoice curve, bool rescale,
                       const Vec<float>& indsd, Work::SeriesTables& t, Work::Impl& m) {
    const CallSet& c = st.c;
    const Options& o = st.o;
    const int niter = st.niter;
    const int mode = o.iresid != 0 ? 2 : 1;
    const float addconst = st.addconst;
    long long cells = 0;
    for (int j = 1; j <= c.NS; ++j) cells += c.len(j);

    auto body = [&](int j, Work::Scratch& s) {
        const int n = c.len(j), off = c.offset(j);
        const int nfit = c.s.lastuse(j) - c.first(j) + 1;
        t.floorhit(j, niter + 1) = 0;
        signal_free(st, j, s.y);
        if (o.iresid != 0) {
            float v = 9999.0f;
            for (int i = 1; i <= n; ++i)
                if (s.y(i) < 0.0f && s.y(i) < v) v = s.y(i);
            if (v < 0.0f)
                for (int i = 1; i <= n; ++i) s.y(i) += -v;
        }
        auto fit = [&](int code_in) {
            stats::CurveCode code = stats::curve_code(code_in);
            stats::curvefits(s.y, s.curve, n, nfit, c.s.ids(j), code, o.alpha, o.stiff,
                             o.endopt, s.fit);
            t.optser(j, niter + 1) = stats::value(code);
        };
        fit(curve.code());
        if (refit_due(o, t.optser, j, niter)) fit(refit_code(curve));
        const float floor = c.s.curvemin(j);
        for (int i = 1; i <= n; ++i) {
            if (s.curve(i) < floor) {
                s.curve(i) = floor;
                if (i == 1) t.floorhit(j, niter + 1) = j;
            }
        }
        for (int i = 1; i <= n; ++i) {
            const float x = c.s.xdata(i, j);
            s.sig(i) = s.y(i);
            s.raw(i) = x;
            s.y(i) = x;
            s.crv(i) = s.curve(i);
        }
        stats::calind(s.raw, s.crv, s.ind, n, mode);
        for (int i = 1; i <= n; ++i) {
            t.xwork(off + i, j) = s.ind(i);
            t.crvlast(i, j) = s.crv(i) - addconst;
            t.rawlast(i, j) = s.sig(i) - addconst;
            t.indlast(i, j) = s.ind(i);
        }
        if (rescale) {
            float mean = 0.0f, sd = 0.0f;
            mean_sd_of(s.ind, 1, n, mean, sd);
            // Indices without spread have nothing to rescale.
            if (sd > 0.0f && std::isfinite(sd))
                for (int i = 1; i <= n; ++i) s.ind(i) = (s.ind(i) - mean) / sd * indsd(j) + mean;
        }
        for (int i = 1; i <= n; ++i) t.indfinal(off + i, j) = s.ind(i);
        write_series(c, iomeas, j, t.rawlast.col(j), n, "ssfraw", s);
        write_series(c, iocurv, j, t.crvlast.col(j), n, "ssfcrv", s);
        write_series(c, ioindx, j, t.indfinal.col(j).sub(off + 1, n), n, "ssfind", s);
    };
    for_each_series(m, c.NS, cells, body);
}

// Returns the regional curve's code after the fit's fall-back.
CurveChoice regional_branch(const Step& st, CurveChoice curve, Work::SeriesTables& t,
                            Work::RegionalStore& rc, Work::Impl& m, Charts& ch) {
    const CallSet& c = st.c;
    const Options& o = st.o;
    const int niter = st.niter;
    const int mode = o.iresid != 0 ? 2 : 1;
    const float addconst = st.addconst;
    Span<const float> fRC = rc.fRC;

    for (int j = 1; j <= c.NS; ++j) {
        rc.sfmat.col(j).fill(rmiss);
        signal_free(st, j, rc.sfmat.col(j));
        t.optser(j, niter + 1) = curve.code();
    }
    curve = CurveChoice::regional(fit_regional_curve(c, o, rc.sfmat, curve.code(), rc, m));
    // The title of the curve charts, and from the first series chart on
    // (when the series run one by one) that of the series charts.
    Text title(35, "Iteration       Regional Curve MVF ");
    put_int(title, 11, 4, niter);
    if (rc.iplot != 0) ch.plt1(rc.RC, fRC, 1, rc.nbio, rmiss, title, rc.rcshift);
    store_pair(rc);

    // Series are independent of one another unless a fall-back refit changes
    // the curve for the series after it, or a chart asks the user; only
    // then do they run one by one on this thread.
    bool serial = rc.iplot != 0;
    long long cells = 0;
    for (int j = 1; j <= c.NS; ++j) {
        serial = serial || refit_due(o, t.optser, j, niter);
        cells += c.len(j);
    }
    auto body = [&](int j, Work::Scratch& s) {
        const int n = c.len(j), off = c.offset(j);
        if (refit_due(o, t.optser, j, niter)) {
            t.optser(j, niter + 1) =
                fit_regional_curve(c, o, rc.sfmat, refit_code(curve), rc, m);
            ch.plt1(rc.RC, fRC, 1, rc.nbio, rmiss, title, rc.rcshift);
            store_pair(rc);
        }
        for (int i = 1; i <= n; ++i) {
            const float x = c.s.xdata(i, j);
            s.raw(i) = x;
            s.crv(i) = fRC(c.s.pith(j) + i);
            s.sig(i) = rc.sfmat(i, j);
            s.y(i) = x;
        }
        stats::calind(s.raw, s.crv, s.ind, n, mode);
        for (int i = 1; i <= n; ++i) {
            s.crv(i) -= addconst;
            s.sig(i) -= addconst;
            t.xwork(off + i, j) = s.ind(i);
            t.indfinal(off + i, j) = s.ind(i);
        }
        write_series(c, iomeas, j, s.sig, n, "ssfraw", s);
        write_series(c, iocurv, j, s.crv, n, "ssfcrv", s);
        write_series(c, ioindx, j, s.ind, n, "ssfind", s);

        if (serial) {
            title = "Iteration #";
            put_int(title, 13, 4, niter);
        }
        if (rc.iplot != 0) {
            const charts::Plt3Args p{.xa = s.raw,
                                     .xb = s.y,
                                     .fRC = fRC,
                                     .iyrs = c.s.iyrs,
                                     .rmiss = rmiss,
                                     .nbio = rc.nbio,
                                     .i = j,
                                     .n = n,
                                     .ids = c.s.ids.span(),
                                     .ctitle = title,
                                     .iplot = rc.iplot,
                                     .pith = c.s.pith,
                                     .rcshift = rc.rcshift};
            ch.plt3(p);
        }
    };
    for_each_series(m, c.NS, serial ? 0 : cells, body);
    return curve;
}

// The differences d of this iteration's chronology from the previous one
// (kept in history.diffhist), high-passed when asked by taking out their
// spline `low` (of the mean segment length's stiffness `stiff` per year),
// and their four statistics.
void statistics(const Step& st, const Vec<float>& segmean, Work::History& history,
                Span<float> d, Span<float> low, Span<int> stiff, float stat[4], Work::Impl& m) {
    const int NYR = st.c.NYR, niter = st.niter;
    for (int i = 1; i <= NYR; ++i) {
        d(i) = history.crnprev(i) - st.crnssf(i, 1);
        history.diffhist(i, niter) = d(i);
    }
    if (st.o.diffspline == 'y') {
        for (int i = 1; i <= NYR - 2; ++i)
            stiff(i) = console::trunc_int_or_stop(segmean(i + 1), "a mean segment length");
        stats::spline2(NYR, d, low, stiff, m.spline);
        // A spline that could not be fitted (too few years) leaves its
        // failure marker: the differences are then tested as they are.
        if (!stats::spline_failed(low))
            for (int i = 1; i <= NYR; ++i) d(i) -= low(i);
    }
    int from = 1, count = NYR;
    if (st.o.tweakans == 'y') {
        from = st.rep.test_from();
        count = st.rep.ntest;
    }
    for (int i = 1; i <= count; ++i) m.absd(i) = std::fabs(d(from + i - 1));
    stats::sftest(m.absd, m.sfwork, st.nsamp.span().sub(from, count), count, stat[0], stat[1],
                  stat[2], stat[3]);
}

}  // namespace

IterationEnd iterate(const CallSet& c, const Options& o, const Replication& rep,
                     CurveChoice curve, const PassState& pass, Arrays& a,
                     Work::SeriesTables& t, Work::YearTables& years, Work::Kept& kept,
                     Work::RegionalStore& rc, Work::History& history, const Output& out,
                     Work::Impl& m) {
    (void)console::write(iolog, fmt_head_1);
    (void)console::write(iolog, fmt_head_2);
    IterationEnd r{.niter = 0, .nretry = pass.nretry, .curve = curve};
    float statmin[4] = {9999.0f, 9999.0f, 9999.0f, 9999.0f};  // the smallest of each so far
    // An iteration's differences as tested, their spline (the low-pass
    // taken out) and its stiffness in every year.
    Vec<float> diffs(c.NYR, 0.0f), diffcurve(c.NYR, 0.0f);
    Vec<int> diffstiff(c.NYR, 0);
    rc.full_noted = false;
    // Retry calls rescale the ratios to the first pass's spread.
    const bool rescale = pass.nretry > 0 && o.iresid == 0;

    const int e = o.iopt.code();
    const bool unweighted = e == -2 || e == 0 || e == 1 || e == 2 || e == 6;

    for (;;) {
        ++r.niter;
        const int niter = r.niter;
        open_series_files(out.base, "SSF", c.s.hdr(1), o.iresid, o.ipower, true);
        fill_columns(m, t.indfinal, rmiss);

        const Step st{.c = c,
                      .o = o,
                      .rep = rep,
                      .crnssf = a.crnssf,
                      .nsamp = a.nsamp,
                      .sermean = t.sermean,
                      .addconst = pass.addconst,
                      .niter = niter};
        if (o.iopt.is_regional())
            r.curve = regional_branch(st, r.curve, t, rc, m, out.ch);
        else
            individual_branch(st, r.curve, rescale, kept.indsd, t, m);
        for (int unit : {iomeas, iocurv, ioindx}) console::unit(unit).close(true);

        stats::robsum(t.xwork, m.biwsum, c.NYR, c.NS, a.crnssf.col(1), a.crnssf.col(2), a.nsamp,
                      o.meantype, m.robsum);
        kept.mean0 = mean_of(a.crnssf.col(1), 1, c.NYR);
        for (int i = 1; i <= c.NYR; ++i) {
            if (a.crnssf(i, 1) < 0.0f) a.crnssf(i, 1) = 0.0f;
            history.hist(i, niter) = a.crnssf(i, 1);
            years.crnrbar(i, 1) = a.crnssf(i, 1);
        }
        const float mean = mean_of(a.crnssf.col(1), rep.after_from(), rep.nafter);
        if (o.tweakmean == 'y') {
            for (int i = 1; i <= c.NYR; ++i) {
                a.crnssf(i, 1) = std::max(a.crnssf(i, 1) - mean + 1.0f, 0.0f);
                history.hist(i, niter) = a.crnssf(i, 1);
            }
            // The low-replication start is held where the first iteration
            // put it, so it cannot drift from one iteration to the next.
            if (niter >= 2)
                for (int i = 1; i <= rep.nlowrep; ++i) {
                    history.hist(i, niter) = history.hist(i, niter - 1);
                    a.crnssf(i, 1) = history.hist(i, niter);
                }
        }

        float stat[4];
        statistics(st, years.segmean, history, diffs, diffcurve, diffstiff, stat, m);
        char statmark[4];  // '*' where the statistic is the smallest so far
        for (int k = 0; k < 4; ++k) {
            if (statmin[k] > stat[k]) {
                statmin[k] = stat[k];
                statmark[k] = '*';
            } else {
                statmark[k] = ' ';
            }
            history.stathist(niter, k + 1) = stat[k];
        }
        auto mark = [&](int k) { return std::string_view(&statmark[k], 1); };
        (void)console::write(iolog, fmt_iter,
                             {niter, stat[0], mark(0), stat[1], mark(1), stat[2], mark(2),
                              stat[3], mark(3)});

        int col = 1;
        if (niter >= 2) {
            if (o.tweakmedian == 'y')
                col = unweighted ? 2 : 4;
            else
                col = unweighted ? 1 : 3;
        }
        const float convstat = history.stathist(niter, col);
        const float prevstat = niter >= 2 ? history.stathist(niter - 1, col) : 0.0f;

        history.converged = o.convtest >= convstat;
        if (history.converged || niter == Work::maxiter) {
            history.nretryend = r.nretry;
            r.nretry = 0;
            return r;
        }
        if (niter >= 7 && convstat > prevstat) {
            if (r.nretry <= max_retries) {
                console::write(fmt_not_monotonic, {niter});
                (void)console::write(iolog, fmt_not_monotonic, {niter});
            }
            for (int i = 1; i <= c.NYR; ++i) a.crnssf(i, 1) = history.crnprev(i);
            --r.niter;
            ++r.nretry;
            if (r.nretry <= max_retries) {
                r.retry = true;
                return r;
            }
            history.nretryend = r.nretry;
            console::write(fmt_give_up);
            console::pause(" Hit return to continue ...");
            return r;
        }
        if (convstat > o.convtest) {
            for (int i = 1; i <= c.NYR; ++i) history.crnprev(i) = a.crnssf(i, 1);
            continue;
        }
        // The statistic is not a number: said on the console and in the log,
        // and the call ends like a finished loop, so a retry call is not
        // repeated with the same constant for ever.
        console::write(fmt_not_a_number, {niter});
        (void)console::write(iolog, fmt_not_a_number, {niter});
        history.nretryend = r.nretry;
        r.nretry = 0;
        return r;
    }
}

}  // namespace engine::detail

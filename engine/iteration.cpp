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

// The signal-free series of series j into s(1..n): the measurement divided
// by (ratios) or less (residuals) the current chronology in every year with
// two or more series, then brought back to the level of the measurements.
void signal_free(const Ctx& c, int j, Span<float> s) {
    const Work& w = c.w;
    const int n = c.len(j), o = c.offset(j);
    const bool ratios = c.o.iresid == 0;
    for (int i = 1; i <= n; ++i) {
        const int r = o + i;
        const float x = c.s.xdata(i, j);
        const float cr = c.a.crnssf(r, 1);
        const bool replicated = c.a.nsamp(r) >= 2;
        if (ratios)
            s(i) = (replicated && cr > 0.0f) ? x / cr : x;
        else
            s(i) = replicated ? x - cr : x;
    }
    if (c.o.sfrescale != 'y') return;
    // The series that alone covers the first nsingle years keeps them as
    // they are and is rescaled on its later rings only.
    int from = 1;
    if (c.first(j) == c.IFY && w.years.nsingle > 0 && n > w.years.nsingle) from = w.years.nsingle + 1;
    const float m = mean_of(s, from, n - from + 1);
    if (ratios) {
        if (!(m != 0.0f) || !std::isfinite(m)) return;  // nothing to rescale by
        for (int i = from; i <= n; ++i) s(i) = s(i) / m * w.series.sermean(j);
    } else {
        for (int i = from; i <= n; ++i) s(i) = s(i) - m + w.series.sermean(j);
    }
}

void store_pair(Ctx& c) {
    Work& w = c.w;
    if (w.regional.ncurve >= Work::maxpairs) {
        if (!w.regional.full_noted) {
            console::write(fmt_store_full, {Work::maxpairs});
            w.regional.full_noted = true;
        }
        return;
    }
    ++w.regional.ncurve;
    for (int a = w.regional.rcshift + 1; a <= w.regional.nbio; ++a) {
        w.regional.rcstore(a, charts::rc_column(1, w.regional.ncurve)) = w.regional.RC(a);
        w.regional.rcstore(a, charts::rc_column(2, w.regional.ncurve)) = w.regional.fRC(a);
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

int refit_code(const Ctx& c) {
    return c.r.curve.code() == stats::value(stats::CurveCode::negexp_or_line) ? refit_spline_percent
                                                                      : refit_mean_line;
}

bool refit_due(const Ctx& c, int j, int niter) {
    return niter >= 5 && c.o.keepopt == 'n' &&
           (c.w.series.optser(j, niter + 1) != c.w.series.optser(j, niter) || c.w.series.optser(j, niter) == 6);
}

void individual_branch(Ctx& c) {
    Work& w = c.w;
    const int niter = c.r.niter;
    const int mode = c.o.iresid != 0 ? 2 : 1;
    const float addconst = c.addconst;
    const bool rescale = c.r.nretry > 0 && c.o.iresid == 0;
    long long cells = 0;
    for (int j = 1; j <= c.NS; ++j) cells += c.len(j);

    auto body = [&](int j, Work::Scratch& s) {
        const int n = c.len(j), o = c.offset(j);
        const int nfit = c.s.lastuse(j) - c.first(j) + 1;
        w.series.floorhit(j, niter + 1) = 0;
        signal_free(c, j, s.y);
        if (c.o.iresid != 0) {
            float v = 9999.0f;
            for (int i = 1; i <= n; ++i)
                if (s.y(i) < 0.0f && s.y(i) < v) v = s.y(i);
            if (v < 0.0f)
                for (int i = 1; i <= n; ++i) s.y(i) += -v;
        }
        auto fit = [&](int code_in) {
            stats::CurveCode code = stats::curve_code(code_in);
            stats::curvefits(s.y, s.curve, n, nfit, c.s.ids(j), code, c.o.alpha, c.o.stiff,
                             c.o.endopt, s.fit);
            w.series.optser(j, niter + 1) = stats::value(code);
        };
        fit(c.r.curve.code());
        if (refit_due(c, j, niter)) fit(refit_code(c));
        const float floor = c.s.curvemin(j);
        for (int i = 1; i <= n; ++i) {
            if (s.curve(i) < floor) {
                s.curve(i) = floor;
                if (i == 1) w.series.floorhit(j, niter + 1) = j;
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
            c.w.series.xwork(o + i, j) = s.ind(i);
            w.series.crvlast(i, j) = s.crv(i) - addconst;
            w.series.rawlast(i, j) = s.sig(i) - addconst;
            w.series.indlast(i, j) = s.ind(i);
        }
        if (rescale) {
            float m = 0.0f, sd = 0.0f;
            mean_sd_of(s.ind, 1, n, m, sd);
            // Indices without spread have nothing to rescale.
            if (sd > 0.0f && std::isfinite(sd))
                for (int i = 1; i <= n; ++i) s.ind(i) = (s.ind(i) - m) / sd * w.kept.indsd(j) + m;
        }
        for (int i = 1; i <= n; ++i) w.series.indfinal(o + i, j) = s.ind(i);
        write_series(c, iomeas, j, w.series.rawlast.col(j), n, "ssfraw", s);
        write_series(c, iocurv, j, w.series.crvlast.col(j), n, "ssfcrv", s);
        write_series(c, ioindx, j, w.series.indfinal.col(j).sub(o + 1, n), n, "ssfind", s);
    };
    for_each_series(w, c.NS, cells, body);
}

void regional_branch(Ctx& c) {
    Work& w = c.w;
    const int niter = c.r.niter;
    const int mode = c.o.iresid != 0 ? 2 : 1;
    const float addconst = c.addconst;
    Span<const float> fRC = w.regional.fRC;

    for (int j = 1; j <= c.NS; ++j) {
        w.regional.sfmat.col(j).fill(rmiss);
        signal_free(c, j, w.regional.sfmat.col(j));
        w.series.optser(j, niter + 1) = c.r.curve.code();
    }
    c.r.curve = CurveChoice::regional(fit_regional_curve(c, w.regional.sfmat, c.r.curve.code()));
    // The title of the curve charts, and from the first series chart on
    // (when the series run one by one) that of the series charts.
    Text title(35, "Iteration       Regional Curve MVF ");
    put_int(title, 11, 4, niter);
    if (w.regional.iplot != 0) c.ch.plt1(w.regional.RC, fRC, 1, w.regional.nbio, rmiss, title, w.regional.rcshift);
    store_pair(c);

    // Series are independent of one another unless a fall-back refit changes
    // the curve for the series after it, or a chart asks the user; only
    // then do they run one by one on this thread.
    bool serial = w.regional.iplot != 0;
    long long cells = 0;
    for (int j = 1; j <= c.NS; ++j) {
        serial = serial || refit_due(c, j, niter);
        cells += c.len(j);
    }
    auto body = [&](int j, Work::Scratch& s) {
        const int n = c.len(j), o = c.offset(j);
        if (refit_due(c, j, niter)) {
            w.series.optser(j, niter + 1) = refit_code(c);
            w.series.optser(j, niter + 1) = fit_regional_curve(c, w.regional.sfmat, w.series.optser(j, niter + 1));
            c.ch.plt1(w.regional.RC, fRC, 1, w.regional.nbio, rmiss, title, w.regional.rcshift);
            store_pair(c);
        }
        for (int i = 1; i <= n; ++i) {
            const float x = c.s.xdata(i, j);
            s.raw(i) = x;
            s.crv(i) = fRC(c.s.pith(j) + i);
            s.sig(i) = w.regional.sfmat(i, j);
            s.y(i) = x;
        }
        stats::calind(s.raw, s.crv, s.ind, n, mode);
        for (int i = 1; i <= n; ++i) {
            s.crv(i) -= addconst;
            s.sig(i) -= addconst;
            w.series.xwork(o + i, j) = s.ind(i);
            w.series.indfinal(o + i, j) = s.ind(i);
        }
        write_series(c, iomeas, j, s.sig, n, "ssfraw", s);
        write_series(c, iocurv, j, s.crv, n, "ssfcrv", s);
        write_series(c, ioindx, j, s.ind, n, "ssfind", s);

        if (serial) {
            title = "Iteration #";
            put_int(title, 13, 4, niter);
        }
        if (w.regional.iplot != 0) {
            const charts::Plt3Args p{console::maxyrs, console::maxser, s.raw,    s.y,
                                     fRC,             c.s.iyrs,        rmiss,    w.regional.nbio,
                                     j,               n,               c.s.ids.span(), title,
                                     w.regional.iplot,         c.s.pith,        w.regional.rcshift};
            c.ch.plt3(p);
        }
    };
    for_each_series(w, c.NS, serial ? 0 : cells, body);
}

// The differences d of this iteration's chronology from the previous one
// (kept in w.history.diffhist), high-passed when asked by taking out their spline
// `low` (of stiffness `stiff` per year), and their four statistics.
void statistics(Ctx& c, Span<float> d, Span<float> low, Span<int> stiff, float stat[4]) {
    Work& w = c.w;
    Arrays& a = c.a;
    Work::Impl& m = *w.impl;
    const int NYR = c.NYR, niter = c.r.niter;
    for (int i = 1; i <= NYR; ++i) {
        d(i) = w.history.crnprev(i) - a.crnssf(i, 1);
        w.history.diffhist(i, niter) = d(i);
    }
    if (c.o.diffspline == 'y') {
        for (int i = 1; i <= NYR - 2; ++i)
            stiff(i) = console::trunc_int_or_stop(w.years.segmean(i + 1), "a mean segment length");
        stats::spline2(NYR, d, low, stiff, m.spline);
        // A spline that could not be fitted (too few years) leaves its
        // failure marker: the differences are then tested as they are.
        if (!stats::spline_failed(low))
            for (int i = 1; i <= NYR; ++i) d(i) -= low(i);
    }
    int from = 1, count = NYR;
    if (c.o.tweakans == 'y') {
        from = w.years.nlowrep + 1;
        count = w.kept.ntest;
    }
    for (int i = 1; i <= count; ++i) m.absd(i) = std::fabs(d(from + i - 1));
    stats::sftest(m.absd, m.sfwork, a.nsamp.span().sub(from, count), count, stat[0], stat[1],
                  stat[2], stat[3]);
}

}  // namespace

Next iterate(Ctx& c) {
    Work& w = c.w;
    Arrays& a = c.a;
    Outcome& r = c.r;
    (void)console::write(iolog, fmt_head_1);
    (void)console::write(iolog, fmt_head_2);
    r.niter = 0;
    float statmin[4] = {9999.0f, 9999.0f, 9999.0f, 9999.0f};  // the smallest of each so far
    // An iteration's differences as tested, their spline (the low-pass
    // taken out) and its stiffness in every year.
    Vec<float> diffs(c.NYR, 0.0f), diffcurve(c.NYR, 0.0f);
    Vec<int> diffstiff(c.NYR, 0);
    w.regional.full_noted = false;

    const int e = c.o.curve.code();
    const bool unweighted = e == -2 || e == 0 || e == 1 || e == 2 || e == 6;

    for (;;) {
        ++r.niter;
        const int niter = r.niter;
        for (int unit : {iomeas, iocurv, ioindx}) {
            build_name(c, series_file_suffix("SSF", unit, c.o.iresid, c.o.ipower));
            open_empty(c, unit);
        }
        for (int unit : {iomeas, iocurv, ioindx}) write_header_line(c, unit);
        fill_columns(w, w.series.indfinal, rmiss);

        if (c.o.curve.is_regional())
            regional_branch(c);
        else
            individual_branch(c);
        for (int unit : {iomeas, iocurv, ioindx}) console::unit(unit).close(true);

        for (int k = 1; k <= 4; ++k) w.impl->biwsum.col(k).sub(1, c.NYR).fill(rmiss);
        stats::robsum(w.series.xwork, w.impl->biwsum, c.NYR, c.NS, a.crnssf.col(1), a.crnssf.col(2), a.nsamp,
                      c.o.meantype, w.impl->robsum);
        w.kept.mean0 = mean_of(a.crnssf.col(1), 1, c.NYR);
        for (int i = 1; i <= c.NYR; ++i) {
            if (a.crnssf(i, 1) < 0.0f) a.crnssf(i, 1) = 0.0f;
            w.history.hist(i, niter) = a.crnssf(i, 1);
            w.years.crnrbar(i, 1) = a.crnssf(i, 1);
        }
        const float m = mean_of(a.crnssf.col(1), after_from(c), w.kept.nafter);
        if (c.o.tweakmean == 'y') {
            for (int i = 1; i <= c.NYR; ++i) {
                a.crnssf(i, 1) = std::max(a.crnssf(i, 1) - m + 1.0f, 0.0f);
                w.history.hist(i, niter) = a.crnssf(i, 1);
            }
            // The low-replication start is held where the first iteration
            // put it, so it cannot drift from one iteration to the next.
            if (niter >= 2)
                for (int i = 1; i <= w.years.nlowrep; ++i) {
                    w.history.hist(i, niter) = w.history.hist(i, niter - 1);
                    a.crnssf(i, 1) = w.history.hist(i, niter);
                }
        }

        float stat[4];
        statistics(c, diffs, diffcurve, diffstiff, stat);
        char statmark[4];  // '*' where the statistic is the smallest so far
        for (int k = 0; k < 4; ++k) {
            if (statmin[k] > stat[k]) {
                statmin[k] = stat[k];
                statmark[k] = '*';
            } else {
                statmark[k] = ' ';
            }
            w.history.stathist(niter, k + 1) = stat[k];
        }
        auto mark = [&](int k) { return std::string_view(&statmark[k], 1); };
        (void)console::write(iolog, fmt_iter,
                             {niter, stat[0], mark(0), stat[1], mark(1), stat[2], mark(2),
                              stat[3], mark(3)});

        int col = 1;
        if (niter >= 2) {
            if (c.o.tweakmedian == 'y')
                col = unweighted ? 2 : 4;
            else
                col = unweighted ? 1 : 3;
        }
        const float convstat = w.history.stathist(niter, col);
        const float prevstat = niter >= 2 ? w.history.stathist(niter - 1, col) : 0.0f;

        w.history.converged = c.o.convtest >= convstat;
        if (w.history.converged || niter == Work::maxiter) {
            w.history.nretryend = r.nretry;
            r.nretry = 0;
            return Next::go_on;
        }
        if (niter >= 7 && convstat > prevstat) {
            if (r.nretry <= 10) {
                console::write(fmt_not_monotonic, {niter});
                (void)console::write(iolog, fmt_not_monotonic, {niter});
            }
            for (int i = 1; i <= c.NYR; ++i) a.crnssf(i, 1) = w.history.crnprev(i);
            --r.niter;
            ++r.nretry;
            if (r.nretry <= 10) return Next::return_to_caller;
            w.history.nretryend = r.nretry;
            console::write(fmt_give_up);
            console::pause(" Hit return to continue ...");
            return Next::go_on;
        }
        if (convstat > c.o.convtest) {
            for (int i = 1; i <= c.NYR; ++i) w.history.crnprev(i) = a.crnssf(i, 1);
            continue;
        }
        // The statistic is not a number: said on the console and in the log,
        // and the call ends like a finished loop, so a retry call is not
        // repeated with the same constant for ever.
        console::write(fmt_not_a_number, {niter});
        (void)console::write(iolog, fmt_not_a_number, {niter});
        w.history.nretryend = r.nretry;
        r.nretry = 0;
        return Next::go_on;
    }
}

}  // namespace engine::detail

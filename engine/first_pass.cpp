// The start of an engine call: its entry, the mean segment length and tree
// age of every year, the base name of the result files, the first-pass
// series files and the first-pass curve and indices of every series.
#include <algorithm>
#include <string>
#include <vector>

#include "console/stop.h"
#include "console/units.h"
#include "console/year_table.h"
#include "engine/detail.h"
#include "engine/names.h"
#include "series/coverage.h"
#include "series/file_names.h"

namespace engine::detail {

void entry(Ctx& c) {
    c.w.regional.ncurve = 0;
    c.IFY = c.s.iyrs(c.NS + 1, 1);
    c.ILY = c.s.iyrs(c.NS + 1, 2);
    c.NYR = console::years_of(c.s.iyrs, c.NS + 1);
    // Every year's mean needs at least one series: a set with uncovered
    // years (told at its span report) stops here, naming the first of them.
    const std::vector<series::YearRun> gaps = series::uncovered_years(c.s.iyrs, c.NS);
    if (!gaps.empty())
        console::stop(" No series covers the year " + std::to_string(gaps.front().first) +
                          ": the chronology needs every year covered.",
                      true);
}

void segment_means(Ctx& c) {
    Work& w = c.w;
    Mat<float>& xwork = w.impl->segwork;
    Work::Impl& m = *w.impl;
    for (int i = 1; i <= c.NS; ++i) {
        const int n = c.len(i), o = c.offset(i);
        w.series.serlen(i) = n;
        // The storage outlives the call: what an earlier set left in the
        // years outside this series' is cleared first.
        xwork.col(i).sub(1, c.NYR).fill(rmiss);
        for (int j = 1; j <= n; ++j) xwork(o + j, i) = static_cast<float>(n);
    }
    auto clear_summary = [&] {
        for (int k = 1; k <= 4; ++k) w.impl->biwsum.col(k).sub(1, c.NYR).fill(rmiss);
    };
    clear_summary();
    stats::robsum(xwork, w.impl->biwsum, c.NYR, c.NS, w.years.segmean, m.scale, c.a.nsamp, 1, m.robsum);

    for (int i = 1; i <= c.NS; ++i) {
        const int n = c.len(i), o = c.offset(i);
        for (int j = 1; j <= n; ++j) xwork(o + j, i) = static_cast<float>(j);
    }
    clear_summary();
    stats::robsum(xwork, w.impl->biwsum, c.NYR, c.NS, w.years.agemean, m.scale, c.a.nsamp, 1, m.robsum);

    if (c.o.rcsflag == 0 && c.r.nretry == 0) {
        const Vec<float> zero(c.NYR, 0.0f);
        plot_years(c,
                   chart_text("Mean Segment Length And Mean Tree Age", "Years", "Years",
                              " Mean Segment Length", "Mean Approx Tree Age"),
                   w.years.segmean, w.years.agemean, zero, 1, 1, 0);
    }
}

void base_name(Ctx& c) { c.w.impl->base = series::file_base(c.s.fname); }

void open_first_pass_files(Ctx& c) {
    const bool with_index = c.o.curve.code() != 0;
    for (int unit : {iomeas, iocurv, ioindx}) {
        if (unit == ioindx && !with_index) continue;
        build_name(c, series_file_suffix("STD", unit, c.o.iresid, c.o.ipower));
        open_empty(c, unit);
        write_header_line(c, unit);
    }
}

void first_pass_series(Ctx& c) {
    Work& w = c.w;
    const bool regional = c.o.curve.is_regional();
    const int code0 = c.r.curve.code() == 0 ? 6 : c.r.curve.code();
    const int mode = c.o.iresid != 0 ? 2 : 1;
    const bool first_pass = c.r.nretry == 0;
    // The index file exists only when the call began with a curve (the
    // raw-data average has no indices of its own).
    const bool index_file = c.o.curve.code() != 0;
    const float addconst = c.addconst;

    long long cells = 0;
    for (int i = 1; i <= c.NS; ++i) cells += c.len(i);

    auto body = [&](int i, Work::Scratch& s) {
        const int n = c.len(i), nfit = n;
        for (int j = 1; j <= n; ++j) s.y(j) = c.s.xdata(j, i);
        w.series.sermean(i) = mean_of(s.y, 1, n);
        w.series.optser(i, 1) = code0;
        w.series.optser(i, 2) = code0;
        w.series.floorhit(i, 1) = 0;
        w.series.floorhit(i, 2) = 0;

        Span<float> curve = s.curve;
        int o = 0;
        if (!regional) {
            stats::CurveCode code = stats::curve_code(w.series.optser(i, 2));
            stats::curvefits(s.y, s.curve, n, nfit, c.s.ids(i), code, c.o.alpha, c.o.stiff,
                             c.o.endopt, s.fit);
            w.series.optser(i, 2) = stats::value(code);
            const float floor = c.s.curvemin(i);
            for (int j = 1; j <= n; ++j) {
                if (s.curve(j) < floor) {
                    s.curve(j) = floor;
                    if (j == 1) w.series.floorhit(i, 2) = i;
                }
            }
        } else {
            curve = w.regional.fRC;  // the fitted regional curve by biological age
            o = c.s.pith(i);
        }

        for (int j = 1; j <= n; ++j) {
            s.crv(j) = curve(o + j);
            s.raw(j) = s.y(j);
            if (c.r.curve.code() == 0) s.ind(j) = s.y(j);
        }
        if (c.r.curve.code() != 0) stats::calind(s.raw, s.crv, s.ind, n, mode);
        for (int j = 1; j <= n; ++j) {
            w.series.rawfirst(j, i) = s.y(j) - addconst;
            w.series.crvfirst(j, i) = curve(o + j) - addconst;
            w.series.indfirst(j, i) = s.ind(j);
            c.w.series.xwork(j, i) = s.ind(j);
        }
        if (!first_pass) return;
        write_series(c, iomeas, i, w.series.rawfirst.col(i), n, "stdraw", s);
        write_series(c, iocurv, i, w.series.crvfirst.col(i), n, "stdcrv", s);
        if (c.r.curve.code() != 0 && index_file)
            write_series(c, ioindx, i, w.series.indfirst.col(i), n, "stdind", s);
        float m = 0.0f, sd = 0.0f;
        mean_sd_of(s.ind, 1, n, m, sd);
        w.kept.indsd(i) = sd;
    };
    for_each_series(w, c.NS, cells, body);

    if (regional) {
        const Text title(35, "Initial RC and MVF fit");
        c.ch.plt2(c.w.series.xwork, c.NS, c.s.iyrs, rmiss, title);
    }
    for (int unit : {iomeas, iocurv, ioindx})
        if (console::unit(unit).is_open()) console::unit(unit).close(true);
}

}  // namespace engine::detail

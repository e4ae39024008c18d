// The start of an engine call: its entry, the mean segment length and tree
// age of every year, the opening of a pass's series files and the
// first-pass curve and indices of every series.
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

// Row NS + 1 of iyrs holds the first and last year of the whole set, after the rows of the NS
// series. IFY from it is the origin of every calendar row.
CallSet entry(Series& s) {
    CallSet c{.s = s, .NS = s.NS};
    c.IFY = s.iyrs(c.NS + 1, 1);
    c.ILY = s.iyrs(c.NS + 1, 2);
    c.NYR = console::years_of(s.iyrs, c.NS + 1);
    // Every year's mean needs at least one series: a set with uncovered
    // years (told at its span report) stops here, naming the first of them.
    const std::vector<series::YearRun> gaps = series::uncovered_years(s.iyrs, c.NS);
    // front() needs a non-empty list, so the message is built only inside this test.
    if (!gaps.empty())
        console::stop(" No series covers the year " + std::to_string(gaps.front().first) +
                          ": the chronology needs every year covered.",
                      true);
    return c;
}

// Averages two made-up tables by calendar year instead of measurements: first each ring holds its
// series' length, then its own ring number. A series of 3 rings at offset 2 fills rows 3 to 5 with
// 3, 3, 3 and then with 1, 2, 3.
void segment_means(const CallSet& c, bool chart, Work::YearTables& years, Vec<int>& nsamp,
                   Work::Impl& m, Charts& ch) {
    Mat<float>& xwork = m.segwork;
    for (int i = 1; i <= c.NS; ++i) {
        const int n = c.len(i), o = c.offset(i);
        // The storage outlives the call: what an earlier set left in the
        // years outside this series' is cleared first.
        xwork.col(i).sub(1, c.NYR).fill(rmiss);
        for (int j = 1; j <= n; ++j) xwork(o + j, i) = static_cast<float>(n);
    }
    stats::robsum(xwork, m.biwsum, c.NYR, c.NS, years.segmean, m.scale, nsamp, 1, m.robsum);

    // Writes the very cells of the first fill, so the missing marks around each series need no
    // second clearing. Ring numbers start at 1 in every series; the pith offset is not added.
    for (int i = 1; i <= c.NS; ++i) {
        const int n = c.len(i), o = c.offset(i);
        for (int j = 1; j <= n; ++j) xwork(o + j, i) = static_cast<float>(j);
    }
    stats::robsum(xwork, m.biwsum, c.NYR, c.NS, years.agemean, m.scale, nsamp, 1, m.robsum);

    if (chart) {
        const Vec<float> zero(c.NYR, 0.0f);
        plot_years(ch, c,
                   chart_text("Mean Segment Length And Mean Tree Age", "Years", "Years",
                              " Mean Segment Length", "Mean Approx Tree Age"),
                   years.segmean, years.agemean, zero, 1, 1, 0);
    }
}

// Opens the three files of a pass and gives each its header line. Without with_index the index
// unit stays unopened, so whoever closes the units must allow for that.
void open_series_files(std::string_view base, std::string_view pass, const Text& header,
                       int iresid, int ipower, bool with_index) {
    for (int unit : {iomeas, iocurv, ioindx}) {
        if (unit == ioindx && !with_index) continue;
        open_empty(unit, result_name(base, series_file_suffix(pass, unit, iresid, ipower)));
        write_header_line(unit, header);
    }
}

void first_pass_series(const CallSet& c, const Options& o, CurveChoice curve,
                       const PassState& pass, const Work::RegionalStore& rc,
                       Work::SeriesTables& t, Work::Kept& kept, Work::Impl& m, Charts& ch) {
    const bool regional = curve.is_regional();
    const bool raw_average = curve.is_raw_average();
    // The code is that of the curves the iteration will fit, which for a raw-data average differs
    // from the choice passed in.
    const int code0 = curve.signal_free().code();
    const int mode = o.iresid != 0 ? 2 : 1;
    const bool first_pass = pass.nretry == 0;
    const float addconst = pass.addconst;

    long long cells = 0;
    for (int i = 1; i <= c.NS; ++i) cells += c.len(i);

    // Runs once per series and writes only that series' row or column of the tables, with its
    // working arrays in s.
    auto body = [&](int i, Work::Scratch& s) {
        const int n = c.len(i), nfit = n;
        for (int j = 1; j <= n; ++j) s.y(j) = c.s.xdata(j, i);
        t.sermean(i) = mean_of(s.y, 1, n);
        t.optser(i, 1) = code0;
        t.optser(i, 2) = code0;
        // Zero means no hit; the series' own number is stored when the floor raised its first
        // curve value.
        t.floorhit(i, 1) = 0;
        t.floorhit(i, 2) = 0;

        Span<const float> curve_values = s.curve;
        int off = 0;
        if (!regional) {
            stats::CurveCode code = stats::curve_code(t.optser(i, 2));
            stats::curvefits(s.y, s.curve, n, nfit, c.s.ids(i), code, o.alpha, o.stiff,
                             o.endopt, s.fit);
            // The fit may fall back to another curve, so column 2 takes the code it ended with
            // while column 1 keeps the one asked for.
            t.optser(i, 2) = stats::value(code);
            const float floor = c.s.curvemin(i);
            for (int j = 1; j <= n; ++j) {
                if (s.curve(j) < floor) {
                    s.curve(j) = floor;
                    if (j == 1) t.floorhit(i, 2) = i;
                }
            }
        } else {
            // Ring j reads the curve at pith + j: with a pith offset of 4, ring 1 takes fRC(5).
            // The floor above is not applied to this shared curve.
            curve_values = rc.fRC;  // the fitted regional curve by biological age
            off = c.s.pith(i);
        }

        for (int j = 1; j <= n; ++j) {
            s.crv(j) = curve_values(off + j);
            s.raw(j) = s.y(j);
            if (raw_average) s.ind(j) = s.y(j);
        }
        // For a raw-data average the indices are already the measurements, copied in the loop
        // above.
        if (!raw_average) stats::calind(s.raw, s.crv, s.ind, n, mode);
        for (int j = 1; j <= n; ++j) {
            // The added constant is taken out of measurements and curve for output only; the
            // indices were computed with it and stay as they are.
            t.rawfirst(j, i) = s.y(j) - addconst;
            t.crvfirst(j, i) = curve_values(off + j) - addconst;
            t.indfirst(j, i) = s.ind(j);
            t.xwork(j, i) = s.ind(j);
        }
        // A retry ends here for this series: it writes no files and leaves indsd at the first
        // pass's spread, to which the iteration rescales a retry's indices.
        if (!first_pass) return;
        write_series(c, iomeas, i, t.rawfirst.col(i), n, "stdraw", s);
        write_series(c, iocurv, i, t.crvfirst.col(i), n, "stdcrv", s);
        if (!raw_average) write_series(c, ioindx, i, t.indfirst.col(i), n, "stdind", s);
        float mean = 0.0f, sd = 0.0f;
        mean_sd_of(s.ind, 1, n, mean, sd);
        kept.indsd(i) = sd;
    };
    for_each_series(m, c.NS, cells, body);

    // Must come before first_chronology moves xwork to calendar rows; here it is still in ring
    // order.
    if (regional) {
        const Text title(35, "Initial RC and MVF fit");
        ch.plt2(t.xwork, c.NS, c.s.iyrs, rmiss, title);
    }
    for (int unit : {iomeas, iocurv, ioindx})
        if (console::unit(unit).is_open()) console::unit(unit).close(true);
}

}  // namespace engine::detail

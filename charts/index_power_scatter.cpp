/*
 * Computes the points and axis ranges of three charts with fixed axis labels and draws them with
 * PLplot. The chart functions share one order of work: cut the counts to the arrays, find the
 * ranges, report the values left out, then give detail::show a lambda with the drawing calls. The
 * lambdas capture locals by reference, so they are valid only until the chart function returns.
 * They set layout, colour and pen width themselves, so a replot does not depend on what was drawn
 * before.
 */
#include "charts/index_power_scatter.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "charts/frame.h"
#include "console/console.h"
#include "console/format.h"

namespace charts {

using detail::kBlack;
using detail::kBlue;
using detail::kRed;
using detail::console_title;
using detail::plot_text;

namespace {

// Stands in for a power without a logarithm, so that the log arrays keep one entry per frequency
// row.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

// The longest run of years an average line is drawn over; the year table of
// a loaded set spans far less.
constexpr long long kMaxYears = 1000000;

// v rounded to 6 significant digits (a value without digits as it is).
float six_digits(float v) {
    // Infinities and NaN have no digits to round, so they skip the trip through text.
    if (!std::isfinite(v)) return v;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v));
    return std::strtof(buf, nullptr);
}

// The rows series j spans, cut to the matrix's rows.
int span_rows(const console::Mat<float>& xwork, const console::Mat<int>& iyrs, int j) {
    // Worked out in long long so that extreme years cannot overflow int. Years 1900 to 1950 give
    // 51 rows; a last year before the first gives 0 or less and is cut to 0.
    const long long len = static_cast<long long>(iyrs(j, 2)) - iyrs(j, 1) + 1;
    return static_cast<int>(std::clamp<long long>(len, 0, xwork.rows()));
}

// The smallest of the five array sizes bounds the group number, so a group index up to this count
// is valid in xs, ys, slope, icept and npt alike.
int group_count(const ScatpltArgs& s) {
    return std::clamp(
        s.ngrp, 0,
        std::min({s.xs.cols(), s.ys.cols(), s.slope.size(), s.icept.size(), s.npt.size()}));
}

}  // namespace

void plt2(const console::Mat<float>& xwork, int ns, const console::Mat<int>& iyrs, float rmiss) {
    ns = std::clamp(ns, 0, std::min(iyrs.rows(), xwork.cols()));
    // The inverted start values survive when there are no series. The span below is then -9999 -
    // 9999 + 1 = -19997, which is cut to 0 years.
    int xmin = 9999;
    int xmax = -9999;
    detail::Extent e{9999.0f, -9999.0f};
    std::vector<int> rows(static_cast<std::size_t>(ns));
    for (int j = 1; j <= ns; ++j) {
        xmin = std::min(xmin, iyrs(j, 1));
        xmax = std::max(xmax, iyrs(j, 2));
        const int r = span_rows(xwork, iyrs, j);
        rows[static_cast<std::size_t>(j - 1)] = r;
        // rmiss is kept out of the y range only; the series lines and the averages still take such
        // values in.
        for (int m = 1; m <= r; ++m)
            if (xwork(m, j) != rmiss) e.add(xwork(m, j));
    }
    detail::report_left_out(e.left_out);
    const Range x = detail::usable_range(xmin, xmax, ns > 0, 1.0);
    const Range y = e.range();

    // The cap bounds the memory taken by the year axis and the averages when the year table holds
    // extreme years.
    const long long span =
        std::clamp<long long>(static_cast<long long>(xmax) - xmin + 1, 0, kMaxYears);
    const int nyears = static_cast<int>(span);
    const std::vector<double> years = detail::year_axis(xmin, nyears);
    const std::vector<double> average = detail::plt2_average(xwork, ns, iyrs, xmin, nyears);

    std::vector<double> sx;
    std::vector<double> sy;
    const detail::Drawing draw = [&] {
        plcol0(kBlack);
        plssub(1, 2);
        plwidth(1);
        detail::env(x.lo, x.hi, y.lo, y.hi, detail::kAxesGrid, detail::XAxis::whole_numbers);
        pllab("Calendar Year", "Y", "First Detrending");
        plcol0(kRed);
        for (int j = 1; j <= ns; ++j) {
            // Reuses the row count the range was built from, so the line and the range cover the
            // same rows.
            const int r = rows[static_cast<std::size_t>(j - 1)];
            sx = detail::year_axis(iyrs(j, 1), r);
            sy = detail::to_double(xwork.col(j), r);
            detail::line(sx, sy);
        }
        // The series loop leaves the pen red; without this reset the second panel's frame and
        // labels would be red too.
        plcol0(kBlack);
        plwidth(1);
        detail::env(x.lo, x.hi, y.lo, y.hi, detail::kAxesGrid, detail::XAxis::whole_numbers);
        pllab("Calendar Year", "Y", "Average Indices");
        plcol0(kRed);
        detail::line(years, average);
    };
    detail::show(draw, {.title = "First Detrending and Average Indices", .file = "fig11.ps"});
}

void plt6(int ncol, int nf, const console::Mat<float>& spec, const console::Text& lega,
          const console::Text& legb) {
    nf = std::clamp(nf, 0, spec.rows());
    // ncol limits the y range, not the drawing: with ncol 2, column 3 is still drawn but has no
    // say in the range.
    ncol = std::clamp(ncol, 1, spec.cols());
    detail::Extent freq_extent{999.0f, -999.0f};
    std::vector<double> freq(static_cast<std::size_t>(nf));
    for (int i = 1; i <= nf; ++i) {
        freq[static_cast<std::size_t>(i - 1)] = spec(i, 1);
        freq_extent.add(spec(i, 1));
    }
    // log10 of columns 2 and 3, in single precision; powers of 0 or below
    // (and values that are not numbers) have none and are left out.
    detail::Extent log_extent{999.0f, -999.0f};
    int no_log = 0;
    std::vector<double> logs[2];
    for (int j = 2; j <= 3; ++j) {
        std::vector<double>& lg = logs[j - 2];
        // Starting from gaps keeps entry i - 1 paired with row i of the frequencies, whichever
        // rows are skipped below. A column that spec does not have stays all gaps.
        lg.assign(static_cast<std::size_t>(nf), kGap);
        if (j > spec.cols()) continue;
        for (int i = 1; i <= nf; ++i) {
            const float p = spec(i, j);
            // Written as !(p > 0) so that NaN, for which every ordered comparison is false, is
            // caught here as well as 0 and negative powers.
            if (!(p > 0.0f) || !std::isfinite(p)) {
                ++no_log;
                continue;
            }
            // The factor is 1 / ln(10): a power of 100 gives 4.60517 * 0.4342945, about 2.
            const float v = std::log(p) * 0.4342945f;
            lg[static_cast<std::size_t>(i - 1)] = v;
            if (j <= ncol) log_extent.add(v);
        }
    }
    detail::report_left_out(freq_extent.left_out);
    if (no_log > 0)
        console::write_line(" " + std::to_string(no_log) +
                            " power values without a logarithm (0 or below, or not numbers) are "
                            "left out of the chart.");
    const Range x = freq_extent.range();
    const Range y = log_extent.range();

    const std::string ta = plot_text(lega.str());
    const std::string tb = plot_text(legb.str());
    const detail::Drawing draw = [&] {
        plssub(1, 1);
        plwidth(1);
        plcol0(kBlack);
        detail::env(x.lo, x.hi, y.lo, y.hi, detail::kAxesLogY, detail::XAxis::values);
        pllab("Frequency (cycles/yr.)", "log10 Power", "");
        // Legends side by side just above the top edge of the frame.
        plcol0(kBlue);
        // With "rv" the text runs horizontally, placed from the right edge. The negative distance,
        // in character heights, moves its start left into the chart, and 1.065 is the height as a
        // fraction of that edge, just over the top.
        plmtex("rv", -43.25, 1.065, 0.0, ta.c_str());
        detail::line(freq, logs[0]);
        plcol0(kRed);
        plmtex("rv", -19.25, 1.065, 0.0, tb.c_str());
        detail::line(freq, logs[1]);
    };
    detail::show(draw, {.title = console_title(lega.str()) + " and " + console_title(legb.str()),
                        .file = "fig1b.ps"});
}

namespace detail {

std::vector<double> plt2_average(const console::Mat<float>& xwork, int ns,
                                 const console::Mat<int>& iyrs, int first_year, int nyears) {
    ns = std::clamp(ns, 0, std::min(iyrs.rows(), xwork.cols()));
    nyears = std::max(nyears, 0);
    // Every value of the spans covering a year counts, summed series by series.
    std::vector<float> sum(static_cast<std::size_t>(nyears), 0.0f);
    // Counts the values per year separately, since series start and end in different years.
    std::vector<int> count(static_cast<std::size_t>(nyears), 0);
    for (int j = 1; j <= ns; ++j) {
        const int rows = span_rows(xwork, iyrs, j);
        for (int m = 1; m <= rows; ++m) {
            // Offset from first_year: with first_year 1900, row 3 of a series starting in 1905
            // gives 1905 + 3 - 1 - 1900 = 7, the entry for 1907.
            const long long k = static_cast<long long>(iyrs(j, 1)) + m - 1 - first_year;
            if (k < 0 || k >= nyears) continue;
            // The sums are in single precision, so another order of adding could change the last
            // digits.
            sum[static_cast<std::size_t>(k)] += xwork(m, j);
            ++count[static_cast<std::size_t>(k)];
        }
    }
    // Years with a count of 0 keep this 0.0, which also avoids dividing by zero.
    std::vector<double> average(static_cast<std::size_t>(nyears), 0.0);
    for (std::size_t k = 0; k < average.size(); ++k)
        if (count[k] > 0) average[k] = sum[k] / static_cast<float>(count[k]);
    return average;
}

Window scatplt_window(const ScatpltArgs& s) {
    const int ngrp = group_count(s);
    const int max_rows = std::min(s.xs.rows(), s.ys.rows());
    detail::Extent x{9999.0f, -9999.0f};
    detail::Extent y{9999.0f, -9999.0f};
    for (int g = 1; g <= ngrp; ++g)
        for (int k = 1; k <= std::clamp(s.npt(g), 0, max_rows); ++k) {
            x.add(s.xs(k, g));
            y.add(s.ys(k, g));
        }
    // The margins are added before usable_range: y values from 0.2 to 2.0 give -0.8 to 3.5.
    // Without points, y.any is false and tells usable_range that the limits are only start values.
    return {x.range(), detail::usable_range(y.lo - 1.0f, y.hi + 1.5f, y.any)};
}

console::Text scatplt_title(float a, float b, float rho) {
    // A free-form record of the equation. Numbers that need many digits
    // would overflow the 55 characters; they are then shown to 6
    // significant digits, which always fit.
    console::Text title(55);
    if (console::write_list_text(title, {"Y=", a, " + ", b, "(x)  Rho= ", rho}) !=
        console::WriteStatus::ok)
        (void)console::write_list_text(
            title, {"Y=", six_digits(a), " + ", six_digits(b), "(x)  Rho= ", six_digits(rho)});
    return title;
}

}  // namespace detail

void scatplt(const ScatpltArgs& s) {
    const int ngrp = group_count(s);
    const int max_rows = std::min(s.xs.rows(), s.ys.rows());
    const Window w = detail::scatplt_window(s);
    int left_out = 0;
    // Counts coordinates, not points: a point whose x and y are both not finite adds 2.
    for (int g = 1; g <= ngrp; ++g)
        for (int k = 1; k <= std::clamp(s.npt(g), 0, max_rows); ++k)
            left_out += (std::isfinite(s.xs(k, g)) ? 0 : 1) + (std::isfinite(s.ys(k, g)) ? 0 : 1);
    detail::report_left_out(left_out);
    const std::string title = plot_text(detail::scatplt_title(s.a, s.b, s.rho).str());

    std::vector<double> gx;
    std::vector<double> gy;
    std::vector<double> fit;
    const detail::Drawing draw = [&] {
        plssub(1, 1);
        plwidth(1);
        plcol0(kBlack);
        detail::env(w.x.lo, w.x.hi, w.y.lo, w.y.hi, detail::kAxesGrid, detail::XAxis::values);
        pllab("log(LEVEL)", "log(SPREAD)", title.c_str());
        for (int g = 1; g <= ngrp; ++g) {
            const int n = std::clamp(s.npt(g), 0, max_rows);
            gx = detail::to_double(s.xs.col(g), n);
            gy = detail::to_double(s.ys.col(g), n);
            // fit is shared by all groups, so it is resized for each one to match its x values.
            fit.resize(gx.size());
            // The fit is evaluated at the group's own x values: slope 0.5 and intercept 1 give 2
            // at x = 2. The x values need no sorting, as the results lie on one straight line.
            for (int k = 1; k <= n; ++k)
                fit[static_cast<std::size_t>(k - 1)] = s.slope(g) * s.xs(k, g) + s.icept(g);
            plcol0(kBlue);
            plwidth(2);
            detail::points(gx, gy, 1);
            plcol0(kRed);
            detail::line(gx, fit);
        }
    };
    detail::show(draw, {.title = console_title(detail::scatplt_title(s.a, s.b, s.rho).str()),
                        .file = "fig1b.ps"});
}

}  // namespace charts

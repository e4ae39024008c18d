/*
 * Draws charts of yearly series: a pair of series, one matrix whose columns share a first year, or
 * two matrices whose columns have their own year spans, with an optional reference curve. Each
 * chart function first fixes its window and counts the non-finite values, then wraps the plotting
 * calls in a drawing. That drawing can run again for a save or replot, so it sets colours, widths
 * and text size itself and captures locals by reference, which holds because it runs before the
 * chart function returns. Values reach the library through detail::line, which breaks at
 * non-finite points and clips to the window.
 */
#include "charts/generic.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "charts/frame.h"
#include "console/capacity.h"
#include "console/convert.h"

namespace charts {

using detail::kBlack;
using detail::kBlue;
using detail::kRed;
using detail::plot_text;

namespace {

// Title inside the frame near its top; legends one and three quarter text
// lines under it.
constexpr double kTitleLine = -35.5;
constexpr double kLegendLine = -33.75;

// The start values of the general charts' ranges.
detail::Extent extent() {
    // Inverted on purpose, so the first value below 100000 and above -100000 replaces both ends;
    // if nothing is added, any stays false and the range becomes 0 to 1.
    return {100000.0f, -100000.0f};
}

// The shorter series limits the count, so both can be indexed up to it; a negative n gives 0.
int plot1_count(const Plot1Args& a) {
    return std::clamp(a.n, 0, std::min(a.ya.size(), a.yb.size()));
}
// The first element alone decides: an empty span or a leading noref means there is no reference.
bool has_reference(console::Span<const float> r) {
    return r.size() >= 1 && r(1) != noref;
}

// A single year is widened by one on each side, so 1900 to 1900 becomes 1899 to 1901. With a count
// of 0, last is first - 1 and the swapped ends still give a valid axis.
Range year_range(long long first, long long last, bool any) {
    return detail::usable_range(static_cast<double>(first), static_cast<double>(last), any, 1.0);
}

// The rows series j of linguine2 spans, cut to the matrices' rows.
int linguine2_rows(const Linguine2Args& a, int j) {
    // Widened before subtracting so extreme years cannot overflow int. Years 1500 to 1579 give 80
    // rows; a last year before the first gives 0 after the clamp.
    const long long len = static_cast<long long>(a.iyrs(j, 2)) - a.iyrs(j, 1) + 1;
    return static_cast<int>(std::clamp<long long>(len, 0, std::min(a.xa.rows(), a.xb.rows())));
}
// A series needs a row in iyrs and a column in both matrices, so the smallest of the three caps
// nser.
int linguine2_count(const Linguine2Args& a) {
    return std::clamp(a.nser, 0, std::min({a.iyrs.rows(), a.xa.cols(), a.xb.cols()}));
}

// Text that starts after the fifth character does not count, so such a legend is treated as blank.
bool first_five_blank(const console::Text& t) {
    const int n = std::min(5, t.len());
    return n == 0 || t.sub(1, n).find_first_not_of(' ') == std::string_view::npos;
}

void general_labels(const console::Text& xlab, const console::Text& ylab,
                    const console::Text& ctitle) {
    plfont(1);
    plwidth(1);
    // The library's own title slot stays empty because the title is written inside the frame by
    // the next call, where a negative distance from the bottom edge points inwards.
    pllab(plot_text(xlab.str()).c_str(), plot_text(ylab.str()).c_str(), "");
    plmtex("b", kTitleLine, 0.5, 0.5, plot_text(ctitle.str()).c_str());
}

void legend(const console::Text& t, double pos) {
    plmtex("b", kLegendLine, pos, 0.0, plot_text(t.str()).c_str());
}

void pen(int width) {
    plwidth(std::clamp(width, 0, 20));
}

void frame_of(const Window& w) {
    detail::env(w.x.lo, w.x.hi, w.y.lo, w.y.hi, detail::kAxesBox, detail::XAxis::whole_numbers);
}

// The frame, labels and title of spaghetti and linguine2, leaving solid
// lines of width 1 in black.
void general_frame(const Window& w, const console::Text& xlab, const console::Text& ylab,
                   const console::Text& ctitle) {
    plcol0(kBlack);
    plwidth(1);
    plssub(1, 1);
    plschr(0.0, detail::kGeneralTextScale);
    frame_of(w);
    general_labels(xlab, ylab, ctitle);
    pllsty(detail::kSolid);
}

}  // namespace

namespace detail {

// The order of the steps matters: the epsref ceiling of 1 goes in before the margin is worked out,
// and the zero floor after it, so the floor is exactly 0. Values from 3 to 47 span 44, giving a
// margin of 4 and a window of -1 to 51, or 0 to 51 when widc is 0.
Window plot1_window(const Plot1Args& a) {
    const int n = plot1_count(a);
    // Every value of both series counts (the reference does not).
    detail::Extent e = extent();
    for (int k = 1; k <= n; ++k) {
        e.add(a.ya(k));
        e.add(a.yb(k));
    }
    float ymin = e.lo;
    float ymax = e.hi;
    if (a.yc.size() >= 1 && a.yc(1) == epsref) ymax = 1.0f;
    // A tenth of the range's whole units: a range below 10 gets none (nor
    // does one too wide for an integer).
    int whole = 0;
    if (!console::trunc_int(ymax - ymin, whole)) whole = 0;
    const float margin = static_cast<float>(whole / 10);
    ymax += margin;
    ymin -= margin;
    if (a.widc == 0) ymin = 0.0f;
    return {year_range(a.iyr1, static_cast<long long>(a.iyr1) + n - 1, true),
            usable_range(ymin, ymax, e.any)};
}

// Missing values are kept out of the range, and so is the reference, which is clipped where it
// leaves the window. Values from 0 to 2 get a margin of 0.1 and a window of -0.1 to 2.1.
Window spaghetti_window(const SpaghettiArgs& a) {
    const int n = std::clamp(a.n, 0, a.x.rows());
    const int nser = std::clamp(a.nser, 0, a.x.cols());
    detail::Extent e = extent();
    for (int j = 1; j <= nser; ++j)
        for (int k = 1; k <= n; ++k)
            if (a.x(k, j) != console::rmiss) e.add(a.x(k, j));
    const float margin = (e.hi - e.lo) / 20.0f;
    return {year_range(a.iyr1, static_cast<long long>(a.iyr1) + n - 1, true),
            usable_range(e.lo - margin, e.hi + margin, e.any)};
}

// The year axis covers the spans given in iyrs, even where the matrices hold fewer rows.
Window linguine2_window(const Linguine2Args& a) {
    const int nser = linguine2_count(a);
    detail::Extent years = extent();
    detail::Extent e = extent();
    for (int j = 1; j <= nser; ++j) {
        years.add(static_cast<float>(a.iyrs(j, 1)));
        years.add(static_cast<float>(a.iyrs(j, 2)));
        for (int m = 1; m <= linguine2_rows(a, j); ++m) {
            if (a.xa(m, j) != console::rmiss) e.add(a.xa(m, j));
            if (a.xb(m, j) != console::rmiss) e.add(a.xb(m, j));
        }
    }
    const float margin = (e.hi - e.lo) / 10.0f;
    // The margin may not push the bottom below zero: values from 0.1 to 2.1 would start at -0.1
    // and start at 0 instead. Negative data are cut off at the frame.
    float ylow = e.lo - margin;
    if (ylow < 0.0f) ylow = 0.0f;
    return {years.range(1.0), usable_range(ylow, e.hi + margin, e.any)};
}

}  // namespace detail

void plot1(const Plot1Args& a) {
    const int n = plot1_count(a);
    const Window w = detail::plot1_window(a);
    const std::vector<double> years = detail::year_axis(a.iyr1, n);
    const std::vector<double> ya = detail::to_double(a.ya, n);
    const std::vector<double> yb = detail::to_double(a.yb, n);
    const bool has_ref = has_reference(a.yc);
    const bool eps_line = has_ref && a.yc(1) == epsref;
    // The copy may be shorter than n when yc is, so the drawing pairs it with the same number of
    // leading years.
    const std::vector<double> yc = detail::to_double(a.yc, has_ref ? n : 0);
    detail::report_left_out(detail::count_non_finite(ya) + detail::count_non_finite(yb) +
                            detail::count_non_finite(yc));

    const detail::Drawing draw = [&] {
        plssub(1, 1);
        plschr(0.0, detail::kGeneralTextScale);
        plcol0(kBlack);
        frame_of(w);
        // Drawn first so that both series lie on top of it.
        if (has_ref) {
            pen(a.widc);
            if (eps_line) pllsty(detail::kShortDashes);
            detail::line(std::span(years).first(yc.size()), yc);
        }
        general_labels(a.xlab, a.ylab, a.ctitle);
        // Ends the dashes an epsref reference may have set; otherwise both series would be dashed
        // too.
        pllsty(detail::kSolid);
        plcol0(kBlue);
        pen(a.wida);
        detail::line(years, ya);
        // Back to a thin pen before the legend, which takes the current colour and so matches its
        // curve.
        plwidth(1);
        if (!first_five_blank(a.lega)) legend(a.lega, 0.06);
        plcol0(kRed);
        pen(a.widb);
        detail::line(years, yb);
        plwidth(1);
        if (!first_five_blank(a.legb)) legend(a.legb, 0.55);
    };
    detail::show(draw, detail::title_chart_name(a.ctitle));
}

void spaghetti(const SpaghettiArgs& a) {
    const int n = std::clamp(a.n, 0, a.x.rows());
    const int nser = std::clamp(a.nser, 0, a.x.cols());
    const Window w = detail::spaghetti_window(a);
    const std::vector<double> years = detail::year_axis(a.iyr1, n);
    const bool has_ref = has_reference(a.yref);
    const std::vector<double> yref = detail::to_double(a.yref, has_ref ? n : 0);
    int left_out = detail::count_non_finite(yref);
    for (int j = 1; j <= nser; ++j)
        for (int k = 1; k <= n; ++k) left_out += std::isfinite(a.x(k, j)) ? 0 : 1;
    detail::report_left_out(left_out);

    // One buffer, refilled for each series, serves all passes of the drawing.
    std::vector<double> column(static_cast<std::size_t>(n));
    const detail::Drawing draw = [&] {
        general_frame(w, a.xlab, a.ylab, a.ctitle);
        if (has_ref) detail::line(std::span(years).first(yref.size()), yref);
        for (int j = 1; j <= nser; ++j) {
            // With five series the first is blue, the last red and the three between black; a lone
            // series is blue, since the first test wins.
            plcol0(j == 1 ? kBlue : (j == nser ? kRed : kBlack));
            for (int k = 1; k <= n; ++k) column[static_cast<std::size_t>(k - 1)] = a.x(k, j);
            detail::line(years, column);
        }
        plcol0(kBlue);
        legend(a.lega, 0.19);
        plcol0(kRed);
        legend(a.legb, 0.55);
    };
    detail::show(draw, detail::title_chart_name(a.ctitle));
}

void linguine2(const Linguine2Args& a) {
    const int nser = linguine2_count(a);
    const Window w = detail::linguine2_window(a);
    int left_out = 0;
    for (int j = 1; j <= nser; ++j)
        for (int m = 1; m <= linguine2_rows(a, j); ++m)
            left_out += (std::isfinite(a.xa(m, j)) ? 0 : 1) + (std::isfinite(a.xb(m, j)) ? 0 : 1);

    // The reference runs over the years of row nser + 1 of iyrs.
    std::vector<double> ref_years;
    std::vector<double> yref;
    // The extra row may not exist when iyrs is just large enough for the series; the vectors then
    // stay empty and detail::line draws nothing.
    if (nser + 1 <= a.iyrs.rows() && has_reference(a.yref)) {
        const long long len = static_cast<long long>(a.iyrs(nser + 1, 2)) - a.iyrs(nser + 1, 1) + 1;
        const int m = static_cast<int>(std::clamp<long long>(len, 0, a.yref.size()));
        ref_years = detail::year_axis(a.iyrs(nser + 1, 1), m);
        yref = detail::to_double(a.yref, m);
        left_out += detail::count_non_finite(yref);
    }
    detail::report_left_out(left_out);

    std::vector<double> years;
    std::vector<double> values;
    // Row 1 of a column is that series' own first year, so the year axis is rebuilt for each one.
    auto draw_set = [&](const console::Mat<float>& set) {
        for (int j = 1; j <= nser; ++j) {
            const int rows = linguine2_rows(a, j);
            years = detail::year_axis(a.iyrs(j, 1), rows);
            values = detail::to_double(set.col(j), rows);
            detail::line(years, values);
        }
    };
    const detail::Drawing draw = [&] {
        general_frame(w, a.xlab, a.ylab, a.ctitle);
        plcol0(kBlue);
        draw_set(a.xa);
        plcol0(kRed);
        draw_set(a.xb);
        // The reference gets a heavier line over both sets, and the width returns to 1 before the
        // legends are written.
        plwidth(2);
        plcol0(kBlack);
        detail::line(ref_years, yref);
        plcol0(kBlue);
        plwidth(1);
        legend(a.lega, 0.05);
        plcol0(kRed);
        legend(a.legb, 0.72);
    };
    // This chart has no menu, so it is not offered for saving or replotting.
    detail::show_on_screen(draw);
}

}  // namespace charts

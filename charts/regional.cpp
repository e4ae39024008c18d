/*
 * Draws regional curves and their fits by biological year, singly (plt1), beside one series
 * (plt3), or from the columns of a store that holds two columns per pair (plt4 and plt5). The
 * chart functions prepare ranges, points and titles first, report values that are not finite, and
 * then pass detail::show a lambda that reads those locals by reference. plt4 and plt5 share
 * store_points, store_y_range and stored_pairs, and differ in the values they keep and in the
 * layout. Positions are 1-based, and a shift (ioff or rcshift) is added to a counter to reach the
 * array position.
 */
#include "charts/regional.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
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
using detail::within;

namespace {

// Returned by at() for positions outside an array, so that point arrays keep their full length.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

// The leading slash ends an empty record first, which puts a blank line above the message.
const console::Format kTooMany1 =
    console::Format::parse("(/1x,'Too many Regional curves to plot. Try ')");
const console::Format kTooMany2 =
    console::Format::parse("(1x,'plotting them outside this program.')");
const console::Format kTooMany3 = console::Format::parse("(1x,'Hit RETURN to Continue')");
const console::Format kPassNumber = console::Format::parse("(i3)");

// Value at 1-based position i, or a gap when i lies beyond the array.
double at(console::Span<const float> v, long long i) {
    // The bounds test is made on the long long before the cast, so a position too large for int
    // cannot wrap into the array.
    return within(i, v.size()) ? static_cast<double>(v(static_cast<int>(i))) : kGap;
}

// Value at i unless it is beyond the array or equal to the no-value marker.
bool value_at(console::Span<const float> v, long long i, float rmiss, float& out) {
    // Beyond the array out is left untouched, and for a marker it receives the marker itself, so
    // callers may use out only after a true result. NaN differs from any marker and counts as a
    // value here.
    if (!within(i, v.size())) return false;
    out = v(static_cast<int>(i));
    return out != rmiss;
}

// The text is cut before plot_text sees it, so the limit of 30 applies to the caller's characters
// and not to anything the conversion adds.
std::string first_30(const console::Text& t) {
    return plot_text(t.sub(1, std::min(30, t.len())));
}

// The same 30 characters as the console names the chart by them.
std::string first_30_title(const console::Text& t) {
    return console_title(t.sub(1, std::min(30, t.len())));
}

// The points of the stored pairs: the rows kept for each pair, their values,
// and x positions taken from the points kept for pair 1 (the stored curves
// share their rows; a later pair with more points than pair 1 places the
// extra ones at their own ages).
struct StorePoints {
    // The three vectors have equal length; entry j of each belongs to the same kept row.
    std::vector<double> x;
    std::vector<double> y1;
    std::vector<double> y2;
};

// keep is asked about the first value of a pair only, and the second value follows it. This lets
// plt4 keep zeros that plt5 drops while both use the same row and x rules.
template <typename Keep>
std::vector<StorePoints> store_points(const console::Mat<float>& rcstore, int nbio, int ncurve,
                                      int rcshift, Keep keep) {
    std::vector<StorePoints> pairs(static_cast<std::size_t>(ncurve));
    std::vector<double> own_x;
    for (int c = 1; c <= ncurve; ++c) {
        StorePoints& p = pairs[static_cast<std::size_t>(c - 1)];
        own_x.clear();
        // The limits keep rcshift + r between 1 and the number of rows. With rcshift 5, nbio 100
        // and 80 rows, r runs from 1 to 75 and reads rows 6 to 80; with rcshift -3 it starts at 4,
        // which is row 1.
        for (long long r = std::max<long long>(1, 1LL - rcshift);
             r <= std::min<long long>(nbio, static_cast<long long>(rcstore.rows()) - rcshift);
             ++r) {
            const long long row = static_cast<long long>(rcshift) + r;
            const float v1 = rcstore(static_cast<int>(row), rc_column(1, c));
            if (!keep(v1)) continue;
            own_x.push_back(static_cast<double>(row));
            p.y1.push_back(v1);
            p.y2.push_back(rcstore(static_cast<int>(row), rc_column(2, c)));
        }
        // Pair 1 must be handled first, since later pairs read its finished x. If pair 1 kept rows
        // 6, 7, 8 and pair 2 kept rows 6, 8, 9, 10, pair 2 is placed at 6, 7, 8, 10.
        const std::vector<double>& first_x = c == 1 ? own_x : pairs.front().x;
        p.x.resize(own_x.size());
        for (std::size_t j = 0; j < own_x.size(); ++j)
            p.x[j] = j < first_x.size() ? first_x[j] : own_x[j];
    }
    return pairs;
}

// A panel by biological year: frame with grid, the title, then the first
// line red (width 1) and the second blue (width 2).
void biological_year_panel(double xmax, Range y, const std::string& title,
                           std::span<const double> red_x, std::span<const double> red_y,
                           std::span<const double> blue_x, std::span<const double> blue_y) {
    // The caller chooses the page layout beforehand. The pen is left blue with width 2, so a
    // caller that draws another panel must reset both.
    plcol0(kBlack);
    plwidth(1);
    detail::env(0.0, xmax, y.lo, y.hi, detail::kAxesGrid, detail::XAxis::whole_numbers);
    pllab("Biological Year", "Y", title.c_str());
    plcol0(kRed);
    detail::line(red_x, red_y);
    plcol0(kBlue);
    plwidth(2);
    detail::line(blue_x, blue_y);
}

// Goes through the whole stored columns, as store_y_range does, so the count can include rows that
// nbio and rcshift keep out of the drawing.
int stored_non_finite(const console::Mat<float>& rcstore, int ncurve) {
    int count = 0;
    for (int c = 1; c <= ncurve; ++c)
        for (int m = 1; m <= 2; ++m) {
            const auto col = rcstore.col(rc_column(m, c));
            for (int r = 1; r <= col.size(); ++r) count += std::isfinite(col(r)) ? 0 : 1;
        }
    return count;
}

// A pair needs two columns, so a store of 7 columns holds at most 3 pairs.
int stored_pairs(const console::Mat<float>& rcstore, int ncurve) {
    return std::clamp(ncurve, 0, rcstore.cols() / 2);
}

}  // namespace

void plt1(console::Span<const float> ya, console::Span<const float> yb, int i1, int i2, float rmiss,
          const console::Text& ctitle, int ioff) {
    detail::Extent e{9999.0f, -9999.0f};
    float v = 0.0f;
    // Runs to the end of the longer array; value_at turns down positions past the shorter one.
    for (long long k = std::max(i1, 1); k <= std::min(i2, std::max(ya.size(), yb.size())); ++k) {
        if (value_at(ya, k, rmiss, v)) e.add(v);
        if (value_at(yb, k, rmiss, v)) e.add(v);
    }
    const Range y = e.range();

    // As many points from the curves' first position as the fit has values.
    int m = 0;
    // Only the number of fit values is taken from this loop; the points then run on from ioff + 1.
    // With i1 1, i2 50, ioff 10 and 60 fit values without markers, m is 50 and the points are 11
    // to 60.
    const long long shift = ioff;
    for (long long k = std::max<long long>(i1, 1 - shift);
         k <= std::min<long long>(i2, yb.size() - shift); ++k)
        if (value_at(yb, k + shift, rmiss, v)) ++m;
    std::vector<double> x(static_cast<std::size_t>(m));
    std::vector<double> curve(x.size());
    std::vector<double> fit(x.size());
    for (int j = 1; j <= m; ++j) {
        const long long pos = static_cast<long long>(j) + ioff;
        x[static_cast<std::size_t>(j - 1)] = static_cast<double>(pos);
        curve[static_cast<std::size_t>(j - 1)] = at(ya, pos);
        fit[static_cast<std::size_t>(j - 1)] = at(yb, pos);
    }
    detail::report_left_out(e.left_out);

    // Added as doubles so that a large offset cannot overflow int.
    const double xmax = static_cast<double>(ioff) + i2;
    const std::string title = first_30(ctitle);
    const detail::Drawing draw = [&] {
        plssub(1, 1);
        biological_year_panel(xmax, y, title, x, curve, x, fit);
    };
    detail::show(draw, {.title = first_30_title(ctitle), .file = "fig11.ps"});
}

void plt3(const Plt3Args& a) {
    const int i = a.i;
    // Leaves before anything is drawn and without touching iplot. The later reads of iyrs(i, 1)
    // and iyrs(i, 2) depend on this check of the row.
    if (!within(i, a.iyrs.rows())) return;
    // A series without a pith entry is treated as having an offset of 0, so its first ring is at
    // biological year 1.
    const int pith = within(i, a.pith.size()) ? a.pith(i) : 0;
    const int nxb = std::clamp(a.n, 0, a.xb.size());
    const int nxa = std::clamp(a.n, 0, a.xa.size());

    // Top panel: from 0 up to the largest value of the series and the curve.
    detail::Extent top{0.0f, -9999.0f};
    float v = 0.0f;
    for (long long k = 1; k <= std::min(a.nbio, std::max(a.xb.size(), a.fRC.size())); ++k) {
        if (value_at(a.xb, k, a.rmiss, v)) top.add(v);
        if (value_at(a.fRC, k, a.rmiss, v)) top.add(v);
    }
    // The bottom is fixed at 0 whatever the values are; only the largest value found is passed on.
    const Range y1 = detail::usable_range(0.0, top.hi, top.any);
    // Rings start one past the pith offset: with pith 4 the first ring stands at biological year
    // 5.
    std::vector<double> ring_x = detail::year_axis(static_cast<long long>(pith) + 1, nxb);
    std::vector<double> ring_y = detail::to_double(a.xb, nxb);
    int m = 0;
    const long long shift = a.rcshift;
    for (long long k = std::max<long long>(1, 1 - shift);
         k <= std::min<long long>(a.nbio, a.fRC.size() - shift); ++k)
        if (value_at(a.fRC, shift + k, a.rmiss, v)) ++m;
    // The x values double as array positions: with rcshift 5 the first point is at 6 and takes
    // fRC(6). They are whole numbers, so the cast back to an integer below is exact.
    std::vector<double> curve_x = detail::year_axis(static_cast<long long>(a.rcshift) + 1, m);
    std::vector<double> curve_y(curve_x.size());
    for (std::size_t j = 0; j < curve_x.size(); ++j)
        curve_y[j] = at(a.fRC, static_cast<long long>(curve_x[j]));

    // Bottom panel: the series by calendar year.
    detail::Extent bottom{9999.0f, -9999.0f};
    for (int k = 1; k <= nxa; ++k)
        if (a.xa(k) != a.rmiss) bottom.add(a.xa(k));
    const Range y2 = bottom.range();
    std::vector<double> years = detail::year_axis(a.iyrs(i, 1), nxa);
    std::vector<double> cal_y = detail::to_double(a.xa, nxa);
    // Counted from the source array, because curve_y covers only the m points drawn. The sum makes
    // one notice for both panels.
    int fRC_left_out = 0;
    for (int k = 1; k <= std::min(a.nbio, a.fRC.size()); ++k)
        fRC_left_out += std::isfinite(a.fRC(k)) ? 0 : 1;
    detail::report_left_out(fRC_left_out + detail::count_non_finite(ring_y) +
                            detail::count_non_finite(cal_y));

    const double x1 = static_cast<double>(a.nbio) + a.rcshift;
    const std::string title = first_30(a.ctitle);
    // The same id is prepared twice, here for the panel title through plot_text and later for the
    // console through console_title. It is empty when ids has no entry i.
    const std::string id = within(i, a.ids.size()) ? plot_text(a.ids(i).str()) : std::string();
    const double first_year = a.iyrs(i, 1);
    const double last_year = a.iyrs(i, 2);
    const detail::Drawing draw = [&] {
        plssub(1, 2);
        biological_year_panel(x1, y1, title, ring_x, ring_y, curve_x, curve_y);

        // Undoes the blue pen of width 2 left by the top panel, before the second frame is drawn.
        plcol0(kBlack);
        plwidth(1);
        detail::env(first_year, last_year, y2.lo, y2.hi, detail::kAxesGrid,
                    detail::XAxis::whole_numbers);
        pllab("Calendar Year", "Y", id.c_str());
        plcol0(kRed);
        detail::line(years, cal_y);
    };
    const std::string series_id = within(i, a.ids.size()) ? console_title(a.ids(i).str()) : "";
    const detail::ChartName name{.title = first_30_title(a.ctitle) + ", series " + series_id,
                                 .file = "fig1"};
    // The user's wish for no more plots goes back to the caller as iplot 0; any other choice
    // leaves iplot as it was.
    if (detail::show(draw, name, detail::Menu::no_more_plots) == detail::Choice::no_more_plots)
        a.iplot = 0;
}

namespace detail {

Range store_y_range(const console::Mat<float>& rcstore, int ncurve, float rmiss) {
    ncurve = std::clamp(ncurve, 0, rcstore.cols() / 2);
    float lo = 9999.0f;
    float hi = -9999.0f;
    bool any = false;
    bool any_low = false;
    for (int c = 1; c <= ncurve; ++c) {
        for (int m = 1; m <= 2; ++m) {
            const auto col = rcstore.col(rc_column(m, c));
            for (int r = 1; r <= col.size(); ++r) {
                const float v = col(r);
                if (v == rmiss || !std::isfinite(v)) continue;
                hi = std::max(hi, v);
                any = true;
                // 0.0 may raise the top but never sets the bottom.
                if (v != 0.0f) {
                    lo = std::min(lo, v);
                    any_low = true;
                }
            }
        }
    }
    // With nothing but zeros, lo still holds its start value of 9999; taking hi gives usable_range
    // the pair 0, 0 instead of an inverted range.
    if (any && !any_low) lo = hi;
    return usable_range(lo, hi, any);
}

// Returns panels across and down, the first listed grid with enough room: 9 curves get 2 by 5. The
// pair 0, 0 means more than 20 curves and is what plt4 tests for.
std::pair<int, int> plt4_grid(int ncurve) {
    if (ncurve <= 8) return {2, 4};
    if (ncurve <= 10) return {2, 5};
    if (ncurve <= 15) return {3, 5};
    if (ncurve <= 20) return {4, 5};
    return {0, 0};
}

}  // namespace detail

void plt4(const console::Mat<float>& rcstore, int nbio, int ncurve, int rcshift, float rmiss) {
    // Plain names, not a structured binding: the drawing lambda captures them.
    const std::pair<int, int> grid = detail::plt4_grid(ncurve);
    const int across = grid.first;
    const int down = grid.second;
    // The test uses the ncurve asked for, before it is cut to the stored pairs, so 25 is refused
    // even if the store holds fewer.
    if (across == 0) {
        console::write(kTooMany1);
        console::write(kTooMany2);
        console::write(kTooMany3);
        console::pause(" ");
        return;
    }
    const int pairs = stored_pairs(rcstore, ncurve);
    const Range y = detail::store_y_range(rcstore, pairs, rmiss);
    const int left_out = stored_non_finite(rcstore, pairs);
    // Drops only the marker, so points with value 0.0 stay in the curves here.
    const std::vector<StorePoints> pts =
        store_points(rcstore, nbio, pairs, rcshift, [rmiss](float v) { return v != rmiss; });
    detail::report_left_out(left_out);

    std::vector<std::string> titles;
    for (int c = 1; c <= pairs; ++c) {
        if (c == 1) {
            titles.emplace_back("Initial RC and Fit");
            continue;
        }
        // The text fills columns 1 to 11 and the pass number goes right-aligned into columns 14 to
        // 16. The first curve is the initial one, so curve 2 is labelled as iteration 1.
        console::Text title(16, "Iteration #");
        console::Text pass(3);
        (void)console::write_text(pass, kPassNumber, {c - 1});
        title.put(14, pass.str());
        titles.push_back(plot_text(title.str()));
    }
    const detail::Drawing draw = [&] {
        plssub(across, down);
        for (int c = 1; c <= pairs; ++c) {
            const StorePoints& p = pts[static_cast<std::size_t>(c - 1)];
            plcol0(kBlack);
            plwidth(1);
            // The panels share the y range but each has its own x range: rcshift 10 and 50 kept
            // points give 0 to 60.
            detail::env(0.0, static_cast<double>(rcshift) + static_cast<double>(p.x.size()), y.lo,
                        y.hi, detail::kAxesGrid, detail::XAxis::whole_numbers);
            pllab("Biological Year", "Y", titles[static_cast<std::size_t>(c - 1)].c_str());
            plcol0(kBlue);
            plwidth(1);
            detail::line(p.x, p.y1);
            plcol0(kRed);
            plwidth(2);
            detail::line(p.x, p.y2);
        }
    };
    detail::show(draw, {.title = "Regional Curves and Fits", .file = "fig1"});
}

void plt5(const console::Mat<float>& rcstore, int nbio, int ncurve, int rcshift, float rmiss) {
    const int pairs = stored_pairs(rcstore, ncurve);
    const Range y = detail::store_y_range(rcstore, pairs, rmiss);
    const int left_out = stored_non_finite(rcstore, pairs);
    // Zeros are dropped along with the marker, so the curves here can have fewer points than in
    // plt4.
    const std::vector<StorePoints> pts = store_points(
        rcstore, nbio, pairs, rcshift, [rmiss](float v) { return v != rmiss && v != 0.0f; });
    detail::report_left_out(left_out);

    // Leaves 10 years free to the right of nbio.
    const double xmax = static_cast<double>(nbio) + 10.0;
    const detail::Drawing draw = [&] {
        plssub(1, 1);
        plcol0(kBlack);
        plwidth(1);
        detail::env(0.0, xmax, y.lo, y.hi, detail::kAxesGrid, detail::XAxis::whole_numbers);
        pllab("Biological Year", "Y", "Regional Curves");
        // Just above the top edge of the frame.
        plcol0(kBlue);
        // The two words form one label in two colours: the second starts 4 character heights
        // further right, at the same height above the frame.
        plmtex("rv", -38.4, 1.065, 0.0, "Initial");
        plcol0(kRed);
        plmtex("rv", -34.4, 1.065, 0.0, "/Final");
        for (int c = 1; c <= pairs; ++c) {
            plcol0(kBlack);
            // Curves between the first and the last stay black. The first is tested before the
            // last, so a single curve is blue.
            if (c == 1) {
                plcol0(kBlue);
            } else if (c == pairs) {
                plcol0(kRed);
            }
            const StorePoints& p = pts[static_cast<std::size_t>(c - 1)];
            detail::line(p.x, p.y1);
        }
    };
    detail::show(draw, {.title = "Regional Curves", .file = "fig1"});
}

}  // namespace charts

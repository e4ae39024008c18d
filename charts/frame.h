// The frame every chart routine shares: device selection, colours, the
// screen window that waits for the user, the colour PostScript save, the
// plot options menu, and the drawing helpers that keep every value handed to
// the plotting library finite and inside the frame.
//
// A chart routine prepares its working copies and ranges once, then hands a
// drawing (its own panels, labels and curves) to show(); show() draws it on
// the screen, then runs the menu, drawing it again for each save or replot,
// so the file holds exactly the chart that was on the screen.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "charts/range.h"
#include "console/arrays.h"
#include "console/text.h"

namespace charts::detail {

// Colour map 0 entries the charts use.
inline constexpr int kWhite = 0;
inline constexpr int kRed = 1;
inline constexpr int kBlue = 9;
inline constexpr int kBlack = 15;

// Axis codes of plenv.
inline constexpr int kAxesBox = 0;
inline constexpr int kAxesGrid = 2;
inline constexpr int kAxesLogY = 20;

// Line styles.
inline constexpr int kSolid = 1;
inline constexpr int kShortDashes = 3;

// Window size of the screen chart in pixels. The window device counts
// 4 pixels to the millimetre, so this page has the size of the PostScript
// page and a chart's text sits where it sits in the saved file.
inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;

// Text height of the general charts, relative to the library's default. At
// the default height the frame is about 32 text lines tall, and the title
// placed 35.5 lines above its bottom edge would stand above it; at 0.85 the
// frame is about 37.6 lines tall, so title and legends stand inside it.
inline constexpr double kGeneralTextScale = 0.85;

// The plot options menu variants.
enum class Menu { standard, no_more_plots };
// What the user chose when leaving the menu.
enum class Choice { go_on, no_more_plots };

// One drawing of a chart: everything after plinit and before plend.
using Drawing = std::function<void()>;

// How the console and a save name a chart.
struct ChartName {
    std::string title;  // as the console shows it, when the chart is not on screen
    std::string file;   // the file its first save in the run writes
};

// Draws the chart on the screen (when there is one, waiting until the user
// presses a key or clicks in it), then shows the plot options menu until an
// answer other than save or replot. A chart whose window cannot be opened
// gets one console line and its menu; it never ends the run. While the
// chart is not on the screen, each menu is preceded by a line with its
// title. A save writes the chart as colour PostScript to a new temporary
// renamed onto its file once the page is complete, then names the file in
// one line: the chart's file, or, when a save of this run already wrote
// that, the next free name (see Screen::save_name). End of input at the
// menu ends the run.
Choice show(const Drawing& draw, const ChartName& name, Menu menu = Menu::standard);

// Draws the chart on the screen only (no menu).
void show_on_screen(const Drawing& draw);

// The save name of a chart named by its title: the title with every blank
// removed, then ".ps".
std::string title_file_name(const console::Text& ctitle);
// A chart named by its title: that title, and title_file_name.
ChartName title_chart_name(const console::Text& ctitle);

// A title for the console: the text without its leading and trailing
// blanks.
std::string console_title(std::string_view text);

// Text for the library: trailing blanks dropped (so centring is on what
// shows), its escape character doubled so it prints as itself, and
// characters outside printable ASCII shown as '?'.
std::string plot_text(std::string_view text);

// What the numbers along a chart's x axis are.
enum class XAxis {
    // Calendar years, ages or iteration numbers: whole numbers as they are,
    // never scaled, ticks one or more apart.
    whole_numbers,
    // Any other values, labelled (and scaled) as the library chooses.
    values,
};

// The frame of a panel, as plenv draws it with its axis code, on a usable
// window: a zero-width or inverted range is widened (see usable_range) so
// the frame is always drawn. The top margin leaves room for the scale
// factor the library writes above a value axis, so it shows in full.
void env(double xmin, double xmax, double ymin, double ymax, int axis, XAxis x);

// A range the library accepts: non-finite ends give 0 to 1; equal ends are
// widened by flat_pad on each side (by a tenth of the value when flat_pad is
// 0, or by 1 for a value of 0); inverted ends are swapped. any = false (no
// value went into the range) gives 0 to 1.
Range usable_range(double lo, double hi, bool any, double flat_pad = 0.0);

// Minimum and maximum of the values added, from the start values a chart
// begins with (so a chart whose values all lie beyond them keeps them as its
// ends). Values that are not finite are counted and left out.
struct Extent {
    float lo;
    float hi;
    bool any = false;
    int left_out = 0;
    void add(float v) {
        if (!std::isfinite(v)) {
            ++left_out;
            return;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        any = true;
    }
    Range range(double flat_pad = 0.0) const { return usable_range(lo, hi, any, flat_pad); }
};

// plline of the finite points, cut where a value is not finite, and clipped
// to the current window so no coordinate far outside the frame reaches the
// library (where it would overflow its integer device coordinates).
void line(std::span<const double> x, std::span<const double> y);

// plpoin of the finite points that lie inside the current window.
void points(std::span<const double> x, std::span<const double> y, int code);

// The years first, first + 1, ... as n values.
std::vector<double> year_axis(long long first, int n);

// Values 1 .. n of v as doubles (n is cut to v's size).
std::vector<double> to_double(console::Span<const float> v, int n);

// How many of the values are not finite.
int count_non_finite(std::span<const double> v);

// Writes one console line when a chart left values that are not numbers out.
void report_left_out(int count);

// True when index i (1-based) lies within an array of n elements.
inline bool within(long long i, int n) {
    return i >= 1 && i <= n;
}

}  // namespace charts::detail

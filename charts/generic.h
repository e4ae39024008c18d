// The general-purpose charts of series over calendar years: two series with
// a reference (plot1), the columns of a matrix (spaghetti), and two sets of
// series each over its own span (linguine2).
//
// Every chart is drawn on the screen and stays until the user presses a key
// or clicks in it; then plot1 and spaghetti show the plot options menu
// (save as colour PostScript, replot, continue), linguine2 returns. Without
// a screen a one-line notice is written once per run and the menu still
// follows, so every chart can be saved.
//
// Conventions: texts are fixed-width (title 60, axis labels 20, legends 36);
// the title stands inside the frame, centred near its top, the legends under
// it; the first set is blue, the second red, references and text black. A
// reference series whose first value is noref (-999.9) is not drawn; one
// whose first value is epsref (0.85) is the EPS threshold, drawn dashed.
// Saved files are named after the title: every blank removed, then ".ps".
// A chart never reads past its arrays (counts are cut to the arrays given),
// and values that are not numbers are left out with a one-line notice.
// Nothing is written back to the caller.
#pragma once

#include "charts/range.h"
#include "console/arrays.h"
#include "console/text.h"

namespace charts {

inline constexpr float noref = -999.9f;  // first reference value: no reference
inline constexpr float epsref = 0.85f;   // first reference value: EPS threshold line

struct Plot1Args {
    console::Span<const float> ya;  // first series (blue), value k in year iyr1 + k - 1
    console::Span<const float> yb;  // second series (red), same years
    int n;                          // values drawn
    int iyr1;                       // year of the first value
    const console::Text& xlab;      // x-axis label (20)
    const console::Text& ylab;      // y-axis label (20)
    const console::Text& ctitle;    // title inside the frame (60), and the saved file's name
    console::Span<const float> yc;  // reference series (black); noref / epsref in yc(1)
    const console::Text& lega;      // legend of ya (36), not drawn when its first 5 are blank
    const console::Text& legb;      // legend of yb (36), same rule
    int wida;                       // pen width of ya
    int widb;                       // pen width of yb
    int widc;                       // pen width of yc; 0 also puts the bottom of the y range at 0
};

// Two series and an optional reference over years iyr1 .. iyr1 + n - 1.
// y range: data minimum and maximum (every value counts, the reference
// does not; 1.0 replaces the maximum for the EPS threshold), widened on both
// sides by (truncated range) / 10 in whole units, bottom 0 when widc is 0.
void plot1(const Plot1Args& a);

struct SpaghettiArgs {
    const console::Mat<float>& x;     // column j series j, row k year iyr1 + k - 1; -999.0 no value
    console::Span<const float> yref;  // reference (black, under the series); noref in yref(1)
    int n;                            // rows drawn
    int nser;                         // columns drawn: first blue, last red, others black
    int iyr1;                         // year of row 1
    const console::Text& xlab;
    const console::Text& ylab;
    const console::Text& ctitle;
    const console::Text& lega;  // always written, in blue
    const console::Text& legb;  // always written, in red
};

// Every column of x over years iyr1 .. iyr1 + n - 1. y range: the values
// other than -999.0, widened by a twentieth of their range on both sides.
// Rows holding -999.0 are drawn too; the line leaves the frame there.
void spaghetti(const SpaghettiArgs& a);

struct Linguine2Args {
    const console::Mat<float>& xa;    // column j series j from its first year; -999.0 no value
    const console::Mat<float>& xb;    // the second set, same layout
    console::Span<const float> yref;  // reference over row nser + 1 of iyrs; noref in yref(1)
    int nser;                         // number of series
    const console::Mat<int>&
        iyrs;  // first (col 1) and last (col 2) year; row nser + 1 the reference's
    const console::Text& xlab;
    const console::Text& ylab;
    const console::Text& ctitle;
    const console::Text& lega;  // in blue
    const console::Text& legb;  // in red
};

// The series of xa (blue) and xb (red), each over its own years, and the
// reference (black, width 2) over the whole span. x range: the series'
// first to last year; y range: their values other than -999.0, widened by a
// tenth of the range, never below 0. Screen only: no plot options menu.
void linguine2(const Linguine2Args& a);

namespace detail {
// The frames the three charts draw in (after the widening of a zero-width
// or inverted range).
Window plot1_window(const Plot1Args& a);
Window spaghetti_window(const SpaghettiArgs& a);
Window linguine2_window(const Linguine2Args& a);
}  // namespace detail

}  // namespace charts

// Charts of the regional curve (RCS) against biological year, the ring age
// counted from the pith: the curve with its fit (plt1), one series at a time
// beside the curve (plt3), one panel per stored curve and fit (plt4), and all
// stored curves in one chart (plt5).
//
// All four use the frame, colours, plot options menu and screen handling of
// the general charts (generic.h), with a grid at the major ticks. Saved
// files: plt1 "fig11.ps"; plt3, plt4 and plt5 "fig1". Values equal to rmiss
// are left out of the ranges. A chart never reads past its arrays; ages or
// rows beyond them count as missing.
#pragma once

#include <utility>

#include "charts/range.h"
#include "console/arrays.h"
#include "console/text.h"

namespace charts {

// The regional-curve store: a matrix of ld rows (biological years) and two
// columns per stored pair: member 1 (the regional curve) of pair c in column
// 2c - 1, member 2 (its fit) in column 2c. This is the memory layout of a
// (ld, 2, pairs) array, so a store kept that way can be viewed as one.
inline int rc_column(int member, int pair) {
    return 2 * (pair - 1) + member;
}

// The regional curve ya (red) and its fit yb (blue, width 2) against
// biological year, x axis 0 .. ioff + i2. Point j (1 .. m) is drawn at
// x = j + ioff from positions j + ioff, m being the number of positions
// i1 .. i2 whose fit value at k + ioff is not rmiss. The title shows the
// first 30 characters of ctitle.
void plt1(console::Span<const float> ya, console::Span<const float> yb, int i1, int i2, float rmiss,
          const console::Text& ctitle, int ioff);

struct Plt3Args {
    console::Span<const float> xa;   // series i by calendar year, m at year iyrs(i,1) + m - 1
    console::Span<const float> xb;   // series i by ring, ring k at biological year pith(i) + k
    console::Span<const float> fRC;  // regional curve, position rcshift + k
    const console::Mat<int>& iyrs;   // first (col 1) and last (col 2) year of each series
    float rmiss;
    int nbio;                                // biological years of the first panel
    int i;                                   // the series drawn
    int n;                                   // its number of values
    console::Span<const console::Text> ids;  // identifiers; ids(i) titles the second panel
    const console::Text& ctitle;             // first panel's title (first 30 characters shown)
    int& iplot;                     // set to 0 by the answer "n": no more per-series charts
    console::Span<const int> pith;  // pith offset of each series
    int rcshift;                    // age shift of the regional curve
};

// Series i in two panels: by biological year with the regional curve (top;
// series red, curve blue width 2, y from 0), and by calendar year (bottom).
// The menu offers "[n]o more plots", which clears iplot.
void plt3(const Plt3Args& a);

// One panel per stored pair (regional curve blue, fit red width 2), titled
// "Initial RC and Fit" and "Iteration #" with the pass number. One y range
// for all panels (0.0 never sets its bottom). More than 20 pairs: a message,
// a pause and no chart. The store's own size bounds what is read.
void plt4(const console::Mat<float>& rcstore, int nbio, int ncurve, int rcshift, float rmiss);

// Every stored regional curve in one chart: the first blue, the last red,
// the others black; cells holding rmiss or exactly 0.0 are not drawn.
void plt5(const console::Mat<float>& rcstore, int nbio, int ncurve, int rcshift, float rmiss);

namespace detail {
// The y range plt4 and plt5 share: every row of both members of pairs
// 1 .. ncurve, rmiss left out, 0.0 never the bottom.
Range store_y_range(const console::Mat<float>& rcstore, int ncurve, float rmiss);
// plt4's panel grid for ncurve pairs (across, down); {0, 0} above 20.
std::pair<int, int> plt4_grid(int ncurve);
}  // namespace detail

}  // namespace charts

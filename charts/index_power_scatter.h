// Three charts with fixed labels: the index series of a regional-curve run
// and their yearly average (plt2), the power spectra of the two chronologies
// (plt6), and the level-versus-spread relation of the power transformation
// (scatplt).
//
// They use the frame, colours, plot options menu and screen handling of the
// general charts (generic.h). Saved files: plt2 "fig11.ps", plt6 and
// scatplt "fig1b.ps" (the later save replaces the earlier). A chart never
// reads past its arrays (counts are cut to the arrays given); values that
// are not numbers are left out with a one-line notice.
#pragma once

#include <vector>

#include "charts/range.h"
#include "console/arrays.h"
#include "console/text.h"

namespace charts {

// Every series' indices against calendar year (top, "First Detrending",
// red) and their average per year (bottom, "Average Indices", red): column
// j of xwork holds series j from its first year iyrs(j,1) to its last
// iyrs(j,2). The average of a year counts every value of the spans covering
// it; a year no series covers averages 0.0. Both panels share one range:
// the years of the set, and the values other than rmiss.
void plt2(const console::Mat<float>& xwork, int ns, const console::Mat<int>& iyrs, float rmiss);

// log10 of the power columns 2 (blue, legend lega) and 3 (red, legend legb)
// of spec against the frequency in column 1, rows 1 .. nf, the y labels as
// powers of ten. Columns 2 .. ncol make the range. A power of 0 or below has
// no logarithm: it is left out of the range and the line (with a notice).
void plt6(int ncol, int nf, const console::Mat<float>& spec, const console::Text& lega,
          const console::Text& legb);

struct ScatpltArgs {
    const console::Mat<float>& xs;     // column g: x values (log level) of group g
    const console::Mat<float>& ys;     // column g: y values (log spread) of group g
    console::Span<const float> slope;  // slope of each group's fitted line
    console::Span<const float> icept;  // intercept of each group's fitted line
    console::Span<const int> npt;      // points of each group
    int ngrp;                          // number of groups
    float rho;                         // pooled correlation
    float a;                           // pooled intercept
    float b;                           // pooled slope
};

// Every group's points (blue, symbol 1) with its fitted line through them
// (red, width 2); x range the points' extent, y range their extent widened
// by 1.0 below and 1.5 above; the pooled equation "Y= a + b(x)  Rho= rho"
// is the title.
void scatplt(const ScatpltArgs& s);

namespace detail {
// plt2's yearly averages for the years first_year .. first_year + nyears - 1.
std::vector<double> plt2_average(const console::Mat<float>& xwork, int ns,
                                 const console::Mat<int>& iyrs, int first_year, int nyears);
// scatplt's frame.
Window scatplt_window(const ScatpltArgs& s);
// scatplt's title, numbers written compactly so it always fits 55 characters.
console::Text scatplt_title(float a, float b, float rho);
}  // namespace detail

}  // namespace charts

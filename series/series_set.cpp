/*
 * Resizes the value matrix around the loaded set. fit enlarges it while series are being stored
 * and fit_to_set trims it afterwards; both go through reshape, which copies the overlapping block
 * into a fresh matrix filled with rmiss.
 */
#include "series/series_set.h"

#include <algorithm>

#include "console/year_table.h"
namespace series {

void SeriesSet::reshape(int rows, int cols) {
    if (rows == xdata.rows() && cols == xdata.cols()) return;
    console::Mat<float> m(rows, cols, console::rmiss);
    const int keep_rows = std::min(rows, xdata.rows());
    const int keep_cols = std::min(cols, xdata.cols());
    for (int j = 1; j <= keep_cols; ++j) {
        const float* from = xdata.col(j).data();
        std::copy(from, from + keep_rows, m.col(j).data());
    }
    xdata = std::move(m);
}

void SeriesSet::fit(int rows, int cols) {
    if (rows <= xdata.rows() && cols <= xdata.cols()) return;
    // Readers store one value or one series at a time: growing by half
    // again keeps the copies few.
    auto grown = [](int need, int have, int cap) {
        if (need <= have) return have;
        // With 40 rows and 41 needed, 40 + 20 + 16 = 76 rows are made unless the cap is lower.
        return std::max(need, std::min(cap, have + have / 2 + 16));
    };
    reshape(grown(rows, xdata.rows(), std::max(rows, years_cap_)),
            grown(cols, xdata.cols(), std::max(cols, series_cap_ + 1)));
}

void SeriesSet::clear_values() { xdata = console::Mat<float>(); }

void SeriesSet::fit_to_set() {
    // Both the stored span and the longest series count, so a series longer than the span keeps
    // its values.
    const int span = NS > 0 ? iyrs(NS + 1, 3) : 0;
    int longest = 0;
    for (int j = 1; j <= NS; ++j) longest = std::max(longest, console::years_of(iyrs, j));
    reshape(std::max({1, span, longest}), std::max(1, NS));
}

}  // namespace series

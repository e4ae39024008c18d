// The decadal-file workload shared by the reader/writer benchmark and its
// test: a full set of 3000 ring-width series of 500 years, written with the
// writer, so that the speed measured is that of a load checked elsewhere.
#pragma once

#include <string>

#include "console/text.h"
#include "console/units.h"
#include "series/series_set.h"
#include "series/trrw.h"

namespace trrw_workload {

inline constexpr int series_count = 3000;
inline constexpr int years = 500;

// Series j: first year 1001 + (j mod 10) - 5 * (j mod 3), value i
// (i + 3 j) mod 997 + 1 thousandths of a millimetre (never 999, never 0).
inline int first_year(int j) { return 1001 + j % 10 - 5 * (j % 3); }
inline int thousandths(int i, int j) { return (i + 3 * j) % 997 + 1; }

inline void fill(series::SeriesSet& set) {
    set.NS = series_count;
    set.fit(years, series_count);
    for (int j = 1; j <= series_count; ++j) {
        for (int i = 1; i <= years; ++i) set.xdata(i, j) = static_cast<float>(thousandths(i, j)) / 1000.0f;
        set.iyrs(j, 1) = first_year(j);
        set.iyrs(j, 2) = first_year(j) + years - 1;
        set.iyrs(j, 3) = years;
        set.ids(j) = "W" + std::to_string(j);
    }
}

// Writes every series of the set on an open unit in ring-width lines.
inline void write_set(series::SeriesSet& set, int unit_no) {
    console::Text title(series::hdr_len);
    for (int j = 1; j <= set.NS; ++j) {
        int fyr = set.iyrs(j, 1);
        int n = set.iyrs(j, 3);
        int nsread = 0;
        series::trrw({.id = set.ids(j), .fyr = fyr, .n = n, .x = set.xdata.col(j), .nsamp = {},
                      .nsread = nsread, .iunit = unit_no, .iolog = 0,
                      .rwmode = series::TrrwMode::write_widths, .title = title, .rwtag = "bench",
                      .hdr = set.hdr});
    }
}

}  // namespace trrw_workload

// The series set: every loaded tree-ring series of one data file.
//
//   xdata(i, j)  value i of series j, row 1 its first year (rmiss where none)
//   iyrs(j, 1..3) first year, last year and number of values of series j;
//                row NS+1: the set's first year, last year and span
//   ids(j)       identifier of series j (8 characters)
//   hdr(1..3)    the data file's three header lines (100 characters each)
//   NS           the number of series
//
// The matrices are sized once, to the program's capacities (maxyrs rows,
// maxser columns: at most maxser - 1 = 3000 series, row NS+1 of iyrs holds
// the totals). The readers refuse a file beyond them.
#pragma once

#include "console/arrays.h"
#include "console/capacity.h"
#include "console/text.h"

namespace series {

inline constexpr int id_len = 8;
inline constexpr int hdr_len = 100;

struct SeriesSet {
    console::Mat<float> xdata;
    console::Mat<int> iyrs;
    console::Vec<console::Text> ids;
    console::Vec<console::Text> hdr;
    int NS = 0;

    // Storage for maxyrs years of maxser - 1 series (the program's set).
    SeriesSet() : SeriesSet(console::maxyrs, console::maxser) {}
    // A smaller set (tests): rows years, cols - 1 series.
    SeriesSet(int rows, int cols)
        : xdata(rows, cols, console::rmiss), iyrs(cols, 3, 0),
          ids(cols, console::Text(id_len)), hdr(3, console::Text(hdr_len)) {}

    // Years and series the storage holds.
    int max_years() const { return xdata.rows(); }
    int max_series() const { return xdata.cols() - 1; }
};

}  // namespace series

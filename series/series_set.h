// The series set: every loaded tree-ring series of one data file.
//
//   xdata(i, j)  value i of series j, row 1 its first year (rmiss where none)
//   iyrs(j, 1..3) first year, last year and number of values of series j;
//                row NS+1: the set's first year, last year and span
//                (console/year_table.h)
//   ids(j)       identifier of series j (8 characters)
//   hdr(1..3)    the data file's three header lines (100 characters each)
//   NS           the number of series
//   pith(j)      pith offset of series j (the regional curve's dialogue
//                fills it; 0 until then), usepith 1 when read from a file
//
// The capacities (max_years() years, max_series() series: the program's
// 9001 and 3000) are the limits the readers check; a file beyond them is
// refused. xdata holds only what the loaded set needs: it grows as the
// readers store series and, once a set is loaded, has one row per year of
// its span and a column per series (at least one). It holds series values
// only, in ring order; every cell no series fills is rmiss.
#pragma once

#include "console/arrays.h"
#include "console/capacity.h"
#include "console/text.h"

namespace series {

inline constexpr int id_len = 8;
inline constexpr int hdr_len = 100;

// The span of no series: a first year after, and a last year before, any
// year a series can have. A set's span starts from it and takes in each
// series' years; an empty set keeps it.
inline constexpr int no_first_year = 9999;
inline constexpr int no_last_year = -9999;

struct SeriesSet {
    console::Mat<float> xdata;
    console::Mat<int> iyrs;
    console::Vec<console::Text> ids;
    console::Vec<console::Text> hdr;
    int NS = 0;
    console::Vec<int> pith;
    int usepith = 0;

    // The program's set: maxyrs years of maxser - 1 series at most, xdata
    // empty until a load stores series.
    SeriesSet() : SeriesSet(console::maxyrs, console::maxser, false) {}
    // A smaller set (tests): rows years, cols - 1 series, xdata allocated
    // and filled with rmiss at once, so values can be set by hand.
    SeriesSet(int rows, int cols) : SeriesSet(rows, cols, true) {}

    // Years and series the set may hold.
    int max_years() const { return years_cap_; }
    int max_series() const { return series_cap_; }

    // Makes xdata(1..rows, 1..cols) addressable within the capacities,
    // keeping every value held; new cells are rmiss.
    void fit(int rows, int cols);
    // Forgets every value before a new load.
    void clear_values();
    // Shapes xdata to the loaded set: its span's rows, a column per series
    // (at least one). Values within those bounds are kept.
    void fit_to_set();

private:
    SeriesSet(int rows, int cols, bool allocate)
        : iyrs(cols, 3, 0), ids(cols, console::Text(id_len)), hdr(3, console::Text(hdr_len)),
          pith(console::maxser, 0),
          years_cap_(rows), series_cap_(cols - 1) {
        if (allocate) xdata = console::Mat<float>(rows, cols, console::rmiss);
    }
    void reshape(int rows, int cols);

    int years_cap_;
    int series_cap_;
};

}  // namespace series

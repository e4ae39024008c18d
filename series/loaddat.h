// Loading a data file into the series set: the input-format menu and the
// readers of its four layouts.
//
//   1 decadal ring widths (and counted series), read through trrw
//   2 decadal indices, read through trrw (depths are dropped)
//   3 single column: an identifier line, a first-year line, one value per
//     line; the next series begins at the first line that is not a number
//   4 multiple columns: a title line of column names (the first names the
//     years), then one line per year: the year, one cell per series, a
//     sentinel token in the cells without a value; a cell holds at most 8
//     characters, and a longer one fails the load naming its line and column;
//     a column name longer than an identifier (8) is cut to one, and a
//     warning names the column and the identifier its series gets
//   0 the format help and the file viewer
//
// Every load starts with three blank header lines and leaves, for each
// series j, its values in xdata(1..n, j), first year, last year and n in
// iyrs(j, 1..3), its identifier in ids(j); row NS+1 of iyrs holds the
// smallest first year, the largest last year and their span (9999, -9999
// and -19997 for an empty set). Files beyond the set's capacity (series,
// years per series, years spanned) are refused with a message naming the
// limit; nothing is written past the set's storage. After a load, each
// identifier that more than one series carries is named on the console
// (the series are all kept).
#pragma once

#include <string_view>

#include "series/series_set.h"

namespace series {

// The menu's answer, kept from one load to the next: "/" at the menu
// leaves it in force (the format help on the first load of a run).
struct LoadMemory {
    int answer = 0;
};

// Any layout puts at most one value on a line of this many characters
// (with its line end, one byte more), after an identifier and a year line.
constexpr int max_line_len = 80;

// The most bytes a data file can hold and still fit the set: every series
// the set can take at its greatest length, one value a line.
long long largest_data_file(const SeriesSet& set);

// False, with a message naming its size and that limit, for a data file
// larger than largest_data_file: it is refused before it is read (true when
// it fits, and when it cannot be looked at: its open then tells).
bool data_file_fits(const SeriesSet& set, std::string_view name);

// Shows the input-format menu and reads the whole file on unit iunit (open,
// at its first line). ierr: 0 on success, 1 on a failed load, after which
// NS counts the series stored completely. A menu answer that is not a
// number ends the run without a message (console::stop, status 0).
void loaddat(SeriesSet& set, int iunit, int& ierr, LoadMemory& memory);

// The column readers, from the file's current line to its end. ok: 1 on
// success, 0 on failure (its message written). NS as for loaddat.
void rd1col(SeriesSet& set, int iunit, int& ok);
void rdmcol(SeriesSet& set, int iunit, int& ok);

// Puts each ring-width header filler ("1st itrdb line missing" ...) into
// columns 1-22 and 59-80 of a header line whose columns 1-6 are blank.
void fill_missing_headers(console::Vec<console::Text>& hdr);

}  // namespace series

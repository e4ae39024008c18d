// Decadal tree-ring files (Tucson layout): one series per call of trrw.
//
// Ring-width lines (values in 6 columns each, tag in 75-80):
//   line year -999 and above:         id 1-8, year 9-12,  values 13-72
//   line year -9999 to -1001:         id 1-7, year 8-12,  values 13-72
//   line year -1000, -10000 or below: id 1-6, year 7-12,  values 13-72
// The first line of a series starts at its first year and holds the values
// up to the end of that decade; later lines start at multiples of ten. A
// field of -9999 (values in thousandths of a millimetre) or 999 (hundredths)
// ends the series.
//
// Index lines (ten pairs of index*1000 in 4 columns and depth in 3, tag 83-88):
//   line year -999 and above:         id 1-6, year 7-10,  pairs 11-80
//   line year -9999 to -1001:         id 1-5, year 6-10,  pairs 11-80
//   line year -1000, -10000 or below: id 1-4, year 5-10,  pairs 11-80
// Slot s of a line holds year (decade start + s - 1); a pair 9990 0 is an
// empty slot, and an index of 9990 or more ends the series.
//
// Counted layout (read through datar): a title line with "#" in column 80,
// a count line "n  " with the number of values in 3-10, the first year in
// 13-20 and a reading format in 23-30, then the values under that format.
#pragma once

#include <string_view>

#include "console/arrays.h"
#include "console/text.h"

namespace series {

// How a call ended, besides the series it read or wrote.
enum class TrrwStatus {
    done,           // the call did its work (its n tells what it read)
    over_capacity,  // a read series has more values than x holds: n is 0,
                    // id holds its identifier, nothing past x was written
};

// What one call does: read a ring-width or an index series, or write a
// series as ring widths, as indices, or as a counted index series (the head
// line with its first and last year, no line of empty pairs).
enum class TrrwMode { read_widths, read_indices, write_widths, write_indices, write_counted };

// The arguments of one call.
struct TrrwArgs {
    console::Text& id;          // series identifier (8): out on read, in on write
    int& fyr;                   // year of the first value
    int& n;                     // number of values; -999 after the end of the file
    console::Span<float> x;     // the values, x(1) for year fyr
    console::Span<int> nsamp;   // sample depths (out on reading indices, in on writing
                                // them; may be empty)
    int& nsread;                // series read so far: 0 before the first read of
                                // a file, raised by every read, -999 at its end
    int iunit;                  // unit of the open file
    int iolog;                  // log unit (> 0: title lines are repeated there)
    TrrwMode rwmode;
    console::Text& title;       // (100) blanked; on a read the first title line met
    std::string_view rwtag;     // tag (up to 6 characters) written on output lines
    console::Vec<console::Text>& hdr;  // the file's three header lines (100 each)
};

// Reads or writes one series (see the layouts above).
//
// Reading: values of a ring-width series ended by 999 are read times 0.01,
// ended by -9999 times 0.001; indices times 0.001; counted values unscaled.
// A call that meets the end of the file returns n = nsread = -999 (a series
// it had begun is not returned). A line that does not decode is a title
// line: the first of a call goes to title and hdr(1), the second and third
// to hdr(2) and hdr(3); more than 25 in one call end it with n as it stood.
// A read error of the file ends the call with n = 0 and nsread not -999.
//
// Writing: every value times 1000, rounded half away from zero (999 is
// written 1000 in ring-width lines so it cannot read as the stop marker);
// a ring-width series ends with -9999, an index series with its empty
// slots (write_indices: a full last line is followed by a line of empty
// pairs).
// n below 1 writes nothing; no header lines, no open or close.
TrrwStatus trrw(const TrrwArgs& a);

// Reads one counted series from the current line on: the title line (its
// first 80 characters into title unless it is the count line), the count
// line, then n values under its format, unscaled. n = -999 when the file
// ends before a count line. A count line whose count is below 1 or above
// x's size, or whose format is not valid, is passed over with a message.
// After a read error or an early end of the values, the values not read
// hold rmiss.
void datar(console::Text& title, int& n, console::Span<float> x, int& fyr, int iunit);

}  // namespace series

// The pith-offset dialogue of the regional curve: the number of rings
// missing between each series' innermost measured ring and the pith.
//
// pithy asks whether a pith-offset file is to be used. Without one every
// offset is 0 and usepith 0. With one it reads, after the header lines the
// user names, one offset per record under "(i4)" or a format the user types;
// the file holds the offsets in the order of the series in the data file.
//
// The set may have been screened before: `kept` tells, for each series of
// the set as it is now, its position in the data file and its number of
// values. On return pith(i) is the offset of kept series i (0 for a series
// the file holds no offset for), pith(ns+1 ..) is 0, and usepith is 1.
//
// An offset below 0, or one that would give a kept series ring ages above
// maxyrs, is an error of the file: like a record that does not decode it
// leads to the error dialogue (read again from the method menu, or quit).
// A typed format that is not a valid format, or longer than its field of
// pith_format_len characters, is refused with its reason and the method
// menu comes again. An offset file larger than largest_pith_file is refused
// before it is read, with its size and that limit, and the name asked
// again.
//
// A method or header count that does not decode is asked again.
//
// Ends the run: "/" as the file name (by the user), "\" at the error
// dialogue or more offsets than pith holds (fatal lines), a file shorter
// than its header count, end of input.
#pragma once

#include "console/arrays.h"
#include "console/text.h"

namespace series {

struct KeptSeries {
    int ns = 0;
    console::Span<const int> origin;  // origin(i): position in the data file of series i
    console::Span<const int> count;   // count(i): its number of values
};

// The field a typed format is read into.
inline constexpr int pith_format_len = 40;

// The most bytes an offset file can hold and still be read: the header
// lines the question allows, then for each of maxser offsets as many
// records as a typed format has characters (each "/" moves on one record),
// each of 80 characters and its line end.
long long largest_pith_file(int maxser);

// maxser: capacity of pith; iunit: the unit for the offset file (70);
// fname: the data file's name, shown in the dialogue.
void pithy(int maxser, int iunit, console::Span<int> pith, int& usepith,
           const console::Text& fname, const KeptSeries& kept);

}  // namespace series

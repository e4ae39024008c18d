// The format help of the input-format menu and a paged viewer of the data
// file about to be loaded. Both only write to the console and leave the
// data file rewound to its first line, so the load that follows reads it
// from the start.
#pragma once

#include <string>
#include <string_view>

namespace series {

// The help menu: one example page per input layout (answers 1-4), the file
// viewer for an answer that is not a digit (such as "H"), back to the
// caller on 0 or an empty answer. iunit is the open data file.
void dathlp(int iunit);

// Shows the file on unit iunit five numbered lines at a time (its first 100
// characters each), with a ruler of columns; "e" reads to the end and shows
// the last five lines, "m" returns at once. Rewinds the file on every return.
void snoop(int iunit);

}  // namespace series

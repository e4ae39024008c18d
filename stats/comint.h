// The common-interval report: the period of years, and the series covering
// all of it, that the largest number of tree rings share (series times
// years), printed as a boxed report on the console.
#pragma once

#include "console/arrays.h"
#include "console/text.h"

namespace stats {

// first(1..ns): first year of every series; ids(1..ns) its identifier;
// lengths(1..ns) its number of values (last year = first + length - 1).
// Writes the report (span of the set, its length and series count, the
// optimum interval, its years, series and rings, the longest and the
// shortest series) and changes none of its inputs.
// Ties between intervals of the same score go to the latest end year and,
// for the same end, to the start of the series ordered first (latest last
// year, then earliest first year, longest, identifier).
// More than maxser series stops the run (" too many series for subroutine
// Commint"); ns below 1 writes nothing; a year that does not fit five columns writes
// "error reading sqc)" and returns without a report.
void comint(console::Span<const int> first, console::Span<const console::Text> ids,
            console::Span<const int> lengths, int ns);

}  // namespace stats

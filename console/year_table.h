// The year table of a series set, iyrs: one row per series and one more for
// the set, three columns:
//   iyrs(j, 1)   first year of series j       row NS+1: the set's first year
//   iyrs(j, 2)   last year of series j        row NS+1: the set's last year
//   iyrs(j, 3)   number of values of series j row NS+1: the set's span
// Column 3 is always a count; nothing stores other meanings in it. The
// readers, screening, the power transformation, the statistics, the charts
// and the engine all take this table, so it lives here beside the array
// types rather than with the series set.
#pragma once

#include "console/arrays.h"

namespace console {

// The years from row j's first to its last year, both counted: the values
// of series j, or for row NS+1 the set's span. Reads columns 1 and 2 only,
// so tables whose column 3 is not filled in (a caller's own test sets) give
// the same answer.
inline int years_of(const Mat<int>& iyrs, int j) { return iyrs(j, 2) - iyrs(j, 1) + 1; }

}  // namespace console

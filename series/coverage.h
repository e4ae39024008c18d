// The years of a set that no series covers. The chronology averages the
// series year by year, so a year without any series has no mean: such a set
// is told at its span report and refused where a chronology is formed.
#pragma once

#include <vector>

#include "console/arrays.h"

namespace series {

// A run of consecutive calendar years, first <= last.
struct YearRun {
    int first = 0;
    int last = 0;
};

// The runs of years between the earliest first year and the latest last
// year of series 1..ns (iyrs(j, 1) and iyrs(j, 2)) that lie in no series'
// span, in calendar order; empty when every year is covered (or ns < 1).
std::vector<YearRun> uncovered_years(const console::Mat<int>& iyrs, int ns);

}  // namespace series

// After a load: the set's span, the index mode (ratios or residuals, and
// for residuals the power transformation) and the segment-length
// statistics. The console shows the dialogue, the log (unit 9) the accepted
// choices and the summaries in capitals.
#pragma once

#include <string_view>

#include "console/arrays.h"
#include "driver/opening.h"
#include "engine/options.h"

namespace driver {

// The set's first year, last year and span as the main program keeps them.
struct SetSpan {
    int ify = 0;
    int ily = 0;
    int nyr = 0;  // always ily - ify + 1
};

// IFY, ILY from the totals row ns+1 of iyrs; "Total series read in:" on the
// console, "TOTAL SERIES READ IN:" in the log. The console then names the
// years that no series covers (series::uncovered_years), if any, and that
// the chronology needs every year covered.
SetSpan span_report(const console::Mat<int>& iyrs, int ns);

// "Compute Indices by [R]atios or residual[S]" until R or S; for S also
// "Power transform data?". Sets o.iresid and o.ipower; "/" ends the run
// with "Program Terminating".
void index_mode(engine::Options& o);

// The five-number summary of the series lengths iyrs(1..ns, 3) under the
// heading ("ORIGINAL DATA SET", "CENSORED DATA SET"), with the number of
// series reaching each value, on the console and in the log. seglen(1..ns)
// receives the lengths sorted ascending; segstat(1..5) the summary
// truncated toward zero. ns must be at least 1.
void segment_statistics(std::string_view heading, const console::Mat<int>& iyrs, int ns,
                        console::Span<float> seglen, console::Span<int> segstat);

}  // namespace driver

/*
 * Reports a set's span and segment lengths, and asks how indices are computed. The reports go to
 * the console and, in capitals, to the log, while the warning about uncovered years goes to the
 * console only. Row ns + 1 of iyrs must already hold the set's own years when the span is
 * reported. The index choice is left in the engine options, and the length statistics in the
 * caller's segstat.
 */
#include "driver/index_mode.h"

#include <cassert>
#include <vector>

#include "console/console.h"
#include "console/convert.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "console/year_table.h"
#include "driver/ask.h"
#include "series/coverage.h"
#include "stats/robust.h"

namespace driver {

using console::Format;

namespace {

const Format fmt_span_head = Format::parse("(/t30,'    NS   IFY   ILY   NYR')");
const Format fmt_span_console = Format::parse("(1x,'Total series read in:',t30,4i6)");
const Format fmt_span_log = Format::parse(
    "(1x,'TOTAL SERIES READ IN:',t30,4i6,'  SERIES, FIRST YEAR, LAST YEAR, TOTAL YEARS')");

const Format fmt_gap_years = Format::parse("(1x,'*** Warning: No series cover the years ',i5,' to ',i5)");
const Format fmt_gap_more = Format::parse("(1x,'    and',i5,' more runs of years that no series covers')");
const Format fmt_gap_advice = Format::parse(
    "(1x,'    The chronology needs every year covered: keep the series of one'"
    "/1x,'    side with the series processing options (3 or 4) below.')");
// With 13 uncovered runs, ten are listed and one more line says that 3 others follow.
constexpr std::size_t kGapRunsShown = 10;

// The closing $ leaves the record open, so the answer is typed on the prompt's own line.
const Format fmt_index_prompt =
    Format::parse("(/1x,'Compute Indices by [R]atios or residual[S]',t50,'==> ',$)");
const Format fmt_index_error =
    Format::parse("(/1x,'Error reading input [R] or [S]. Try again or enter / to exit')");
const Format fmt_terminating = Format::parse("(/1x,'Program Terminating')");
const Format fmt_log_ratios =
    Format::parse("(/1x,'TREE-RING INDICES ARE CALCULATED AS RATIOS OF EXPECTED GROWTH')");
const Format fmt_log_residuals =
    Format::parse("(/1x,'TREE-RING INDICES ARE CALCULATED AS RESIDUALS FROM EXPECTED GROWTH')");
const Format fmt_power_prompt =
    Format::parse("(/1x,'Power transform data? [T]rue or [F]alse',t50,'==> ',$)");

const Format fmt_stat_head = Format::parse("(/1x,a,t30,'   MIN   25%   MED   75%   MAX')");
const Format fmt_stat_console = Format::parse("(1x,'Segment length statistics:',t30,5i6)");
const Format fmt_count_console = Format::parse("(1x,'Series .ge. segment length:',t30,5i6)");
const Format fmt_stat_log = Format::parse("(1x,'SEGMENT LENGTH STATISTICS:',t30,5i6)");
const Format fmt_count_log = Format::parse("(1x,'SERIES .GE. SEGMENT LENGTH:',t30,5i6)");

}  // namespace

// Returns the same values it prints. The span counts both end years, so 1900 to 1950 gives 51,
// whether or not a series covers each year between.
SetSpan span_report(const console::Mat<int>& iyrs, int ns) {
    SetSpan s;
    s.ify = iyrs(ns + 1, 1);
    s.ily = iyrs(ns + 1, 2);
    s.nyr = console::years_of(iyrs, ns + 1);
    console::write(fmt_span_head);
    console::write(fmt_span_console, {ns, s.ify, s.ily, s.nyr});
    console::write(iolog, fmt_span_head);
    console::write(iolog, fmt_span_log, {ns, s.ify, s.ily, s.nyr});
    // A set with years that no series covers cannot be averaged: say so now,
    // while the screening options can still remove one side.
    const std::vector<series::YearRun> gaps = series::uncovered_years(iyrs, ns);
    if (gaps.empty()) return s;
    console::write_line("");
    for (std::size_t k = 0; k < gaps.size() && k < kGapRunsShown; ++k)
        console::write(fmt_gap_years, {gaps[k].first, gaps[k].last});
    if (gaps.size() > kGapRunsShown)
        console::write(fmt_gap_more, {static_cast<int>(gaps.size() - kGapRunsShown)});
    console::write(fmt_gap_advice);
    return s;
}

// Repeats until R, S or "/" is given, in either case for the letters; an empty answer arrives as a
// blank and so brings the error line and the prompt again.
void index_mode(engine::Options& o) {
    for (;;) {
        // Both are cleared on each round, so the ratio branch can return at once and no setting
        // from an earlier dialogue remains.
        o.iresid = 0;
        o.ipower = 0;
        const char answer = ask_letter(fmt_index_prompt);
        if (answer == 'R' || answer == 'r') {
            console::write(iolog, fmt_log_ratios);
            return;
        }
        if (answer == 'S' || answer == 's') {
            console::write(iolog, fmt_log_residuals);
            o.iresid = 1;
            const char power = ask_letter(fmt_power_prompt);
            // Only residuals lead to this question, and it is asked once: an answer other than T,
            // an empty one included, leaves the transformation off.
            if (power == 'T' || power == 't') o.ipower = 1;
            return;
        }
        if (answer == '/') {
            console::write(fmt_terminating);
            console::stop_by_user(" ");
        }
        console::write(fmt_index_error);
    }
}

// seglen is working space for at least ns values, and mfs may leave it in sorted order, so the
// counts below go back to iyrs for each length.
void segment_statistics(std::string_view heading, const console::Mat<int>& iyrs, int ns,
                        console::Span<float> seglen, console::Span<int> segstat) {
    assert(ns >= 1);
    for (int j = 1; j <= ns; ++j) seglen(j) = static_cast<float>(iyrs(j, 3));
    float median = 0, upper = 0, lower = 0, spread = 0, minimum = 0, maximum = 0;
    stats::mfs(seglen, ns, median, upper, lower, spread, minimum, maximum);
    // This order fixes the meaning of segstat(1) to segstat(5) and matches the column heads MIN to
    // MAX.
    const float five[5] = {minimum, lower, median, upper, maximum};
    for (int k = 1; k <= 5; ++k)
        segstat(k) = console::trunc_int_or_stop(five[k - 1], "a segment-length statistic");

    int segcount[5] = {0, 0, 0, 0, 0};
    // The outer two columns count series exactly as long as the minimum or maximum, the middle
    // three those at least as long as the statistic. With lengths 50, 80, 80, 120 and statistics
    // 50, 65, 80, 100, 120 the counts are 1, 3, 3, 1, 1.
    for (int j = 1; j <= ns; ++j) {
        const int len = iyrs(j, 3);
        if (len == segstat(1)) ++segcount[0];
        for (int k = 2; k <= 4; ++k)
            if (len >= segstat(k)) ++segcount[k - 1];
        if (len == segstat(5)) ++segcount[4];
    }
    const console::Span<const int> counts(segcount, 5);
    const console::Span<const int> stat(segstat.data(), 5);
    console::write(fmt_stat_head, {heading});
    console::write(fmt_stat_console, {stat});
    console::write(fmt_count_console, {counts});
    console::write(iolog, fmt_stat_head, {heading});
    console::write(iolog, fmt_stat_log, {stat});
    console::write(iolog, fmt_count_log, {counts});
}

}  // namespace driver

/*
 * Asks how the loaded series are to be used until one choice completes, changes the set in place
 * and copies the result into xsave. The screenings are calls into the series library that return 0
 * when nothing qualifies, which brings a warning and the menu again. The two truncations are done
 * here, and either finish or end the run. Row NS + 1 of iyrs describes the whole set beside the
 * rows of the single series, so it must be right before the span is taken from it and the censored
 * file is written. The copy and the new statistics come last, from the changed set.
 */
#include "driver/processing_menu.h"

#include <algorithm>
#include <limits>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "console/year_table.h"
#include "driver/ask.h"
#include "engine/unit_numbers.h"
#include "series/answers.h"
#include "series/savcen.h"
#include "series/screening.h"

namespace driver {

using console::Format;
using console::ReadStatus;
using engine::ioout;

namespace {

// The closing $ leaves the line open so that the answer is typed behind the arrow. The brackets
// around 1 mark the default, which a blank answer selects.
const Format fmt_menu = Format::parse(
    "(/1x,'Series processing options (/ to exit):'"
    "/1x,'All series processed as read in',t45,'<1>'"
    "/1x,'Keep series with MINIMUM SEGMENT length',t46,'2'"
    "/1x,'Keep series BEFORE a MAXIMUM start year',t46,'3'"
    "/1x,'Keep series AFTER a MINIMUM start year',t46,'4'"
    "/1x,'Truncate BEFORE a MINIMUM start year',t46,'5'"
    "/1x,'Truncate AFTER a MAXIMUM end year',t46,'6'"
    "/1x,'Keep series over a COMMON PERIOD only',t46,'7',t50,'==> ',$)");

const Format fmt_ask_length = Format::parse("(/1x,'Enter the MINIMUM segment length',t50,'==> ',$)");
const Format fmt_ask_max_start = Format::parse("(/1x,'Enter the MAXIMUM starting year',t50,'==> ',$)");
const Format fmt_ask_min_start = Format::parse("(/1x,'Enter the MINIMUM start year',t50,'==> ',$)");
const Format fmt_ask_common_start = Format::parse("(/1x,'Enter the common start year',t50,'==> ',$)");
const Format fmt_ask_common_end = Format::parse("(1x,'Enter the common end year',t50,'==> ',$)");
const Format fmt_ask_trunc_before =
    Format::parse("(/1x,'Truncate series BEFORE a MINIMUM start year',t50,'==> ',$)");
const Format fmt_ask_trunc_after =
    Format::parse("(/1x,'Truncate series AFTER a MAXIMUM end year',t50,'==> ',$)");

const Format fmt_none_length =
    Format::parse("(/1x,'*** Warning: No series were found with a length of at least ',i5)");
const Format fmt_none_before =
    Format::parse("(/1x,'*** Warning: No series were found that start ON or BEFORE ',i5)");
const Format fmt_none_after =
    Format::parse("(/1x,'*** Warning: No series were found that start ON or AFTER ',i5)");
const Format fmt_none_common =
    Format::parse("(/1x,'*** Warning: No series were found that cover ',i5,' to ',i5)");
const Format fmt_common_reversed =
    Format::parse("(/1x,'*** Warning: The common start year ',i5,' is after the end year ',i5)");
const Format fmt_try_again = Format::parse("(1x,'    Try again or quit the program.',/)");

// The log lines for a single limit take one number and the common-period line takes two; accept
// picks the item list by option to match them.
const Format fmt_log_length = Format::parse("(/1x,'DATA ARE CENSORED BY MINIMUM SEGMENT LENGTH: ',i5)");
const Format fmt_log_max_start = Format::parse("(/1x,'DATA ARE CENSORED BY MAXIMUM START YEAR: ',i5)");
const Format fmt_log_min_start = Format::parse("(/1x,'DATA ARE CENSORED BY MINIMUM START YEAR: ',i5)");
const Format fmt_log_common =
    Format::parse("(/1x,'DATA ARE CENSORED BY COMMON START AND END YEARS: ',i5,i6)");
const Format fmt_log_trunc_before =
    Format::parse("(/1x,'DATA ARE TRUNCATED BEFORE MINIMUM START YEAR: ',i5)");
const Format fmt_log_trunc_after =
    Format::parse("(/1x,'DATA ARE TRUNCATED AFTER MAXIMUM END YEAR: ',i5)");

// Both truncation messages take their items in the order truncation_stop passes them: identifier,
// year, values left.
const Format fmt_too_short_before = Format::parse(
    "(/1x,'Series  ',a8,'  truncation before ',i4,' only leaves ',i4,'  values for analysis.')");
const Format fmt_too_short_after = Format::parse(
    "(/1x,'Series  ',a8,'  truncation after ',i4,' only leaves ',i4,'  values for analysis.')");
const Format fmt_evaluate = Format::parse(
    "(/1x,'Please evaluate your truncation choice and see if it is'"
    "/1x,'appropriate for your data. You might want to consider deleting'"
    "/1x,'these series from further analysis if you want to truncate.')");

// A refused screening: its warning, the common lines and pause, then the menu.
void warn(const Format& warning, std::initializer_list<console::OutItem> items) {
    console::write(warning, items);
    console::write(fmt_try_again);
    console::pause("Hit Return to continue");
}

// The typed years and the minimum length are only compared with the years
// and counts of the series (a truncation forms its counts wide), so every
// int is an answer these questions can hold.
constexpr series::IntRange year_range = series::any_int;

// The count a truncation leaves, formed wide: any typed year is an answer,
// and one far beyond a series leaves it a count below the minimum.
long long values_left(int from, int to) {
    // Both ends count, so 1950 to 2000 leaves 51 values. Widening each operand before the
    // subtraction matters: an int difference could overflow for a typed year near the limits of
    // int, and widening the result afterwards would be too late. A first year after the last gives
    // zero or a negative count.
    return static_cast<long long>(to) - static_cast<long long>(from) + 1;
}

// Does not return, and the truncation loops depend on that: they go straight on to cut the series
// after the length test, with no other branch for a short one.
[[noreturn]] void truncation_stop(const Format& line, const console::Text& id, int year,
                                  long long left) {
    // The count may lie outside int while the output item is an int, so it is brought to the
    // nearest int limit for display. The decision to stop was already made on the wide value.
    const int shown = static_cast<int>(std::clamp<long long>(
        left, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    console::write(line, {id, year, shown});
    console::write(fmt_evaluate);
    console::stop(" Review your truncation choice!");
}

// Cuts every series that starts before y to start at y.
void truncate_before(series::SeriesSet& s, int y) {
    const int ns = s.NS;
    // The span of the whole set is read before the loop changes row ns + 1, and is held within the
    // rows of xdata. It is the last row that the blanking below has to reach.
    const int span = std::clamp(s.iyrs(ns + 1, 3), 0, s.xdata.rows());
    for (int j = 1; j <= ns; ++j) {
        // In iyrs, column 1 is the first year, column 2 the last year and column 3 the number of
        // values. Row 1 of an xdata column belongs to the first year of that series, not to a year
        // common to the set.
        const int f = s.iyrs(j, 1);
        const int e = s.iyrs(j, 2);
        const int n = s.iyrs(j, 3);
        if (f >= y) continue;
        const long long wide = values_left(y, e);
        // Tested series by series, when earlier columns may already be cut. No undoing is needed
        // because a failure ends the run. With a last year of 2000, y = 1981 leaves 20 values and
        // passes, while 1982 leaves 19 and stops.
        if (wide < min_truncated_values) truncation_stop(fmt_too_short_before, s.ids(j), y, wide);
        const int left = static_cast<int>(wide);
        s.iyrs(j, 1) = y;
        s.iyrs(j, 3) = left;
        // Once one series is cut, the set starts at y: the cut ones start there and the others
        // were passed over for starting at y or later. If nothing is cut, the row keeps its old
        // first year.
        s.iyrs(ns + 1, 1) = y;
        const int skip = y - f;
        // Moves the kept values up so that row 1 again holds the first year. For 1900 to 2000 cut
        // at 1950, skip is 50 and rows 51 to 101 go to rows 1 to 51. Going upwards in r is
        // required, since each source row is read before it is overwritten.
        for (int r = 1; r <= n - skip; ++r) s.xdata(r, j) = s.xdata(r + skip, j);
        // The moved values still stand in their old rows below the new end, so these are set to
        // missing, from row 52 in the example above.
        for (int r = left + 1; r <= span; ++r) s.xdata(r, j) = console::rmiss;
    }
}

// Cuts every series that ends after y to end at y.
void truncate_after(series::SeriesSet& s, int y) {
    const int ns = s.NS;
    const int span = std::clamp(s.iyrs(ns + 1, 3), 0, s.xdata.rows());
    for (int j = 1; j <= ns; ++j) {
        const int f = s.iyrs(j, 1);
        const int e = s.iyrs(j, 2);
        // A series that ends at y or earlier is left alone. One that starts after y does reach the
        // count, gets zero or less, and stops the run.
        if (e <= y) continue;
        const long long wide = values_left(f, y);
        if (wide < min_truncated_values) truncation_stop(fmt_too_short_after, s.ids(j), y, wide);
        const int left = static_cast<int>(wide);
        s.iyrs(j, 2) = y;
        s.iyrs(j, 3) = left;
        // Mirrors the first-year rule: after a cut no series ends later than y and at least one
        // ends at y, so y is the last year of the set.
        s.iyrs(ns + 1, 2) = y;
        // No shift is needed, as the first year stays in row 1. For 1900 to 2000 cut at 1980, left
        // is 81 and the rows from 82 are set to missing.
        for (int r = left + 1; r <= span; ++r) s.xdata(r, j) = console::rmiss;
    }
}

void save_processed(ProcessingData& d) {
    const series::SeriesSet& s = d.set;
    // The copy is as long as the longest series and at least 1 by 1, so an empty set still gives a
    // valid size. With series of 80 and 120 values it has 120 rows, and rows 81 to 120 of the
    // shorter column stay missing.
    int rows = 1;
    for (int j = 1; j <= s.NS; ++j) rows = std::max(rows, console::years_of(s.iyrs, j));
    d.xsave.resize(rows, std::max(1, s.NS), console::rmiss);
    for (int j = 1; j <= s.NS; ++j) {
        const int n = console::years_of(s.iyrs, j);
        for (int i = 1; i <= n; ++i) d.xsave(i, j) = s.xdata(i, j);
    }
}

}  // namespace

char series_processing(ProcessingData& d) {
    series::SeriesSet& s = d.set;
    const auto ids = s.ids.span();
    const int maxyrs = s.max_years();
    // One more than the series capacity, to make room for the row after the last series that
    // describes the whole set.
    const int maxser = s.max_series() + 1;
    // The typed values keep what was typed before when "/" is answered.
    int length = 0;
    // Shared by two questions: after a refused option 3, a "/" at option 6 truncates at the year
    // held here.
    int year_a = 0;  // options 3 and 6
    int year_b = 0;  // options 4 and 5
    int common_start = 0;
    int common_end = 0;

    char seropt = ' ';
    int value1 = 0;  // the numbers of the censored-data file name
    int value2 = 0;
    bool done = false;
    // A completed option: its log line, and the numbers the file is named by.
    const auto accept = [&](const Format& log_line, int v1, int v2) {
        if (seropt == '7') console::write(iolog, log_line, {v1, v2});
        else console::write(iolog, log_line, {v1});
        value1 = v1;
        value2 = v2;
        done = true;
    };
    while (!done) {
        seropt = ask_letter(fmt_menu);
        if (seropt == '/') stop_at_slash();
        if (seropt == ' ') seropt = '1';
        switch (seropt) {
            case '1':
                done = true;
                break;
            case '2':
                series::ask_int(fmt_ask_length, length, year_range);
                if (series::cenbyseg(length, s.xdata, s.NS, s.iyrs, ids, maxyrs, maxser, d.origin) == 0)
                    warn(fmt_none_length, {length});
                else
                    accept(fmt_log_length, length, 0);
                break;
            case '3': {
                series::ask_int(fmt_ask_max_start, year_a, year_range);
                // The warning repeats the year as typed, copied before the call, while the log
                // line and file numbers use year_a as it stands after the screening.
                const int typed = year_a;
                if (series::cenbyify(year_a, s.xdata, s.NS, s.iyrs, ids, maxyrs, maxser, d.origin) == 0)
                    warn(fmt_none_before, {typed});
                else
                    accept(fmt_log_max_start, year_a, 0);
                break;
            }
            case '4': {
                series::ask_int(fmt_ask_min_start, year_b, year_range);
                const int typed = year_b;
                if (series::cenayify(year_b, s.xdata, s.NS, s.iyrs, ids, maxyrs, maxser, d.origin) == 0)
                    warn(fmt_none_after, {typed});
                else
                    accept(fmt_log_min_start, year_b, 0);
                break;
            }
            case '5':
                series::ask_int(fmt_ask_trunc_before, year_b, year_range);
                // Has no refusal to test: it returns only when every series is long enough. A year
                // at or before every first year cuts nothing, yet the option still counts as
                // completed and is logged.
                truncate_before(s, year_b);
                accept(fmt_log_trunc_before, year_b, 0);
                break;
            case '6':
                series::ask_int(fmt_ask_trunc_after, year_a, year_range);
                truncate_after(s, year_a);
                accept(fmt_log_trunc_after, year_a, 0);
                break;
            case '7':
                // Both years must be read in one round. If either answer is not accepted, the
                // round starts again from the first question with both set to 0, so no half of an
                // earlier pair is kept.
                for (;;) {
                    common_start = 0;
                    common_end = 0;
                    console::write(fmt_ask_common_start);
                    if (series::read_int(common_start, year_range) != series::Typed::ok) continue;
                    console::write(fmt_ask_common_end);
                    if (series::read_int(common_end, year_range) == series::Typed::ok) break;
                }
                // Tested before the screening, so a reversed period never reaches cenbycom. Equal
                // years pass and ask for a period of one year.
                if (common_start > common_end)
                    warn(fmt_common_reversed, {common_start, common_end});
                else if (series::cenbycom(common_start, common_end, s.xdata, s.NS, s.iyrs, ids,
                                          maxyrs, maxser, d.origin) == 0)
                    warn(fmt_none_common, {common_start, common_end});
                else
                    accept(fmt_log_common, common_start, common_end);
                break;
            default:
                break;  // not an option: the menu again
        }
    }

    if (seropt != '1') {
        const int ns = s.NS;
        d.span.ify = s.iyrs(ns + 1, 1);
        d.span.ily = s.iyrs(ns + 1, 2);
        d.span.nyr = console::years_of(s.iyrs, ns + 1);
        // The truncations change the first and last year of the whole-set row but not its count,
        // so the count is brought into line here before savcen receives the table.
        if (seropt == '5' || seropt == '6') s.iyrs(ns + 1, 3) = d.span.nyr;
        series::savcen(seropt, value1, value2, s.xdata, d.wvec, ns, s.iyrs, s.ids.span(),
                       s.hdr.span(), d.fname, ioout, maxyrs, maxser);
    }
    save_processed(d);
    // After option 1 the set is unchanged, and the statistics the caller already holds stay valid.
    if (seropt != '1') segment_statistics("CENSORED DATA SET", s.iyrs, s.NS, d.seglen, d.segstat);
    return seropt;
}

}  // namespace driver

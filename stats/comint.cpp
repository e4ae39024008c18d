/*
 * Finds the span of years whose length times the number of series covering it is largest, and
 * prints it in a boxed report. Each series becomes a fixed-width text record; the records are
 * sorted and the first and last years are read back from them, so the later loops run in sorted
 * order. Each distinct last year is then paired with the first years, and cumulative counts give
 * the number of covering series without a third nested loop. The box is written only after the
 * search has finished, so an early return leaves no partial report.
 */
#include "stats/comint.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "stats/moments.h"

namespace stats {

using console::Format;
using console::Span;

namespace {

// One record per series; sorted as text in descending order they put the
// series by last year (latest first), then first year (earliest first,
// through 9001 - first year), then length (longest first), then identifier.
const Format fmt_record = Format::parse("(5i5,2x,a8,5x)");
// Reads columns 1 to 5 (last year) and 16 to 20 (first year) of a record; the ten skipped columns
// hold the inverted first year and the length. It has to change together with fmt_record.
const Format fmt_record_years = Format::parse("(i5,10x,i5)");
const Format fmt_too_many =
    Format::parse("(/t20,' >> file contains more than program limit of',i4,' series')");
const Format fmt_read_error = Format::parse("(1x,'error reading sqc)')");

const Format fmt_box_top = Format::parse("(/t21,42('*'))");
const Format fmt_span = Format::parse("(t20,' **  Time span of chronology: ',i5,' to',i5)");
const Format fmt_length = Format::parse("(t20,' **  length =               : ',i13)");
const Format fmt_count = Format::parse("(t20,' **  Number of series in chronology: ',i6)");
const Format fmt_interval = Format::parse("(t20,' **  Optimum common interval: ',i5,' to',i5)");
const Format fmt_years = Format::parse("(t20,' **  Number of years included: ',i12)");
const Format fmt_series_rings = Format::parse(
    "(t20,' **  Number of Series included:     ',i7,/,"
    " t20,' **  Number of rings:               ',i7)");
const Format fmt_longest = Format::parse("(t20,' **  Length of longest Series: ',i12)");
const Format fmt_shortest = Format::parse("(t20,' **  Length of shortest Series: ',i11)");
const Format fmt_box_bottom = Format::parse("(t21,42('*'))");

// Five numbers of 5 columns, 2 blanks, 8 of identifier and 5 blanks: 25 + 2 + 8 + 5 = 40.
constexpr int record_length = 40;
// Subtracting from this turns an early first year into a large key: 1500 gives 7501 and 1800 gives
// 7201, so the descending sort puts 1500 first.
constexpr int year_limit = 9001;

}  // namespace

void comint(Span<const int> first, Span<const console::Text> ids, Span<const int> lengths,
            int ns) {
    if (ns > console::maxser) {
        console::write(fmt_too_many, {console::maxseries_in_set});
        console::stop(" too many series for subroutine Commint");
    }
    if (ns < 1) return;
    // Both seeds are meant to lie outside the years in use, so that the first series replaces
    // them. A last year is inclusive: first year 1900 with 100 values ends in 1999.
    int earliest = 32000;
    int latest = -32000;
    for (int i = 1; i <= ns; ++i) {
        earliest = std::min(earliest, first(i));
        latest = std::max(latest, first(i) + lengths(i) - 1);
    }

    std::vector<std::string> records(static_cast<std::size_t>(ns));
    for (int i = 1; i <= ns; ++i) {
        std::string& r = records[static_cast<std::size_t>(i - 1)];
        (void)console::write_string(r, fmt_record,
                                    {first(i) + lengths(i) - 1, year_limit - first(i), lengths(i),
                                     first(i), ns, ids(i)});
        // All records get the same width, so the comparison runs column against column.
        // Right-aligned non-negative numbers then sort as text as they would as numbers, because a
        // blank sorts below a digit.
        r.resize(record_length, ' ');
    }
    // Equal records are equal in every field, so their order does not matter.
    std::sort(records.begin(), records.end(), std::greater<>());

    // Both arrays are indexed from 1 in sorted record order, not in the caller's order; cell 0 is
    // unused.
    std::vector<int> last_of(static_cast<std::size_t>(ns) + 1);
    std::vector<int> first_of(static_cast<std::size_t>(ns) + 1);
    for (int k = 1; k <= ns; ++k) {
        int last_year = 0;
        int first_year = 0;
        if (console::read_text(records[static_cast<std::size_t>(k - 1)], fmt_record_years,
                               {last_year, first_year}) != console::ReadStatus::ok) {
            console::write(fmt_read_error);
            return;
        }
        last_of[static_cast<std::size_t>(k)] = last_year;
        first_of[static_cast<std::size_t>(k)] = first_year;
    }

    // The count of series covering S..E is the number with first year <= S
    // among those with last year >= E: for each end, a cumulative count over
    // the ranks of the first years answers it for every start at once.
    std::vector<int> starts(first_of.begin() + 1, first_of.end());
    std::sort(starts.begin(), starts.end());
    // Only distinct first years remain, so a rank identifies a year and series starting together
    // share one counter.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const int nstarts = static_cast<int>(starts.size());
    // Each first year occurs in starts, so lower_bound finds its exact place, counted from 0.
    std::vector<int> rank(static_cast<std::size_t>(ns) + 1);
    for (int k = 1; k <= ns; ++k) {
        rank[static_cast<std::size_t>(k)] = static_cast<int>(
            std::lower_bound(starts.begin(), starts.end(), first_of[static_cast<std::size_t>(k)]) -
            starts.begin());
    }
    std::vector<int> covering(static_cast<std::size_t>(nstarts));

    int best = 0;
    int best_start = 0;
    int best_end = 0;
    int best_years = 0;
    int best_count = 0;
    for (int e = 1; e <= ns; ++e) {
        const int end = last_of[static_cast<std::size_t>(e)];
        // The last year is the leading sort key, so equal ends are neighbours and a look at the
        // previous one is enough. A repeat would produce the same scores again.
        if (e > 1 && end == last_of[static_cast<std::size_t>(e - 1)]) continue;  // same end
        std::fill(covering.begin(), covering.end(), 0);
        for (int k = 1; k <= ns; ++k)
            if (last_of[static_cast<std::size_t>(k)] >= end)
                ++covering[static_cast<std::size_t>(rank[static_cast<std::size_t>(k)])];
        // Turns counts per first year into counts of series that started by that year: 1, 2, 1 for
        // 1800, 1850, 1900 becomes 1, 3, 4, so three series cover 1850 to this end.
        for (int r = 1; r < nstarts; ++r)
            covering[static_cast<std::size_t>(r)] += covering[static_cast<std::size_t>(r - 1)];
        for (int k = 1; k <= ns; ++k) {
            const int start = first_of[static_cast<std::size_t>(k)];
            const int count =
                covering[static_cast<std::size_t>(rank[static_cast<std::size_t>(k)])];
            const int years = end - start + 1;
            // Three series over 100 years score 300 and beat five over 50 years with 250. A start
            // after the end gives zero or fewer years, and such a score cannot pass the initial
            // best of 0.
            const int score = count * years;
            // The strict comparison keeps the interval found first among equals, which is how the
            // sort order settles ties.
            if (score > best) {
                best = score;
                best_start = start;
                best_end = end;
                best_years = years;
                best_count = count;
            }
        }
    }

    console::write(fmt_box_top);
    console::write(fmt_span, {earliest, latest});
    console::write(fmt_length, {latest - earliest + 1});
    console::write(fmt_count, {ns});
    console::write(fmt_interval, {best_start, best_end});
    console::write(fmt_years, {best_years});
    // The winning score is itself the ring count, as it is series times years.
    console::write(fmt_series_rings, {best_count, best});
    console::write(fmt_longest, {maximum(lengths, ns)});
    console::write(fmt_shortest, {minimum(lengths, ns)});
    console::write(fmt_box_bottom);
}

}  // namespace stats

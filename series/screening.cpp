/*
 * Reduces the loaded series set in place to the series that pass one test. The four public
 * routines hand their test and numbers to screen, which counts the survivors, moves them to the
 * front, rebuilds the totals row, cuts to the common period where asked, clears what is left
 * behind and reports. Since the count comes before any write, a refusal leaves the set as it was.
 * Columns, identifiers, year rows and origins must move together, as they share the series index.
 */
#include "series/screening.h"

#include <algorithm>
#include <cassert>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "console/year_table.h"
#include "series/series_set.h"

namespace series {

using console::Format;
using console::Mat;
using console::Span;
using console::Text;

namespace {

const Format fmt_shortened = Format::parse("(/1x,'Total chronology length shortened: ',i6,'  years')");
const Format fmt_report_head = Format::parse("(/t30,'    NS   IFY   ILY   NYR')");
const Format fmt_report_line = Format::parse("(1x,a,t30,4i6,'  Years total time span')");

enum class Test { min_length, start_on_or_before, start_on_or_after, common_period };

// Holds references to and views of the caller's set, so what screen writes reaches the caller
// directly. An empty origin means that positions are not tracked.
struct ScreenedSet {
    Mat<float>& xdata;
    int& ns;
    Mat<int>& iyrs;
    Span<Text> ids;
    int maxyrs;
    Span<int> origin;
};

bool keeps(Test test, int a, int b, const Mat<int>& iyrs, int i) {
    switch (test) {
        case Test::min_length: return iyrs(i, 3) >= a;
        case Test::start_on_or_before: return iyrs(i, 1) <= a;
        case Test::start_on_or_after: return iyrs(i, 1) >= a;
        case Test::common_period: return iyrs(i, 1) <= a && iyrs(i, 2) >= b;
    }
    return false;
}

// The one compaction scheme of the four screenings; a and b are the test's
// values (b only for the common period). Returns the kept count, 0 with the
// set untouched when nothing would be kept.
int screen(Test test, int a, int b, const char* label, ScreenedSet s) {
    const int ns = s.ns;
    // The totals row sits at ns + 1, so the year table needs one row more than there are series.
    assert(ns >= 0 && ns + 1 <= s.iyrs.rows());
    if (test == Test::common_period && a > b) return 0;

    int kept = 0;
    for (int i = 1; i <= ns; ++i)
        if (keeps(test, a, b, s.iyrs, i)) ++kept;
    if (kept == 0) return 0;

    // Rows of every column that can hold a value of the loaded set.
    const int oldspan =
        std::clamp(console::years_of(s.iyrs, ns + 1), 0, std::min(s.maxyrs, s.xdata.rows()));
    const bool track = s.origin.size() > 0;

    int count = 0;
    int first = no_first_year;
    int last = no_last_year;
    for (int i = 1; i <= ns; ++i) {
        if (!keeps(test, a, b, s.iyrs, i)) continue;
        ++count;
        // count is at most i, so moving forward through the set overwrites only columns already
        // examined. With series 2 and 5 kept, 2 goes to column 1 and 5 to column 2.
        if (count != i) {
            for (int k = 1; k <= 3; ++k) s.iyrs(count, k) = s.iyrs(i, k);
            s.ids(count) = s.ids(i);
            for (int r = 1; r <= oldspan; ++r) s.xdata(r, count) = s.xdata(r, i);
            if (track) s.origin(count) = s.origin(i);
        }
        first = std::min(first, s.iyrs(count, 1));
        last = std::max(last, s.iyrs(count, 2));
    }

    if (test == Test::common_period) {
        // The totals are the requested years, not the extremes of the kept series, which may start
        // earlier and end later.
        first = a;
        last = b;
    }
    // The old totals row and the rows of dropped series hold nothing any more.
    for (int i = count + 1; i <= ns + 1; ++i)
        for (int k = 1; k <= 3; ++k) s.iyrs(i, k) = 0;
    const int newspan = last - first + 1;
    // Row count + 1 was just zeroed by the loop above, so the totals must be stored after it.
    s.iyrs(count + 1, 1) = first;
    s.iyrs(count + 1, 2) = last;
    s.iyrs(count + 1, 3) = newspan;

    if (test == Test::start_on_or_after) (void)console::write_list(console::term(), {last, first, newspan});
    if (newspan < oldspan || test == Test::common_period)
        console::write(fmt_shortened, {oldspan - newspan});

    if (test == Test::common_period) {
        for (int i = 1; i <= count; ++i) {
            // The shift needs the old first year, so it is taken before that is replaced. A series
            // from 1750 cut to 1800 has shift 50, and row 1 takes row 51. The test kept series
            // starting at a or earlier, so the shift is never negative and ascending rows read
            // each value before it is overwritten.
            const int shift = a - s.iyrs(i, 1);
            for (int r = 1; r <= newspan; ++r) s.xdata(r, i) = s.xdata(r + shift, i);
            for (int r = newspan + 1; r <= oldspan; ++r) s.xdata(r, i) = console::rmiss;
            s.iyrs(i, 1) = a;
            s.iyrs(i, 2) = b;
            s.iyrs(i, 3) = newspan;
        }
    }

    for (int j = count + 1; j <= ns; ++j) {
        for (int r = 1; r <= oldspan; ++r) s.xdata(r, j) = console::rmiss;
        s.ids(j) = "";
        if (track) s.origin(j) = 0;
    }

    console::write(fmt_report_head);
    console::write(fmt_report_line, {label, count, first, last, newspan});
    s.ns = count;
    return count;
}

}  // namespace

int cenbyseg(int length, Mat<float>& xdata, int& ns, Mat<int>& iyrs, Span<Text> ids, int maxyrs,
             int /*maxser*/, Span<int> origin) {
    return screen(Test::min_length, length, 0, "Min segment length series:",
                  {xdata, ns, iyrs, ids, maxyrs, origin});
}

int cenbyify(int& year, Mat<float>& xdata, int& ns, Mat<int>& iyrs, Span<Text> ids, int maxyrs,
             int /*maxser*/, Span<int> origin) {
    const int kept = screen(Test::start_on_or_before, year, 0, "Max starting year series:",
                            {xdata, ns, iyrs, ids, maxyrs, origin});
    if (kept == 0) year = 0;
    return kept;
}

int cenayify(int& year, Mat<float>& xdata, int& ns, Mat<int>& iyrs, Span<Text> ids, int maxyrs,
             int /*maxser*/, Span<int> origin) {
    const int kept = screen(Test::start_on_or_after, year, 0, "Min starting year series:",
                            {xdata, ns, iyrs, ids, maxyrs, origin});
    if (kept == 0) year = 0;
    return kept;
}

int cenbycom(int start, int end, Mat<float>& xdata, int& ns, Mat<int>& iyrs, Span<Text> ids,
             int maxyrs, int /*maxser*/, Span<int> origin) {
    return screen(Test::common_period, start, end, "Max starting year series:",
                  {xdata, ns, iyrs, ids, maxyrs, origin});
}

}  // namespace series

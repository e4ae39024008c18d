// Screening of the series set: keep only the series of a minimum length
// (cenbyseg), those starting on or before a year (cenbyify), on or after a
// year (cenayify), or covering a common period, cut to it (cenbycom).
//
// All four work in place on the set: xdata (column j = series j from row 1),
// ns, iyrs (first year, last year, count; row ns+1 the totals: first year,
// last year, span) and ids. After a screening that keeps k series:
//   - the kept series keep their order in columns and rows 1..k;
//   - columns k+1 .. old ns hold rmiss in rows 1 .. old span, their
//     identifiers are blank and their year-table rows 0;
//   - row k+1 of iyrs holds the new totals and ns is k;
//   - origin(i), when given, moves with its series, so origin(i) still names
//     the series' position in the data file (pith offsets follow that order).
// The console shows "Total chronology length shortened: " when the span got
// shorter (cenbycom always) and the span report "    NS   IFY   ILY   NYR".
//
// Each routine returns the number of series kept. A screening that would keep
// no series is refused: it returns 0 and changes nothing, writes nothing
// (cenbyify and cenayify then also set their year to 0). cenbycom refuses a
// start year after its end year the same way.
#pragma once

#include "console/arrays.h"
#include "console/text.h"

namespace series {

// Keeps the series with at least `length` values.
int cenbyseg(int length, console::Mat<float>& xdata, int& ns, console::Mat<int>& iyrs,
             console::Span<console::Text> ids, int maxyrs, int maxser,
             console::Span<int> origin = {});

// Keeps the series whose first year is `year` or earlier.
int cenbyify(int& year, console::Mat<float>& xdata, int& ns, console::Mat<int>& iyrs,
             console::Span<console::Text> ids, int maxyrs, int maxser,
             console::Span<int> origin = {});

// Keeps the series whose first year is `year` or later; also writes the new
// last year, first year and span as one free-form console line.
int cenayify(int& year, console::Mat<float>& xdata, int& ns, console::Mat<int>& iyrs,
             console::Span<console::Text> ids, int maxyrs, int maxser,
             console::Span<int> origin = {});

// Keeps the series that start on or before `start` and end on or after
// `end`, each cut to start..end (its values of those years in rows
// 1..end-start+1, rmiss after them; first year, last year and count become
// start, end, end-start+1). The totals become start, end, end-start+1.
int cenbycom(int start, int end, console::Mat<float>& xdata, int& ns, console::Mat<int>& iyrs,
             console::Span<console::Text> ids, int maxyrs, int maxser,
             console::Span<int> origin = {});

}  // namespace series

// The series-processing menu: leave the loaded set as read, screen it
// (minimum length, start-year limits, common period), or cut every series at
// a first or last year (the two truncations). A screened or truncated set is
// written to the censored-data file, its span and segment-length statistics
// ("CENSORED DATA SET") are reported again; in every case the processed
// values are copied into xsave, from which every engine run starts.
//
// A screening that would keep no series, or a common period whose start is
// after its end, is refused with a warning, a pause and the menu again; the
// set stays as it was. A truncation that would leave a series with fewer
// than 20 values ends the run with " Review your truncation choice!".
#pragma once

#include "console/arrays.h"
#include "console/text.h"
#include "driver/index_mode.h"
#include "engine/options.h"
#include "series/series_set.h"

namespace driver {

// The fewest values a truncation may leave in a series.
inline constexpr int min_truncated_values = 20;

struct ProcessingData {
    series::SeriesSet& set;
    const console::Text& fname;  // the data file's name (50 characters)
    console::Mat<float>& xsave;  // resized to the processed set
    console::Span<float> wvec;   // at least maxyrs values
    console::Span<float> seglen; // at least maxser values
    console::Span<int> origin;   // origin(j): data-file position of series j, 1..NS
    SetSpan& span;               // the set's first year, last year, span
    console::Span<int> segstat;  // the segment-length statistics (5 values)
};

// Runs the menu once an option has completed; returns the chosen option
// ('1' .. '7'). d.segstat holds the statistics of the processed set after it.
char series_processing(ProcessingData& d);

}  // namespace driver

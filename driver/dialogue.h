// The main program's dialogue after a successful load, up to the last
// option question: the set's span, the index mode, the segment-length
// statistics, the series-processing menu (screening, truncations, the
// censored-data file, xsave) and the curve-fit and option dialogue.
#pragma once

#include "console/arrays.h"
#include "console/capacity.h"
#include "console/text.h"
#include "driver/index_mode.h"
#include "engine/options.h"
#include "series/series_set.h"

namespace driver {

// What the main program keeps from the dialogue for the engine runs.
struct DialogueState {
    engine::Options opt;
    console::Mat<float> xsave;  // the processed series, column j rows 1..n of series j
    console::Vec<float> seglen = console::Vec<float>(console::maxser, 0.0f);  // sorted lengths
    console::Vec<float> wvec = console::Vec<float>(console::maxyrs, 0.0f);    // one series
    // origin(j): position in the data file of series j (screenings drop series).
    console::Vec<int> origin = console::Vec<int>(console::maxser, 0);
    // Segment-length statistics of the set as last reported: minimum, lower
    // hinge, median, upper hinge, maximum (segstat(3) replaces curve code 9).
    console::Vec<int> segstat = console::Vec<int>(5, 0);
    SetSpan span;
};

// Runs the dialogue on the loaded set (set.NS >= 1). The set is screened or
// truncated in place as the user chooses.
void processing_dialogue(series::SeriesSet& set, const console::Text& fname, DialogueState& st);

}  // namespace driver

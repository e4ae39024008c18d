// The curve-fit and option dialogue: the general curve-fit menu with its
// parameter questions, the regional-curve branch (stiffness, pith offsets,
// and after an engine run the regional-curve menu of its own numbering),
// the mean-chronology method, the running-RBAR window, the spline
// stabilization, the convergence threshold and the ULKA tweaks. Accepted
// settings go to the log (unit 9) in capitals, except the end option, the
// regional-curve stiffness and menu choices, the stabilization and the
// threshold.
//
// Refused and asked again: general-menu codes the menu does not list (5, 7,
// -1, -3, -4, -6 .. -9), a starting stiffness below 1, regional-curve codes
// without a fit (0, 9, -6 .. -9). Code 9 takes the median segment length,
// at least 10.
#pragma once

#include "console/text.h"
#include "engine/options.h"
#include "series/pith.h"

namespace driver {

struct OptionContext {
    const console::Text& fname;  // the data file's name, shown by the pith-offset dialogue
    series::KeptSeries kept;     // the processed set, for the pith offsets
    console::Span<int> pith;     // the set's pith offsets, which the dialogue reads
    int& usepith;                // 1 when they were read from a file
    int median_segment;          // the processed set's median segment length (segstat(3))
};

// The whole dialogue, from the general curve-fit menu to the tweaks; sets
// every option of o, the fixed switches included.
void option_dialogue(engine::Options& o, const OptionContext& ctx);

// Where the run goes after the regional-curve menu.
enum class AfterRegionalMenu { run_engine, dialogue_done };

// The run loop's entry after the engine asked for a different regional-curve
// detrending (o.iopt the regional -2, o.rcsflag 1): the regional-curve menu; "x" there
// goes through the whole dialogue again (dialogue_done), any accepted code
// goes straight back to the engine (run_engine). The other options keep
// their values and the pith offsets are not asked again.
AfterRegionalMenu regional_curve_menu(engine::Options& o, const OptionContext& ctx);

}  // namespace driver

// The run and re-run loop around the signal-free engine, and the end of the
// run: the result files and the closing message.
//
// Before every engine call the series matrix is rebuilt from the processed
// series with a constant added (0.1 per retry), the curve floor reset to
// 0.02, the adaptive power transformation applied when asked for, the
// constant reported (console and log) and each series' last year to use
// set to its last year. After the call its outcome decides, applied in
// one place (apply_outcome): the regional-curve menu and another call (a new
// regional-curve choice asked for), another call with the larger constant
// (nretry 1..10), or the result files (nretry 0 after a normal end, 11 after
// the engine gave up). At most ten retries follow one first pass; new
// regional-curve choices are the user's.
#pragma once

#include "charts/index_power_scatter.h"
#include "console/arrays.h"
#include "console/capacity.h"
#include "console/text.h"
#include "driver/dialogue.h"
#include "driver/level_spread_chart.h"
#include "driver/opening.h"
#include "driver/option_dialogue.h"
#include "driver/result_files.h"
#include "engine/options.h"
#include "engine/varnoch.h"
#include "series/power.h"
#include "series/series_set.h"
#include "stats/curvefits.h"

namespace driver {

inline constexpr float retry_constant = 0.1f;     // addconst per retry
using engine::max_retries;                        // nretry 11 is final

// The engine as the loop calls it: varnoch by default, a scripted stand-in
// in tests.
class EngineCaller {
public:
    virtual ~EngineCaller() = default;
    virtual engine::Outcome call(engine::Series& set, engine::Arrays& arr,
                                 const engine::Options& opt, const engine::PassState& run,
                                 engine::Work& work) = 0;
};

// varnoch with its charts on the screen.
EngineCaller& signal_free_engine();

// What the loop keeps for the whole run besides the main program's state:
// the engine's arrays and working storage (which it relies on from one call
// to the next), the curve floors and last years to use, the power
// transformation's storage and the spectra's input and table. The engine's
// arrays are sized to the set before the first call; the rest at
// construction.
struct RunLoopStorage {
    RunLoopStorage();

    engine::Arrays arrays;
    engine::Work work;
    engine::PassState run;  // nretry and addconst of the next engine call
    console::Vec<float> curvemin = console::Vec<float>(console::maxser, stats::curve_floor);
    series::PowerWork power;
    float meanpow = 0.0f;
    console::Vec<int> lastuse = console::Vec<int>(console::maxser, 0);  // last year to use
    console::Mat<float> spec = console::Mat<float>(console::maxser, 3, 0.0f);
    console::Mat<float> specin = console::Mat<float>(console::maxyrs, 2, 0.0f);  // spectra's input
    console::Vec<float> chron = console::Vec<float>(console::maxyrs, 0.0f);  // one of its columns
    console::Text outname{80};  // the result file's name being built

    // The charts this module draws itself (the level-spread chart of the
    // power transformation, the spectra); tests put recorders here.
    series::LevelSpreadChart level_spread_chart = draw_level_spread;
    SpectraChart spectra_chart = charts::plt6;
};

// The main program's state the loop works on.
struct RunLoopInput {
    series::SeriesSet& set;          // xdata rebuilt before every call
    const console::Mat<float>& xsave;  // the processed series, column j rows 1..n
    engine::Options& opt;            // the option set, read by the engine as it is;
                                     // apply_outcome changes the curve, rbarwin, splstab
                                     // and rcsflag
    const console::Text& fname;      // the data file's name (50)
    console::Span<const int> origin; // data-file position of each series (the regional menu's
                                     // dialogue, should it go through the pith offsets)
    int median_segment;              // the processed set's median segment length (the
                                     // regional menu's dialogue, should it go that far)
};

// How a series of engine calls ended.
enum class LoopEnd {
    regional_menu,  // the engine asked for a different regional-curve detrending
    retry,          // a rejected iteration: call again with the larger constant
    final,          // the chronologies are final (nretry 0 or 11)
};

// What one call's outcome changes before the next step, and that step: the
// stabilization code and running-RBAR window the engine's own dialogue left
// are kept; rcsflag is 1 after a new regional-curve choice, 0 otherwise. A
// new regional-curve choice sets nretry 0 and the regional curve's default
// -2 for the menu (regional_menu); a retry takes the engine's nretry and the
// curve the call ended with (retry); a final call takes its nretry and
// leaves the curve as it was before the call, the option that names the
// results (final).
LoopEnd apply_outcome(const engine::Outcome& out, engine::Options& opt, engine::PassState& run);

// Engine calls (first pass and its retries) until the engine asks for the
// regional-curve menu or its chronologies are final.
LoopEnd run_engine_passes(RunLoopInput& in, RunLoopStorage& st, EngineCaller& engine);

// The whole loop: engine passes, the regional-curve menu between them, and
// once the chronologies are final the column, Tucson and spectra files.
void run_and_write_results(RunLoopInput& in, RunLoopStorage& st, EngineCaller& engine);

// The main program's last part: the loop on the dialogue's processed set,
// the result files and the closing message. Returns the run's exit status.
int standardize(ProgramState& program, DialogueState& dialogue);

}  // namespace driver

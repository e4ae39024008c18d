// The opening of a run: banner, data-file prompt, log file, loading of the
// series set and its negative-value test, and the retry after a failed load.
//
// Units: 9 the log (opened here, never closed by the program: the final
// stop closes it), 10 the data file (open only while it is being loaded).
#pragma once

#include "console/arrays.h"
#include "console/format.h"
#include "console/text.h"
#include "engine/unit_numbers.h"
#include "series/loaddat.h"
#include "series/series_set.h"

namespace driver {

using engine::iodata;
using engine::iolog;

// The main program's state, as far as the opening fills it.
struct ProgramState {
    console::Text vertag{15};    // "Brisklowen_v45g": banner, log name, closing messages
    console::Text fname{50};     // the data-file name as typed
    console::Text outname{80};   // the log-file name
    series::SeriesSet set;       // xdata, iyrs, ids, hdr, NS
    int ierr = 0;                // load flag: 1 after a failed load
    series::LoadMemory load;     // the input-format menu's last answer

    ProgramState();
};

// Start-up: the version tag, the banner and the warning that the program
// fills no gaps. The run's switches (the curve choice's kind, rcsflag) live
// in the option set, which starts at 0 after every load, and usepith with
// the pith offsets in the series set, 0 until the regional-curve dialogue
// reads them; the retry count lives with the engine calls
// (driver::RunLoopStorage).
void startup(ProgramState& s);

// The banner of the console and of every log file (an empty line, 16 lines).
void write_banner(console::LineSink& out, const console::Text& vertag);

// The data-file prompt until an existing file is named and its log is open
// ("/" ends the run; end of input ends it with status 2).
void ask_data_file(ProgramState& s);

// Opens the data file, clears the series matrix, loads the set, ends the
// run on negative values, closes the file and asks the retry question after
// a failed or empty load. True when the run goes on with the loaded set;
// false when the user asked to try again (T). Any other answer ends the run.
bool load_data(ProgramState& s);

// ask_data_file and load_data until a set is loaded.
void open_and_load(ProgramState& s);

// Loads the same data file again (the log stays as it is); a retry asked
// for there goes back to the data-file prompt.
void reload(ProgramState& s);

// The log-file name of a typed data-file name: its base (series::file_base),
// "_out_v", the version tag and ".txt", without blanks after the last "/".
console::Text log_name(const console::Text& fname, const console::Text& vertag);

}  // namespace driver

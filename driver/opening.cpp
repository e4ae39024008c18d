/*
 * Carries a run from its banner to a loaded series set, passing one ProgramState through the
 * steps. startup has to come first, because the version tag it stores becomes part of the log
 * name. open_and_load then alternates between ask_data_file, which settles the data file and opens
 * its log, and load_data, which either fills the set, asks for another round or ends the run.
 * reload skips the name prompt and enters that loop only when its own load fails and the user
 * wants to try again.
 */
#include "driver/opening.h"

#include <string>

#include "console/answer_text.h"
#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "console/year_table.h"
#include "series/answers.h"
#include "series/file_names.h"

namespace driver {
namespace {

using console::Format;
using console::ReadStatus;
using console::Text;

// The arguments go in the order series limit, year limit, version tag. The frame is 35 columns
// wide and the version line fits it only with a tag of 15 characters: 14 before it, 15 for the tag
// and 6 after.
const Format f_banner = Format::parse(
    "(/16x,'***********************************'"
    "/16x,'***                             ***'"
    "/16x,'***   Program Brisklowen_VORA   ***'"
    "/16x,'***                             ***'"
    "/16x,'***        Creation Date:       ***'"
    "/16x,'***          02/15/2019         ***'"
    "/16x,'***                             ***'"
    "/16x,'***        Programmed by:       ***'"
    "/16x,'***   The Brisklowen project    ***'"
    "/16x,'***     and its contributors    ***'"
    "/16x,'***                             ***'"
    "/16x,'***     Max Series:  ',i4,'       ***'"
    "/16x,'***     Max Years :  ',i4,'       ***'"
    "/16x,'***                             ***'"
    "/16x,'****  Version ',a,'  ****'"
    "/16x,'***********************************')");
const Format f_gap_warning = Format::parse(
    "(/1x,'*******************************************************************'"
    "/1x,'*** WARNING: THERE IS NO GAP FILLING CAPACITY IN THIS PROGRAM.  ***'"
    "/1x,'*** SO IF YOU HAVE GAPS INDICATED BY NEGATIVE VALUES (NO -9999) ***'"
    "/1x,'*** RUN THE DATA THROUGH Qorvan FIRST AND USE THE SAVE SERIES   ***'"
    "/1x,'*** OPTION 18 AND THE TUCSON RWL FORMAT SAVE OPTION TO PROVIDE  ***'"
    "/1x,'*** THE GAP-FILLED DATA FOR USING IN THIS PROGRAM. CLEVER, HUH? ***'"
    "/1x,'*******************************************************************')");

const Format f_file_prompt = Format::parse("(/1x,'Enter data file name to process (/ to exit)',t50,'==> ',$)");
const Format f_line = Format::parse("(a)");
const Format f_entry_error = Format::parse("(/1x,'There was an error reading your entry.')");
const Format f_not_found = Format::parse("(/1x,'File > ',a25,' < not found',/)");
const Format f_log_error = Format::parse("(/1x,'The log file ',a,' cannot be created (',a,').')");
const Format f_data_error = Format::parse("(/1x,'The data file ',a,' cannot be opened.')");
const Format f_name = Format::parse("(a,a,a,a)");
const Format f_official = Format::parse("(/1x,'THE OFFICIAL SIGNAL FREE PROGRAM OUTPUT FILE')");
const Format f_data_file = Format::parse("(/1x,'DATA FILE TO PROCESS: ',a)");

const Format f_test_heading = Format::parse("(/1x,'Regardless of the warning, test for missing data flags:')");
const Format f_series_negative = Format::parse("(1x,'Series ',a,' has',i4,' missing (negative) values')");
const Format f_negative_end = Format::parse(
    "(/1x,'Missing (negative) values encountered: ',i9"
    "/1x,'Run the data set through Qorvan to fill the gaps and save the data.'"
    "//1x,'Abnormal termination of Brisklowen_Version ',a"
    "//1x,'Hit RETURN to Quit',$)");
const Format f_no_negative = Format::parse("(/1x,'No missing data flags (negative numbers) encountered. Proceed!')");
const Format f_empty_set = Format::parse("(/1x,'The data file holds no series.')");
const Format f_retry_prompt = Format::parse("(/1x,'[T]ry again or [Q]uit the program now?',t50,'==> ',$)");
const Format f_terminating = Format::parse("(/1x,'Program Terminating')");

constexpr std::string_view new_name = "Hit return to enter a new file name or / to exit program.";

// Counts the negative values of every stored series within its span;
// writes one line per series that has any; returns the total.
long count_negative_values(const series::SeriesSet& set) {
    long total = 0;
    for (int j = 1; j <= set.NS; ++j) {
        int rows = console::years_of(set.iyrs, j);
        // The year table may give a series more years than the matrix has rows; the cap keeps the
        // loop inside the matrix, and years beyond it are not tested.
        if (rows > set.xdata.rows()) rows = set.xdata.rows();
        int count = 0;
        for (int i = 1; i <= rows; ++i)
            if (set.xdata(i, j) < 0.0f) ++count;
        if (count > 0) console::write(f_series_negative, {set.ids(j), count});
        total += count;
    }
    return total;
}

// Opens the log of this data file: an already open log of the same name
// stays open (its earlier lines kept). False when it cannot be created.
bool open_log(const Text& outname) {
    console::File& log = console::unit(iolog);
    const std::string name(outname.trimmed());
    if (log.is_open() && log.name() == name) return true;
    return log.open_unknown(name, true);
}

}  // namespace

ProgramState::ProgramState() = default;

void write_banner(console::LineSink& out, const Text& vertag) {
    (void)console::write(out, f_banner, {console::maxser, console::maxyrs, vertag});
}

void startup(ProgramState& s) {
    s.vertag = "Brisklowen_v45g";
    write_banner(console::term(), s.vertag);
    console::write(f_gap_warning);
}

// Only the part after the last slash is cleaned. With the base "data/my set" the slash has index 4
// counted from 0, so from is 6 counted from 1, and "my set_out_vBrisklowen_v45g.txt" becomes
// "myset_out_vBrisklowen_v45g.txt" behind an unchanged "data/".
Text log_name(const Text& fname, const Text& vertag) {
    const std::string base = series::file_base(fname);
    Text outname(80);
    console::blank(outname);
    (void)console::write_text(outname, f_name,
                              {base, "_out_v", vertag, ".txt"});
    // Blanks vanish from the file's own name; a folder named before it stays as typed.
    const std::string_view all = outname.str();
    const auto slash = all.find_last_of('/');
    const int from = slash == std::string_view::npos ? 1 : static_cast<int>(slash) + 2;
    // A slash in the very last of the 80 positions gives from = 81, and then there is no tail to
    // clean.
    if (from <= outname.len()) {
        Text tail(outname.len() - from + 1, outname.sub(from, outname.len()));
        console::stringclean(tail, tail.len());
        // The tail reaches to the end of outname, so putting it back replaces everything from that
        // position on and leaves no remnant of the longer, uncleaned name.
        outname.put(from, tail.str());
    }
    return outname;
}

void ask_data_file(ProgramState& s) {
    for (;;) {
        console::write(f_file_prompt);
        const series::NameAnswer a = series::read_file_name(s.fname);
        if (a == series::NameAnswer::slash) console::stop_by_user(" ");
        if (a == series::NameAnswer::too_long) {
            console::pause(new_name);
            continue;
        }
        // Blanks in both of the first two positions count as an empty entry; a single leading
        // blank does not.
        if (s.fname(1) == ' ' && s.fname(2) == ' ') {
            console::write(f_entry_error);
            console::pause(new_name);
            continue;
        }
        // This test comes before the log is opened, so a mistyped name does not leave a log file
        // behind.
        if (!console::file_exists(s.fname.trimmed())) {
            // The message has room for 25 of the 50 characters a name can have.
            console::write(f_not_found, {s.fname.sub(1, 25)});
            console::pause("Hit return to enter a new file name or / exit program.");
            continue;
        }
        s.outname = log_name(s.fname, s.vertag).str();
        if (!open_log(s.outname)) {
            console::write(f_log_error, {s.outname.trimmed(), console::unit(iolog).open_failure()});
            console::pause(new_name);
            continue;
        }
        // These lines are written for each accepted name, so a retry that keeps the same log open
        // adds a second banner and heading to it.
        write_banner(console::unit(iolog), s.vertag);
        (void)console::write(iolog, f_official);
        (void)console::write(iolog, f_data_file, {s.fname});
        return;
    }
}

bool load_data(ProgramState& s) {
    series::SeriesSet& set = s.set;
    // Both early failures set NS to 0 as well as the flag, so the set does not go on claiming the
    // series of an earlier load.
    if (!series::data_file_fits(set, s.fname.trimmed())) {
        s.ierr = 1;
        set.NS = 0;
    } else if (!console::unit(iodata).open_old(s.fname.trimmed())) {
        console::write(f_data_error, {s.fname.trimmed()});
        s.ierr = 1;
        set.NS = 0;
    } else {
        // Clearing comes before reading: a shorter or smaller set would otherwise leave values of
        // the earlier load in the cells it does not fill.
        set.clear_values();
        series::loaddat(set, iodata, s.ierr, s.load);

        console::write(f_test_heading);
        const long total = count_negative_values(set);
        if (total > 0) {
            console::write(f_negative_end, {static_cast<int>(total), s.vertag});
            console::pause(" ");
            console::stop(" ");
        }
        console::write(f_no_negative);
        // The unit is closed before the outcome is judged, so that both a retry and a later reload
        // can open it afresh.
        console::unit(iodata).close();
    }

    // Success needs a clear flag and at least one series. A clear flag with no series is the empty
    // file, which gets its own message; a raised flag goes straight to the retry question.
    if (s.ierr == 0 && set.NS > 0) return true;
    if (s.ierr == 0) console::write(f_empty_set);
    console::write(f_retry_prompt);
    Text answer(1);
    if (console::read(f_line, {answer}) == ReadStatus::end_of_file) console::stop_end_of_input();
    if (answer(1) == 'T' || answer(1) == 't') return false;
    console::write(f_terminating);
    // stop does not come back, which is why this path of a bool function has no return value.
    console::stop(" ", false, console::kExitNormal);
}

void open_and_load(ProgramState& s) {
    for (;;) {
        ask_data_file(s);
        if (load_data(s)) return;
    }
}

void reload(ProgramState& s) {
    if (!load_data(s)) open_and_load(s);
}

}  // namespace driver

/*
 * Fills pith with one offset per series through a console dialogue. pithy settles the file name
 * first, then loops over method, header count and format until read_offsets reports success; a
 * retry keeps the name and asks the rest again. read_offsets stores the values in file order and
 * checks them against the kept series, and only after a good read does follow_screening renumber
 * them to the set's order. The file's unit is closed before each retry, because every attempt
 * opens it afresh.
 */
#include "series/pith.h"

#include <optional>
#include <string>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "series/answers.h"

namespace series {

using console::Format;
using console::ReadStatus;
using console::Span;
using console::Text;

namespace {

// In these prompts t50 lines the arrows up at column 50, and the closing $ keeps the cursor on
// that line for the answer.
const Format fmt_use_file =
    Format::parse("(/1x,'Use a pith offset file? [T]rue or <[F]>alse',t50,'==> ',$)");
const Format fmt_note = Format::parse(
    "(/1x,'NOTE: the order of pith offsets must follow the order'"
    "/1x,'of the file raw ring width records: ',a)");
const Format fmt_name_prompt =
    Format::parse("(/1x,'Okay? So enter pith offset file name here',t50,'==> ',$)");
const Format fmt_not_found = Format::parse("(//t11,'File > ',a25,' < not found')");
const Format fmt_method_menu = Format::parse(
    "(//1x,'Select method to read the offset information:'"
    "/1x,'Single column offset i.e.  <i4>   [1]'"
    "/1x,'Your own format, e.g. <(2x,i3)>   [2]'"
    "/1x,'Enter option number',t50,'==> ',$)");
const Format fmt_header_prompt =
    Format::parse("(/1x,'Enter number of header lines to skip [none=0]',t50,'==> ',$)");
const Format fmt_format_prompt = Format::parse(
    "(/1x,'Enter format to read just the '"
    "/1x,'offset values (within parentheses)'"
    "/1x,'[e.g.,(2x,i3)]',t50,'==> ',$)");
const Format fmt_bad_format = Format::parse("(/t11,'Not a valid record format: ',a/t11,a)");
const Format fmt_bad_method = Format::parse("(/t11,'Please enter 1 or 2 ')");
const Format fmt_reading = Format::parse("(/1x,'Reading offset file: ',a)");
const Format fmt_a = Format::parse("(a)");
const Format fmt_title = Format::parse("(1x,i2,'Title Line: ',a)");
const Format fmt_i4 = Format::parse("(i4)");
const Format fmt_too_many = Format::parse(
    "(/t11,'The number of pith offset values read exceeds the'"
    "/t11,'the dimensions of the array in which they are stored')");
const Format fmt_negative =
    Format::parse("(/t11,'Pith offset',i6,' of the file is below 0:',i6)");
const Format fmt_too_old = Format::parse(
    "(/t11,'Pith offset',i6,' (',i6,') with its series of',i6,' values'"
    "/t11,'gives ring ages above',i6)");
const Format fmt_read_error = Format::parse(
    "(/t11,'There was an error reading the pith offset '"
    "/t11,'values in file  : ',a"
    "/t11,'Do you want to try again? or quit?'"
    "/t11,'enter [\\] to quit  : ',$)");
const Format fmt_fatal = Format::parse(
    "(/t11,'This is a fatal error, there is no recovery '"
    "/t11,'Program Terminating ')");

[[noreturn]] void fatal_stop() {
    console::write(fmt_fatal);
    console::stop(" ");
}

// Tells pithy's loop whether to go on; the failures that cannot be retried end the run and never
// return here.
enum class Outcome { done, retry };

// The error dialogue: the file is closed; "\" ends the run, anything else
// reads the file again from the method menu.
Outcome read_error_dialogue(int iunit, const Text& name) {
    console::write(fmt_read_error, {name});
    // The age check comes here with the unit already closed, the other callers with it still open.
    console::unit(iunit).close();
    Text answer(1);
    // The read status is tested first, so an answer that does not decode counts as "try again" and
    // not as a quit.
    if (read_list_or_stop({answer}) == ReadStatus::ok && answer(1) == '\\') fatal_stop();
    return Outcome::retry;
}

// Reads the offsets after the header lines, in data-file order, into pith.
Outcome read_offsets(int maxser, int iunit, Span<int> pith, int& usepith, const Format& fmt,
                     int nheader, const Text& name, const KeptSeries& kept) {
    // The name was checked in pithy, but the file is opened anew on each attempt and may have gone
    // since.
    if (!console::unit(iunit).open_old(name.trimmed()))
        console::stop("The pith offset file could not be opened: " + std::string(name.trimmed()));
    console::write(fmt_reading, {name});
    // A file read again after an error starts from no offsets at all.
    for (int i = 1; i <= maxser; ++i) pith(i) = 0;
    Text line(80);
    for (int k = 1; k <= nheader; ++k) {
        const ReadStatus s = console::read(iunit, fmt_a, {line});
        if (s != ReadStatus::ok) {
            console::unit(iunit).close();
            console::stop("The pith offset file " + std::string(name.trimmed()) +
                          " ends within its " + std::to_string(nheader) + " header lines.");
        }
        console::write(fmt_title, {k, line});
    }

    // Set before the first value is read, so a file that ends right after its headers still counts
    // as used, with every offset 0.
    usepith = 1;
    for (int k = 1;; ++k) {
        int offset = 0;
        const ReadStatus s = console::read(iunit, fmt, {offset});
        if (s == ReadStatus::end_of_file) break;
        if (s == ReadStatus::error) return read_error_dialogue(iunit, name);
        // Tested after end of file and before the store: with maxser 3, a file of three offsets
        // ends cleanly when k is 4, while a fourth value stops the run before pith(4) is touched.
        if (k > maxser) {
            console::write(fmt_too_many);
            console::unit(iunit).close();
            fatal_stop();
        }
        if (offset < 0) {
            console::write(fmt_negative, {k, offset});
            return read_error_dialogue(iunit, name);
        }
        pith(k) = offset;
    }
    console::unit(iunit).close();

    // Ring ages of every kept series must stay within the year capacity.
    for (int i = 1; i <= kept.ns; ++i) {
        const int k = kept.origin(i);
        // The oldest ring age is offset plus count; subtracting the count instead keeps a huge
        // offset from overflowing the sum. If maxyrs were 1000, a series of 300 values could take
        // an offset of 700 but not 701. Offsets of series screened out are not checked here.
        if (k >= 1 && k <= maxser && pith(k) > console::maxyrs - kept.count(i)) {
            console::write(fmt_too_old, {k, pith(k), kept.count(i), console::maxyrs});
            return read_error_dialogue(iunit, name);
        }
    }
    return Outcome::done;
}

// Offsets in data-file order become offsets of the kept series in their
// order. origin is increasing, so origin(i) >= i and the forward copy never
// reads an entry it has already overwritten.
void follow_screening(int maxser, Span<int> pith, const KeptSeries& kept) {
    // For example, offsets 5, 7, 2, 9 with origins 1, 3, 4 become 5, 2, 9.
    for (int i = 1; i <= kept.ns; ++i) {
        const int k = kept.origin(i);
        pith(i) = (k >= 1 && k <= maxser) ? pith(k) : 0;
    }
    // Clears what file order left behind: in that example pith(4) would otherwise still hold 9.
    for (int i = kept.ns + 1; i <= maxser; ++i) pith(i) = 0;
}

// False, naming its size and the limit, for a file too large to be an
// offset file: it is not read (a file of several GB would be read whole).
bool offset_file_fits(int maxser, const Text& name) {
    const long long size = console::regular_file_size(name.trimmed());
    const long long limit = largest_pith_file(maxser);
    if (size <= limit) return true;
    console::write_line(" The pith offset file " + std::string(name.trimmed()) + " holds " +
                        std::to_string(size) + " bytes; the offsets of " + std::to_string(maxser) +
                        " series take at most " + std::to_string(limit) + " bytes. It is not read.");
    return false;
}

}  // namespace

long long largest_pith_file(int maxser) {
    constexpr long long record_bytes = 80 + 1;  // 80 characters and the line end
    // The cast comes before the product so that it is formed in 64 bits. At 40 records per offset,
    // each series adds 40 * 81 = 3240 bytes to the limit.
    const long long records = header_lines_range.hi + static_cast<long long>(maxser) * pith_format_len;
    return records * record_bytes;
}

void pithy(int maxser, int iunit, Span<int> pith, int& usepith, const Text& fname,
           const KeptSeries& kept) {
    console::write(fmt_use_file);
    const Text yes_no(1, console::read_answer_or_stop());
    // Cleared before the answer is judged, so the early return below already leaves a complete
    // result.
    for (int i = 1; i <= maxser; ++i) pith(i) = 0;
    usepith = 0;
    // A blank takes the default, no file; any character other than F or f goes on to the file
    // name.
    if (yes_no(1) == ' ' || yes_no(1) == 'F' || yes_no(1) == 'f') return;

    Text name(50);
    for (;;) {
        console::write(fmt_note, {fname});
        console::write(fmt_name_prompt);
        const NameAnswer a = read_file_name(name);
        if (a == NameAnswer::slash) console::stop_by_user(" ");
        if (a == NameAnswer::name && console::file_exists(name.trimmed())) {
            // The only way out of this loop. A file that is too large has had its message written
            // and falls through to the pause, like a name not found.
            if (offset_file_fits(maxser, name)) break;
        } else if (a == NameAnswer::name) {
            console::write(fmt_not_found, {name});
        }
        console::pause("          Hit return to enter a new file name or / to quit program.");
    }

    for (;;) {
        int method = 0;
        // Any integer is accepted here, so a method such as 3 is refused only after the header
        // question has been answered too.
        ask_int(fmt_method_menu, method, any_int);  // 1 and 2 are taken below
        int nheader = 0;
        ask_int(fmt_header_prompt, nheader, header_lines_range);

        // Stays empty until a method supplies a format; each branch below either sets it or starts
        // the loop again, which is what makes the dereference in the read call valid.
        std::optional<Format> fmt;
        if (method == 1) {
            fmt = fmt_i4;
        } else if (method == 2) {
            console::write(fmt_format_prompt);
            Text typed(pith_format_len);
            // An overlong format is refused, not cut, since a shortened one might still parse and
            // read other columns.
            if (!read_fitting_answer(typed, "format")) {
                console::pause("          Hit RETURN and try again.");
                continue;
            }
            std::string why;
            fmt = Format::try_parse(typed.trimmed(), &why);
            if (!fmt) {
                console::write(fmt_bad_format, {typed.trimmed(), why});
                console::pause("          Hit RETURN and try again.");
                continue;
            }
        } else {
            console::write(fmt_bad_method);
            console::pause("          Hit RETURN and try again.");
            continue;
        }

        if (read_offsets(maxser, iunit, pith, usepith, *fmt, nheader, name, kept) ==
            Outcome::done)
            break;
    }
    // Must run once and after the age check, which looks offsets up by file position; a second
    // pass would move values already renumbered.
    follow_screening(maxser, pith, kept);
}

}  // namespace series

/*
 * Builds a file name from a choice code and its numbers, then writes the set to that file series
 * by series. The name's suffix and the tags come from one row of the choices table, so a code's
 * texts stay together. savcen opens the file first, then writes the three tagged header lines,
 * hands the series to trrw in write_widths mode and closes the unit at the end.
 */
#include "series/savcen.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "series/file_names.h"
#include "series/trrw.h"

namespace series {

using console::Format;
using console::Text;

namespace {

struct Choice {
    char code;
    const char* suffix;  // up to "="
    const char* header_tag;
    const char* series_tag;  // four letters and two blanks
    bool width_by_size;      // 2, 3 or 4 columns by the number's size, else 4
};

constexpr Choice choices[] = {
    {'2', "_mnsl=", "MNSL", "mnsl  ", true},  {'3', "_mxsy=", "MXSY", "mxsy  ", false},
    {'4', "_mnsy=", "MNSY", "mnsy  ", false}, {'5', "_trunb=", "TRNB", "trnb  ", true},
    {'6', "_truna=", "TRNA", "trna  ", true}, {'7', "_comm=", "COMM", "comm  ", false},
};

const Choice& choice_of(char code) {
    for (const Choice& c : choices)
        if (c.code == code) return c;
    // Where asserts are compiled out, a code outside the table falls through to the row of '2'.
    assert(false && "savcen: code must be '2' to '7'");
    return choices[0];
}

const Format fmt_i2 = Format::parse("(i2)");
const Format fmt_i3 = Format::parse("(i3)");
const Format fmt_i4 = Format::parse("(i4)");
const Format fmt_created = Format::parse("(/1x,'File for censored data created: ',a)");
const Format fmt_a = Format::parse("(a)");

std::string number_text(int v, const Format& f) {
    std::string s;
    (void)console::write_string(s, f, {v});
    return s;
}

}  // namespace

Text censored_file_name(char code, int value1, int value2, const Text& fname) {
    const Choice& c = choice_of(code);
    std::string name = file_base(fname);
    name += c.suffix;
    if (c.width_by_size)
        name += number_text(value1, value1 < 100 ? fmt_i2 : value1 < 1000 ? fmt_i3 : fmt_i4);
    else
        name += number_text(value1, fmt_i4);
    // With value1 1800 and value2 1950 the name ends in "_comm=1800-1950.txt".
    if (code == '7') name += "-" + number_text(value2, fmt_i4);
    name += ".txt";
    return Text(80, name);
}

void savcen(char code, int value1, int value2, const console::Mat<float>& xdata,
            console::Span<float> wvec, int ns, const console::Mat<int>& iyrs,
            console::Span<const Text> ids, console::Span<Text> hdr, const Text& fname, int iunit,
            int maxyrs, int /*maxser*/) {
    const Choice& c = choice_of(code);
    const Text name = censored_file_name(code, value1, value2, fname);
    console::open_result_file(iunit, name.trimmed());
    console::write(fmt_created, {name});

    for (int k = 1; k <= 3; ++k) {
        hdr(k).put(85, c.header_tag);
        console::write(iunit, fmt_a, {hdr(k)});
    }
    // Scratch arguments of the writer: it reads only the series it is given.
    Text id(8);
    // trrw blanks the title it is given in every mode, so it gets a text that nothing else uses.
    Text title(100);
    console::Vec<Text> scratch_hdr(3, Text(100));
    int nsread = 0;
    for (int i = 1; i <= ns; ++i) {
        int fyr = iyrs(i, 1);
        // The count is cut to maxyrs and to what wvec can hold, so the copy below stays inside the
        // work vector.
        int n = std::min(iyrs(i, 3), std::min(maxyrs, wvec.size()));
        // trrw takes one series as a vector from element 1. wvec is overwritten for each series,
        // so the caller must not expect its former contents back.
        for (int r = 1; r <= n; ++r) wvec(r) = xdata(r, i);
        id = ids(i).str();
        (void)trrw({.id = id,
                    .fyr = fyr,
                    .n = n,
                    .x = wvec,
                    .nsamp = {},
                    .nsread = nsread,
                    .iunit = iunit,
                    .iolog = 0,
                    .rwmode = TrrwMode::write_widths,
                    .title = title,
                    .rwtag = c.series_tag,
                    .hdr = scratch_hdr});
    }
    console::unit(iunit).close();
}

}  // namespace series

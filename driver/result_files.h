// The run's result files, written once after the last engine call, and the
// closing message.
//
// Column chronology file, base + "_crns_col.txt" (unit 11): a heading, then
// per year under "(2i6,1x,12f8.3)":
//   Year 1-6, SSize 7-12, blank, then under f8.3 from column 14:
//   StdCrn, SsfCrn (first and signal-free mean index), StdSig, SsfSig (their
//   standard deviation or biweight scale), StdSee, SsfSee (those divided by
//   the square root of the sample depth), StdStb, SsfStb (the stabilized
//   chronologies). A run with curve option 0 names them Raw / Adj instead.
//
// Tucson chronology file, base + "_crns_tuc.txt" (unit 11): four blocks,
// each the three header lines (100 characters, the block tag in columns
// 83-88 of lines 2 and 3) and one chronology in the decadal index layout
// with its sample depths and the tag after every line:
//   stdcrn / rawcrn  first chronology       ssfcrn / adjcrn  signal-free
//   stdstb / rawstb  stabilized first       ssfstb / adjstb  stabilized signal-free
// The series identifier is the first 6 characters of the data file's name
// and 2 blanks.
//
// Spectra file, name + "_spectra.txt" (unit 10): the Blackman-Tukey spectra
// of the two stabilized chronologies over the years with at least 5 series
// (joined without gaps), nspec / 3 lags (nspec / 5 above 1000 years); a
// heading, then per frequency "(f9.5,f14.5,F16.5)": frequency, power of the
// first, power of the signal-free chronology. Both spectra are charted
// (all frequencies, then those up to 0.1 cycles per year) before the file
// is filled.
//
// Names: base is the data file's name cut before its first "." after the
// last "/" (series::file_base). The spectra name is cut instead before the
// first blank or "." of the name after the last "/", within its first 40
// characters; a folder part is kept, so every result goes beside the data.
//
// A file that cannot be created ends the run with a message naming it.
#pragma once

#include <string>

#include "charts/index_power_scatter.h"
#include "console/arrays.h"
#include "console/text.h"
#include "engine/unit_numbers.h"

namespace driver {

using engine::ioout;
using engine::iospec;

// The fewest series a year needs to take part in the spectra.
inline constexpr int spectra_min_depth = 5;

// What the result files are made of, as the last engine call left it. Rows
// are years from ify, rows 1..nyr used.
struct ChronologyResults {
    const console::Mat<float>& crnstd0;  // first chronology of the last first pass
    console::Mat<float>& crnstd;         // set from crnstd0 before anything is written
    console::Mat<float>& crnssf;         // signal-free chronology (mean, scale)
    console::Mat<float>& crnstab;        // stabilized first (1) and signal-free (2)
    console::Vec<int>& nsamp;            // sample depth of every year
    int ify;
    int nyr;
    console::Vec<console::Text>& hdr;    // three header lines; block tags stay in them
    int iopt;                            // the curve option the run was named by
    const console::Text& fname;          // the typed data-file name (50)
    console::Text& outname;              // (80) the file names are built in it
    console::Mat<float>& specin;         // the spectra's input (nyr rows at least, 2 columns):
                                         // the stabilized chronologies of the years of depth 5
                                         // or more, joined, in rows 1..nspec
    console::Vec<float>& wvec;           // one chronology for ftfreq (maxyrs values)
};

// The name of the spectra file of a typed data-file name.
std::string spectra_name(const console::Text& fname);
// The Tucson identifier: 6 characters of the name after the last "/", 2 blanks.
console::Text tucson_id(const console::Text& fname);

// The column file, after crnstd := crnstd0 (the first chronology as its
// first pass formed it): the file written and closed, the stabilized
// chronologies of the years of depth 5 or more packed into specin. Returns
// their number, nspec.
int write_column_file(ChronologyResults& r);

// The Tucson file, written and closed; the block tags are left in hdr.
void write_tucson_file(ChronologyResults& r);

// The spectra charts; plt6 by default, a recorder in tests.
using SpectraChart = void (*)(int ncol, int nf, const console::Mat<float>& spec,
                              const console::Text& lega, const console::Text& legb);

// Spectra of specin rows 1..nspec, columns 1 and 2: the file opened, both
// spectra computed (spec(k, 1) frequency, spec(k, 2..3) power; spec has at
// least nspec / 3 + 1 rows and 3 columns), charted, written and the file
// closed. With fewer than 9 such years (fewer than 3 lags) no spectrum can
// be computed: a console message says so, nothing is charted and the file
// holds its heading only.
void write_spectra(ChronologyResults& r, int nspec, console::Mat<float>& spec,
                   SpectraChart chart = charts::plt6);

// All three files in their order (column, Tucson, spectra).
void write_result_files(ChronologyResults& r, console::Mat<float>& spec,
                        SpectraChart chart = charts::plt6);

// The closing message: an empty line, "Normal termination of
// Brisklowen_Version " with the tag, an empty line, "Hit RETURN to Quit"
// left open, a wait for Return and a line of one blank. The caller then
// ends the run normally.
void normal_termination(const console::Text& vertag);

}  // namespace driver

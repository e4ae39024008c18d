// The censored-data file: the screened or truncated set written in the
// decadal ring-width layout, named after the data file and the choice.
//
//   code  choice                     name                    header tag  series tag
//   '2'   minimum segment length     base_mnsl=NN.txt        MNSL        mnsl
//   '3'   maximum start year         base_mxsy=NNNN.txt      MXSY        mxsy
//   '4'   minimum start year         base_mnsy=NNNN.txt      MNSY        mnsy
//   '5'   truncated before a year    base_trunb=NN.txt       TRNB        trnb
//   '6'   truncated after a year     base_truna=NN.txt       TRNA        trna
//   '7'   common period              base_comm=NNNN-NNNN.txt COMM        comm
// The base is the run's result-file base (series/file_names.h): fname up to
// its first "." after any folder part. Codes 2, 5 and 6 write their number in 2 columns below 100, 3 below
// 1000, else 4; codes 3, 4, 7 in 4 columns; right-justified, so one digit
// gives a blank after "=", and a number too wide shows as "*".
//
// The file holds the three hdr lines (100 characters each, the header tag
// put into their columns 85-88 in place, so every later file shows it),
// then series 1..ns through trrw, as ring widths, with the series tag ("mnsl  ").
// The console shows "File for censored data created: " and the name.
#pragma once

#include "console/arrays.h"
#include "console/text.h"

namespace series {

// code: '2' .. '7'; value1, value2: the numbers of the name (value2 only for
// '7'); wvec: work vector of at least maxyrs values; iunit: the unit to write
// on (11). A file that cannot be created ends the run with its name.
void savcen(char code, int value1, int value2, const console::Mat<float>& xdata,
            console::Span<float> wvec, int ns, const console::Mat<int>& iyrs,
            console::Span<const console::Text> ids, console::Span<console::Text> hdr,
            const console::Text& fname, int iunit, int maxyrs, int maxser);

// The name savcen gives the file (80 characters, blank-padded).
console::Text censored_file_name(char code, int value1, int value2, const console::Text& fname);

}  // namespace series

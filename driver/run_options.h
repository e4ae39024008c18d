// The option set of a run: what the processing and option dialogue chose,
// the switches nobody is asked for, and the run loop's own variables. The
// main program owns one RunOptions for the whole run and hands it to the
// engine; every field keeps its value until a later question changes it.
//
// Field names are the program's own option names. Numbers start at 0 and
// one-letter switches at a blank until the dialogue sets them.
#pragma once

#include "console/arrays.h"
#include "console/capacity.h"

namespace driver {

struct RunOptions {
    // Curve fit. Outside a regional-curve run iopt is the general curve-fit
    // code; while rcsmode is 1 it holds the regional curve's own fit code
    // (-2, the age-dependent spline, on the first run).
    int iopt = 0;
    int ialpha = 0;      // super-smoother alpha as typed, 0..9
    float alpha = 0.0f;  // the same as a real
    int stiff = 0;       // starting stiffness of the age-dependent spline, years
    int endopt = 0;      // 0 the spline may rise at its end, 1 non-increasing

    // Regional curve.
    int rcsmode = 0;  // 1 once the regional curve has been chosen, for the rest of the run
    int rcswin = 0;   // window of the regional-curve smoothers
    // Pith offset of series i (the series as screened, in their order), and
    // 1 when the offsets were read from a file.
    console::Vec<int> pith = console::Vec<int>(console::maxser, 0);
    int usepith = 0;

    // Chronology.
    int meantype = 0;  // 1 arithmetic mean, 2 Tukey biweight
    int rbarwin = 0;   // running-RBAR window, odd and >= 25
    int splstab = 0;   // 0, 1, >= 10 or <= -10
    float convtest = 0.0f;  // signal-free convergence threshold
    char tweakans = ' ';    // 'y' or 'n'; tweakmean and tweakmedian equal it
    char tweakmean = ' ';
    char tweakmedian = ' ';

    // Fixed engine switches ("n", "y", "y" once the dialogue has run).
    char keepopt = ' ';
    char sfrescale = ' ';
    char diffspline = ' ';

    // Index mode.
    int iresid = 0;  // 0 ratios, 1 residuals
    int ipower = 0;  // 1 when the series are to be power-transformed

    // Segment-length statistics of the set as last reported: minimum, lower
    // hinge, median, upper hinge, maximum (segstat(3) replaces curve code 9).
    console::Vec<int> segstat = console::Vec<int>(5, 0);

    // Run loop.
    int rcsflag = 0;  // 1 when the engine asked for a different regional-curve detrending
    int nretry = 0;   // retries after a rising convergence statistic
    float addconst = 0.0f;  // 0.1 * nretry, added to every measurement
};

}  // namespace driver

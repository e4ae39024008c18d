// The option set of a run: what the processing and option dialogue chose
// and the switches nobody is asked for. The main program owns one Options
// for the whole run; the dialogue fills it and the engine reads it as it
// is. Every field keeps its value until a later question (or the engine,
// where a field says so) changes it.
//
// Field names are the program's own option names. Numbers start at 0 and
// one-letter switches at a blank until the dialogue sets them.
#pragma once

#include "console/arrays.h"
#include "console/capacity.h"

namespace engine {

struct Options {
    // Curve fit. Outside a regional-curve run iopt is the general curve-fit
    // code; while rcsmode is 1 it holds the regional curve's own fit code
    // (-2, the age-dependent spline, on the first run). In/out: the engine
    // turns 0 (the raw-data average) into 6 for its signal-free curves, and
    // a fall-back of the regional-curve fit rewrites it.
    int iopt = 0;
    float alpha = 0.0f;  // super-smoother alpha as typed, 0..9: its bass control
    int stiff = 0;       // starting stiffness of the age-dependent spline, years
    int endopt = 0;      // 0 the spline may rise at its end, 1 non-increasing

    // Regional curve.
    int rcsmode = 0;  // 1 once the regional curve has been chosen, for the rest of the run
    int rcswin = 0;   // window of the regional-curve smoothers
    // Pith offset of series i (the series as screened, in their order), and
    // 1 when the offsets were read from a file.
    console::Vec<int> pith = console::Vec<int>(console::maxser, 0);
    int usepith = 0;
    // In/out: nonzero on the engine call after a new regional-curve choice;
    // the engine sets 1 when the user asks for a different regional-curve
    // detrending, 0 otherwise.
    int rcsflag = 0;

    // Chronology.
    int meantype = 0;  // 1 arithmetic mean, 2 Tukey biweight
    // Running-RBAR window, odd and >= 25 (0: no RBAR, no stabilization);
    // in/out: the running RBAR raises an even one by 1.
    int rbarwin = 0;
    int splstab = 0;        // in/out: spline stabilization 0, 1, >= 10 or <= -10
    float convtest = 0.0f;  // signal-free convergence threshold
    char tweakans = ' ';    // 'y': statistics without the low-replication years
    char tweakmean = ' ';   // 'y': chronologies re-centred on 1
    char tweakmedian = ' '; // 'y': convergence decided on medians

    // Fixed engine switches ("n", "y", "y" once the dialogue has run).
    char keepopt = ' ';     // 'n': fall-back refits from iteration 5 on
    char sfrescale = ' ';   // 'y': signal-free series rescaled to their mean
    char diffspline = ' ';  // 'y': differences high-passed before the test

    // Index mode.
    int iresid = 0;  // 0 ratios, 1 residuals
    int ipower = 0;  // 1 when the series are power-transformed ("PTR" names)

    // Segment-length statistics of the set as last reported: minimum, lower
    // hinge, median, upper hinge, maximum (segstat(3) replaces curve code 9).
    console::Vec<int> segstat = console::Vec<int>(5, 0);
};

}  // namespace engine

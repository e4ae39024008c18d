// The option set of a run: what the processing and option dialogue chose
// and the switches nobody is asked for. The main program owns one Options
// for the whole run; the dialogue fills it and the engine only reads it
// (what a call changes comes back in its outcome, engine/varnoch.h, which
// the run loop applies). Every field keeps its value until a later
// question or the run loop changes it.
//
// Field names are the program's own option names. Numbers start at 0 and
// one-letter switches at a blank until the dialogue sets them.
#pragma once

#include "stats/curvefits.h"
#include "stats/rcurve.h"

namespace engine {

// The curve-fit choice: a code of the general curve-fit menu
// (stats::CurveCode), or, once the regional curve has been chosen, a code
// of the regional-curve menu (stats::RcsCode). The two menus number their
// fits differently with the same numbers, so the choice says which one it
// holds; the code itself is the number as typed and logged.
class CurveChoice {
public:
    // The general raw-data average (code 0).
    constexpr CurveChoice() = default;
    static constexpr CurveChoice general(int code) { return {false, code}; }
    static constexpr CurveChoice general(stats::CurveCode c) { return {false, stats::value(c)}; }
    static constexpr CurveChoice regional(int code) { return {true, code}; }
    static constexpr CurveChoice regional(stats::RcsCode c) { return {true, stats::value(c)}; }

    // True for a regional-curve code (the regional curve is chosen).
    constexpr bool is_regional() const { return regional_; }
    constexpr int code() const { return code_; }
    // True for the general raw-data average, which has no indices of its own.
    constexpr bool is_raw_average() const {
        return !regional_ && code_ == stats::value(stats::CurveCode::raw_average);
    }
    // The curve of the signal-free passes: the horizontal mean line for the
    // raw-data average, the choice itself otherwise.
    constexpr CurveChoice signal_free() const {
        return is_raw_average() ? general(stats::CurveCode::mean_line) : *this;
    }
    // The same kind of choice with another code (a fall-back's).
    constexpr CurveChoice with_code(int code) const { return {regional_, code}; }

    constexpr bool operator==(const CurveChoice&) const = default;

private:
    constexpr CurveChoice(bool regional, int code) : regional_(regional), code_(code) {}
    bool regional_ = false;
    int code_ = 0;
};

struct Options {
    // Curve fit: the general code, or the regional curve's own fit code
    // (-2, the age-dependent spline, on the first run) once the regional
    // curve has been chosen.
    CurveChoice iopt;
    float alpha = 0.0f;  // super-smoother alpha as typed, 0..9: its bass control
    int stiff = 0;       // starting stiffness of the age-dependent spline, years
    int endopt = 0;      // 0 the spline may rise at its end, 1 non-increasing

    // Regional curve.
    int rcswin = 0;   // window of the regional-curve smoothers
    // Nonzero on the engine call after a new regional-curve choice: the run
    // loop sets it from the engine's outcome (1 when the user asked for a
    // different regional-curve detrending, 0 otherwise).
    int rcsflag = 0;

    // Chronology.
    int meantype = 0;  // 1 arithmetic mean, 2 Tukey biweight
    // Running-RBAR window, odd and >= 25 (0: no RBAR, no stabilization);
    // the running RBAR raises an even one by 1 (the outcome's rbarwin).
    int rbarwin = 0;
    // Spline stabilization 0, 1, >= 10 or <= -10; the engine's own
    // stabilization dialogue may choose another (the outcome's splstab).
    int splstab = 0;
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
};

}  // namespace engine

/*
 * Asks for the curve fit and the chronology settings and stores the answers in one
 * engine::Options. option_dialogue starts with the general menu; the regional code leads on to
 * regional_curve_step, any other code to chronology_options. The Next value of that step decides
 * whether the chronology questions follow, the engine runs at once or the general menu returns.
 * rcsflag selects the half of the step that runs: 0 takes the age-dependent spline and the pith
 * questions, any other value shows the regional menu. regional_curve_menu enters at the step
 * directly and falls back to the whole dialogue when the user leaves the menu.
 */
#include "driver/option_dialogue.h"

#include <algorithm>
#include <limits>
#include <string>

#include "console/capacity.h"
#include "console/console.h"
#include "console/convert.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "driver/ask.h"
#include "driver/index_mode.h"
#include "engine/unit_numbers.h"
#include "stats/curvefits.h"
#include "stats/rcurve.h"

namespace driver {

using console::Format;
using console::ReadStatus;
using engine::iorcs;
using stats::CurveCode;
using stats::RcsCode;

namespace {

// The codes of the two menus as the numbers typed.
constexpr int general(CurveCode c) { return stats::value(c); }
// The same number means different things in the two menus: -2 is the regional curve in the general
// menu but the age-dependent spline in the regional one, and 8 is the age-dependent spline in the
// first but the general exponential in the second. A code must therefore be compared through the
// helper of its own menu.
constexpr int regional(RcsCode c) { return stats::value(c); }

// The default in angle brackets is only text. The value used on a bare return is the string that
// general_menu passes to ask_defaulted, so the two must be changed together; the same holds for
// the other prompts that show a default.
const Format fmt_general_menu = Format::parse(
    "(/1x,'General Curve fit options:'"
    "//1x,'Spline percent N filter (variable)  .le.  -10'"
    "/1x,'Friedman variable span smoother',t45,'-5'"
    "/1x,'Regional Curve Standardization (RCS)',t45,'-2'"
    "/1x,'Raw data average, followed by Opt 6',t46,'0'"
    "/1x,'Neg Expon/linear any slope',t46,'1'"
    "/1x,'Neg Expon/linear neg slope',t46,'2'"
    "/1x,'Linear regression any slope',t46,'3'"
    "/1x,'Linear regression neg slope',t46,'4'"
    "/1x,'Horizontal line through mean',t46,'6'"
    "/1x,'Age-dependent spline smoothing',t45,'<8>'"
    "/1x,'Median segment length spline',t46,'9'"
    "/1x,'Spline filter in years (fixed .ge. 10)',t45,'10'"
    "/1x,'Opt <8> is default, hit <RET> for it',t50,'==> ',$)");

const Format fmt_alpha_prompt = Format::parse(
    "(/1x,'Enter the Friedman tweeter (alpha) 0-9'"
    "/1x,'An alpha=7 is suggested to begin with.'"
    "/1x,'It imparts moderate flexibility to the'"
    "/1x,'super smoother. Alpha=9 is the stiffest'"
    "/1x,'and alpha=0 is the most flexible curve.'"
    "/1x,'Enter your value, hit <RET> for 7',t50,'==> ',$)");
const Format fmt_alpha_range = Format::parse("(/1x,'Friedman tweeter not in admissible range')");

const Format fmt_stiff_prompt = Format::parse(
    "(/1x,'For the age-dependent spline you must'"
    "/1x,'enter a starting spline stiffness. For'"
    "/1x,'detrending individual series, an initial'"
    "/1x,'value that appears work well is 50 yrs.'"
    "/1x,'Enter your value, hit <RET> for 50',t50,'==> ',$)");

const Format fmt_endopt_prompt = Format::parse(
    "(/1x,'The end of the age-dependent spline will'"
    "/1x,'increase to follow the ring widths. This'"
    "/1x,'may reduce the potential for end-effect'"
    "/1x,'bias in the final chronology, but it may'"
    "/1x,'also result in the loss of signal due to'"
    "/1x,'e.g. climate warming. You can force the'"
    "/1x,'spline to not increase at the end if you'"
    "/1x,'think you know best. Choose your poison.'"
    "/1x,'Allow the spline to incease at the end',t45,'<0>'"
    "/1x,'Force the spline to be non-increasing',t46,'1',t50,'==> ',$)");

const Format fmt_rcs_stiff_prompt = Format::parse(
    "(/1x,'For using the age-dependent spline with RCS'"
    "/1x,'enter an initial spline stiffness to smooth'"
    "/1x,'the mean biologically aged-aligned tree rings.'"
    "/1x,'A suggested initial value to try is 10 yrs.'"
    "/1x,'Enter your value, hit <RET> for 10',t50,'==> ',$)");

const Format fmt_rcs_menu = Format::parse(
    "(/1x,'Select RCS curve fit options:'//"
    "/2x,'  -5:  friedman super smoother','        lower alpha (0-9) gives more local fit'"
    "/2x,'  -4:  robust lowess smoother','         integer percent of series length <Not Yet>'"
    "/2x,'  -3:  median smoothing','               must have odd window length <full length only>'"
    "/2x,'  -2:  Age-dependent spline smoothing'"
    "/2x,'   1:  neg expon curve, ','no = opt 4    f(i) = a*exp(-b*t(i)) + d    (d>0)'"
    "/2x,'   2:  neg expon curve, ','no = opt 5    f(i) = a*exp(-b*t(i)) + d    (d>0)'"
    "/2x,'   3:  neg expon curve  ','(general)     f(i) = a*exp(-b*t(i+p)) + d (any d)'"
    "/2x,'   4:  linear regression ','(any slope)  f(i) = +/-c*t(i) + d'"
    "/2x,'   5:  linear regression ','(neg slope)  f(i) = -c*t(i) + d   '"
    "/2x,'   6:  horizontal line through ','mean   f(i) = mean(y(i)) = d'"
    "/2x,'   7:  hugershoff growth ','function     f(i) = a*t(i+p)**b * exp(-c*t(i+p)) + d'"
    "/2x,'   8:  general exponential (b = 1)    ','f(i) = a*t(i+p)**b * exp(-c*t(i+p)) + d'"
    "/2x,'  >9: cubic smoothing ','spline         fixed 50 pct variance cutoff'"
    "/2x,' <-9: cubic smoothing ','spline         pct n 50 pct variance cutoff'"
    "//1x,'enter  option  (x to start over)  ==> ',$)");

const Format fmt_lowess_prompt = Format::parse(
    "(/1x,'enter the lowess window width'"
    "/1x,'fixed for all series: a positive integer >2'"
    "/1x,'and less then the shortest series length, or'"
    "/1x,'percent of series length: a negative integer'"
    "/1x,'between -1 and -100, inclusive',t45,'==> ',$)");
const Format fmt_median_prompt = Format::parse(
    "(/1x,'enter the median window width'"
    "/1x,'fixed for all series: a positive odd integer >2'"
    "/1x,'and less then the shortest series length, or'"
    "/1x,'percent of series length: a negative integer'"
    "/1x,'between -1 and -100, inclusive',t45,'==> ',$)");

const Format fmt_mean_prompt = Format::parse(
    "(/1x,'How to calculate the mean chronology (/ to stop):'"
    "/1x,'Non-robust arithmetic mean',t39,' 1 '"
    "/1x,'Robust Tukey biweight mean',t39,'<2>'"
    "/1x,'Robust is default, hit <RET> if you want it',t50,'==> ',$)");
const Format fmt_mean_refused = Format::parse("(/1x,'Mean index choice not admissible')");

const Format fmt_rbar_prompt = Format::parse(
    "(/1x,'Enter running RBAR window width for variance'"
    "/1x,'stabilization. Must be .ge. 25 years and odd.'"
    "/1x,'The default window width is 51 years.',t50,'==> ',$)");
const Format fmt_rbar_short = Format::parse("(/1x,'Running RBAR window width must be .ge. 25')");
const Format fmt_rbar_odd =
    Format::parse("(/1x,'Running RBAR window width increased to make it odd: ',i5)");

const Format fmt_stab_prompt = Format::parse(
    "(/1x,'Additional spline variance stabilization?'"
    "/1x,'No additional spline stabilization',t39,' 0 '"
    "/1x,'Age-dependent spline stabilization',t39,'<1>'"
    "/1x,'Smoothing spline (percent N cutoff)',t39,'<-9'"
    "/1x,'Smoothing spline (fixed Yrs cutoff)',t39,'>+9',t50,'==> ',$)");

const Format fmt_conv_menu = Format::parse(
    "(/1x,'Enter the signal free convergence test'"
    "/1x,'based on minimizing the mean absolute'"
    "/1x,'differences between the current and'"
    "/1x,'preceeding chronologies:   '"
    "/1x,'  Original Ostrel setting   1  0.0005'"
    "/1x,'  Current default setting  <2> 0.0001'"
    "/1x,'  **** Roll Your Own ****   3  X.XXXX',t50,'==> ',$)");
const Format fmt_conv_own = Format::parse("(/1x,'Okay, enter YOUR convergence test',t50,'==> ',$)");
// A threshold is only compared with the convergence statistic: any finite
// number will do (the range refuses infinities and not-a-number).
constexpr series::RealRange conv_range{-std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::max()};

const Format fmt_tweak_prompt = Format::parse(
    "(/1x,'Use ULKA signal free convergence tweaks?'"
    "/1x,'Set each chronology mean to exactly 1.0'"
    "/1x,'and use the more robust median absolute'"
    "/1x,'differences instead of mean absolute'"
    "/1x,'differences for signal free convergence.'"
    "/1x,'Enter <y>/n (default is y for YES, / to exit)',t50,'==> ',$)");
const Format fmt_tweak_refused = Format::parse("(/1x,'Answer not entered as y or n')");

// Log lines.
const Format fmt_log_curve = Format::parse("(/1x,'CURVE FIT OPTION:')");
const Format fmt_log_opt1 = Format::parse("(1x,a,2x,'OPT',i5)");
const Format fmt_log_opt2 = Format::parse("(1x,a,2x,'OPT',2i5)");
const Format fmt_log_mean1 =
    Format::parse("(/1x,'NON-ROBUST ARITHMETIC MEAN CHRONOLOGY CALCULATED:',2x,i5)");
const Format fmt_log_mean2 =
    Format::parse("(/1x,'TUKEY ROBUST BIWEIGHT MEAN CHRONOLOGY CALCULATED:',2x,i5)");
const Format fmt_log_rbar =
    Format::parse("(/1x,'RUNNING RBAR WINDOW WIDTH FOR VARIANCE STABILIZATION: ',i5)");
const Format fmt_log_tweaks_yes = Format::parse(
    "(/1x,'ULKA CONVERGENCE CRITERIA USED - SHOULD BE FASTER TO CONVERGE'"
    "//1x,'FOR SPLINE AND FRIEDMAN FLEXIBLE CURVE FITS A COUNT-WEIGHTED ',"
    "'CONVERGENCE CRITERION IS USED.'"
    "/1x,'THIS SPEEDS CONVERGENCE AND REDUCES THE CHANCES OF EXCESSIVE SIGNAL ',"
    "'FREE ITERATIONS.')");
const Format fmt_log_tweaks_no = Format::parse(
    "(/1x,'ORIGINAL CONVERGENCE CRITERIA USED - MAY BE SLOWER TO CONVERGE'"
    "//1x,'FOR SPLINE AND FRIEDMAN FLEXIBLE CURVE FITS A COUNT-WEIGHTED ',"
    "'CONVERGENCE CRITERION IS USED.'"
    "/1x,' REDUCES THE CHANCES OF EXCESSIVE SIGNAL FREE ITERATIONS.')");

// Codes the general menu lists: each fits a curve (or, 0, averages the raw data).
bool general_menu_lists(int code) {
    // The numbers left out are -9 to -6, -4, -3, -1, 5 and 7. From 8 upward everything is listed:
    // 8 and 9 are curves of their own, and from 10 on the code is itself the spline's length in
    // years.
    return code <= -10 || code == general(CurveCode::supersmoother) ||
           code == general(CurveCode::regional) ||
           (code >= general(CurveCode::raw_average) && code <= general(CurveCode::falling_line)) ||
           code == general(CurveCode::mean_line) || code >= general(CurveCode::age_spline);
}

// Codes the regional-curve menu takes: every code but those whose fit is
// undefined (0, 9 and -6 to -9); -1 is the first-difference fit.
bool regional_menu_takes(int code) {
    return !(code == 0 || code == 9 || (code >= -9 && code <= -6));
}

int ask_alpha() {
    for (;;) {
        // The question takes any integer and the limits are tested here, so that an entry such as
        // 12 gets the message about the admissible range before the prompt returns.
        const int a = ask_defaulted(fmt_alpha_prompt, "7", series::any_int);
        if (a >= 0 && a <= 9) return a;
        console::write(fmt_alpha_range);
    }
}

// A starting stiffness must be at least one year: the range refuses less.
int ask_stiffness(const Format& prompt, const char* default_text) {
    return ask_defaulted(prompt, default_text, series::years_range);
}

// Reads the choice and its follow-up values from the options, so it must run after they are
// stored. Two curves log a second number, alpha or the starting stiffness, and return early; the
// others share the one-number line at the end.
void log_curve_option(const engine::Options& o) {
    console::write(iolog, fmt_log_curve);
    const int c = o.iopt.code();
    // Stays null for a code without a wording below; then only the heading is logged.
    const char* text = nullptr;
    if (c <= -10) text = "SPLINE PCT N FILTER (VARIABLE) .LE. -10:";
    else if (c == general(CurveCode::supersmoother)) {
        // alpha is kept as a float but the format prints integers, hence the conversion: 7.0 is
        // logged as 7.
        console::write(iolog, fmt_log_opt2, {"FRIEDMAN VARIABLE SPAN SMOOTHER AND ALPHA:", c,
                                             console::trunc_int_or_stop(o.alpha, "alpha")});
        return;
    } else if (c == general(CurveCode::regional)) text = "REGIONAL CURVE STANDARDIZATION (RCS):";
    else if (c == general(CurveCode::raw_average)) text = "NO DETRENDING (MEAN OF RAW DATA):";
    else if (c == general(CurveCode::negexp_or_line)) text = "NEG EXPON/LINEAR ANY SLOPE:";
    else if (c == general(CurveCode::negexp_or_mean)) text = "NEG EXPON/LINEAR NEG SLOPE:";
    else if (c == general(CurveCode::line)) text = "LINEAR REGRESSION ANY SLOPE:";
    else if (c == general(CurveCode::falling_line)) text = "LINEAR REGRESSION NEG SLOPE:";
    else if (c == general(CurveCode::mean_line)) text = "HORIZONTAL LINE THROUGH MEAN:";
    else if (c == general(CurveCode::age_spline)) {
        console::write(iolog, fmt_log_opt2,
                       {"AGE-DEPENDENT SPLINE SMOOTHING AND START:", c, o.stiff});
        return;
    } else if (c == general(CurveCode::median_segment)) text = "MEDIAN SEGMENT LENGTH SPLINE:";
    else if (c >= 10) text = "SPLINE FILTER IN YEARS (FIXED) .GE. 10:";
    if (text != nullptr) console::write(iolog, fmt_log_opt1, {text, c});
}

// The general menu, its follow-up questions and its log lines.
void general_menu(engine::Options& o, int median_segment) {
    int code = 0;
    // A number the menu does not list, such as 7, brings the menu back without a message.
    do code = ask_defaulted(fmt_general_menu, "8", series::curve_code_range);
    while (!general_menu_lists(code));
    // Stored before the follow-up questions; for the median segment length the choice is replaced
    // further down by a number of years.
    o.iopt = engine::CurveChoice::general(code);
    if (code == general(CurveCode::supersmoother)) {
        o.alpha = static_cast<float>(ask_alpha());
    } else if (code == general(CurveCode::age_spline)) {
        o.stiff = ask_stiffness(fmt_stiff_prompt, "50");
        int e = 0;
        // Only 0 and 1 are stored; any other integer repeats the question.
        do e = ask_defaulted(fmt_endopt_prompt, "0", series::any_int);
        while (e != 0 && e != 1);
        o.endopt = e;
    } else if (code == general(CurveCode::median_segment)) {
        // A spline stiffer than its median length is pointless below 10 years.
        o.iopt = engine::CurveChoice::general(std::max(median_segment, 10));
    }
    // Logged last, when the follow-up answers are in place. Choice 9 has become a number of years
    // by now, so a median length of 143 is logged as the fixed spline 143, and one of 6 as the
    // fixed spline 10.
    log_curve_option(o);
}

// Where the dialogue goes after the regional step: on to the chronology questions, straight to the
// engine with those settings left as they are, or back to the general menu.
enum class Next { chronology_options, engine, general_menu };

// A window of the regional curve: a number of points up to the year
// capacity, or a percentage (negative); the question refuses the rest.
constexpr series::IntRange window_range{-console::maxyrs, console::maxyrs};

// The window of the regional curve's lowess (odd_only false) or running
// median (true); false when the menu is to come again.
bool ask_window(engine::Options& o, const Format& prompt, bool odd_only) {
    // Neither test below accepts 0, so a window left from an earlier choice cannot pass for a new
    // answer.
    o.rcswin = 0;
    series::ask_int(prompt, o.rcswin, window_range);
    const int w = o.rcswin;
    // Percentages pass whatever their parity, for the median too: -30 is accepted for both
    // smoothers. The odd rule applies to fixed widths only, so 12 is accepted for lowess but
    // refused for the median, and 11 is accepted for both. Values below -100 and from 0 to 2 fail
    // both tests.
    if (w >= -100 && w <= -1) return true;
    return w >= 3 && (!odd_only || w % 2 == 1);
}

Next regional_curve_step(engine::Options& o, const OptionContext& ctx) {
    // With the flag at 0 no curve menu appears: the fit is set to the age-dependent spline, and
    // only its stiffness and the pith data are asked for. The step reads the flag but does not
    // change it.
    if (o.rcsflag == 0) {
        o.iopt = engine::CurveChoice::regional(RcsCode::age_spline);
        o.stiff = ask_stiffness(fmt_rcs_stiff_prompt, "10");
        series::pithy(console::maxser, iorcs, ctx.pith, ctx.usepith, ctx.fname, ctx.kept);
        return Next::chronology_options;
    }
    // Each continue below shows the whole menu again, also after a refused window; the user then
    // chooses the curve anew, not just the width.
    for (;;) {
        int code = regional(RcsCode::age_spline);  // "/" keeps it
        console::write(fmt_rcs_menu);
        const series::Typed typed = series::read_int(code, series::curve_code_range);
        // "x" (or any answer that is not a number) starts over.
        if (typed == series::Typed::not_a_number) return Next::general_menu;
        if (typed == series::Typed::out_of_range) continue;
        if (!regional_menu_takes(code)) continue;
        if (code == regional(RcsCode::supersmoother)) {
            // For this smoother rcswin carries alpha instead of a window width, and alpha receives
            // the same number as a float: an entry of 5 gives 5 and 5.0.
            o.rcswin = ask_alpha();
            o.alpha = static_cast<float>(o.rcswin);
        } else if (code == regional(RcsCode::lowess)) {
            if (!ask_window(o, fmt_lowess_prompt, false)) continue;
        } else if (code == regional(RcsCode::running_median)) {
            if (!ask_window(o, fmt_median_prompt, true)) continue;
        } else if (code == regional(RcsCode::age_spline)) {
            o.stiff = ask_stiffness(fmt_rcs_stiff_prompt, "10");
        }
        // The choice is stored only once its follow-up answer is accepted. A refused window
        // therefore leaves the former curve in iopt, although rcswin has already been overwritten.
        o.iopt = engine::CurveChoice::regional(code);
        return Next::engine;
    }
}

void ask_mean_method(engine::Options& o) {
    for (;;) {
        char c = ask_letter(fmt_mean_prompt);
        if (c == '/') stop_at_slash();
        // A blank stands for a bare return and selects the robust mean, the default shown in the
        // prompt.
        if (c == ' ') c = '2';
        if (c == '1' || c == '2') {
            // The digits are consecutive characters, so the subtraction turns '1' into 1 and '2'
            // into 2.
            o.meantype = c - '0';
            console::write(iolog, c == '1' ? fmt_log_mean1 : fmt_log_mean2, {o.meantype});
            return;
        }
        console::write(fmt_mean_refused);
    }
}

void ask_rbar_window(engine::Options& o) {
    int w = 0;
    for (;;) {
        w = ask_defaulted(fmt_rbar_prompt, "51", series::years_range);
        // The minimum is tested before the width is made odd, so 24 is refused and not raised to
        // 25.
        if (w >= 25) break;
        console::write(fmt_rbar_short);
    }
    // An even width grows by one year so that the window has a middle year: 50 becomes 51, while
    // 51 stays. The console reports the change, and the log receives the final width.
    if (w % 2 == 0) {
        ++w;
        console::write(fmt_rbar_odd, {w});
    }
    o.rbarwin = w;
    console::write(iolog, fmt_log_rbar, {w});
}

void ask_stabilization(engine::Options& o) {
    for (;;) {
        const int s = ask_defaulted(fmt_stab_prompt, "1", series::stabilization_code_range);
        // The range given to the question only bounds the number; this second test picks out the
        // codes on offer, and a number that fails it brings the prompt back without a message.
        if (series::stabilization_code_listed(s)) {
            o.splstab = s;
            return;
        }
    }
}

// Stores the threshold for the convergence statistic: two fixed choices or a number of the user's
// own. Any letter not on the menu shows it again.
void ask_convergence_test(engine::Options& o) {
    for (;;) {
        const char c = ask_letter(fmt_conv_menu);
        if (c == '/') stop_at_slash();
        if (c == '1') {
            o.convtest = 0.0005f;
            return;
        }
        if (c == ' ' || c == '2') {
            o.convtest = 0.0001f;
            return;
        }
        if (c == '3') {
            // The entry goes into a copy, so that convtest changes only after a good reading.
            // Anything else returns to the menu, not to the prompt for the number.
            float typed = o.convtest;
            console::write(fmt_conv_own);
            if (series::read_real(typed, conv_range) != series::Typed::ok) continue;
            o.convtest = typed;
            return;
        }
    }
}

void ask_tweaks(engine::Options& o) {
    for (;;) {
        char c = ask_letter(fmt_tweak_prompt);
        if (c == '/') stop_at_slash();
        // Blank and both capitals are folded to lower case first, so the switches hold only 'y' or
        // 'n' and later comparisons need just one form.
        if (c == ' ' || c == 'Y') c = 'y';
        if (c == 'N') c = 'n';
        if (c == 'y' || c == 'n') {
            // One answer sets all three switches, so the mean adjustment and the median test are
            // turned on or off together.
            o.tweakans = o.tweakmean = o.tweakmedian = c;
            console::write(iolog, c == 'y' ? fmt_log_tweaks_yes : fmt_log_tweaks_no);
            return;
        }
        console::write(fmt_tweak_refused);
    }
}

// From the mean method to the tweaks, with the fixed switches.
void chronology_options(engine::Options& o) {
    ask_mean_method(o);
    ask_rbar_window(o);
    ask_stabilization(o);
    // These three switches are not asked for; they are set anew on every pass through the
    // chronology questions, whatever the options held before.
    o.keepopt = 'n';
    o.sfrescale = 'y';
    o.diffspline = 'y';
    // Must precede the question, which takes the current convtest as the starting value for an
    // entry of the user's own.
    o.convtest = 0.0001f;
    ask_convergence_test(o);
    ask_tweaks(o);
}

}  // namespace

// Loops only while the user leaves the regional menu for the general one; every other route ends
// in the chronology questions or returns for the engine.
void option_dialogue(engine::Options& o, const OptionContext& ctx) {
    for (;;) {
        general_menu(o, ctx.median_segment);
        // Whole choices are compared, not bare numbers, because a regional choice can carry the
        // same number as a general one.
        if (o.iopt != engine::CurveChoice::general(CurveCode::regional)) {
            // A general code chosen after leaving the regional-curve menu with
            // "x" means individual curves again.
            o.rcsflag = 0;
            break;
        }
        const Next next = regional_curve_step(o, ctx);
        // rcsflag is still non-zero here, so choosing the regional curve again in the general menu
        // brings back the regional menu and not the first-time questions.
        if (next == Next::general_menu) continue;
        // Returning here skips the chronology questions: mean method, running window,
        // stabilization and convergence settings stay as they were on entry.
        if (next == Next::engine) return;
        break;
    }
    chronology_options(o);
}

// Needs a non-zero rcsflag to show the menu; with 0 the step asks its first-time questions
// instead, and the result is still run_engine, without the chronology questions. When the menu is
// left for the general one, the whole dialogue runs here, and the return value tells the caller
// that it is complete.
AfterRegionalMenu regional_curve_menu(engine::Options& o, const OptionContext& ctx) {
    o.iopt = engine::CurveChoice::regional(RcsCode::age_spline);
    if (regional_curve_step(o, ctx) == Next::general_menu) {
        option_dialogue(o, ctx);
        return AfterRegionalMenu::dialogue_done;
    }
    return AfterRegionalMenu::run_engine;
}

}  // namespace driver

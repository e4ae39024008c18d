/*
 * Feeds scripted answers to the option dialogue and to the regional curve menu, then checks the
 * options they set, the text they show and the lines they log. The tests go through run(), which
 * calls one of the two entry points in the test's own process and returns an Outcome. Log lines go
 * through unit 9, which has to be open before the dialogue starts and closed before the file is
 * read back. A run that ends early arrives as a StopRun, which is stored so that a test can look
 * at its status.
 */
#include "driver/option_dialogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/stop.h"
#include "console/units.h"
#include "tests/series/series_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::Options;

// The answers after the curve-fit questions that take every default.
const std::string kDefaultsAfterCurve = "\n\n\n\n\n";  // mean, window, stabilization, threshold, tweaks

struct Outcome {
    engine::Options o;
    // One entry for each possible series. The dialogue gets a span over this and a reference to
    // usepith, so the Outcome has to outlive the context built in run().
    console::Vec<int> pith = console::Vec<int>(console::maxser, 0);
    int usepith = 0;
    std::string out;
    std::string log;
    // Tells whether stop means anything: while this is false, stop holds only its default value.
    bool stopped = false;
    console::StopRun stop;
};

// The whole dialogue begins at the general menu. The regional menu is entered directly, as happens
// when curves are chosen again after an engine run.
enum class Entry { whole_dialogue, regional_menu };

// prepare changes the options before the dialogue sees them, which is how a test sets up the state
// left by an earlier run. median_segment is the length that replaces code 9 at the general menu.
Outcome run(const std::string& answers, Entry entry = Entry::whole_dialogue,
        const std::function<void(engine::Options&)>& prepare = {}, int median_segment = 75) {
    Outcome r;
    // An empty std::function throws when it is called, so the default argument has to be tested
    // for first.
    if (prepare) prepare(r.o);
    // The log is opened by a relative name and read back through this folder, so the folder must
    // be set up before unit 9 is opened.
    test_support::TempDir dir;
    EXPECT_TRUE(console::unit(9).open_unknown("log.txt", true));
    {
        series_test::ScriptedConsole con(answers);
        const console::Text fname(50, "site.rwl");
        // The context refers to members of r and does not own them, so what the dialogue writes
        // there is in the Outcome when run() returns.
        const driver::OptionContext ctx{fname, {}, r.pith.span(), r.usepith, median_segment};
        try {
            if (entry == Entry::whole_dialogue) driver::option_dialogue(r.o, ctx);
            else driver::regional_curve_menu(r.o, ctx);
        } catch (const console::StopRun& s) {
            // The exception goes no further, so the text and the log written up to the stop can
            // still be examined.
            r.stopped = true;
            r.stop = s;
        }
        // Runs after a stop as well as after a full dialogue, and has to come before the scripted
        // console goes out of scope.
        r.out = con.text();
    }
    // Closing first makes sure that all the lines are in the file when it is read.
    console::unit(9).close();
    r.log = dir.read("log.txt");
    return r;
}

// Used mostly to see how often a question was asked. Each refused answer brings the question back,
// so two refusals and one accepted answer give 3.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Eight empty lines in all. The first three take the curve code, the stiffness and the end option;
// the other five are the answers shared by most tests.
TEST(OptionDialogue, EveryDefault) {
    const Outcome r = run("\n\n\n" + kDefaultsAfterCurve);
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(r.o.iopt, engine::CurveChoice::general(8));
    EXPECT_EQ(r.o.stiff, 50);
    EXPECT_EQ(r.o.endopt, 0);
    EXPECT_EQ(r.o.meantype, 2);
    EXPECT_EQ(r.o.rbarwin, 51);
    EXPECT_EQ(r.o.splstab, 1);
    EXPECT_EQ(r.o.convtest, 0.0001f);
    // One answer to the tweak question sets this option and the two after it.
    EXPECT_EQ(r.o.tweakans, 'y');
    EXPECT_EQ(r.o.tweakmean, 'y');
    EXPECT_EQ(r.o.tweakmedian, 'y');
    // None of the eight answers belongs to this option or the next two, so the dialogue must leave
    // them with these values unasked.
    EXPECT_EQ(r.o.keepopt, 'n');
    EXPECT_EQ(r.o.sfrescale, 'y');
    EXPECT_EQ(r.o.diffspline, 'y');
    EXPECT_FALSE(r.o.iopt.is_regional());
    // The log is compared whole. The stabilization and the threshold were answered too, but leave
    // no line here, so a value logged for either would fail this check.
    EXPECT_EQ(r.log,
              "\n"
              " CURVE FIT OPTION:\n"
              " AGE-DEPENDENT SPLINE SMOOTHING AND START:  OPT    8   50\n"
              "\n"
              " TUKEY ROBUST BIWEIGHT MEAN CHRONOLOGY CALCULATED:      2\n"
              "\n"
              " RUNNING RBAR WINDOW WIDTH FOR VARIANCE STABILIZATION:    51\n"
              "\n"
              " ULKA CONVERGENCE CRITERIA USED - SHOULD BE FASTER TO CONVERGE\n"
              "\n"
              " FOR SPLINE AND FRIEDMAN FLEXIBLE CURVE FITS A COUNT-WEIGHTED CONVERGENCE "
              "CRITERION IS USED.\n"
              " THIS SPEEDS CONVERGENCE AND REDUCES THE CHANCES OF EXCESSIVE SIGNAL FREE "
              "ITERATIONS.\n");
    // The general menu as the user sees it.
    // The general menu as the user sees it: codes in columns 45 and 46.
    EXPECT_NE(r.out.find("\n General Curve fit options:\n"
                         "\n"
                         " Spline percent N filter (variable)  .le.  -10\n"
                         " Friedman variable span smoother            -5\n"
                         " Regional Curve Standardization (RCS)       -2\n"
                         " Raw data average, followed by Opt 6         0\n"),
              std::string::npos)
        << r.out;
    // The default stands in angle brackets, and the newline right after the arrow is the empty
    // answer itself.
    EXPECT_NE(r.out.find(" Age-dependent spline smoothing             <8>\n"
                         " Median segment length spline                9\n"
                         " Spline filter in years (fixed .ge. 10)     10\n"
                         " Opt <8> is default, hit <RET> for it            ==> \n"),
              std::string::npos);
}

// Each case answers the curve questions only; the shared defaults then finish the dialogue. An
// answer too many or too few would shift the later ones, so the cases also fix how many questions
// a code brings with it.
TEST(OptionDialogue, GeneralMenuCodesAndTheirLogLines) {
    struct Case {
        const char* answers;  // up to and including the code's own questions
        int iopt;
        const char* log_line;
        // The accepted answer counts as well: seven unlisted codes followed by 6 show the menu 8
        // times.
        int menus;  // times the menu was shown
    };
    // Codes from 10 up are the spline length itself, and those from -10 down a percentage. Code -5
    // is followed by its alpha, left here at the default 7, and code 8 by the stiffness and the
    // end option.
    const std::vector<Case> cases = {
        {"-20\n", -20, " SPLINE PCT N FILTER (VARIABLE) .LE. -10:  OPT  -20\n", 1},
        {"-5\n\n", -5, " FRIEDMAN VARIABLE SPAN SMOOTHER AND ALPHA:  OPT   -5    7\n", 1},
        {"0\n", 0, " NO DETRENDING (MEAN OF RAW DATA):  OPT    0\n", 1},
        {"1\n", 1, " NEG EXPON/LINEAR ANY SLOPE:  OPT    1\n", 1},
        {"2\n", 2, " NEG EXPON/LINEAR NEG SLOPE:  OPT    2\n", 1},
        {"3\n", 3, " LINEAR REGRESSION ANY SLOPE:  OPT    3\n", 1},
        {"4\n", 4, " LINEAR REGRESSION NEG SLOPE:  OPT    4\n", 1},
        {"6\n", 6, " HORIZONTAL LINE THROUGH MEAN:  OPT    6\n", 1},
        {"8\n120\n1\n", 8, " AGE-DEPENDENT SPLINE SMOOTHING AND START:  OPT    8  120\n", 1},
        // Code 9 is replaced by the median segment length (75 here).
        {"9\n", 75, " SPLINE FILTER IN YEARS (FIXED) .GE. 10:  OPT   75\n", 1},
        {"10\n", 10, " SPLINE FILTER IN YEARS (FIXED) .GE. 10:  OPT   10\n", 1},
        // A number typed after a blank is that number, not the default's digit before it.
        {" 12\n", 12, " SPLINE FILTER IN YEARS (FIXED) .GE. 10:  OPT   12\n", 1},
        // Codes the menu does not list are asked again, silently.
        {"5\n7\n-1\n-3\n-4\n-6\n-9\n6\n", 6, " HORIZONTAL LINE THROUGH MEAN:  OPT    6\n", 8},
        // An answer that is not an integer is asked again.
        {"x\n8.5\n1\n", 1, " NEG EXPON/LINEAR ANY SLOPE:  OPT    1\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        const Outcome r = run(c.answers + kDefaultsAfterCurve);
        ASSERT_FALSE(r.stopped) << r.out;
        EXPECT_EQ(r.o.iopt, engine::CurveChoice::general(c.iopt));
        // rfind with position 0 matches only at the very start, so the line must come directly
        // under the heading with nothing logged before it.
        EXPECT_EQ(r.log.rfind("\n CURVE FIT OPTION:\n" + std::string(c.log_line), 0), 0u) << r.log;
        EXPECT_EQ(count_of(r.out, "Opt <8> is default, hit <RET> for it"), c.menus);
    }
}

// With a median of 7, code 9 has to give 10, the lowest fixed spline length. Stored as it is, 7
// would be a code the general menu does not accept.
TEST(OptionDialogue, MedianSplineIsAtLeastTenYears) {
    const Outcome r = run("9\n" + kDefaultsAfterCurve, Entry::whole_dialogue,
                          {}, 7);
    EXPECT_EQ(r.o.iopt, engine::CurveChoice::general(10));
}

TEST(OptionDialogue, ParameterQuestionsRefuseOutOfRangeAnswers) {
    // Alpha: 10 and -1 refused with a message, 0 accepted.
    Outcome r = run("-5\n10\n-1\n0\n" + kDefaultsAfterCurve);
    // Zero is the lower end of the range and a valid alpha, so it must not be taken for a missing
    // answer.
    EXPECT_EQ(r.o.alpha, 0.0f);
    EXPECT_EQ(count_of(r.out, "\n Friedman tweeter not in admissible range\n"), 2);

    // Stiffness below 1 is asked again; the end option takes only 0 or 1.
    r = run("8\n0\n-3\n\n2\n-1\n1\n" + kDefaultsAfterCurve);
    // The stiffness gets 0, -3 and an empty line, so two refusals come before the default 50. The
    // end option then gets 2, -1 and 1.
    EXPECT_EQ(r.o.stiff, 50);
    EXPECT_EQ(r.o.endopt, 1);
    EXPECT_EQ(count_of(r.out, "Enter your value, hit <RET> for 50"), 3);
    EXPECT_EQ(count_of(r.out, "Force the spline to be non-increasing"), 3);
    // Unlike alpha, these two questions are repeated without a message, so the repeated prompt is
    // the only sign of a refusal.
    EXPECT_EQ(r.out.find("admissible"), std::string::npos);
}

// Leading empty lines carry a case to its question. In "\n\n5\n-5\n10\n\n\n" the first two accept
// the mean and the window, the next three answers are for the stabilization, and the last two
// accept the threshold and the tweaks.
TEST(OptionDialogue, ChronologyQuestions) {
    struct Case {
        const char* name;
        const char* answers;  // mean, window, stabilization, threshold, tweaks
        // A function for each case, since the cases look at different options, messages and log
        // lines.
        std::function<void(const Outcome&)> check;
    };
    const std::vector<Case> cases = {
        {"mean: first character counts", "12\n\n\n\n\n",
         [](const Outcome& r) {
             // The answer was "12": only its first character is used, so it is neither refused nor
             // read as twelve.
             EXPECT_EQ(r.o.meantype, 1);
             EXPECT_NE(r.log.find("\n NON-ROBUST ARITHMETIC MEAN CHRONOLOGY CALCULATED:      1\n"),
                       std::string::npos);
         }},
        {"mean: 2x and a refusal", "3\n2x\n\n\n\n\n",
         [](const Outcome& r) {
             EXPECT_EQ(r.o.meantype, 2);
             EXPECT_EQ(count_of(r.out, "\n Mean index choice not admissible\n"), 1);
         }},
        {"window: 24 refused, 50 made odd", "\n24\n50\n\n\n\n",
         [](const Outcome& r) {
             // 24 is below the minimum and refused with a message. 50 is accepted but even, so it
             // is raised to 51, and the log shows the raised value.
             EXPECT_EQ(r.o.rbarwin, 51);
             EXPECT_EQ(count_of(r.out, "\n Running RBAR window width must be .ge. 25\n"), 1);
             EXPECT_NE(r.out.find("\n Running RBAR window width increased to make it odd:    51\n"),
                       std::string::npos);
             EXPECT_NE(r.log.find("\n RUNNING RBAR WINDOW WIDTH FOR VARIANCE STABILIZATION:    51\n"),
                       std::string::npos);
         }},
        {"window: 25 accepted", "\n25\n\n\n\n", [](const Outcome& r) { EXPECT_EQ(r.o.rbarwin, 25); }},
        {"stabilization: 5, -5 asked again, 10 accepted", "\n\n5\n-5\n10\n\n\n",
         [](const Outcome& r) {
             // 5 and -5 are turned down while 10 is taken. The cases below show that -10 and 0 are
             // accepted, and an empty line gives 1.
             EXPECT_EQ(r.o.splstab, 10);
             EXPECT_EQ(count_of(r.out, "Smoothing spline (fixed Yrs cutoff)"), 3);
         }},
        {"stabilization: -10", "\n\n-10\n\n\n", [](const Outcome& r) { EXPECT_EQ(r.o.splstab, -10); }},
        {"stabilization: 0", "\n\n0\n\n\n", [](const Outcome& r) { EXPECT_EQ(r.o.splstab, 0); }},
        {"threshold: own value", "\n\n\n3\n0.002\n\n",
         [](const Outcome& r) {
             EXPECT_EQ(r.o.convtest, 0.002f);
             EXPECT_NE(r.out.find("\n Okay, enter YOUR convergence test               ==> 0.002\n"),
                       std::string::npos);
         }},
        {"threshold: 4 asked again, then the original", "\n\n\n4\n1\n\n",
         [](const Outcome& r) {
             // Choice 1 is the original threshold, 0.0005, five times the default of 0.0001.
             EXPECT_EQ(r.o.convtest, 0.0005f);
             EXPECT_EQ(count_of(r.out, "Roll Your Own"), 2);
         }},
        {"threshold: own value not a number, then / keeps the default", "\n\n\n3\nabc\n3\n/\n\n",
         [](const Outcome& r) {
             // An answer that is not a number leads back to the list of choices, which is why 3 is
             // typed again. At the value question "/" keeps the default; at the list it would end
             // the run.
             EXPECT_EQ(r.o.convtest, 0.0001f);
             EXPECT_EQ(count_of(r.out, "Roll Your Own"), 2);
         }},
        {"threshold: an empty line gives no value, the read goes on; negative accepted",
         "\n\n\n3\n\n-1\n\n",
         [](const Outcome& r) {
             // The empty line is skipped without a new prompt, and the next line gives the value.
             // No range is applied, so -1 is stored as typed.
             EXPECT_EQ(r.o.convtest, -1.0f);
             EXPECT_EQ(count_of(r.out, "Okay, enter YOUR convergence test"), 1);
         }},
        {"tweaks: N", "\n\n\n\nN\n",
         [](const Outcome& r) {
             EXPECT_EQ(r.o.tweakans, 'n');
             EXPECT_EQ(r.o.tweakmean, 'n');
             EXPECT_EQ(r.o.tweakmedian, 'n');
             // The wording changes with the answer: compared with the log of the default run, both
             // the first line and the last one differ.
             EXPECT_NE(r.log.find("\n ORIGINAL CONVERGENCE CRITERIA USED - MAY BE SLOWER TO CONVERGE\n"
                                  "\n"
                                  " FOR SPLINE AND FRIEDMAN FLEXIBLE CURVE FITS A COUNT-WEIGHTED "
                                  "CONVERGENCE CRITERION IS USED.\n"
                                  "  REDUCES THE CHANCES OF EXCESSIVE SIGNAL FREE ITERATIONS.\n"),
                       std::string::npos);
         }},
        {"tweaks: q refused, yes is y", "\n\n\n\nq\nyes\n",
         [](const Outcome& r) {
             // The first letter decides, so "yes" counts as y, while q is refused with a message
             // and asked again.
             EXPECT_EQ(r.o.tweakans, 'y');
             EXPECT_EQ(count_of(r.out, "\n Answer not entered as y or n\n"), 1);
         }},
        {"tweaks: Y", "\n\n\n\nY\n", [](const Outcome& r) { EXPECT_EQ(r.o.tweakans, 'y'); }},
        {"tweaks: n", "\n\n\n\nn\n", [](const Outcome& r) { EXPECT_EQ(r.o.tweakans, 'n'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Code 1 has no question of its own, so the first answer of each case goes to the mean
        // method.
        const Outcome r = run(std::string("1\n") + c.answers);
        ASSERT_FALSE(r.stopped) << r.out;
        c.check(r);
    }
}

// The answers after -2 are 0, refused as a stiffness, an empty line for the default stiffness, and
// an empty line for the pith offset question. The shared defaults follow.
TEST(OptionDialogue, RegionalCurveChosenAtTheGeneralMenu) {
    const Outcome r = run("-2\n0\n\n\n" + kDefaultsAfterCurve);
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(r.o.iopt, engine::CurveChoice::regional(-2));
    // The default is 10 here, against 50 when the same spline is chosen with code 8 at the general
    // menu.
    EXPECT_EQ(r.o.stiff, 10);
    EXPECT_EQ(r.usepith, 0);
    EXPECT_NE(r.out.find("Use a pith offset file? [T]rue or <[F]>alse"), std::string::npos);
    EXPECT_EQ(count_of(r.out, "Enter your value, hit <RET> for 10"), 2);  // 0 asked again
    EXPECT_EQ(r.log.rfind("\n CURVE FIT OPTION:\n REGIONAL CURVE STANDARDIZATION (RCS):  OPT   -2\n"
                          "\n TUKEY",
                          0),
              0u)
        << r.log;
}

TEST(OptionDialogue, RegionalCurveMenuAfterAnEngineRun) {
    // The mean method and the window get values other than their defaults of 2 and 51, so a
    // question asked again or a reset by mistake would show.
    const auto again = [](engine::Options& o) {
        o.iopt = engine::CurveChoice::regional(-2);
        o.rcsflag = 1;
        o.meantype = 1;
        o.rbarwin = 101;
    };
    struct Case {
        const char* answers;
        int iopt;
        int rcswin;
        int menus;  // times the menu was shown
    };
    // A window out of range leads back to the menu: after -4 and 2, the code -4 has to be typed
    // again. Code -3 refuses 4 but takes 3 and 5, and takes -100 but not -101. An alpha out of
    // range only repeats its own question, so 12 and then 8 show the menu once.
    const std::vector<Case> cases = {
        {"-4\n2\n-4\n-50\n", -4, -50, 2},
        {"-4\n3\n", -4, 3, 1},
        {"-3\n4\n-3\n5\n", -3, 5, 2},
        {"-3\n-100\n", -3, -100, 1},
        {"-3\n-101\n-3\n1\n-3\n3\n", -3, 3, 3},
        {"-5\n12\n8\n", -5, 8, 1},
        {"0\n9\n-6\n-7\n-8\n-9\n7\n", 7, 0, 7},  // codes without a defined fit
        {"-1\n", -1, 0, 1},                        // the first-difference fit
        {"-12\n", -12, 0, 1},
        {"\n12\n", 12, 0, 1},  // an empty line gives no value: the read goes on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        const Outcome r = run(c.answers, Entry::regional_menu, again);
        ASSERT_FALSE(r.stopped) << r.out;
        EXPECT_EQ(r.o.iopt, engine::CurveChoice::regional(c.iopt));
        // Code -5 stores its alpha here too, and codes without such a question leave 0.
        EXPECT_EQ(r.o.rcswin, c.rcswin);
        EXPECT_EQ(count_of(r.out, "Select RCS curve fit options:"), c.menus);
        // Nothing is logged and the other options keep their values.
        EXPECT_EQ(r.log, "");
        EXPECT_EQ(r.o.meantype, 1);
        EXPECT_EQ(r.o.rbarwin, 101);
        // The pith offset question belongs to the first choice of a regional curve and must not
        // come back on this path.
        EXPECT_EQ(r.out.find("pith offset"), std::string::npos);
    }

    // "/" keeps the age-dependent spline and asks its stiffness.
    Outcome r = run("/\n25\n", Entry::regional_menu, again);
    // At this menu "/" does not end the run as it does at the general one: it keeps the code the
    // options came with.
    EXPECT_EQ(r.o.iopt, engine::CurveChoice::regional(-2));
    EXPECT_EQ(r.o.stiff, 25);

    // "x" starts over at the general menu; -2 there comes back to this menu.
    r = run("x\n-2\n1\n", Entry::regional_menu, again);
    ASSERT_FALSE(r.stopped) << r.out;
    // With rcsflag set, -2 at the general menu opens the regional menu. In a first run, where it
    // is not set, the same code goes straight to the stiffness.
    EXPECT_EQ(r.o.iopt, engine::CurveChoice::regional(1));
    EXPECT_EQ(count_of(r.out, "Select RCS curve fit options:"), 2);
    // The log shows the -2 typed at the general menu, not the final code 1. No mean or window line
    // follows, so those questions were not asked again.
    EXPECT_EQ(r.log, "\n CURVE FIT OPTION:\n REGIONAL CURVE STANDARDIZATION (RCS):  OPT   -2\n");

    // "x" then a general code: individual curves again, and every later question.
    r = run("x\n6\n" + kDefaultsAfterCurve, Entry::regional_menu, again);
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(r.o.iopt, engine::CurveChoice::general(6));
    // Leaving the regional curves has to clear this flag, and the mean method and window from the
    // earlier run give way to the defaults just accepted.
    EXPECT_EQ(r.o.rcsflag, 0);
    EXPECT_EQ(r.o.meantype, 2);
    EXPECT_EQ(r.o.rbarwin, 51);
}

TEST(OptionDialogue, RegionalMenuLayout) {
    // Code 1 asks for nothing further, so a single answer completes the menu and the text ends
    // right after it.
    const Outcome r = run("1\n", Entry::regional_menu, [](engine::Options& o) { o.rcsflag = 1; });
    EXPECT_NE(r.out.find("\n Select RCS curve fit options:\n\n\n"
                         "    -5:  friedman super smoother        lower alpha (0-9) gives more local fit\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n    -2:  Age-dependent spline smoothing\n"
                         "     1:  neg expon curve, no = opt 4    f(i) = a*exp(-b*t(i)) + d    (d>0)\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\n     5:  linear regression (neg slope)  f(i) = -c*t(i) + d   \n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\n   <-9: cubic smoothing spline         pct n 50 pct variance cutoff\n"
                         "\n enter  option  (x to start over)  ==> 1\n"),
              std::string::npos);
}

// Empty lines lead up to the question named beside each case. "/" is a normal end, and running out
// of input has its own status, so a script that is too short can be told from a user who leaves.
TEST(OptionDialogue, SlashAndEndOfInput) {
    struct Case {
        const char* answers;
        int status;
    };
    const std::vector<Case> cases = {
        {"/\n", console::kExitNormal},              // general menu
        {"8\n/\n", console::kExitNormal},           // stiffness
        {"1\n/\n", console::kExitNormal},           // mean method
        {"1\n\n/\n", console::kExitNormal},         // window
        {"1\n\n\n\n/\n", console::kExitNormal},     // threshold
        {"1\n\n\n\n\n/\n", console::kExitNormal},   // tweaks
        {"", console::kExitEndOfInput},             // general menu
        {"8\n", console::kExitEndOfInput},          // stiffness
        {"1\n\n\n\n", console::kExitEndOfInput},    // threshold
        {"1\n\n\n\n3\n", console::kExitEndOfInput}, // own threshold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        const Outcome r = run(c.answers);
        // This must hold before the status is read, since stop has no meaning for a dialogue that
        // ran to its end.
        ASSERT_TRUE(r.stopped);
        EXPECT_EQ(r.stop.status, c.status);
    }
    // A window that is not a number is asked again; end of input there ends the run.
    Outcome w = run("-4\nabc\n7\n", Entry::regional_menu, [](engine::Options& o) { o.rcsflag = 1; });
    ASSERT_FALSE(w.stopped) << w.out;
    // After "abc" only the window question is repeated. Had the menu come back, 7 would have been
    // taken as a curve code and the window would not be 7.
    EXPECT_EQ(w.o.rcswin, 7);
    EXPECT_EQ(count_of(w.out, "enter the lowess window width"), 2);
    w = run("-4\nabc\n", Entry::regional_menu, [](engine::Options& o) { o.rcsflag = 1; });
    ASSERT_TRUE(w.stopped);
    EXPECT_EQ(w.stop.status, console::kExitEndOfInput);
}

}  // namespace

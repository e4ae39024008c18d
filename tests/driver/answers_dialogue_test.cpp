// Numeric answers as a user types them into the built program: answers the
// arithmetic cannot hold are refused naming the range, typos are asked
// again, and every code the regional-curve menu lists is taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/stop.h"
#include "tests/support/ca533_offsets.h"
#include "tests/support/dialogue.h"
#include "tests/support/golden.h"

namespace {

using test_support::Dialogue;
using test_support::DialogueResult;

bool has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::string returns(int n) { return std::string(static_cast<std::size_t>(n), '\n'); }

// The hundred Returns after the typed answers take the default at later questions and pass the
// pauses. The pith file is laid down for each run, also for those that never name it, so it turns
// up in directory listings.
DialogueResult run_ca533(const std::string& answers) {
    Dialogue d;
    d.fixtures = {"ca533.rwl"};
    d.files["pith.txt"] = test_support::ca533_pith_offsets();
    d.input = answers + returns(100);
    return test_support::run_dialogue(d);
}

const char* kLog = "ca533_out_vBrisklowen_v45g.txt";
// The first Return after r declines the screening options; the remaining four are the ones named
// here. The next answer appended is therefore the RBAR window, and the one after it the
// stabilization.
const std::string kToTheMean = "ca533.rwl\n1\nr\n\n\n\n\n\n";  // default curve, stiffness, end option, mean
// The Return after r declines screening, -2 picks the regional curve, and T says that there is an
// offset file. Of the two closing 1s, the first is the offset method and the second the number of
// header lines to skip.
const std::string kRcsWithPith = "ca533.rwl\n1\nr\n\n-2\n\nT\npith.txt\n1\n1\n";

TEST(AnswersDialogue, AnswersBeyondTheArithmeticAreAskedAgainNamingTheRange) {
    struct Case {
        const char* what;
        std::string answers;
        const char* prompt;       // shown twice: the answer beyond and the default
        const char* range_line;
        const char* log_line;     // the setting as finally taken, the default
    };
    const std::vector<Case> cases = {
        {"running RBAR window", kToTheMean + "2147483647\n", "The default window width is 51 years.",
         "\n The answer must lie between 1 and 9001.\n",
         "\n RUNNING RBAR WINDOW WIDTH FOR VARIANCE STABILIZATION:    51\n"},
        {"spline stabilization percentage", kToTheMean + "\n-999999999\n",
         "Smoothing spline (fixed Yrs cutoff)", "\n The answer must lie between -100 and 9001.\n",
         "\n RUNNING RBAR WINDOW WIDTH FOR VARIANCE STABILIZATION:    51\n"},
        // Eight times the chronology's length: more years than the log's
        // field for them holds.
        {"spline stabilization beyond the whole length", kToTheMean + "\n-800\n",
         "Smoothing spline (fixed Yrs cutoff)", "\n The answer must lie between -100 and 9001.\n",
         "\n RUNNING RBAR WINDOW WIDTH FOR VARIANCE STABILIZATION:    51\n"},
        {"curve-fit code", "ca533.rwl\n1\nr\n\n-2147483647\n", "Opt <8> is default, hit <RET> for it",
         "\n The answer must lie between -1000 and 9001.\n",
         " AGE-DEPENDENT SPLINE SMOOTHING AND START:  OPT    8   50\n"},
    };
    // A refused answer must leave no trace: the Returns that follow choose the defaults, so the
    // files have to match the plain default run. A file that the golden run lacks is compared with
    // an empty text, so extra output with any content fails.
    const test_support::Outputs golden = test_support::golden_outputs("ca533_default");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DialogueResult r = run_ca533(c.answers);
        EXPECT_EQ(r.status, 0) << r.transcript << r.errors;
        // Exactly two: once for the answer out of range and once for the Return that takes the
        // default. A third would mean that the default was refused as well.
        EXPECT_EQ(count_of(r.transcript, c.prompt), 2);
        EXPECT_TRUE(has(r.transcript, c.range_line)) << r.transcript;
        // Has to be an ASSERT, because at() in the next check throws when the log is missing.
        ASSERT_TRUE(r.files.count(kLog));
        EXPECT_TRUE(has(r.files.at(kLog), c.log_line)) << r.files.at(kLog);
        // Then the defaults: every file as in the default run.
        for (const auto& [name, content] : r.files)
            EXPECT_EQ(content, golden.count(name) ? golden.at(name) : std::string()) << name;
    }
}

TEST(AnswersDialogue, TheSmallestIntAsATruncationYearReviewsTheChoice) {
    // Option 6 truncates the series after a given year. With the smallest int as that year the run
    // has to stop with the fatal status and its own message, not with an internal error.
    const DialogueResult r = run_ca533("ca533.rwl\n1\nr\n6\n-2147483648\n");
    EXPECT_EQ(r.status, console::kExitFatal) << r.transcript;
    EXPECT_TRUE(has(r.transcript, "only leaves ****  values for analysis.")) << r.transcript;
    EXPECT_TRUE(has(r.transcript, "\n Review your truncation choice!\n")) << r.transcript;
    EXPECT_FALSE(has(r.transcript, "Internal error"));
    // The two inputs and the log are all that remains: the run stopped before it wrote any result
    // file. The listing is compared in name order.
    EXPECT_EQ(r.listing, (std::vector<std::string>{"ca533.rwl", kLog, "pith.txt"}));
}

// A typo is asked again wherever it is typed; the run then goes on to its end.
TEST(AnswersDialogue, ATypoIsAskedAgain) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> fixtures;
        std::string answers;
        const char* prompt;  // shown once more for the typo
        // Total number of times the prompt is in the transcript: 2 is the first asking plus one
        // repeat for the typo.
        int shown;
    };
    // One value per line after the lines A and 1900: sixty values that cycle through 1.0 to 1.6 in
    // steps of 0.1, so that the series varies and the run can go through to its end.
    const std::string single = "A\n1900\n" + [] {
        std::string v;
        for (int i = 0; i < 60; ++i) v += std::to_string(1.0 + (i % 7) * 0.1) + "\n";
        return v;
    }();
    // A title line, then year, A and B on each row. For 1900, y % 7 is 3 and y % 5 is 0, which
    // gives 1.3 and 1.2. The year counts as a column, hence the answer 3 in the case that uses
    // this text.
    const std::string multiple = [] {
        std::string v = "year A B\n";
        for (int y = 1900; y < 1960; ++y)
            v += std::to_string(y) + " " + std::to_string(1.0 + (y % 7) * 0.1) + " " +
                 std::to_string(1.2 - (y % 5) * 0.1) + "\n";
        return v;
    }();
    // Several typos begin with digits, such as 1o, 2oo, 19oo and 2l. They must be refused whole:
    // reading 1o as 1 would skip the repeat and shift the answers after it by one question. The
    // correct answer follows each typo in the same input.
    const std::vector<Case> cases = {
        {"pith-offset method", {{"pith.txt", test_support::ca533_pith_offsets()}}, {"ca533.rwl"},
         "ca533.rwl\n1\nr\n\n-2\n\nT\npith.txt\none\n1\n1\n", "Enter option number", 2},
        {"pith header count", {{"pith.txt", test_support::ca533_pith_offsets()}}, {"ca533.rwl"},
         "ca533.rwl\n1\nr\n\n-2\n\nT\npith.txt\n1\n1o\n1\n", "Enter number of header lines to skip", 2},
        {"regional-curve truncation age", {}, {"ca533.rwl"},
         "ca533.rwl\n1\nr\n\n-2\n\n\n\n\n\n\n\n\n\n\nT\n2oo\n200\n",
         "in the estimation of the Regional model", 2},
        {"lowess window width", {}, {"ca533.rwl"},
         "ca533.rwl\n1\nr\n\n-2\n\n\n\n\n\n\n\n\n\nT\n-4\nfive\n-50\n", "enter the lowess window width", 2},
        {"median window width", {}, {"ca533.rwl"},
         "ca533.rwl\n1\nr\n\n-2\n\n\n\n\n\n\n\n\n\nT\n-3\n2l\n21\n", "enter the median window width", 2},
        {"truncation year", {}, {"ca533.rwl"}, "ca533.rwl\n1\nr\n6\n19oo\n1900\n",
         "Truncate series AFTER a MAXIMUM end year", 2},
        {"header lines of a single-column file", {{"one.txt", single}}, {}, "one.txt\n3\nnone\n0\nr\n",
         "enter a zer[0] for none", 2},
        {"columns of a multiple-column file", {{"two.txt", multiple}}, {}, "two.txt\n4\n0\nthree\n3\n*\nr\n",
         "[Program assumes Col_1 contains the X values]", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialogue d;
        d.files = c.files;
        d.fixtures = c.fixtures;
        d.input = c.answers + returns(120);
        const DialogueResult r = test_support::run_dialogue(d);
        EXPECT_EQ(r.status, 0) << r.transcript << r.errors;
        // Checked along with the normal end: the count proves that the question was repeated, the
        // status and the closing prompt that the answers after it still met their own questions.
        EXPECT_EQ(count_of(r.transcript, c.prompt), c.shown) << r.transcript;
        EXPECT_FALSE(has(r.transcript, "Run-time error"));
        EXPECT_TRUE(has(r.transcript, "Hit RETURN to Quit")) << r.transcript;
    }
}

// Seven Returns follow the pith answers: five for the questions from the mean to the tweaks and
// two for the first charts. T then lands on the question about a different detrending, and the
// code after it on the menu. One Return more or fewer would put T at the wrong prompt.
TEST(AnswersDialogue, TheRegionalCurveMenuTakesTheFirstDifferenceFit) {
    // The first pass with the age-dependent spline, then "Different RCS
    // detrending?" answered T and -1 at the menu.
    const DialogueResult r = run_ca533(kRcsWithPith + "\n\n\n\n\n\n\nT\n-1\n");
    EXPECT_EQ(r.status, 0) << r.transcript << r.errors;
    // A single showing means that -1 was accepted at once; a refused code would bring the menu up
    // again.
    EXPECT_EQ(count_of(r.transcript, "Select RCS curve fit options:"), 1) << r.transcript;
    ASSERT_TRUE(r.files.count(kLog));
    EXPECT_TRUE(has(r.transcript, "Hit RETURN to Quit"));
    EXPECT_TRUE(r.files.count("ca533_crns_col.txt")) << r.transcript;
    ASSERT_TRUE(r.files.count("ca533_RCScurves.txt"));
    // Its curves are not the age-dependent spline's.
    const DialogueResult spline = run_ca533(kRcsWithPith + "\n\n\n\n\n\n\nT\n-2\n\n");
    // Both runs share their answers up to the menu, so a difference in the curves file comes from
    // the code chosen there. If -1 were quietly treated as the spline, the two files would be
    // equal.
    ASSERT_EQ(spline.status, 0) << spline.transcript;
    EXPECT_NE(r.files.at("ca533_RCScurves.txt"), spline.files.at("ca533_RCScurves.txt"));
}

}  // namespace

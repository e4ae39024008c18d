// The dialogue from the end of the load to the last option question, run
// as the user runs it: the built program on small decadal files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "console/stop.h"
#include "tests/support/dialogue.h"

namespace {

// One test series: its identifier, first calendar year and number of values, so {"D", 1850, 95}
// ends in 1944. Its place in a set is its order in the file and, counted from 1, its number for
// value().
struct Series {
    const char* id;
    int first;
    int n;
};

// Value r of series j in hundredths of a millimetre (never the 999 marker).
int value(int j, int r) { return 50 + (r * 13 + j * 7) % 200; }

// A decadal ring-width file, values in hundredths ended by 999, with three
// header lines.
std::string rwl(const std::vector<Series>& all) {
    std::string s =
        "SITE DLG   test site for the dialogue\n"
        "SITE HDR   second header line\n"
        "SITE END   third header line\n";
    char buf[32];
    for (std::size_t j = 0; j < all.size(); ++j) {
        const Series& x = all[j];
        int r = 1;
        int year = x.first;
        bool ended = false;
        // The loop stops at the marker, not at the last value. A series that fills its last decade
        // gets one more line: A ends in 1959, so a line for 1960 follows with nothing but 999.
        while (!ended) {
            std::snprintf(buf, sizeof buf, "%-8s%4d", x.id, year);
            std::string line = buf;
            // A line runs to the end of its decade, so a series that starts inside one has a short
            // first line: 1801 leaves room for 9 values, 1900 for 10. This holds for years from 0
            // up.
            const int items = 10 - (year % 10);
            for (int k = 0; k < items; ++k, ++r) {
                if (r > x.n) {
                    line += "   999";
                    ended = true;
                    break;
                }
                // value() counts the series from 1; the truncation tests below use the same
                // numbers, 3 for C and 4 for D.
                std::snprintf(buf, sizeof buf, "%6d", value(static_cast<int>(j) + 1, r));
                line += buf;
            }
            s += line + "\n";
            year += items;
        }
    }
    return s;
}

// The statistics example: lengths 60, 61, 90 and 95; the set spans 1850-1959.
const std::vector<Series> kFour = {
    {"A", 1900, 60}, {"B", 1890, 61}, {"C", 1860, 90}, {"D", 1850, 95}};

// The leading d matches the data file d.rwl. Tests that compare the directory listing expect these
// two names when no screened file is written.
const char* kLog = "d_out_vBrisklowen_v45g.txt";
// run() puts these two answers first, so the answers a test passes begin at the question about
// ratios or residuals.
const std::string kLoad = "d.rwl\n1\n";
// Eight blank answers take the defaults from the curve option on. If the dialogue asked one
// question more, the input would end before kEnd is printed and reached_run_loop() would fail.
const std::string kOptionDefaults = "\n\n\n\n\n\n\n\n";  // curve 8, stiffness, end option, ... tweaks
// After the last option the run loop begins; the scripted input then ends
// at the first chart's menu.
const std::string kEnd = "\n OKAY, LET US BEGIN:\n";

// Nothing is added after the answers, so a run that gets past the options stops with the
// end-of-input status once the script is used up.
test_support::DialogueResult run(const std::vector<Series>& set, const std::string& answers) {
    test_support::Dialogue d;
    d.files["d.rwl"] = rwl(set);
    d.input = kLoad + answers;
    return test_support::run_dialogue(d);
}

bool has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

// Both conditions are needed: input can also run out at an earlier question, and the opening text
// alone does not tell how the run stopped.
bool reached_run_loop(const test_support::DialogueResult& r) {
    return r.status == console::kExitEndOfInput && has(r.transcript, kEnd);
}

// The search moves on by one character after a hit, so two messages that share the newline between
// them are both counted.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Everything the log holds after the load's own lines.
std::string log_after_load(const test_support::DialogueResult& r) {
    const auto it = r.files.find(kLog);
    if (it == r.files.end()) return "";
    const auto p = it->second.find("\n                                 NS   IFY   ILY   NYR\n");
    // If the table heading is not in the log, the whole text comes back, so a failed comparison
    // prints it and the checks for absent lines look at everything.
    return p == std::string::npos ? it->second : it->second.substr(p);
}

// Compares the transcript, in mixed case, and the log, which repeats the figures in capitals and
// adds the options taken. The log part is compared as a whole, so one extra or lost line fails the
// test.
TEST(ProcessingDialogue, WholeDialogueWithEveryDefault) {
    const auto r = run(kFour, "r\n\n" + kOptionDefaults);
    ASSERT_TRUE(reached_run_loop(r)) << r.transcript;
    // The sorted lengths are 60, 61, 90 and 95. The quartiles are the middles of the lower and
    // upper half, 60.5 and 92.5, the median is 75.5, and the fractions are dropped. The first
    // count is the number of series at the minimum, here 1; the others count the series at least
    // that long, so 60 in the 25% column gives 4.
    EXPECT_TRUE(has(r.transcript,
                    "\n                                 NS   IFY   ILY   NYR\n"
                    " Total series read in:            4  1850  1959   110\n"
                    "\n Compute Indices by [R]atios or residual[S]      ==> r\n"
                    "\n ORIGINAL DATA SET           "
                    "   MIN   25%   MED   75%   MAX\n"
                    " Segment length statistics:      60    60    75    92    95\n"
                    " Series .ge. segment length:      1     4     2     1     1\n"
                    "\n Series processing options (/ to exit):\n"))
        << r.transcript;
    EXPECT_EQ(log_after_load(r),
              "\n                                 NS   IFY   ILY   NYR\n"
              " TOTAL SERIES READ IN:            4  1850  1959   110"
              "  SERIES, FIRST YEAR, LAST YEAR, TOTAL YEARS\n"
              "\n TREE-RING INDICES ARE CALCULATED AS RATIOS OF EXPECTED GROWTH\n"
              "\n ORIGINAL DATA SET              MIN   25%   MED   75%   MAX\n"
              " SEGMENT LENGTH STATISTICS:      60    60    75    92    95\n"
              " SERIES .GE. SEGMENT LENGTH:      1     4     2     1     1\n"
              "\n CURVE FIT OPTION:\n"
              " AGE-DEPENDENT SPLINE SMOOTHING AND START:  OPT    8   50\n"
              "\n TUKEY ROBUST BIWEIGHT MEAN CHRONOLOGY CALCULATED:      2\n"
              "\n RUNNING RBAR WINDOW WIDTH FOR VARIANCE STABILIZATION:    51\n"
              "\n ULKA CONVERGENCE CRITERIA USED - SHOULD BE FASTER TO CONVERGE\n"
              "\n FOR SPLINE AND FRIEDMAN FLEXIBLE CURVE FITS A COUNT-WEIGHTED CONVERGENCE "
              "CRITERION IS USED.\n"
              " THIS SPEEDS CONVERGENCE AND REDUCES THE CHANCES OF EXCESSIVE SIGNAL FREE "
              "ITERATIONS.\n"
              "\n CONSTANT ADDED TO ALL MEASUREMENTS TO AID CONVERGENCE(?):       0.000\n");
    // Option 1 writes no censored-data file.
    EXPECT_EQ(r.listing, (std::vector<std::string>{"d.rwl", kLog}));
}

// Covers the edges of the counting. With lengths 50, 50, 80, 80 and 80 two series share the
// minimum, so the first count is 2, while 5 series reach the 25% length of 50 and 3 reach 80.
TEST(ProcessingDialogue, SegmentLengthStatistics) {
    struct Case {
        const char* name;
        std::vector<Series> set;
        const char* stats;
        const char* counts;
    };
    const std::vector<Case> cases = {
        {"one series", {{"ONE", 1801, 150}}, "   150   150   150   150   150", "     1     1     1     1     1"},
        {"shared minimum and maximum",
         {{"P", 1900, 50}, {"Q", 1910, 50}, {"R", 1900, 80}, {"S", 1901, 80}, {"T", 1902, 80}},
         "    50    50    80    80    80", "     2     5     3     3     3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run(c.set, "r\n\n" + kOptionDefaults);
        ASSERT_TRUE(reached_run_loop(r)) << r.transcript;
        EXPECT_TRUE(has(r.transcript, std::string(" Segment length statistics:  ") + c.stats +
                                          "\n Series .ge. segment length: " + c.counts + "\n"))
            << r.transcript;
    }
}

TEST(ProcessingDialogue, IndexMode) {
    // Residuals ask for the power transformation; ratios do not. (The
    // transformation's chart comes before the run loop's first lines.)
    auto r = run(kFour, "s\nt\n\n" + kOptionDefaults + "\n");
    ASSERT_TRUE(reached_run_loop(r));
    EXPECT_TRUE(has(r.transcript, "\n Power transform data? [T]rue or [F]alse         ==> t\n"));
    EXPECT_TRUE(has(log_after_load(r),
                    "\n TREE-RING INDICES ARE CALCULATED AS RESIDUALS FROM EXPECTED GROWTH\n"));

    // Anything else: the error line, nothing logged, the question again.
    r = run(kFour, "x\n\nR\n\n" + kOptionDefaults);
    ASSERT_TRUE(reached_run_loop(r));
    // Both x and the blank line are refused, which makes two error lines: this question has no
    // default. The capital R is then accepted.
    EXPECT_EQ(count_of(r.transcript,
                       "\n Error reading input [R] or [S]. Try again or enter / to exit\n"),
              2);
    EXPECT_FALSE(has(r.transcript, "Power transform"));
    // Refused answers leave no trace in the log; the mode is logged once, after R.
    EXPECT_EQ(count_of(log_after_load(r), "TREE-RING INDICES"), 1);

    // "/" ends the run.
    r = run(kFour, "/\n");
    // The slash is a regular way out with the normal status, and it takes effect before the
    // statistics are shown.
    EXPECT_EQ(r.status, console::kExitNormal);
    EXPECT_TRUE(has(r.transcript, "==> /\n\n Program Terminating\n"));
    EXPECT_FALSE(has(r.transcript, "ORIGINAL DATA SET"));
}

// Runs one screening per case and checks the places that must agree: the log line, the statistics
// of the reduced set, the file name in the transcript and the file itself. The run must then carry
// on to the run loop with the reduced set.
TEST(ProcessingDialogue, ScreeningsWriteTheCensoredDataFile) {
    struct Case {
        const char* answers;  // menu answer and its values
        const char* log_line;
        const char* file;
        // Number of series left. The truncations and the common period shorten the four series;
        // the other screenings drop whole series.
        int kept;
        const char* stats;  // the CENSORED DATA SET statistics line
        // Six characters with the two trailing blanks, as it stands at the end of a full data
        // line.
        const char* tag;    // the series tag
    };
    // The spans are A 1900-1959, B 1890-1950, C 1860-1949 and D 1850-1944. A minimum length of 61
    // drops A, and 22 is taken as option 2. A slash at the length question gives 0, which keeps
    // the four series and leaves a blank in the file name. Truncating before 1900 leaves 60, 51,
    // 50 and 45 values, so the quartiles 47.5 and 55.5 show as 47 and 55.
    const std::vector<Case> cases = {
        {"2\n61\n", " DATA ARE CENSORED BY MINIMUM SEGMENT LENGTH:    61", "d_mnsl=61.txt", 3,
         "    61    75    90    92    95", "mnsl  "},
        {"22\n61\n", " DATA ARE CENSORED BY MINIMUM SEGMENT LENGTH:    61", "d_mnsl=61.txt", 3,
         "    61    75    90    92    95", "mnsl  "},
        {"2\n/\n", " DATA ARE CENSORED BY MINIMUM SEGMENT LENGTH:     0", "d_mnsl= 0.txt", 4,
         "    60    60    75    92    95", "mnsl  "},
        {"3\n1890\n", " DATA ARE CENSORED BY MAXIMUM START YEAR:  1890", "d_mxsy=1890.txt", 3,
         "    61    75    90    92    95", "mxsy  "},
        {"4\n1890\n", " DATA ARE CENSORED BY MINIMUM START YEAR:  1890", "d_mnsy=1890.txt", 2,
         "    60    60    60    61    61", "mnsy  "},
        {"7\n1900\n1944\n", " DATA ARE CENSORED BY COMMON START AND END YEARS:  1900  1944",
         "d_comm=1900-1944.txt", 4, "    45    45    45    45    45", "comm  "},
        {"5\n1900\n", " DATA ARE TRUNCATED BEFORE MINIMUM START YEAR:  1900", "d_trunb=1900.txt",
         4, "    45    47    50    55    60", "trnb  "},
        {"6\n1930\n", " DATA ARE TRUNCATED AFTER MAXIMUM END YEAR:  1930", "d_truna=1930.txt", 4,
         "    31    36    56    76    81", "trna  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        const auto r = run(kFour, "r\n" + std::string(c.answers) + kOptionDefaults);
        ASSERT_TRUE(reached_run_loop(r)) << r.transcript;
        const std::string log = log_after_load(r);
        EXPECT_TRUE(has(log, "\n" + std::string(c.log_line) + "\n")) << log;
        EXPECT_TRUE(has(log, std::string("\n CENSORED DATA SET              MIN   25%   MED   75%   MAX\n"
                                         " SEGMENT LENGTH STATISTICS:  ") +
                                 c.stats + "\n"))
            << log;
        EXPECT_TRUE(has(r.transcript, std::string("\n File for censored data created: ") + c.file))
            << r.transcript;
        // Ends the test here if the file was not written, since at() below would throw.
        ASSERT_TRUE(r.files.count(c.file)) << r.transcript;
        const std::vector<std::string> lines = lines_of(r.files.at(c.file));
        ASSERT_GT(lines.size(), 3u);
        // The header tag is the series tag in capitals.
        std::string header_tag = std::string(c.tag).substr(0, 4);
        // Letter arithmetic is enough, because the four characters kept are lower-case letters and
        // the blanks are already cut off.
        for (char& ch : header_tag) ch = static_cast<char>(ch - 'a' + 'A');
        for (int k = 0; k < 3; ++k) {
            // The header lines are padded to 100 characters, with the tag in columns 85 to 88.
            EXPECT_EQ(lines[k].size(), 100u);
            EXPECT_EQ(lines[k].substr(84, 4), header_tag);
        }
        // Every ten-value line carries the series tag; the series end with -9999.
        int full = 0;
        // Starts after the three header lines. Identifier and year take 12 characters and ten
        // values take 60; with the tag at the end the line is 80 long. Shorter lines hold part of
        // a decade and are passed over.
        for (std::size_t i = 3; i < lines.size(); ++i)
            if (lines[i].size() == 80) {
                EXPECT_EQ(lines[i].substr(74), c.tag);
                ++full;
            }
        // Without this the tag check could pass by finding no full line.
        EXPECT_GT(full, 0);
        EXPECT_EQ(count_of(r.files.at(c.file), "-9999\n"), c.kept);
    }
}

// The tag goes far to the right, so the header text from the data file must still stand at the
// left.
TEST(ProcessingDialogue, HeaderTagsOfTheScreenedFileFollowTheChoice) {
    const auto r = run(kFour, "r\n3\n1890\n" + kOptionDefaults);
    ASSERT_TRUE(reached_run_loop(r));
    const auto lines = lines_of(r.files.at("d_mxsy=1890.txt"));
    EXPECT_EQ(lines[0].substr(0, 37), "SITE DLG   test site for the dialogue");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[k].substr(84, 4), "MXSY");
}

TEST(ProcessingDialogue, TruncationsCutTheSeriesInPlace) {
    // Before 1900: C (1860-1949) keeps its values of 1900-1949, written
    // times 10 (hundredths of a millimetre to thousandths).
    auto r = run(kFour, "r\n5\n1900\n" + kOptionDefaults);
    ASSERT_TRUE(reached_run_loop(r)) << r.transcript;
    auto lines = lines_of(r.files.at("d_trunb=1900.txt"));
    // C starts in 1860, so 1900 is its value 41. value(3, 41) is 50 + 554 % 200 = 204, which is
    // written as 2040.
    std::string expect = "C       1900";
    char buf[16];
    for (int k = 0; k < 10; ++k) {
        std::snprintf(buf, sizeof buf, "%6d", 10 * value(3, 41 + k));
        expect += buf;
    }
    // The comparison stops after the tenth value, because the series tag follows on the same line.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(expect, 0) == 0; }),
              lines.end());
    // A (1900-1959) is untouched: its first line is still 1900.
    EXPECT_TRUE(has(r.files.at("d_trunb=1900.txt"), "\nA       1900"));

    // After 1930: D (1850-1944) ends in 1930 with 81 values.
    r = run(kFour, "r\n6\n1930\n" + kOptionDefaults);
    ASSERT_TRUE(reached_run_loop(r)) << r.transcript;
    lines = lines_of(r.files.at("d_truna=1930.txt"));
    // 1930 is value 81 of D: 50 + 1081 % 200 = 131, written as 1310. It is the one value of its
    // decade, so the end marker follows at once, and as the line has no tag it can be compared
    // whole.
    std::snprintf(buf, sizeof buf, "%6d", 10 * value(4, 81));
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("D       1930") + buf + " -9999"),
              lines.end());
}

// Fewer than 20 values in a series end the run with the fatal status instead of bringing back the
// menu. The message names the first such series in file order: before 1926, A, B and C still keep
// 34, 25 and 24 values, so D is reported.
TEST(ProcessingDialogue, TruncationLeavingTooFewValuesEndsTheRun) {
    struct Case {
        const char* answers;
        const char* line;
    };
    // The number left after a year is year - first + 1, so 1869 gives A 1869 - 1900 + 1 = -30. For
    // the lowest int the same sum is -2147485547, which does not fit an int. Numbers too wide for
    // the four-character field print as asterisks.
    const std::vector<Case> cases = {
        // D (1850-1944) truncated before 1926 keeps 19 values.
        {"5\n1926\n", "\n Series  D         truncation before 1926 only leaves   19  values for analysis.\n"},
        // A starts in 1900, after the year: nothing of it is left.
        {"6\n1869\n", "\n Series  A         truncation after 1869 only leaves  -30  values for analysis.\n"},
        // Years at the ends of the int range leave counts far below zero.
        {"6\n-2147483648\n", "\n Series  A         truncation after **** only leaves ****  values for analysis.\n"},
        {"5\n2147483647\n", "\n Series  A         truncation before **** only leaves ****  values for analysis.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        // No option answers follow, because the run must stop at the truncation.
        const auto r = run(kFour, "r\n" + std::string(c.answers));
        EXPECT_EQ(r.status, console::kExitFatal);
        EXPECT_TRUE(has(r.transcript,
                        std::string(c.line) +
                            "\n Please evaluate your truncation choice and see if it is\n"
                            " appropriate for your data. You might want to consider deleting\n"
                            " these series from further analysis if you want to truncate.\n"
                            " Review your truncation choice!\n"))
            << r.transcript;
        // The stop comes before the truncation is logged and before its file is created.
        EXPECT_FALSE(has(log_after_load(r), "TRUNCATED"));
        EXPECT_EQ(r.listing, (std::vector<std::string>{"d.rwl", kLog}));
    }
    // Exactly 20 values are enough.
    const auto r = run(kFour, "r\n5\n1925\n" + kOptionDefaults);
    // D keeps 1925 to 1944, which is 20 years, one more than with 1926 above.
    EXPECT_TRUE(reached_run_loop(r)) << r.transcript;
    EXPECT_TRUE(r.files.count("d_trunb=1925.txt"));
}

// A refused choice leaves the set as it was and shows the menu again. After a warning the program
// waits for Return, which is the blank answer before the final 1.
TEST(ProcessingDialogue, RefusedChoicesShowTheMenuAgain) {
    struct Case {
        const char* answers;  // ending with option 1
        const char* warning;  // "" for none
        int menus;
    };
    // The values lie just outside the set: the earliest start is 1850, the latest 1900, the
    // greatest length 95. In the last case abc fails as the start year and xyz as the end year;
    // 1800 is then given once more, so the pair used is 1800 and 1810.
    const std::vector<Case> cases = {
        {"8\nx\n1\n", "", 3},
        {"3\n1849\n\n1\n", "\n *** Warning: No series were found that start ON or BEFORE  1849\n", 2},
        {"4\n1901\n\n1\n", "\n *** Warning: No series were found that start ON or AFTER  1901\n", 2},
        {"2\n96\n\n1\n", "\n *** Warning: No series were found with a length of at least    96\n", 2},
        {"7\n1944\n1900\n\n1\n",
         "\n *** Warning: The common start year  1944 is after the end year  1900\n", 2},
        {"7\n1800\n1810\n\n1\n", "\n *** Warning: No series were found that cover  1800 to  1810\n",
         2},
        // A common period whose answer does not decode asks for both years again.
        {"7\nabc\n1800\nxyz\n1800\n1810\n\n1\n",
         "\n *** Warning: No series were found that cover  1800 to  1810\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        const auto r = run(kFour, "r\n" + std::string(c.answers) + kOptionDefaults);
        ASSERT_TRUE(reached_run_loop(r)) << r.transcript;
        // 8 and x are refused and 1 is taken, which makes three menus. Asking for the years again
        // does not show the menu, so the last case stays at two.
        EXPECT_EQ(count_of(r.transcript, "Series processing options (/ to exit):"), c.menus);
        // An empty text stands for a case without a warning.
        if (*c.warning) {
            EXPECT_TRUE(has(r.transcript, std::string(c.warning) +
                                              "     Try again or quit the program.\n\n"
                                              " Hit Return to continue\n"))
                << r.transcript;
        }
        // The set is as read: no censored file, no CENSORED DATA SET lines.
        EXPECT_EQ(r.listing, (std::vector<std::string>{"d.rwl", kLog}));
        EXPECT_FALSE(has(r.transcript, "CENSORED DATA SET"));
        EXPECT_FALSE(has(log_after_load(r), "CENSORED"));
    }
}

// The offsets file has a title and four offsets, as many as the series read, although the
// screening leaves three. The dialogue is built by hand because run() supplies no second input
// file.
TEST(ProcessingDialogue, RegionalCurveWithPithOffsetsAfterAScreening) {
    test_support::Dialogue d;
    d.files["d.rwl"] = rwl(kFour);
    d.files["pith.txt"] = "offsets\n  10\n  20\n  30\n  40\n";
    // The answers are ratios, minimum length 61, curve option -2, a blank for the stiffness, then
    // T and the offsets file. After the two further answers, five blanks are enough to reach the
    // run loop.
    d.input = kLoad + "r\n2\n61\n-2\n\nT\npith.txt\n1\n1\n" + "\n\n\n\n\n";
    const auto r = test_support::run_dialogue(d);
    ASSERT_TRUE(reached_run_loop(r)) << r.transcript;
    EXPECT_TRUE(has(r.transcript, "\n Reading offset file: pith.txt"));
    EXPECT_TRUE(has(r.transcript, "\n  1Title Line: offsets"));
    EXPECT_TRUE(has(log_after_load(r),
                    "\n CURVE FIT OPTION:\n REGIONAL CURVE STANDARDIZATION (RCS):  OPT   -2\n"));
}

// A slash at these menus is a normal exit, while input that runs out has its own status and
// message. At the minimum length question a slash means 0 instead, as the screening cases show.
TEST(ProcessingDialogue, SlashAndEndOfInput) {
    struct Case {
        const char* answers;
        int status;
    };
    const std::vector<Case> cases = {
        {"r\n/\n", console::kExitNormal},                // processing menu
        {"r\n\n/\n", console::kExitNormal},              // general menu
        {"r\n2\n", console::kExitEndOfInput},            // minimum length
        {"r\n\n", console::kExitEndOfInput},             // general menu
        {"r\n\n8\n50\n0\n1\n", console::kExitEndOfInput}, // RBAR window
        {"s\n", console::kExitEndOfInput},               // power question
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        const auto r = run(kFour, c.answers);
        EXPECT_EQ(r.status, c.status) << r.transcript;
        EXPECT_FALSE(has(r.transcript, "The options are set."));
        if (c.status == console::kExitEndOfInput) {
            EXPECT_TRUE(has(r.transcript, "End of input")) << r.transcript;
        }
    }
}

}  // namespace

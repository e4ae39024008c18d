/*
 * Checks the search for the common interval that holds the most rings, counted as years times the
 * series covering all of them. Each test hands a small set of series to comint and compares the
 * captured console text with a report built here from the expected numbers. The text is the result
 * under test, so blanks and column widths count as much as the figures.
 */
#include "stats/comint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/stop.h"
#include "tests/stats/console_capture.h"

using console::Text;
using console::Vec;
using stats_test::ConsoleCapture;

namespace {

struct Series {
    const char* id;
    int first, last;
};

// Turns first and last years into the start years and lengths that comint takes, and returns what
// it printed.
std::string run(const std::vector<Series>& set) {
    const int ns = int(set.size());
    Vec<int> first(ns), len(ns);
    Vec<Text> ids(ns, Text(8));
    for (int i = 1; i <= ns; ++i) {
        first(i) = set[std::size_t(i - 1)].first;
        // Both end years count: 1950 to 1999 gives 50.
        len(i) = set[std::size_t(i - 1)].last - first(i) + 1;
        ids(i) = set[std::size_t(i - 1)].id;
    }
    ConsoleCapture console;
    stats::comint(first, ids, len, ns);
    return console.text();
}

// Blanks that make the next character land in the given column, counted from 1. Column 0 would
// wrap to a huge unsigned length.
std::string pad(int column) { return std::string(std::size_t(column - 1), ' '); }

// The boxed report, line for line.
std::string report(int from, int to, int ns, int start, int end, int years, int count, int rings,
                   int longest, int shortest) {
    // Right-justifies v in w columns, so 1950 in 5 becomes one blank and the digits. The number
    // must fit: a longer one would make the unsigned difference wrap.
    auto i = [](int v, int w) {
        std::string s = std::to_string(v);
        return std::string(std::size_t(w) - s.size(), ' ') + s;
    };
    const std::string stars(42, '*');
    return "\n" + pad(21) + stars + "\n" +
           pad(20) + " **  Time span of chronology: " + i(from, 5) + " to" + i(to, 5) + "\n" +
           pad(20) + " **  length =               : " + i(to - from + 1, 13) + "\n" +
           pad(20) + " **  Number of series in chronology: " + i(ns, 6) + "\n" +
           pad(20) + " **  Optimum common interval: " + i(start, 5) + " to" + i(end, 5) + "\n" +
           pad(20) + " **  Number of years included: " + i(years, 12) + "\n" +
           pad(20) + " **  Number of Series included:     " + i(count, 7) + "\n" +
           pad(20) + " **  Number of rings:               " + i(rings, 7) + "\n" +
           pad(20) + " **  Length of longest Series: " + i(longest, 12) + "\n" +
           pad(20) + " **  Length of shortest Series: " + i(shortest, 11) + "\n" +
           pad(21) + stars + "\n";
}

}  // namespace

TEST(Comint, ReportsTheIntervalWithMostRings) {
    // 3 series x 50 years (1950-1999) beat 1 x 61 and 1 x 100.
    EXPECT_EQ(run({{"A", 1900, 1999}, {"B", 1950, 1999}, {"C", 1950, 2010}}),
              report(1900, 2010, 3, 1950, 1999, 50, 3, 150, 100, 50));
}

TEST(Comint, TiesAndSingleSeries) {
    struct Case {
        const char* what;
        std::vector<Series> set;
        std::string expect;
    };
    // In the last case A and B share 1701 to 1999, 2 x 299 = 598 rings, against 3 x 10 = 30 for
    // all three. The shortest length is still C's 10, although C is outside the chosen interval.
    const std::vector<Case> cases = {
        {"equal scores: the later end wins",
         {{"OLD", 1900, 1949}, {"NEW", 2000, 2049}},
         report(1900, 2049, 2, 2000, 2049, 50, 1, 50, 50, 50)},
        {"a single series is its own optimum",
         {{"ONE", 1800, 1850}},
         report(1800, 1850, 1, 1800, 1850, 51, 1, 51, 51, 51)},
        {"a longer shared stretch beats more series",
         {{"A", 1700, 1999}, {"B", 1701, 1999}, {"C", 1990, 1999}},
         report(1700, 1999, 3, 1701, 1999, 299, 2, 598, 300, 10)},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.set), c.expect) << c.what;
}

TEST(Comint, AYearBeyondFiveColumnsGivesNoReport) {
    // The last year, 123500, has six digits; the error line then stands alone, without any part of
    // the box.
    EXPECT_EQ(run({{"A", 1900, 1999}, {"FAR", 123456, 123500}}), " error reading sqc)\n");
}

TEST(Comint, MoreSeriesThanTheLimitStopTheRun) {
    const int ns = 3002;
    Vec<int> first(ns, 1900), len(ns, 10);
    Vec<Text> ids(ns, Text(8, "X"));
    // Declared outside the try block so that the text printed before the stop can still be read
    // after the catch.
    ConsoleCapture console;
    try {
        stats::comint(first, ids, len, ns);
        FAIL() << "no stop";
    } catch (const console::StopRun& s) {
        EXPECT_EQ(s.message, " too many series for subroutine Commint");
    }
    EXPECT_EQ(console.text(), "\n" + pad(20) + " >> file contains more than program limit of3000 series\n");
}

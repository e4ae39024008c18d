/*
 * Runs the four screens that drop series from a set by length, first year or common period, and
 * checks what they leave behind. SmallSet holds the arrays the screens change in place, and small
 * factory functions wrap each screen as a callable, so one table can drive them all. A screen that
 * keeps something must close up the columns, clear the vacated ones, rewrite the span row after
 * the last kept series and report on the console. One that keeps nothing must return 0 and leave
 * the set as it was.
 */
#include "series/screening.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/capacity.h"
#include "tests/series/series_fixture.h"

namespace {

using console::Mat;
using console::Text;
using console::Vec;

// The rows must cover the longest series added. Forty is also more than the 35-year span of
// four_series, so the checks up to row 35 stay inside the matrix.
constexpr int kRows = 40;
constexpr int kCols = 6;

// A small set: value r of series j is 100 j + r, so a moved value still
// tells where it came from.
struct SmallSet {
    explicit SmallSet(int rows = kRows) : xdata(rows, kCols, console::rmiss) {}
    Mat<float> xdata;
    Mat<int> iyrs{kCols, 3, 0};
    Vec<Text> ids{kCols, Text(8)};
    // Holds each series' column number from before screening; the screens move it along with the
    // series, so origin(1) is 2 once B has moved to the front.
    Vec<int> origin{kCols, 0};
    int ns = 0;

    // Appends a series and rewrites the span of the whole set in row ns + 1 of iyrs. The next add
    // overwrites that row with its own series and puts the span one row lower. With six rows there
    // is room for five series at most, and last - first + 1 must not exceed the rows of xdata.
    void add(const char* id, int first, int last) {
        ++ns;
        ids(ns) = id;
        iyrs(ns, 1) = first;
        iyrs(ns, 2) = last;
        iyrs(ns, 3) = last - first + 1;
        for (int r = 1; r <= last - first + 1; ++r) xdata(r, ns) = 100.0f * ns + r;
        origin(ns) = ns;
        // Start values outside the years used here, so the first series always replaces both. The
        // span is worked out anew from the stored rows on each add.
        int lo = 9999, hi = -9999;
        for (int j = 1; j <= ns; ++j) {
            lo = std::min(lo, iyrs(j, 1));
            hi = std::max(hi, iyrs(j, 2));
        }
        iyrs(ns + 1, 1) = lo;
        iyrs(ns + 1, 2) = hi;
        iyrs(ns + 1, 3) = hi - lo + 1;
    }
};

// A 1900-1909 (10), B 1905-1924 (20), C 1895-1904 (10), D 1910-1929 (20):
// the set spans 1895-1929, 35 years.
SmallSet four_series() {
    SmallSet s;
    s.add("A", 1900, 1909);
    s.add("B", 1905, 1924);
    s.add("C", 1895, 1904);
    s.add("D", 1910, 1929);
    return s;
}

using Screen = std::function<int(SmallSet&)>;

// The factories capture their limits by value, so a Screen can sit in a case table and run long
// after the factory has returned.
Screen by_length(int n) {
    return [n](SmallSet& s) {
        return series::cenbyseg(n, s.xdata, s.ns, s.iyrs, s.ids.span(), kRows, kCols,
                                s.origin.span());
    };
}
Screen start_by(int y) {
    return [y](SmallSet& s) {
        // The screen takes its year by reference and sets it to 0 when nothing qualifies. It
        // therefore gets a fresh local copy on each run, and the captured y keeps its value.
        int year = y;
        return series::cenbyify(year, s.xdata, s.ns, s.iyrs, s.ids.span(), kRows, kCols,
                                s.origin.span());
    };
}
Screen start_from(int y) {
    return [y](SmallSet& s) {
        int year = y;
        return series::cenayify(year, s.xdata, s.ns, s.iyrs, s.ids.span(), kRows, kCols,
                                s.origin.span());
    };
}
Screen common(int a, int b) {
    return [a, b](SmallSet& s) {
        return series::cenbycom(a, b, s.xdata, s.ns, s.iyrs, s.ids.span(), kRows, kCols,
                                s.origin.span());
    };
}

// What one kept series must look like afterwards. The first row value shows both the old column
// and the old row: 106 is row 6 of series 1, which is the year 1905 of A.
struct Kept {
    const char* id;
    int origin;
    int first, last, count;
    int first_row_value;  // xdata(1, column) afterwards
};

// The three years are the expected span row after screening. The shortening in the console text is
// the old span less the new one, for example 35 - 25 = 10 for a minimum length of 15.
struct Case {
    const char* name;
    Screen screen;
    std::vector<Kept> kept;
    int ify, ily, nyr;
    std::string console;  // the whole console output
};

const std::string head = "\n                                 NS   IFY   ILY   NYR\n";

TEST(Screening, KeepsPassingSeriesInOrderAndReportsTheSpan) {
    const std::vector<Case> cases = {
        {"min length 15", by_length(15),
         {{"B", 2, 1905, 1924, 20, 201}, {"D", 4, 1910, 1929, 20, 401}},
         1905, 1929, 25,
         "\n Total chronology length shortened:     10  years\n" + head +
             " Min segment length series:       2  1905  1929    25  Years total time span\n"},
        {"min length 0 keeps all", by_length(0),
         {{"A", 1, 1900, 1909, 10, 101}, {"B", 2, 1905, 1924, 20, 201},
          {"C", 3, 1895, 1904, 10, 301}, {"D", 4, 1910, 1929, 20, 401}},
         1895, 1929, 35,
         head + " Min segment length series:       4  1895  1929    35  Years total time span\n"},
        {"start on or before 1900 keeps the series starting in 1900", start_by(1900),
         {{"A", 1, 1900, 1909, 10, 101}, {"C", 3, 1895, 1904, 10, 301}},
         1895, 1909, 15,
         "\n Total chronology length shortened:     20  years\n" + head +
             " Max starting year series:        2  1895  1909    15  Years total time span\n"},
        {"start on or after 1905", start_from(1905),
         {{"B", 2, 1905, 1924, 20, 201}, {"D", 4, 1910, 1929, 20, 401}},
         1905, 1929, 25,
 " 1929 1905 25\n"
         "\n Total chronology length shortened:     10  years\n" + head +
             " Min starting year series:        2  1905  1929    25  Years total time span\n"},
        {"common period 1905-1909 cuts the kept series", common(1905, 1909),
         {{"A", 1, 1905, 1909, 5, 106}, {"B", 2, 1905, 1909, 5, 201}},
         1905, 1909, 5,
         "\n Total chronology length shortened:     30  years\n" + head +
             " Max starting year series:        2  1905  1909     5  Years total time span\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screens change the set in place, so each case needs a newly built one.
        SmallSet s = four_series();
        std::string out;
        int kept = 0;
        {
            // The inner block limits the scripted console to the screen call; the text is copied
            // out before con is destroyed.
            series_test::ScriptedConsole con("");
            kept = c.screen(s);
            out = con.text();
        }
        // Must stop the test on a mismatch, because the loop below indexes c.kept by the returned
        // count.
        ASSERT_EQ(kept, static_cast<int>(c.kept.size()));
        ASSERT_EQ(s.ns, kept);
        for (int i = 1; i <= kept; ++i) {
            const Kept& k = c.kept[static_cast<std::size_t>(i - 1)];
            EXPECT_EQ(s.ids(i).trimmed(), k.id);
            EXPECT_EQ(s.origin(i), k.origin);
            EXPECT_EQ(s.iyrs(i, 1), k.first);
            EXPECT_EQ(s.iyrs(i, 2), k.last);
            EXPECT_EQ(s.iyrs(i, 3), k.count);
            EXPECT_EQ(s.xdata(1, i), static_cast<float>(k.first_row_value));
            // Consecutive values, then nothing up to the old span.
            for (int r = 2; r <= k.count; ++r)
                EXPECT_EQ(s.xdata(r, i), k.first_row_value + r - 1) << "row " << r;
            // Cutting A to 1905-1909 leaves five values; rows 6 to 35 must then hold the missing
            // value, not remains of the longer series.
            for (int r = k.count + 1; r <= 35; ++r) EXPECT_EQ(s.xdata(r, i), console::rmiss);
        }
        EXPECT_EQ(s.iyrs(kept + 1, 1), c.ify);
        EXPECT_EQ(s.iyrs(kept + 1, 2), c.ily);
        EXPECT_EQ(s.iyrs(kept + 1, 3), c.nyr);
        // Columns freed by the move must be blank and empty. When all four series are kept the
        // loop does not run.
        for (int j = kept + 1; j <= 4; ++j) {
            EXPECT_TRUE(s.ids(j).is_blank());
            for (int r = 1; r <= 35; ++r) ASSERT_EQ(s.xdata(r, j), console::rmiss);
        }
        // Compares the complete output, so an extra or absent line fails too: a minimum length of
        // 0 shortens nothing and must print no shortening line.
        EXPECT_EQ(out, c.console);
    }
}

TEST(Screening, CommonPeriodInsideOneLongSeries) {
    SmallSet s(120);
    s.add("LONG", 1900, 2000);
    Mat<float>& x = s.xdata;
    // Replaces the values from add, so each row states its own year: 1950 is in row 51 and must
    // move to row 1, with 1980 ending up in row 31.
    for (int r = 1; r <= 101; ++r) x(r, 1) = 1900.0f + r - 1;  // value = its year
    series_test::ScriptedConsole con("");
    // Called without the origin argument, which the screen accepts as optional.
    ASSERT_EQ(series::cenbycom(1950, 1980, x, s.ns, s.iyrs, s.ids.span(), 120, kCols), 1);
    for (int r = 1; r <= 31; ++r) EXPECT_EQ(x(r, 1), 1949.0f + r);
    for (int r = 32; r <= 101; ++r) EXPECT_EQ(x(r, 1), console::rmiss);
    EXPECT_EQ(s.iyrs(1, 1), 1950);
    EXPECT_EQ(s.iyrs(1, 2), 1980);
    EXPECT_EQ(s.iyrs(1, 3), 31);
}

// The common period screen prints its shortening line even for 0 years, unlike the length screen,
// which leaves it out when the span stays the same.
TEST(Screening, CommonPeriodOverTheWholeSpanStillReportsTheShortening) {
    SmallSet s;
    s.add("X", 1900, 1929);
    s.add("Y", 1900, 1929);
    series_test::ScriptedConsole con("");
    ASSERT_EQ(common(1900, 1929)(s), 2);
    EXPECT_NE(con.text().find("\n Total chronology length shortened:      0  years\n"),
              std::string::npos);
}

// The limits lie just past what the set offers: its longest series has 20 years, its first years
// run from 1895 to 1910. For 1895-1929 the period is the span itself, yet no single series covers
// it.
TEST(Screening, ScreeningThatKeepsNothingIsRefusedAndChangesNothing) {
    struct Refusal {
        const char* name;
        Screen screen;
    };
    const std::vector<Refusal> cases = {
        {"length above every series", by_length(21)},
        {"start before every first year", start_by(1894)},
        {"start after every first year", start_from(1911)},
        {"common period outside the span", common(1800, 1810)},
        {"common period no series covers", common(1895, 1929)},
        {"common period start after its end", common(1909, 1905)},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        SmallSet s = four_series();
        const SmallSet before = four_series();
        series_test::ScriptedConsole con("");
        EXPECT_EQ(c.screen(s), 0);
        EXPECT_EQ(s.ns, 4);
        EXPECT_EQ(con.text(), "");
        // Goes to row 5 because the span row after the four series must be untouched as well.
        for (int j = 1; j <= 5; ++j)
            for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.iyrs(j, k), before.iyrs(j, k));
        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(s.ids(j), before.ids(j));
            for (int r = 1; r <= kRows; ++r) ASSERT_EQ(s.xdata(r, j), before.xdata(r, j));
        }
    }
}

TEST(Screening, StartYearScreensSetTheirYearToZeroWhenNothingQualifies) {
    SmallSet s = four_series();
    series_test::ScriptedConsole con("");
    int year = 1894;
    EXPECT_EQ(series::cenbyify(year, s.xdata, s.ns, s.iyrs, s.ids.span(), kRows, kCols), 0);
    EXPECT_EQ(year, 0);
    year = 1911;
    EXPECT_EQ(series::cenayify(year, s.xdata, s.ns, s.iyrs, s.ids.span(), kRows, kCols), 0);
    EXPECT_EQ(year, 0);
    // Year 0 is a year like any other: with a set around it, series are found.
    SmallSet bc(60);
    bc.add("AD", -5, 30);
    bc.add("LATE", 1, 40);
    // A limit of 0 must work as a real year and not as "none": AD starts in -5 and is kept, LATE
    // starts in 1 and is dropped.
    year = 0;
    EXPECT_EQ(series::cenbyify(year, bc.xdata, bc.ns, bc.iyrs, bc.ids.span(), 60, kCols),
              1);
    EXPECT_EQ(bc.ids(1).trimmed(), "AD");
}

}  // namespace

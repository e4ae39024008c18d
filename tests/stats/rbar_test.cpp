/*
 * Checks the running RBAR code from single correlations up to whole tables, partly against numbers
 * worked by hand and partly by comparing the fast method with the plain one. Sets come from
 * hand_set, with chosen values, or from make_index_set. rrbar_of then examines one window, while
 * run sends the whole set through runbar and collects the tables, the console text and the printed
 * file in an Outcome. Rows and columns of the matrices count from 1, so a year becomes a row by
 * subtracting the set's first year and adding 1.
 */
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bench/index_sets.h"
#include "console/arrays.h"
#include "console/console.h"
#include "console/stop.h"
#include "console/units.h"
#include "stats/rbar.h"
#include "tests/stats/console_capture.h"

using console::Mat;
using console::Span;
using console::Vec;
using stats::RbarMethod;
using stats::RbarWork;
using testsets::IndexSet;

namespace {

// Unit number for the table file. run opens and closes it around each call of runbar; the test of
// refused windows passes the same number without opening a file.
constexpr int kUnit = 33;

// Binary mode keeps the line ends as written, so two tables can be compared character by
// character. A file that cannot be opened gives an empty string.
std::string read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The newline at the end of the text adds no empty last line: a heading and nine years give 10
// entries. Entry 0 is the heading, so entry i belongs to row i of the tables.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A set built by hand: columns of values from a first year each.
IndexSet hand_set(int ify, int ily, const std::vector<std::pair<int, std::vector<float>>>& series) {
    // Each series has to lie within ify to ily, since its years are turned into rows without a
    // test. Years that a series does not cover keep console::rmiss from the resize.
    IndexSet s;
    s.ns = static_cast<int>(series.size());
    s.ify = ify;
    s.ily = ily;
    const int nyr = ily - ify + 1;
    s.xwork.resize(nyr, s.ns, console::rmiss);
    s.iyrs.resize(s.ns + 1, 3, 0);
    s.depth.resize(nyr, 0.0f);
    s.mean.resize(nyr, 0.0f);
    for (int j = 1; j <= s.ns; ++j) {
        const auto& [first, v] = series[static_cast<std::size_t>(j - 1)];
        const int n = static_cast<int>(v.size());
        s.iyrs(j, 1) = first;
        s.iyrs(j, 2) = first + n - 1;
        s.iyrs(j, 3) = n;
        for (int i = 0; i < n; ++i) {
            // Row 1 is the year ify: a series starting in 1991 in a set from 1990 has its first
            // value in row 1991 - 1990 + 1 = 2.
            const int row = first - ify + 1 + i;
            s.xwork(row, j) = v[static_cast<std::size_t>(i)];
            s.depth(row) += 1.0f;
            s.mean(row) += v[static_cast<std::size_t>(i)];
        }
    }
    // The mean held sums until here. A year without series keeps 0, because dividing by its depth
    // would give 0 / 0.
    for (int i = 1; i <= nyr; ++i)
        if (s.depth(i) > 0.0f) s.mean(i) /= s.depth(i);
    // The row after the last series holds the first year, last year and length of the whole set,
    // which is why iyrs has ns + 1 rows.
    s.iyrs(s.ns + 1, 1) = ify;
    s.iyrs(s.ns + 1, 2) = ily;
    s.iyrs(s.ns + 1, 3) = nyr;
    return s;
}

// Result of one runbar call. winlen and overlap are passed to runbar from here and hold its
// adjusted values afterwards: 50 and 49 come back as 51 and 50.
struct Outcome : testsets::RbarTables {
    int winlen = 0;
    int overlap = 0;
    std::string table;
    std::string console_text;
};

// runbar over the set with its per-year mean as the chronology.
Outcome run(const IndexSet& s, int winlen, RbarWork& work, int quiet = 0,
            const Vec<float>* depth = nullptr) {
    Outcome o;
    static_cast<testsets::RbarTables&>(o) = testsets::rbar_tables(s);
    // A depth given by the caller replaces only column 1 of rbyear. The series and the chronology
    // stay as they are, so depth effects can be tested apart from the data.
    if (depth)
        for (int i = 1; i <= s.nyr(); ++i) o.rbyear(i, 1) = (*depth)(i);
    o.winlen = winlen;
    // An overlap one year shorter than the window moves it by one year at a time, so a span of nyr
    // years holds nyr - winlen + 1 windows.
    o.overlap = winlen - 1;
    // Tests run as parallel processes: each writes in a folder of its own.
    const test_support::TempDir dir;
    const std::string name = "rbar_table.txt";
    EXPECT_TRUE(console::unit(kUnit).open_unknown(name));
    {
        // The capture is limited to this block, and its text has to be copied out before the block
        // ends.
        stats_test::ConsoleCapture cap;
        stats::runbar({.xwork = s.xwork,
                       .crnrbar = o.crnrbar,
                       .iyrs = s.iyrs,
                       .ns = s.ns,
                       .rbseg = o.rbseg,
                       .rbyear = o.rbyear,
                       .nseg = o.nseg,
                       .winlen = o.winlen,
                       .overlap = o.overlap,
                       .unit = kUnit,
                       .quiet = quiet},
                      work);
        o.console_text = cap.text();
    }
    // The file is read back only after the unit is closed, so that the whole table has been
    // written. The folder object above must still exist then, as the name is relative.
    console::unit(kUnit).close(true);
    o.table = read_file(name);
    return o;
}

// The count starts at -1 so that a call which never sets it cannot pass for one that found no
// positive correlation, which reports 0.
struct RrbarOut {
    int count = -1;
    float rbar = 0, sd = 0, se = 0;
};

// rrbar of the window of winlen years from first.
RrbarOut rrbar_of(const IndexSet& s, Vec<float>& list, int first, int winlen, RbarWork& work) {
    RrbarOut o;
    // The length of the caller's list limits how many correlations fit. The list stays with the
    // caller, so a test can also look at the entries beyond count.
    stats::rrbar(s.xwork, list.span(), s.iyrs, s.ns, first, o.count, o.rbar, o.sd, o.se, winlen,
                 work);
    return o;
}

// Compares the stored bits, not the values: equal NaN patterns match, while 0 and -0 differ. The
// shapes are compared first, so memcmp gets the same number of bytes on both sides.
bool same_bits(const Mat<float>& a, const Mat<float>& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           std::memcmp(a.data(), b.data(), sizeof(float) * a.rows() * a.cols()) == 0;
}

// Correlation in double precision straight from its definition: the check
// for the single-precision routines.
double correlation(const std::vector<float>& x, const std::vector<float>& y) {
    const double n = static_cast<double>(x.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    // A vector without variation gives 0 / 0, which is not a number. The comparison r > 0 in the
    // caller is false for it, just as for a negative correlation.
    return sxy / std::sqrt(sxx * syy);
}

}  // namespace

// ---------------------------------------------------------------- pearsn

TEST(Pearsn, HandWorkedCorrelationsAndLines) {
    // r is the correlation, a and b the intercept and slope of y = a + b x. In the first case the
    // means are 3 and 4, so a = 4 - 0.6 x 3 = 2.2.
    struct Case {
        std::vector<float> x, y;
        float r, a, b;
    };
    const Case cases[] = {
        // dx = -2..2, dy = -2,0,1,0,1: sxy 6, sxx 10, syy 6 -> r = 6/sqrt(60), b 0.6.
        {{1, 2, 3, 4, 5}, {2, 4, 5, 4, 5}, 0.7745967f, 2.2f, 0.6f},
        {{1, 2, 3}, {3, 5, 7}, 1.0f, 1.0f, 2.0f},       // y = 1 + 2x
        {{0, 1, 2, 3}, {4, 1, -2, -5}, -1.0f, 4.0f, -3.0f},  // y = 4 - 3x
    };
    for (const Case& c : cases) {
        float r = 0, a = 0, b = 0;
        const int n = static_cast<int>(c.x.size());
        EXPECT_TRUE(stats::pearsn(Span<const float>(c.x.data(), n),
                                  Span<const float>(c.y.data(), n), n, r, a, b));
        EXPECT_NEAR(r, c.r, 1e-6f);
        EXPECT_NEAR(a, c.a, 1e-5f);
        EXPECT_NEAR(b, c.b, 1e-5f);
    }
}

TEST(Pearsn, ConstantVectorHasNoCorrelation) {
    const std::vector<float> x{2, 2, 2, 2}, y{1, 2, 3, 4};
    float r = 0, a = 0, b = 0;
    EXPECT_FALSE(stats::pearsn(Span<const float>(x.data(), 4), Span<const float>(y.data(), 4), 4,
                               r, a, b));
    // r was set to 0 before the call, so this also shows that pearsn writes r when it returns
    // false.
    EXPECT_TRUE(std::isnan(r));
}

// ---------------------------------------------------------------- rrbar

class RrbarBothMethods : public testing::TestWithParam<RbarMethod> {};

// Series 1-3 correlate positively (0.8, 0.8, 0.3 by hand), series 4 is the
// mirror of series 1 (negative with all), series 5 repeats series 1 but
// starts a year later, so it does not cover the window 1990-1994.
TEST_P(RrbarBothMethods, OnlyPositiveCorrelationsOfCoveringPairsCount) {
    const IndexSet s = hand_set(1990, 1995,
                                {{1990, {1, 2, 3, 4, 5, 1}},
                                 {1990, {2, 1, 4, 3, 5, 2}},
                                 {1990, {1, 3, 2, 5, 4, 3}},
                                 {1990, {5, 4, 3, 2, 1, 4}},
                                 {1991, {1, 2, 3, 4, 5}}});
    RbarWork work(0, GetParam());
    // Five series form 5 x 4 / 2 = 10 pairs. Since only positive correlations are stored, the
    // filler -1 cannot be mistaken for one, and list(4) shows that nothing was written after the
    // third.
    Vec<float> list(10, -1.0f);
    RrbarOut o = rrbar_of(s, list, 1990, 5, work);
    ASSERT_EQ(o.count, 3);
    EXPECT_NEAR(list(1), 0.8f, 1e-6f);  // pair (1, 2)
    EXPECT_NEAR(list(2), 0.8f, 1e-6f);  // pair (1, 3)
    EXPECT_NEAR(list(3), 0.3f, 1e-6f);  // pair (2, 3)
    EXPECT_EQ(list(4), -1.0f);
    EXPECT_NEAR(o.rbar, 1.9f / 3.0f, 1e-6f);
    // The squares 0.64 + 0.64 + 0.09 make 1.37 and 3 rbar^2 is 3.61 / 3 = 1.2033. The rest,
    // 0.1667, divided by count - 1 = 2 gives 0.0833, or 0.25 / 3.
    EXPECT_NEAR(o.sd, std::sqrt(0.25f / 3.0f), 1e-5f);  // sqrt((1.37 - 3 rbar^2) / 2)
    EXPECT_NEAR(o.se, o.sd / std::sqrt(3.0f), 1e-6f);

    // 1991-1995: series 5 now covers and correlates 1 with series 1; the
    // pairs with series 4 are still negative or not a number.
    o = rrbar_of(s, list, 1991, 5, work);
    std::vector<float> a{2, 3, 4, 5, 1}, b{1, 4, 3, 5, 2}, c{3, 2, 5, 4, 3}, e{1, 2, 3, 4, 5};
    // The pairs stand in the order of the list: the first series of the pair changes slowest. For
    // a and e the products of deviations are 2 + 0 + 0 + 2 - 4 = 0, so that pair is not positive
    // and drops out below; the other five remain.
    const std::vector<double> expect{correlation(a, b), correlation(a, c), correlation(a, e),
                                     correlation(b, c), correlation(b, e), correlation(c, e)};
    std::vector<double> positive;
    for (double r : expect)
        if (r > 0) positive.push_back(r);
    ASSERT_EQ(o.count, static_cast<int>(positive.size()));
    double sum = 0;
    for (int i = 0; i < o.count; ++i) {
        EXPECT_NEAR(list(i + 1), positive[static_cast<std::size_t>(i)], 1e-6);
        sum += positive[static_cast<std::size_t>(i)];
    }
    EXPECT_NEAR(o.rbar, sum / o.count, 1e-6);
}

TEST_P(RrbarBothMethods, ListTooShortForTheCorrelationsStopsTheRun) {
    const IndexSet s = hand_set(1990, 1994,
                                {{1990, {1, 2, 3, 4, 5}},
                                 {1990, {2, 1, 4, 3, 5}},
                                 {1990, {1, 3, 2, 5, 4}}});
    RbarWork work(0, GetParam());
    // The three pairs correlate 0.8, 0.8 and 0.3, all positive, so the third finds no room in a
    // list of two.
    Vec<float> list(2);
    try {
        rrbar_of(s, list, 1990, 5, work);
        ADD_FAILURE() << "no stop";
    } catch (const console::StopRun& stop) {
        EXPECT_NE(stop.message.find("correlation list holds only 2 values"), std::string::npos);
    }
}

TEST_P(RrbarBothMethods, FewerThanThreePositiveCorrelationsGiveNoRbar) {
    // Only the pair (1, 2) is positive.
    const IndexSet s = hand_set(2000, 2004,
                                {{2000, {1, 2, 3, 4, 5}},
                                 {2000, {2, 1, 4, 3, 5}},
                                 {2000, {5, 4, 3, 2, 1}}});
    RbarWork work(0, GetParam());
    Vec<float> list(3);
    const RrbarOut o = rrbar_of(s, list, 2000, 5, work);
    // The count still reports the one correlation found, although the three statistics are set to
    // rbar_none. The other pairs give -1 and -0.8.
    EXPECT_EQ(o.count, 1);
    EXPECT_EQ(o.rbar, stats::rbar_none);
    EXPECT_EQ(o.sd, stats::rbar_none);
    EXPECT_EQ(o.se, stats::rbar_none);
}

// Deviations of 1e-20 make sums of squares whose product underflows to 0:
// the correlations are not numbers and none counts, by either method.
TEST_P(RrbarBothMethods, CorrelationsThatAreNotNumbersDoNotCount) {
    std::vector<std::pair<int, std::vector<float>>> series;
    for (int j = 0; j < 4; ++j) {
        std::vector<float> v;
        // The multipliers run from 2 to 5. With 5 each remainder is 0, so the fourth series is
        // constant; the others vary between 0 and 4e-20. Their sums of squares, about 1.3e-39,
        // still exist as subnormal floats, but the product of two does not.
        for (int i = 0; i < 6; ++i) v.push_back(1e-20f * static_cast<float>((i * (j + 2)) % 5));
        series.push_back({1500, v});
    }
    const IndexSet s = hand_set(1500, 1505, series);
    RbarWork work(0, GetParam());
    Vec<float> list(6);
    const RrbarOut o = rrbar_of(s, list, 1500, 6, work);
    EXPECT_EQ(o.count, 0);
    EXPECT_EQ(o.rbar, stats::rbar_none);
}

// Runs each TEST_P above once per method, so both must meet the same expectations. The lambda puts
// the method's name at the end of the test name.
INSTANTIATE_TEST_SUITE_P(Methods, RrbarBothMethods,
                         testing::Values(RbarMethod::fast, RbarMethod::plain),
                         [](const auto& info) {
                             return info.param == RbarMethod::fast ? "fast" : "plain";
                         });

// ---------------------------------------------------------------- runbar

// Four series x_j = 1 + w1 + w(j+1) with w1..w5 orthogonal patterns of +-1
// over eight years and 0 in the ninth: every pair correlates exactly 0.5, so
// with depth 4 EPS = 4 x 0.5 / (1 - 0.5 + 2) = 0.8 and NEFF = 4 / 2.5 = 1.6.
TEST(Runbar, HandWorkedEpsAndNeffInTheTableLayout) {
    const int walsh[5][8] = {{1, 1, 1, 1, -1, -1, -1, -1},
                             {1, 1, -1, -1, 1, 1, -1, -1},
                             {1, -1, 1, -1, 1, -1, 1, -1},
                             {1, 1, -1, -1, -1, -1, 1, 1},
                             {1, -1, -1, 1, 1, -1, -1, 1}};
    std::vector<std::pair<int, std::vector<float>>> series;
    for (int j = 0; j < 4; ++j) {
        // The ninth year keeps the value 1, which is the mean of each series, so it adds nothing
        // to the sums. It is there to make the window odd, since an even length would be raised.
        std::vector<float> v(9, 1.0f);
        for (int i = 0; i < 8; ++i) v[static_cast<std::size_t>(i)] += walsh[0][i] + walsh[j + 1][i];
        series.push_back({1801, v});
    }
    const IndexSet s = hand_set(1801, 1809, series);
    RbarWork work;
    const Outcome o = run(s, 9, work);
    EXPECT_EQ(o.nseg, 1);
    // The one window has its centre in 1805 and 4 x 3 / 2 = 6 positive pairs. The series hold
    // small whole numbers with mean 1, each sum of squares is 16 and each sum of products 8, so
    // 0.5 comes out exactly and the spread is 0.
    EXPECT_EQ(o.rbseg(1, 1), 1805.0f);
    EXPECT_EQ(o.rbseg(1, 2), 6.0f);
    EXPECT_EQ(o.rbseg(1, 3), 0.5f);
    EXPECT_EQ(o.rbseg(1, 4), 0.0f);
    const auto lines = lines_of(o.table);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], " YEAR     NC   RBAR1    EPS1   NEFF1   RBAR2    EPS2   NEFF2");
    EXPECT_EQ(lines[1], " 1801      4   0.500   0.800   1.600   0.500   0.800   1.600");
    EXPECT_EQ(lines[9], " 1809      4   0.500   0.800   1.600   0.500   0.800   1.600");
    // Stabilized: m + (x - m) sqrt(4 x 0.5 / (1 + 3 x 0.5)) = m + (x - m) sqrt(0.8).
    float m = 0;
    for (int i = 1; i <= 9; ++i) m += s.mean(i);
    m /= 9.0f;
    for (int i = 1; i <= 9; ++i) {
        EXPECT_NEAR(o.crnrbar(i, 2), m + (s.mean(i) - m) * std::sqrt(0.8f), 1e-6f);
        // All nine years have depth 4 and form one stretch, so RBAR1 and RBAR2 agree, and with
        // them the two stabilized columns.
        EXPECT_EQ(o.crnrbar(i, 3), o.crnrbar(i, 2));
    }
}

TEST(Runbar, IdenticalSeriesHaveRbarAndEpsOne) {
    IndexSet s = testsets::make_index_set(1, 120, 120, 120, 7);
    std::vector<std::pair<int, std::vector<float>>> series;
    std::vector<float> v(120);
    // The values are taken out before s is replaced by the set of six copies below.
    for (int i = 0; i < 120; ++i) v[static_cast<std::size_t>(i)] = s.xwork(i + 1, 1);
    for (int j = 0; j < 6; ++j) series.push_back({1001, v});
    s = hand_set(1001, 1120, series);
    RbarWork work;
    const Outcome o = run(s, 31, work);
    // 120 - 31 + 1 windows. With RBAR 1 and depth 6, EPS is 6 / (1 - 1 + 6) = 1 and NEFF is 6 / (1
    // + 5) = 1, so the stabilized chronology equals the mean.
    EXPECT_EQ(o.nseg, 90);
    for (int i = 1; i <= 120; ++i) {
        EXPECT_EQ(o.rbyear(i, 2), 1.0f);
        EXPECT_EQ(o.rbyear(i, 3), 1.0f);  // NEFF: six copies count as one series
        EXPECT_EQ(o.rbyear(i, 4), 1.0f);
        EXPECT_NEAR(o.crnrbar(i, 2), s.mean(i), 1e-6f);
    }
    EXPECT_NE(o.table.find(" 1001      6   1.000   1.000   1.000   1.000   1.000   1.000"),
              std::string::npos);
}

TEST(Runbar, EvenWindowIsRaisedAndTheConsoleShowsBoth) {
    const IndexSet s = testsets::make_index_set(20, 150, 150, 150, 11);
    RbarWork work;
    const Outcome o = run(s, 50, work);
    // The overlap is raised together with the window, from 49 to 50. The step stays one year and
    // 150 - 51 + 1 = 100 windows are calculated.
    EXPECT_EQ(o.winlen, 51);
    EXPECT_EQ(o.overlap, 50);
    EXPECT_EQ(o.console_text, "\n Running RBAR window length:" + std::string(11, ' ') + "51\n" +
                                  " Running RBAR window overlap:" + std::string(10, ' ') + "50\n" +
                                  " Running RBAR segments calculated:" + std::string(4, ' ') +
                                  "100\n");
    const Outcome quiet = run(s, 50, work, 3);
    EXPECT_EQ(quiet.console_text, "");
    // The quiet setting changes what is shown on the console, not the yearly results.
    EXPECT_TRUE(same_bits(quiet.rbyear, o.rbyear));
}

// Twenty positively correlated series over the whole span: the first 25
// rows carry the first centre's RBAR (row 26), the last 25 the last one's.
TEST(Runbar, RbarsStandAtTheirCentresAndAreCarriedToBothEnds) {
    const IndexSet s = testsets::make_index_set(20, 200, 200, 200, 5);
    RbarWork work;
    const Outcome o = run(s, 51, work);
    ASSERT_EQ(o.nseg, 150);
    for (int k = 1; k <= 150; ++k) {
        const int row = static_cast<int>(o.rbseg(k, 1)) - s.ify + 1;
        // Window k covers the rows k to k + 50, so its centre is row k + 25.
        EXPECT_EQ(row, 25 + k);
        EXPECT_EQ(o.rbyear(row, 2), o.rbseg(k, 3));
    }
    for (int i = 1; i <= 25; ++i) EXPECT_EQ(o.rbyear(i, 2), o.rbyear(26, 2));
    for (int i = 176; i <= 200; ++i) EXPECT_EQ(o.rbyear(i, 2), o.rbyear(175, 2));
    // If both ends had the same RBAR, the two loops above could not tell which centre a row was
    // filled from.
    EXPECT_NE(o.rbyear(26, 2), o.rbyear(175, 2));
}

// RBAR2 averages RBAR1 over stretches of equal depth; a fraction of depth
// does not split a stretch. A year of depth 1 has NEFF 1, EPS = RBAR and
// keeps x - m scaled by sqrt(RBAR).
TEST(Runbar, StretchesOfEqualDepthAndDepthOne) {
    const IndexSet s = testsets::make_index_set(12, 100, 100, 100, 3);
    Vec<float> depth(100, 12.0f);
    for (int i = 1; i <= 30; ++i) depth(i) = i <= 10 ? 4.0f : 4.5f;  // one stretch of 30
    depth(60) = 1.0f;                                               // a stretch of its own
    RbarWork work;
    const Outcome o = run(s, 21, work, 0, &depth);
    // Adds up in row order and in single precision. EXPECT_FLOAT_EQ below allows for a difference
    // of a few rounding units.
    auto mean_rbar1 = [&](int from, int to) {
        float sum = 0;
        for (int i = from; i <= to; ++i) sum += o.rbyear(i, 2);
        return sum / static_cast<float>(to - from + 1);
    };
    // The single year at row 60 parts the years of depth 12 into two stretches, which are averaged
    // separately although their depths are equal.
    const struct {
        int from, to;
    } stretches[] = {{1, 30}, {31, 59}, {60, 60}, {61, 100}};
    for (const auto& st : stretches)
        for (int i = st.from; i <= st.to; ++i)
            EXPECT_FLOAT_EQ(o.rbyear(i, 4), mean_rbar1(st.from, st.to)) << "row " << i;

    const float r = o.rbyear(60, 2);
    EXPECT_EQ(o.rbyear(60, 3), 1.0f);
    EXPECT_EQ(o.rbyear(60, 4), r);
    float m = 0;
    for (int i = 1; i <= 100; ++i) m += s.mean(i);
    m /= 100.0f;
    EXPECT_NEAR(o.crnrbar(60, 2), m + (s.mean(60) - m) * std::sqrt(r), 1e-6f);
    // Entry 60 is the year 1060, because entry 0 is the heading. The year and the depth take the
    // first 12 characters, followed by fields of 8: RBAR1 from 12 and EPS1 from 20. At depth 1,
    // EPS is r / (1 - r + r) = r, so both print alike.
    const std::string eps = lines_of(o.table)[60].substr(20, 8);
    const std::string rbar1 = lines_of(o.table)[60].substr(12, 8);
    EXPECT_EQ(eps, rbar1);
    EXPECT_EQ(lines_of(o.table)[60].substr(0, 12), " 1060      1");
}

// Years 1071-1090 hold only two series, so the windows centred there have
// one pair and no RBAR: every other window's RBAR stays at its own centre
// and the gap is filled from the nearest windows on each side.
TEST(Runbar, WindowWithoutRbarInsideTheSpanIsFilledFromItsNeighbours) {
    IndexSet base = testsets::make_index_set(6, 160, 160, 160, 9, 0.6, 0.3);
    std::vector<std::pair<int, std::vector<float>>> series;
    for (int j = 1; j <= 6; ++j) {
        const bool two_years_gap = j >= 3;  // series 3-6 stop before the gap and restart after it
        std::vector<float> v;
        for (int i = 1; i <= 160; ++i) v.push_back(base.xwork(i, j));
        if (!two_years_gap) {
            series.push_back({1001, v});
        } else {
            // Each of the series 3 to 6 becomes two series, one for 1001-1070 and one for
            // 1091-1160, so the set has 10 columns. A window that reaches into the gap is covered
            // by series 1 and 2 only.
            series.push_back({1001, std::vector<float>(v.begin(), v.begin() + 70)});
            series.push_back({1091, std::vector<float>(v.begin() + 90, v.end())});
        }
    }
    const IndexSet s = hand_set(1001, 1160, series);
    RbarWork work;
    const Outcome o = run(s, 11, work);
    std::vector<int> centres;
    // nseg counts only the windows that got an RBAR, so the centres jump over the gap instead of
    // listing it with missing values.
    for (int k = 1; k <= o.nseg; ++k) {
        const int row = static_cast<int>(o.rbseg(k, 1)) - s.ify + 1;
        centres.push_back(row);
        EXPECT_EQ(o.rbyear(row, 2), o.rbseg(k, 3));
    }
    // Windows with 6 series end by row 70 (centre 65); those after the gap
    // start at row 91 (centre 96).
    ASSERT_FALSE(centres.empty());
    // Relies on the centres being in ascending order: before ends up as the last one up to row 70,
    // after as the first one from row 90.
    int before = 0, after = 0;
    for (int c : centres) {
        if (c <= 70) before = c;
        if (c >= 90 && after == 0) after = c;
    }
    EXPECT_EQ(before, 65);
    EXPECT_EQ(after, 96);
    for (int row = before + 1; row < after; ++row) {
        // Rows 65 and 96 are an odd distance apart, so no row lies equally far from both: row 80
        // is 15 and 16 away and takes the earlier value, row 81 the later one.
        const int nearest = (row - before <= after - row) ? before : after;
        EXPECT_EQ(o.rbyear(row, 2), o.rbyear(nearest, 2)) << "row " << row;
    }
}

TEST(Runbar, NoWindowWithRbarLeavesTheChronologyUnstabilized) {
    const IndexSet s = testsets::make_index_set(10, 40, 40, 40, 13);
    RbarWork work;
    const Outcome o = run(s, 51, work, 1);  // a span shorter than the window
    EXPECT_EQ(o.nseg, 0);
    // The message has to appear even with quiet set to 1.
    EXPECT_NE(o.console_text.find("no window of   51 years has 3 positive pair correlations"),
              std::string::npos);
    for (int i = 1; i <= 40; ++i) {
        EXPECT_EQ(o.crnrbar(i, 2), o.crnrbar(i, 1));
        EXPECT_EQ(o.crnrbar(i, 3), o.crnrbar(i, 1));
        // Column 1 is left out, since it keeps the depth of 10 that the table still prints.
        for (int c = 2; c <= 5; ++c) EXPECT_EQ(o.rbyear(i, c), stats::rbar_none);
    }
    EXPECT_EQ(lines_of(o.table)[1], " 1001     10 -99.900 -99.900 -99.900 -99.900 -99.900 -99.900");
}

TEST(Runbar, WindowsWithoutAStepOrAChronologyThatIsNotANumberStopTheRun) {
    const IndexSet s = testsets::make_index_set(5, 60, 60, 60, 1);
    Mat<float> rbseg(60, 7), rbyear(60, 5, 5.0f);
    RbarWork work;
    const struct {
        int winlen, overlap;
        bool nan_chronology;
        const char* message;
    } cases[] = {{21, 21, false, "overlap of 21 years leaves windows of 21 years no step"},
                 {-3, -4, false, "window of -3 years is too short"},
                 {11, 10, true, "chronology to stabilize holds a value that is not a finite"}};
    for (const auto& c : cases) {
        // A new chronology for each case keeps the NaN of the last one apart from the others. work
        // is shared, so it is used again after a stop.
        Mat<float> crnrbar(60, 3, 1.0f);
        if (c.nan_chronology) crnrbar(30, 1) = std::numeric_limits<float>::quiet_NaN();
        // runbar takes these by reference and may change them, so it gets copies and not the
        // constant table of cases.
        int nseg = 0, winlen = c.winlen, overlap = c.overlap;
        try {
            stats::runbar({.xwork = s.xwork,
                           .crnrbar = crnrbar,
                           .iyrs = s.iyrs,
                           .ns = s.ns,
                           .rbseg = rbseg,
                           .rbyear = rbyear,
                           .nseg = nseg,
                           .winlen = winlen,
                           .overlap = overlap,
                           .unit = kUnit,
                           .quiet = 1},
                          work);
            ADD_FAILURE() << "no stop for window " << c.winlen;
        } catch (const console::StopRun& stop) {
            EXPECT_NE(stop.message.find(c.message), std::string::npos) << stop.message;
        }
    }
}

// The fast computation against pearsn on every pair, window by window, in
// one thread: identical tables, bit for bit, for any number of workers.
TEST(Runbar, FastWindowsEqualPlainPearsnLoopForAnyThreadCount) {
    // The series last 60 to 300 of the 400 years, so the set of series covering a window changes
    // along the span, and with it the pairs to be correlated.
    const IndexSet s = testsets::make_index_set(150, 400, 60, 300, 21);
    RbarWork plain(1, RbarMethod::plain);
    const Outcome ref = run(s, 51, plain);
    // At most 400 - 51 + 1 = 350 windows are possible. Requiring more than 200 keeps the
    // comparison from passing on nearly empty tables.
    ASSERT_GT(ref.nseg, 200);
    for (int threads : {1, 3, 0}) {
        RbarWork fast(threads);
        const Outcome o = run(s, 51, fast);
        EXPECT_EQ(o.nseg, ref.nseg);
        EXPECT_TRUE(same_bits(o.rbseg, ref.rbseg)) << threads << " threads";
        EXPECT_TRUE(same_bits(o.rbyear, ref.rbyear)) << threads << " threads";
        EXPECT_TRUE(same_bits(o.crnrbar, ref.crnrbar)) << threads << " threads";
        EXPECT_EQ(o.table, ref.table);
    }
}

// The benchmark's smaller workload: 1000 series of 100-500 years over 1500.
TEST(Runbar, BenchmarkSetGivesTheSameTablesAsThePlainLoop) {
    const IndexSet s = testsets::make_index_set(1000, 1500, 100, 500, 1000);
    // The reference uses one worker and the plain method, while fast keeps the defaults of
    // RbarWork, so this compares the default setup with the simple loop.
    RbarWork plain(1, RbarMethod::plain), fast;
    const Outcome ref = run(s, 51, plain);
    const Outcome o = run(s, 51, fast);
    EXPECT_EQ(o.nseg, ref.nseg);
    EXPECT_TRUE(same_bits(o.rbseg, ref.rbseg));
    EXPECT_TRUE(same_bits(o.rbyear, ref.rbyear));
    EXPECT_TRUE(same_bits(o.crnrbar, ref.crnrbar));
    EXPECT_EQ(o.table, ref.table);
}

// The frames, ranges and averages the charts draw, against hand-worked
// values, and charts given awkward data (values that are not numbers,
// counts beyond their arrays, empty or flat ranges) still drawn and saved.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chart_data.h"
#include "chart_harness.h"
#include "charts/screen.h"

namespace {

using console::Mat;
using console::Text;
using console::Vec;

// Checks the charts at two levels. Most tests call the helpers in charts::detail directly and
// compare the returned window, grid, average or title with numbers worked out by hand, with no
// console or display involved. The others run whole chart routines: a scratch folder becomes the
// current one, DISPLAY is unset, and a scripted console supplies the menu answers, all of which
// must be in place before the first chart call. Saved PostScript is then rendered to pixels and
// its colours are counted. This struct is one row of the table that drives the parameterised plot1
// test.
struct Plot1RangeCase {
    const char* name;
    // Must be as long as yb: the test takes the number of years from this vector and reads both
    // with the same index.
    std::vector<float> ya;
    std::vector<float> yb;
    // The test repeats this value for every year; charts::noref means there is no reference curve.
    float yc1;  // first reference value
    // With 0 the bottom of the range is expected at 0.0, whatever the smallest value is; the rows
    // with 1 or 2 expect it to follow the data.
    int widc;
    float lo;
    float hi;
};

class Plot1Range : public ::testing::TestWithParam<Plot1RangeCase> {};

// Copies the row's vectors into 1-based Vecs, asks plot1_window for the frame and checks both
// axes. The y limits come from the table, while the x limits follow from the number of years
// alone.
TEST_P(Plot1Range, MarginInWholeUnitsEpsTopAndZeroBottom) {
    const Plot1RangeCase& c = GetParam();
    const int n = static_cast<int>(c.ya.size());
    Vec<float> ya(n), yb(n), yc(n, c.yc1);
    for (int k = 1; k <= n; ++k) {
        ya(k) = c.ya[static_cast<std::size_t>(k - 1)];
        yb(k) = c.yb[static_cast<std::size_t>(k - 1)];
    }
    // Blank texts at the lengths ChartData uses; the checks below concern numbers only.
    const Text t20(20), t36(36), t60(60);
    const charts::Window w = charts::detail::plot1_window({.ya = ya,
                                                           .yb = yb,
                                                           .n = n,
                                                           .iyr1 = 1901,
                                                           .xlab = t20,
                                                           .ylab = t20,
                                                           .ctitle = t60,
                                                           .yc = yc,
                                                           .lega = t36,
                                                           .legb = t36,
                                                           .wida = 1,
                                                           .widb = 1,
                                                           .widc = c.widc});
    // The limits are narrowed to float because values such as 0.2f have no exact binary form and
    // would differ from a double 0.2. Whole years are exact, so the x limits are compared without
    // tolerance.
    EXPECT_FLOAT_EQ(static_cast<float>(w.y.lo), c.lo);
    EXPECT_FLOAT_EQ(static_cast<float>(w.y.hi), c.hi);
    // Two years from 1901 give 1901 to 1902. A single year would give a frame of no width, so it
    // is widened by one year on each side, to 1900 and 1902.
    EXPECT_EQ(w.x.lo, n > 1 ? 1901.0 : 1900.0);
    EXPECT_EQ(w.x.hi, n > 1 ? 1900.0 + n : 1902.0);
}

// Every ordered comparison with a NaN is false, so a search for the smallest and largest value has
// to cope with it deliberately.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// NegativeValues runs from -3.5 to 8.2, a spread of 11.7; its whole part 11 divided by 10 as
// integers is 1, hence -4.5 and 9.2. MarginOfOne has a reference of 1.0 that does not stretch the
// range: 10 to 20 becomes 9 to 21. Each row with a reference of 0.85 ends at 1.0, even where the
// data reach 1.3.
const Plot1RangeCase kPlot1Cases[] = {
    // INT(0.8) = 0: no margin; the EPS threshold puts the top at 1.0.
    {"EpsThreshold", {0.2f, 0.5f}, {0.95f, 0.6f}, 0.85f, 2, 0.2f, 1.0f},
    {"EpsThresholdZeroBottom", {0.2f, 0.5f}, {0.95f, 0.6f}, 0.85f, 0, 0.0f, 1.0f},
    {"DataAboveTheThresholdTopIsCut", {0.4f, 1.3f}, {0.5f, 0.6f}, 0.85f, 1, 0.4f, 1.0f},
    // INT(25.0) / 10 = 2 on both sides.
    {"MarginOfTwo", {3.0f, 10.0f}, {28.0f, 12.0f}, charts::noref, 1, 1.0f, 30.0f},
    {"MarginOfOne", {10.0f, 12.0f}, {20.0f, 15.0f}, 1.0f, 2, 9.0f, 21.0f},
    {"NegativeValues", {-3.5f, 0.0f}, {8.2f, 1.0f}, charts::noref, 2, -4.5f, 9.2f},
    {"BelowTenNoMargin", {0.5f, 1.0f}, {1.6f, 0.9f}, 1.0f, 1, 0.5f, 1.6f},
    {"NoReferenceStillZeroBottom", {0.5f, 1.0f}, {1.6f, 0.9f}, charts::noref, 0, 0.0f, 1.6f},
    {"NotANumberLeftOut", {0.5f, kNaN}, {1.6f, 0.9f}, 1.0f, 1, 0.5f, 1.6f},
    // One year of equal values: both ranges widened around their value.
    {"SingleYearFlat", {1.0f}, {1.0f}, 1.0f, 1, 0.9f, 1.1f},
};

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Plot1Range, ::testing::ValuesIn(kPlot1Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The arrays hold 120 years, so the frame must end in 1969 and not 5000 years after the start.
TEST(Plot1Range, CountBeyondTheArraysIsCut) {
    chart_test::ChartData d;
    const Text t20(20), t36(36), t60(60);
    const charts::Window w = charts::detail::plot1_window({.ya = d.ya,
                                                           .yb = d.yb,
                                                           .n = 5000,
                                                           .iyr1 = 1850,
                                                           .xlab = t20,
                                                           .ylab = t20,
                                                           .ctitle = t60,
                                                           .yc = d.one,
                                                           .lega = t36,
                                                           .legb = t36,
                                                           .wida = 1,
                                                           .widb = 1,
                                                           .widc = 1});
    EXPECT_EQ(w.x.lo, 1850.0);
    EXPECT_EQ(w.x.hi, 1850.0 + chart_test::ChartData::n - 1);
}

// The values run from 1.0 to 2.0, so a twentieth of the spread adds 0.05 at each end. Counting a
// single -999 would throw the bottom far below 0.95.
TEST(SpaghettiRange, MissingValuesLeftOutTwentiethMargin) {
    Mat<float> x(3, 2, -999.0f);
    x(1, 1) = 1.0f;
    x(3, 1) = 2.0f;
    x(2, 2) = 1.5f;
    const Text t20(20), t36(36), t60(60);
    const Vec<float> ref(3, charts::noref);
    charts::SpaghettiArgs a{.x = x,
                            .yref = ref,
                            .n = 3,
                            .nser = 2,
                            .iyr1 = 1700,
                            .xlab = t20,
                            .ylab = t20,
                            .ctitle = t60,
                            .lega = t36,
                            .legb = t36};
    charts::Window w = charts::detail::spaghetti_window(a);
    EXPECT_FLOAT_EQ(static_cast<float>(w.y.lo), 0.95f);
    EXPECT_FLOAT_EQ(static_cast<float>(w.y.hi), 2.05f);
    // The inner parentheses are needed: the preprocessor would otherwise split the macro argument
    // at the comma between the braces.
    EXPECT_EQ(w.x, (charts::Range{1700.0, 1702.0}));

    x.fill(-999.0f);  // nothing but missing values: a unit range, still drawable
    // The same argument struct is used again, so this check relies on it seeing the changed
    // matrix.
    w = charts::detail::spaghetti_window(a);
    EXPECT_EQ(w.y, (charts::Range{0.0, 1.0}));
}

// The smallest value sits in xa and the largest in xb, so the expected range appears only if both
// sets are searched. The spread of 1.0 then gives a margin of 0.1.
TEST(Linguine2Range, TenthMarginNeverBelowZero) {
    chart_test::ChartData d;
    const Text t20(20), t36(36), t60(60);
    Mat<float> xa(10, 2, -999.0f), xb(10, 2, -999.0f);
    Mat<int> iyrs(3, 3, 0);
    // Only the first and last years are set; counts and the whole-set row stay 0. The expected
    // frame, 1948 to 1953, is the earliest start and latest end of the two series.
    iyrs(1, 1) = 1950, iyrs(1, 2) = 1953;
    iyrs(2, 1) = 1948, iyrs(2, 2) = 1951;
    for (int m = 1; m <= 4; ++m) {
        xa(m, 1) = 1.0f + 0.25f * static_cast<float>(m - 1);  // 1.0 .. 1.75
        xb(m, 2) = 1.5f;
    }
    xb(4, 1) = 2.0f;
    charts::Linguine2Args a{.xa = xa,
                            .xb = xb,
                            .yref = d.one,
                            .nser = 2,
                            .iyrs = iyrs,
                            .xlab = t20,
                            .ylab = t20,
                            .ctitle = t60,
                            .lega = t36,
                            .legb = t36};
    charts::Window w = charts::detail::linguine2_window(a);
    EXPECT_EQ(w.x, (charts::Range{1948.0, 1953.0}));
    EXPECT_FLOAT_EQ(static_cast<float>(w.y.lo), 0.9f);
    EXPECT_FLOAT_EQ(static_cast<float>(w.y.hi), 2.1f);

    xa(1, 1) = 0.05f;  // range 0.05 .. 2.0: the bottom would be -0.145
    w = charts::detail::linguine2_window(a);
    EXPECT_EQ(w.y.lo, 0.0);
    // Cutting the bottom at 0 leaves the top alone: it still gets the full tenth of 1.95, so 2.0 +
    // 0.195.
    EXPECT_FLOAT_EQ(static_cast<float>(w.y.hi), 2.195f);
}

TEST(RegionalStoreRange, ZeroNeverSetsTheBottomAndMissingCellsAreLeftOut) {
    // Four columns make two pairs. Each value below has its own row, and both members of each pair
    // are used, so skipping a column would shift a limit.
    Mat<float> store(5, 4, -999.0f);
    store(1, charts::rc_column(1, 1)) = 0.0f;
    store(2, charts::rc_column(1, 1)) = 0.5f;
    store(3, charts::rc_column(2, 1)) = 2.0f;
    store(4, charts::rc_column(1, 2)) = 0.75f;
    store(5, charts::rc_column(2, 2)) = 2.5f;
    EXPECT_EQ(charts::detail::store_y_range(store, 2, -999.0f), (charts::Range{0.5, 2.5}));
    // With one pair asked for, the 2.5 in the second pair no longer counts and the top drops to
    // 2.0.
    EXPECT_EQ(charts::detail::store_y_range(store, 1, -999.0f), (charts::Range{0.5, 2.0}));
    // More pairs asked for than the store holds: only those it holds.
    EXPECT_EQ(charts::detail::store_y_range(store, 50, -999.0f), (charts::Range{0.5, 2.5}));
}

// The two grid numbers multiply to the panels available: 8, 10, 15 and 20. The cases sit on both
// sides of each step, and 21 pairs give a grid of zeros, meaning no chart.
TEST(Plt4Grid, PanelsByNumberOfPairs) {
    const std::pair<int, std::pair<int, int>> cases[] = {
        {1, {2, 4}},  {8, {2, 4}},  {9, {2, 5}},  {10, {2, 5}}, {11, {3, 5}},
        {15, {3, 5}}, {16, {4, 5}}, {20, {4, 5}}, {21, {0, 0}},
    };
    for (const auto& [ncurve, grid] : cases)
        EXPECT_EQ(charts::detail::plt4_grid(ncurve), grid) << ncurve;
}

TEST(Plt4, MoreThanTwentyPairsGiveTheMessageAndNoChart) {
    chart_test::ScratchFolder folder;
    chart_test::DisplaySetting no_display(std::nullopt);
    chart_test::ChartData d;
    d.ncurve = 21;
    // The empty line answers the RETURN prompt. The c stays unread, since the exact text expected
    // below contains no menu.
    chart_test::ScriptedConsole con("\nc\n");
    d.plt4();
    EXPECT_EQ(con.text(),
              "\n"
              " Too many Regional curves to plot. Try \n"
              " plotting them outside this program.\n"
              " Hit RETURN to Continue\n"
              "  \n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "fig1"));
}

// Row m of a series is its m-th year, not a calendar year, so 1900 to 1950 fills 51 rows and 1920
// to 1980 fills 61. The set covers 81 years counting both ends.
TEST(Plt2Average, SpansOverlapAndGaps) {
    Mat<float> xwork(61, 3, -999.0f);
    Mat<int> iyrs(4, 3, 0);
    iyrs(1, 1) = 1900, iyrs(1, 2) = 1950;
    iyrs(2, 1) = 1920, iyrs(2, 2) = 1980;
    for (int m = 1; m <= 51; ++m) xwork(m, 1) = 1.2f;
    for (int m = 1; m <= 61; ++m) xwork(m, 2) = 0.8f;
    const std::vector<double> avg = charts::detail::plt2_average(xwork, 2, iyrs, 1900, 81);
    // Stops the test on a wrong size, because the loop below indexes the vector without a bounds
    // check.
    ASSERT_EQ(avg.size(), 81u);
    for (int year = 1900; year <= 1980; ++year) {
        // Both series cover 1920 to 1950, where the mean is (1.2 + 0.8) / 2 = 1.0; outside that,
        // the one series present gives its own value.
        const float expected = year < 1920 ? 1.2f : (year <= 1950 ? 1.0f : 0.8f);
        EXPECT_FLOAT_EQ(static_cast<float>(avg[static_cast<std::size_t>(year - 1900)]), expected)
            << year;
    }
    // A year inside the set's span that no series covers averages 0.0.
    iyrs(2, 1) = 1960;
    // The second series now starts in 1960, leaving 1951 to 1959 uncovered. 1965 becomes its sixth
    // row, which still holds 0.8.
    const std::vector<double> gap = charts::detail::plt2_average(xwork, 2, iyrs, 1900, 81);
    EXPECT_EQ(gap[1955 - 1900], 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(gap[1965 - 1900]), 0.8f);
}

// The y values run from 0.0 to 2.0, so the frame is 0.0 - 1.0 to 2.0 + 1.5, while x gets no
// margin. The line y = x stays within the data here and cannot explain the extra room.
TEST(ScatpltRange, OneBelowAndOneAndAHalfAbove) {
    Mat<float> xs(3, 1), ys(3, 1);
    xs(1, 1) = 0.0f, xs(2, 1) = 1.0f, xs(3, 1) = 2.0f;
    ys(1, 1) = 0.5f, ys(2, 1) = 2.0f, ys(3, 1) = 0.0f;
    const Vec<float> slope(1, 1.0f), icept(1, 0.0f);
    const Vec<int> npt(1, 3);
    const charts::Window w = charts::detail::scatplt_window({.xs = xs,
                                                             .ys = ys,
                                                             .slope = slope,
                                                             .icept = icept,
                                                             .npt = npt,
                                                             .ngrp = 1,
                                                             .rho = 0.5f,
                                                             .a = 0.0f,
                                                             .b = 1.0f});
    EXPECT_EQ(w.x, (charts::Range{0.0, 2.0}));
    EXPECT_EQ(w.y, (charts::Range{-1.0, 3.5}));
}

TEST(ScatpltTitle, EquationAlwaysFitsItsText) {
    struct Case {
        float a, b, rho;
        const char* title;
    };
    // The first row shows values written with just the digits they need, the second a NaN spelled
    // out, the third the fallback that shortens all three numbers together.
    const Case cases[] = {
        {-1.25f, 0.6f, 0.8765432f, " Y= -1.25 + 0.6(x)  Rho= 0.8765432"},
        {-3.4e38f, -3.4e38f, kNaN, " Y= -3.4e+38 + -3.4e+38(x)  Rho= NaN"},
        // In full these need 62 characters: six significant digits instead.
        {-1.2345678e-30f, -1.2345679e+30f, -1.2345678e-30f,
         " Y= -1.23457e-30 + -1.23457e+30(x)  Rho= -1.23457e-30"},
    };
    for (const Case& c : cases) {
        const Text t = charts::detail::scatplt_title(c.a, c.b, c.rho);
        // The text keeps its fixed length of 55 whatever it holds; the shortened title of the last
        // case takes 53 of them. Trimming leaves the leading blank in place.
        EXPECT_EQ(t.len(), 55);
        EXPECT_EQ(t.trimmed(), c.title);
    }
}

TEST(PlplotLib, StartUpPointsTheLibraryAtItsFontFolder) {
    ::setenv("PLPLOT_LIB", "/nonexistent/plplot", 1);
    // The variable was just set to a folder that should not exist, so success here means an
    // existing value is replaced and not kept. The new value stays set for the rest of the
    // process.
    ASSERT_TRUE(charts::set_plplot_lib());
    const std::string folder = std::getenv("PLPLOT_LIB");
    EXPECT_EQ(folder, std::string(charts::plplot_lib_folder()));
    // A matching path alone proves little; the font file has to be there too.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "plxtnd5.fnt"));
}

// Awkward data still gives a chart that renders, and the one notice.
TEST(AwkwardData, NonFiniteHugeAndOutOfRangeValuesStillDrawAndSave) {
    // Charts are saved into the current folder, which this object supplies, so the files are
    // looked up under its path below.
    chart_test::ScratchFolder folder;
    chart_test::DisplaySetting no_display(std::nullopt);
    chart_test::ChartData d;
    // The NaN and the infinity are the two values the notice counts. The two huge values further
    // down are finite and are not part of that count.
    d.ya(3) = kNaN;
    d.yb(7) = std::numeric_limits<float>::infinity();
    d.ya(50) = 1e30f;  // far outside the frame: cut at its edge
    d.yb(51) = -1e30f;
    // One bad value in each spectrum, a zero and a negative, which together make the count of 2 in
    // the second notice.
    d.spec(5, 2) = 0.0f;  // no logarithm
    d.spec(6, 3) = -1.0f;
    // Each chart takes two answers: s saves it and shows the menu again, c goes on.
    chart_test::ScriptedConsole con("s\nc\ns\nc\n");
    d.plot1();
    d.plt6();
    const std::string out = con.text();
    EXPECT_NE(out.find(" 2 chart values that are not numbers are left out of the chart."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" 2 power values without a logarithm (0 or below, or not numbers) are left "
                       "out of the chart."),
              std::string::npos)
        << out;
    for (const char* f : {"MeanSegmentLengthAndMeanTreeAge.ps", "fig1b.ps"}) {
        const auto img = chart_test::render_postscript(folder.path() / f);
        // An ASSERT, because the lines after it dereference the optional.
        ASSERT_TRUE(img.has_value()) << f;
        // At 50 dpi the letter page is 425 by 550 pixels, so more than 50 pixels of a curve's
        // colour shows that it was really drawn.
        EXPECT_GT(img->count(chart_test::kBlue), 50) << f;
        EXPECT_GT(img->count(chart_test::kRed), 50) << f;
    }
}

TEST(AwkwardData, EmptyAndShiftedRegionalDataDoNotReadPastTheArrays) {
    chart_test::ScratchFolder folder;
    chart_test::DisplaySetting no_display(std::nullopt);
    chart_test::ChartData d;
    const Text title(35, "Iteration   3 Regional Curve MVF ");
    const Vec<float> empty;
    // Five answers for five menus: two for the first chart, which is saved, then one each for the
    // empty plt1, plt5 and plt2. plt3 must not take one, or plt2 would run short.
    chart_test::ScriptedConsole con("s\nc\nc\nc\nc\n");
    // The age shift reaches past the curves' ends; the range's end past the arrays.
    charts::plt1(d.rc, d.frc, 1, 5000, console::rmiss, title, 180);
    charts::plt1(empty, empty, 1, 10, console::rmiss, title, 0);
    // Asks for 5000 ages from a store of 200 rows, with a shift of 190 on top.
    charts::plt5(d.rcstore, 5000, 3, 190, console::rmiss);
    int iplot = 1;
    charts::plt3({.xa = empty,
                  .xb = empty,
                  .fRC = empty,
                  .iyrs = d.iyrs,
                  .rmiss = console::rmiss,
                  .nbio = 300,
                  .i = 9,
                  .n = 60,
                  .ids = d.ids,
                  .ctitle = title,
                  .iplot = iplot,
                  .pith = d.pith,
                  .rcshift = 0});
    EXPECT_EQ(iplot, 1);  // series 9 is not in the year table: no chart, no menu
    // No series at all still leads to a menu, which the count at the end includes.
    charts::plt2(d.xa, 0, d.iyrs, console::rmiss);
    // Only the first plt1 call was answered with s, so this is its chart.
    const auto img = chart_test::render_postscript(folder.path() / "fig11.ps");
    ASSERT_TRUE(img.has_value());
    EXPECT_GT(img->count(chart_test::kBlack), 500);
    EXPECT_EQ(
        chart_test::count_of(con.text(), " |************* plot options menu ***************|"),
        5);
}

}  // namespace

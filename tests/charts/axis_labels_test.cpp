// The numbers along the axes of a saved chart: every axis of years, ages or
// iterations shows whole numbers as they are, without a scale factor, at
// any span from a couple of years to the longest set the capacities hold;
// a value axis that needs a scale factor shows the factor in full.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "chart_data.h"
#include "chart_harness.h"
#include "charts/generic.h"
#include "charts/index_power_scatter.h"
#include "charts/regional.h"
#include "console/capacity.h"
#include "console/year_table.h"

namespace {

using console::Mat;
using console::Text;
using console::Vec;

// The texts the page shows, as its "(...) show" lines hold them.
std::vector<std::string> shown_texts(const std::string& ps) {
    std::vector<std::string> out;
    std::size_t p = 0;
    // Each match is widened back to the start of its line, so a line "(1900) show" gives t =
    // "(1900" and the text 1900. For a match on the first line rfind returns npos, and start + 1
    // wraps to 0, which is the right start.
    while ((p = ps.find(") show", p)) != std::string::npos) {
        const std::size_t start = ps.rfind('\n', p);
        std::string t = ps.substr(start + 1, p - start - 1);
        // A line that puts other operators before its string is skipped. Escapes are kept as
        // written, so an opening parenthesis inside the text still has its backslash.
        if (!t.empty() && t[0] == '(') out.push_back(t.substr(1));
        // Six is the length of ") show"; without the step the same match would be found again
        // without end.
        p += 6;
    }
    return out;
}

// A text counts only when strtod uses all of it: "1900" passes, "1900 AD" does not. The empty text
// is refused first, because there the end pointer would equal the start and the comparison would
// hold.
bool is_number(const std::string& t, double& v) {
    if (t.empty()) return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size();
}

// Whether the library's clipping to its page cut anything off: the page
// rendered as saved and without that clipping differ.
bool cut_at_page_edge(const std::filesystem::path& file) {
    const std::string ps = chart_test::read_file(file);
    // This must match the page's definition character for character. If it is not found, the
    // function reports a cut, so the callers' EXPECT_FALSE fails as well.
    const std::string clip = "/CL {newpath M D D D closepath clip} def";
    const auto at = ps.find(clip);
    EXPECT_NE(at, std::string::npos) << "the page defines no clipping";
    if (at == std::string::npos) return true;
    std::string unclipped = ps;
    // The replacement drops eight operands instead of building a clipping path from them, so the
    // operand stack stays balanced and the drawing goes on unclipped.
    unclipped.replace(at, clip.size(), "/CL {8 {pop} repeat} def");
    const auto unclipped_file = std::filesystem::path(file).concat(".unclipped");
    // The stream is a temporary that closes at the end of this statement, so the copy is complete
    // on disk before it is rendered.
    std::ofstream(unclipped_file, std::ios::binary) << unclipped;
    const auto img = chart_test::render_postscript(file, 100);
    const auto whole = chart_test::render_postscript(unclipped_file, 100);
    EXPECT_TRUE(img.has_value() && whole.has_value());
    // Anything drawn beyond the clipping path appears only in the second image and makes the two
    // results differ. A failed rendering counts as a cut, and the order of the tests keeps an
    // empty image from being read.
    return !img || !whole || img->non_white() != whole->non_white();
}

// A chart of values about 1 over a span of years, saved under its name.
struct YearSpan {
    // Both ends are included and a year 0 is counted: -2649 to 2005 is 2005 + 2649 + 1 = 4655
    // years.
    int first;
    int last;
};

struct LongData {
    // Must stay the first member: members are initialized in declaration order, and the arrays
    // below take their size from n.
    int n;
    Vec<float> a, b, zero, one;
    Mat<float> cols;
    // Rows past the end of a series keep the fill of -999.
    Mat<float> xa, xb;
    // Rows 1 to 3 describe the series and row 4 the whole span; the columns are first year, last
    // year and number of years.
    Mat<int> iyrs;
    Text years{20, "Years"}, indices{20, "Indices"};
    Text title{60, "Original & Signal Free Chronology"};
    Text lega{36, " Std"}, legb{36, " Ssf"};
    explicit LongData(YearSpan s)
        : n(s.last - s.first + 1),
          a(n),
          b(n),
          zero(n, 0.0f),
          one(n, 1.0f),
          cols(n, 3),
          xa(n, 3, -999.0f),
          xb(n, 3, -999.0f),
          iyrs(4, 3, 0) {
        // The values must stay below 3, because the axis test takes larger numbers for x labels.
        // Here a reaches at most 1.3 and cols at most 1.3 + 0.3 = 1.6.
        for (int k = 1; k <= n; ++k) {
            a(k) = 1.0f + 0.3f * std::sin(static_cast<float>(k) / 7.0f);
            b(k) = 1.0f + 0.2f * std::cos(static_cast<float>(k) / 11.0f);
            for (int j = 1; j <= 3; ++j) cols(k, j) = a(k) + 0.1f * static_cast<float>(j);
        }
        // Three series: the whole span, its first half, its second half.
        const int half = s.first + (n - 1) / 2;
        // The two halves share the middle year: for 1900 to 1902, half is 1900 + 2 / 2 = 1901,
        // giving 1900 to 1901 and 1901 to 1902.
        const int spans[3][2] = {{s.first, s.last}, {s.first, half}, {half, s.last}};
        for (int j = 1; j <= 3; ++j) {
            iyrs(j, 1) = spans[j - 1][0];
            iyrs(j, 2) = spans[j - 1][1];
            iyrs(j, 3) = console::years_of(iyrs, j);
            // m counts from the first year of the series itself, so the series of the second half
            // also starts in row 1.
            for (int m = 1; m <= iyrs(j, 3); ++m) {
                xa(m, j) = a(m) + 0.1f * static_cast<float>(j);
                xb(m, j) = b(m) + 0.1f * static_cast<float>(j);
            }
        }
        iyrs(4, 1) = s.first;
        iyrs(4, 2) = s.last;
    }
    // The caller has to pass the first year of the span this data was built from, or the year
    // labels no longer belong to the values.
    void plot1(int first) const {
        charts::plot1({.ya = a, .yb = b, .n = n, .iyr1 = first,
                       .xlab = years, .ylab = indices, .ctitle = title, .yc = zero,
                       .lega = lega, .legb = legb, .wida = 1, .widb = 1, .widc = 0});
    }
    void spaghetti(int first) const {
        charts::spaghetti({.x = cols, .yref = one, .n = n, .nser = 3, .iyr1 = first,
                           .xlab = years, .ylab = indices, .ctitle = title, .lega = lega,
                           .legb = legb});
    }
    void plt2() const { charts::plt2(xa, 3, iyrs, console::rmiss); }
    void plt3() const {
        int iplot = 1;
        Vec<Text> ids(3, Text(8, "NEG01"));
        Vec<int> pith(3, 0);
        charts::plt3({.xa = a, .xb = a, .fRC = b, .iyrs = iyrs,
                      .rmiss = console::rmiss, .nbio = n, .i = 1, .n = n, .ids = ids,
                      .ctitle = title, .iplot = iplot, .pith = pith, .rcshift = 0});
    }
    void plt5() const {
        // The columns add 0.05 to 0.2 to a, so they stay at or below 1.5. No first year is passed
        // on; the span matters here only through n.
        Mat<float> store(n, 4, 0.0f);
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= 4; ++c) store(r, c) = a(r) + 0.05f * static_cast<float>(c);
        charts::plt5(store, n, 2, 0, console::rmiss);
    }
};

// draw receives the span besides the data because some routines need the first year as an
// argument.
struct AxisCase {
    const char* name;
    YearSpan span;
    std::function<void(const LongData&, YearSpan)> draw;
    const char* file;
    std::set<std::string> labels;  // whole numbers the x axis must show
};

// googletest finds this overload by the argument's type and prints the case name in its messages
// instead of the bytes of the object.
void PrintTo(const AxisCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeNumberAxis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(WholeNumberAxis, ShowsWholeNumbersWithoutScaleFactor) {
    const AxisCase& c = GetParam();
    // Each case gets its own folder, so cases that save under the same name, such as fig1, do not
    // read each other's page.
    chart_test::ScratchFolder folder;
    chart_test::DisplaySetting no_display(std::nullopt);
    const LongData data(c.span);
    {
        chart_test::ScriptedConsole con("s\nc\n");
        c.draw(data, c.span);
    }
    const std::string ps = chart_test::read_file(folder.path() / c.file);
    // Stops here because a page without text would pass the scale factor and whole-number checks
    // below without testing anything.
    ASSERT_FALSE(ps.empty()) << c.file;
    std::set<std::string> numbers;
    for (const std::string& t : shown_texts(ps)) {
        // Checked before the number test, which would skip a scale factor as not numeric.
        EXPECT_EQ(t.find("x10"), std::string::npos) << "scale factor " << t;
        double v = 0.0;
        if (!is_number(t, v)) continue;
        // The spelling is kept, so a required label "1000" is not met by "1000.0". Repeats
        // collapse, so the count below is 1 for a label drawn several times.
        numbers.insert(t);
        // The values drawn lie below 3: a larger number is an x label, and
        // it must be whole.
        if (std::fabs(v) >= 3.0) {
            EXPECT_EQ(t.find('.'), std::string::npos) << t;
        }
    }
    for (const std::string& l : c.labels) EXPECT_EQ(numbers.count(l), 1u) << "no label " << l;
    EXPECT_FALSE(cut_at_page_edge(folder.path() / c.file));
}

// The file names of the titled charts are the title without its blanks. The longest set ends in
// year maxyrs - 7000, so its label 2000 needs a maxyrs of at least 9000.
const AxisCase kAxisCases[] = {
    {"plot1_BristleconeSpan", {-2649, 2005}, [](const LongData& d, YearSpan s) { d.plot1(s.first); },
     "Original&SignalFreeChronology.ps", {"-2000", "-1000", "0", "1000", "2000"}},
    {"plot1_ThreeYears", {1900, 1902}, [](const LongData& d, YearSpan s) { d.plot1(s.first); },
     "Original&SignalFreeChronology.ps", {"1900", "1901", "1902"}},
    {"plot1_LongestSet", {-6999, -6999 + console::maxyrs - 1},
     [](const LongData& d, YearSpan s) { d.plot1(s.first); }, "Original&SignalFreeChronology.ps",
     {"-6000", "-4000", "-2000", "0", "2000"}},
    {"spaghetti_BristleconeSpan", {-2649, 2005},
     [](const LongData& d, YearSpan s) { d.spaghetti(s.first); },
     "Original&SignalFreeChronology.ps", {"-2000", "-1000", "0", "1000", "2000"}},
    {"plt2_BristleconeSpan", {-2649, 2005}, [](const LongData& d, YearSpan) { d.plt2(); },
     "fig11.ps", {"-2000", "-1000", "0", "1000", "2000"}},
    // Calendar years below, biological years (0 to the span's length) above.
    {"plt3_BristleconeSpan", {-2649, 2005}, [](const LongData& d, YearSpan) { d.plt3(); }, "fig1",
     {"-2000", "-1000", "0", "1000", "2000", "3000", "4000"}},
    {"plt5_LongAges", {1, 4654}, [](const LongData& d, YearSpan) { d.plt5(); }, "fig1",
     {"0", "1000", "2000", "3000", "4000"}},
};

// The case names become part of the test names, so they must be unique and free of blanks and
// punctuation other than the underscore.
INSTANTIATE_TEST_SUITE_P(Spans, WholeNumberAxis, ::testing::ValuesIn(kAxisCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The statistics of the iterations against the iteration number: small
// values whose axis needs a factor, which must stand inside the page.
TEST(ValueAxis, ScaleFactorShowsInFull) {
    chart_test::ScratchFolder folder;
    chart_test::DisplaySetting no_display(std::nullopt);
    const int n = 13;
    Vec<float> a(n), b(n), zero(n, 0.0f);
    for (int k = 1; k <= n; ++k) {
        // The values fall from 0.004 to about 0.0003, small enough to call for a factor on the
        // value axis.
        a(k) = 0.004f / static_cast<float>(k);
        b(k) = 0.003f / static_cast<float>(k);
    }
    const Text xlab(20, "Iterations"), ylab(20, "Absolute Differences");
    // The file name read below is this title without its blanks, including the double one before
    // 13, so the two have to change together.
    const Text title(60, "Iteration Convergence Statistics, Iter =  13");
    const Text lega(36, "Weighted Mean"), legb(36, "Weighted Median");
    {
        chart_test::ScriptedConsole con("s\nc\n");
        charts::plot1({.ya = a, .yb = b, .n = n, .iyr1 = 1, .xlab = xlab, .ylab = ylab,
                       .ctitle = title, .yc = zero, .lega = lega, .legb = legb, .wida = 2,
                       .widb = 2, .widc = 0});
    }
    const auto file = folder.path() / "IterationConvergenceStatistics,Iter=13.ps";
    const std::string ps = chart_test::read_file(file);
    // The parenthesis belonging to the text is escaped in PostScript, and this string ends right
    // after x10.
    EXPECT_NE(ps.find("(\\(x10) show"), std::string::npos) << "no scale factor";
    std::set<std::string> numbers;
    for (const std::string& t : shown_texts(ps)) numbers.insert(t);
    for (const char* l : {"2", "4", "6", "8", "10", "12"}) EXPECT_EQ(numbers.count(l), 1u) << l;

    EXPECT_FALSE(cut_at_page_edge(file));
}

// Unlike the axis cases this has no span or labels: the data is fixed and only the page edge is
// judged.
struct RoutineCase {
    const char* name;
    std::function<void(const chart_test::ChartData&)> draw;
    const char* file;
};

void PrintTo(const RoutineCase& c, std::ostream* os) {
    *os << c.name;
}

class SavedPage : public ::testing::TestWithParam<RoutineCase> {};

TEST_P(SavedPage, NothingIsCutAtThePageEdge) {
    const RoutineCase& c = GetParam();
    chart_test::ScratchFolder folder;
    chart_test::DisplaySetting no_display(std::nullopt);
    const chart_test::ChartData data;
    {
        chart_test::ScriptedConsole con("s\nc\n");
        c.draw(data);
    }
    // A page that is missing its clipping definition fails here too, since the comparison then
    // reports a cut.
    EXPECT_FALSE(cut_at_page_edge(folder.path() / c.file));
}

using chart_test::ChartData;
// Several routines save under the same name, which works because every case runs in a scratch
// folder of its own.
const RoutineCase kRoutines[] = {
    {"plot1", [](const ChartData& d) { d.plot1(); }, "MeanSegmentLengthAndMeanTreeAge.ps"},
    {"spaghetti", [](const ChartData& d) { d.spaghetti(); },
     "BiweightsForSignalFreeChronology.ps"},
    {"plt1", [](const ChartData& d) { d.plt1(); }, "fig11.ps"},
    {"plt3",
     [](const ChartData& d) {
         int iplot = 1;
         d.plt3(iplot);
     },
     "fig1"},
    {"plt4", [](const ChartData& d) { d.plt4(); }, "fig1"},
    {"plt5", [](const ChartData& d) { d.plt5(); }, "fig1"},
    {"plt2", [](const ChartData& d) { d.plt2(); }, "fig11.ps"},
    {"plt6", [](const ChartData& d) { d.plt6(); }, "fig1b.ps"},
    {"scatplt", [](const ChartData& d) { d.scatplt(); }, "fig1b.ps"},
};

// A failure is listed with the routine's name at its end, as in
// EveryRoutine/SavedPage.NothingIsCutAtThePageEdge/plt4.
INSTANTIATE_TEST_SUITE_P(EveryRoutine, SavedPage, ::testing::ValuesIn(kRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The reference series of the two-series chart as it shows on the saved
// page: none for the no-reference marker, a solid black line at its value,
// or the EPS threshold dashed with the top of the frame at 1.0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart_harness.h"
#include "charts/generic.h"

namespace {

using chart_test::Image;

// A line inside the frame running along the chart's x axis.
struct Line {
    double at;   // its place across the frame: 0 at the bottom of the y range, 1 at the top
    bool solid;  // one unbroken run, else broken (dashes)
};

bool is(const Image& img, int x, int y, chart_test::Rgb c) {
    const chart_test::Rgb& p = img.pixels[static_cast<std::size_t>(y) * img.width + x];
    return p.r == c.r && p.g == c.g && p.b == c.b;
}
bool black(const Image& img, int x, int y) {
    return is(img, x, y, chart_test::kBlack);
}

// The lines of one colour in the frame's interior. The page holds the chart
// turned by a quarter: the chart's x axis runs down the page, its y axis
// from right (bottom of the range) to left. The frame's edges are the longest black
// columns and rows; a margin inside them keeps the tick marks out.
std::vector<Line> lines_of(const Image& img, chart_test::Rgb colour) {
    std::vector<int> col_black(static_cast<std::size_t>(img.width), 0);
    std::vector<int> row_black(static_cast<std::size_t>(img.height), 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (black(img, x, y)) ++col_black[static_cast<std::size_t>(x)], ++row_black[y];
    auto edges = [](const std::vector<int>& counts, int& lo, int& hi) {
        const int top = *std::max_element(counts.begin(), counts.end());
        lo = static_cast<int>(counts.size());
        hi = -1;
        for (int i = 0; i < static_cast<int>(counts.size()); ++i)
            if (counts[static_cast<std::size_t>(i)] >= top * 9 / 10) lo = std::min(lo, i), hi = i;
    };
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    edges(col_black, c0, c1);
    edges(row_black, r0, r1);
    const int cm = (c1 - c0) / 20, rm = (r1 - r0) / 20;
    const int length = (r1 - rm) - (r0 + rm);

    std::vector<Line> lines;
    int last = -10;
    for (int x = c0 + cm; x <= c1 - cm; ++x) {
        int total = 0, longest = 0, run = 0;
        for (int y = r0 + rm; y <= r1 - rm; ++y) {
            if (is(img, x, y, colour)) {
                total += 1;
                run += 1;
                longest = std::max(longest, run);
            } else {
                run = 0;
            }
        }
        if (total < length / 4) continue;
        if (x > last + 1)  // a line a few pixels wide is one line
            lines.push_back({static_cast<double>(c1 - x) / (c1 - c0), longest > length * 9 / 10});
        last = x;
    }
    return lines;
}

struct ReferenceCase {
    const char* name;
    float first;   // the reference's first value
    float others;  // its other values
    std::vector<Line> lines;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.name;
}

class ReferenceLine : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceLine, DrawnAsItsFirstValueSays) {
    const ReferenceCase& c = GetParam();
    chart_test::ScratchFolder folder;
    chart_test::DisplaySetting no_display(std::nullopt);
    constexpr int n = 100;
    // Blue data at 0.3 and red at 0.8, reaching the ends of the range 0.1
    // and 0.95 in one year each (so no data line lies along an edge of the
    // frame); nothing black inside the frame but the reference: no title,
    // no legends.
    console::Vec<float> ya(n, 0.3f), yb(n, 0.8f);
    ya(1) = 0.1f;
    yb(n) = 0.95f;
    console::Vec<float> yc(n, c.others);
    yc(1) = c.first;
    const console::Text label(20, "Years"), title(60), legend(36);
    {
        chart_test::ScriptedConsole con("s\nc\n");
        charts::plot1({.ya = ya,
                       .yb = yb,
                       .n = n,
                       .iyr1 = 1901,
                       .xlab = label,
                       .ylab = label,
                       .ctitle = title,
                       .yc = yc,
                       .lega = legend,
                       .legb = legend,
                       .wida = 1,
                       .widb = 1,
                       .widc = 1});
    }
    const auto img = chart_test::render_postscript(folder.path() / ".ps", 100);
    ASSERT_TRUE(img.has_value());
    auto expect_lines = [](const std::vector<Line>& got, const std::vector<Line>& want,
                           const char* colour) {
        ASSERT_EQ(got.size(), want.size()) << colour;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].at, want[i].at, 0.02) << colour << " " << i;
            EXPECT_EQ(got[i].solid, want[i].solid) << colour << " " << i;
        }
    };
    expect_lines(lines_of(*img, chart_test::kBlack), c.lines, "black");
    // The series stay solid whatever the reference's style.
    const double bottom = 0.1, top = c.first == charts::epsref ? 1.0 : 0.95;
    expect_lines(lines_of(*img, chart_test::kBlue), {{(0.3 - bottom) / (top - bottom), true}},
                 "blue");
    expect_lines(lines_of(*img, chart_test::kRed), {{(0.8 - bottom) / (top - bottom), true}},
                 "red");
}

const ReferenceCase kReferenceCases[] = {
    {"NoReference", charts::noref, 0.6f, {}},
    // y range 0.1 .. 0.95: the line stands at (0.6 - 0.1) / 0.85 of the frame.
    {"SolidAtItsValue", 0.6f, 0.6f, {{0.5 / 0.85, true}}},
    // The top is 1.0: y range 0.1 .. 1.0, the threshold at 0.75 / 0.9.
    {"EpsThresholdDashed", charts::epsref, 0.85f, {{0.75 / 0.9, false}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceLine, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

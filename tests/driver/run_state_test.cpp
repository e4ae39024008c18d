// What the index mode and the series-processing menu leave in the run
// state: the index switches, the processed set with its span, the saved
// series (xsave), the data-file position of every kept series and the
// segment-length statistics the curve options use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/capacity.h"
#include "console/stop.h"
#include "console/units.h"
#include "driver/index_mode.h"
#include "driver/processing_menu.h"
#include "tests/series/series_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::Options;

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(ProgramState, IndexModeSwitches) {
    struct Case {
        const char* answers;
        int iresid, ipower;
        int errors;  // error lines before an accepted answer
    };
    const std::vector<Case> cases = {
        {"r\n", 0, 0, 0},      {"R\n", 0, 0, 0},      {"s\nt\n", 1, 1, 0},
        {"S\nT\n", 1, 1, 0},   {"S\n\n", 1, 0, 0},    {"s\nf\n", 1, 0, 0},
        {"s\n/\n", 1, 0, 0},   {"s\ntrue\n", 1, 1, 0}, {"x\n\nr\n", 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        test_support::TempDir dir;
        ASSERT_TRUE(console::unit(9).open_unknown("log.txt", true));
        engine::Options o;
        o.iresid = 7;  // both are reset whenever the question is asked
        o.ipower = 7;
        std::string out;
        {
            series_test::ScriptedConsole con(c.answers);
            driver::index_mode(o);
            out = con.text();
        }
        console::unit(9).close();
        EXPECT_EQ(o.iresid, c.iresid);
        EXPECT_EQ(o.ipower, c.ipower);
        EXPECT_EQ(count_of(out, "Error reading input [R] or [S]"), c.errors);
        EXPECT_EQ(count_of(out, "Power transform data?"), c.iresid);
        EXPECT_EQ(count_of(dir.read("log.txt"), "TREE-RING INDICES"), 1);
    }
}

// A set of four series in a small store: A 1900-1929, B 1890-1939,
// C 1880-1909, D 1905-1944; value r of series j is 100 j + r.
struct Fixture {
    series::SeriesSet set{60, 6};
    console::Text fname{50, "s.rwl"};
    console::Mat<float> xsave;
    console::Vec<float> wvec{60, 0.0f};
    console::Vec<float> seglen{6, 0.0f};
    console::Vec<int> origin{6, 0};
    driver::SetSpan span{1880, 1944, 65};
    console::Vec<int> segstat{5, 0};

    Fixture() {
        const struct {
            const char* id;
            int first, last;
        } all[] = {{"A", 1900, 1929}, {"B", 1890, 1939}, {"C", 1880, 1909}, {"D", 1905, 1944}};
        for (const auto& s : all) {
            const int j = ++set.NS;
            set.ids(j) = s.id;
            set.iyrs(j, 1) = s.first;
            set.iyrs(j, 2) = s.last;
            set.iyrs(j, 3) = s.last - s.first + 1;
            for (int r = 1; r <= s.last - s.first + 1; ++r) set.xdata(r, j) = 100.0f * j + r;
            origin(j) = j;
        }
        set.iyrs(5, 1) = 1880;
        set.iyrs(5, 2) = 1944;
        set.iyrs(5, 3) = 65;
    }

    // Runs the menu on the answers; returns the console text.
    std::string run(const std::string& answers) {
        test_support::TempDir dir;
        EXPECT_TRUE(console::unit(9).open_unknown("log.txt", true));
        std::string out;
        {
            series_test::ScriptedConsole con(answers);
            driver::ProcessingData d{set,           fname,           xsave, wvec.span(),
                                     seglen.span(), origin.span(), span, segstat.span()};
            driver::series_processing(d);
            out = con.text();
        }
        console::unit(9).close();
        return out;
    }
};

TEST(ProgramState, SeriesProcessingLeavesTheProcessedSet) {
    struct Kept {
        int origin;
        int first, last;
        float first_value;  // xsave(1, j)
    };
    struct Case {
        const char* answers;
        std::vector<Kept> kept;
        driver::SetSpan span;
        int median;  // segstat(3) afterwards
    };
    const std::vector<Case> cases = {
        // As read: nothing changes, the loaded set's median stays.
        {"1\n", {{1, 1900, 1929, 101}, {2, 1890, 1939, 201}, {3, 1880, 1909, 301}, {4, 1905, 1944, 401}},
         {1880, 1944, 65}, 99},
        // Start on or before 1895: B and C, by their places in the data file.
        {"3\n1895\n", {{2, 1890, 1939, 201}, {3, 1880, 1909, 301}}, {1880, 1939, 60}, 40},
        // Start on or after 1900: A and D.
        {"4\n1900\n", {{1, 1900, 1929, 101}, {4, 1905, 1944, 401}}, {1900, 1944, 45}, 35},
        // Common period 1905-1929: A, B and D cut to it.
        {"7\n1905\n1929\n", {{1, 1905, 1929, 106}, {2, 1905, 1929, 216}, {4, 1905, 1929, 401}},
         {1905, 1929, 25}, 25},
        // Truncated before 1889 leaves C from 1889 on; the set starts there.
        {"5\n1889\n", {{1, 1900, 1929, 101}, {2, 1890, 1939, 201}, {3, 1889, 1909, 310}, {4, 1905, 1944, 401}},
         {1889, 1944, 56}, 35},
        // Truncated after 1925 ends A, B and D there.
        {"6\n1925\n", {{1, 1900, 1925, 101}, {2, 1890, 1925, 201}, {3, 1880, 1909, 301}, {4, 1905, 1925, 401}},
         {1880, 1925, 46}, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        Fixture f;
        f.segstat(3) = 99;
        f.run(c.answers);
        ASSERT_EQ(f.set.NS, static_cast<int>(c.kept.size()));
        EXPECT_EQ(f.span.ify, c.span.ify);
        EXPECT_EQ(f.span.ily, c.span.ily);
        EXPECT_EQ(f.span.nyr, c.span.nyr);
        EXPECT_EQ(f.set.iyrs(f.set.NS + 1, 1), c.span.ify);
        EXPECT_EQ(f.set.iyrs(f.set.NS + 1, 2), c.span.ily);
        EXPECT_EQ(f.set.iyrs(f.set.NS + 1, 3), c.span.nyr);
        EXPECT_EQ(f.segstat(3), c.median);
        for (int j = 1; j <= f.set.NS; ++j) {
            SCOPED_TRACE(j);
            const Kept& k = c.kept[static_cast<std::size_t>(j - 1)];
            const int n = k.last - k.first + 1;
            EXPECT_EQ(f.origin(j), k.origin);
            EXPECT_EQ(f.set.iyrs(j, 1), k.first);
            EXPECT_EQ(f.set.iyrs(j, 2), k.last);
            EXPECT_EQ(f.set.iyrs(j, 3), n);
            // xsave holds the processed values in order, from row 1.
            ASSERT_GE(f.xsave.rows(), n);
            for (int r = 1; r <= n; ++r) {
                ASSERT_EQ(f.xsave(r, j), k.first_value + static_cast<float>(r - 1)) << r;
            }
            // and the processed set holds nothing after the series' last value.
            EXPECT_EQ(f.set.xdata(n + 1, j), console::rmiss);
        }
    }
}

}  // namespace

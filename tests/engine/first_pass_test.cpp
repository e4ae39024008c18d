// The start of an engine call: file names, the first-pass series files,
// the raw-data average, retries and the curve floor.
#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Five overlapping series: every year has two or more.
TestSet small_set() {
    // Series 1 and 4 both start in 1900, which leaves no single-series years at the start; series
    // 4 ends in 1944, when the other four are all running.
    return synthetic_set({{1900, 60}, {1905, 55}, {1910, 50}, {1900, 45}, {1920, 40}});
}

// Returns a set, so the order in which the directory is read does not matter. The log is taken out
// because its name does not vary with the cases.
std::set<std::string> files_in(const test_support::TempDir& d) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(d.path()))
        out.insert(e.path().filename().string());
    out.erase("test_log.txt");
    return out;
}

TEST(EngineFiles, NamesFollowTheBaseNameAndTheIndexKind) {
    struct Case {
        const char* fname;
        int iresid, ipower;
        std::set<std::string> files;
    };
    // The base name ends at the first dot, so ".hidden" has an empty one and its files begin with
    // an underscore. PTR needs both iresid and ipower to be 1.
    const std::vector<Case> cases = {
        {"ca533.rwl", 0, 0,
         {"ca533_STD_RAW_Data.txt", "ca533_STD_RAW_Curves.txt", "ca533_STD_RAW_Ratios.txt",
          "ca533_SSF_RAW_Data.txt", "ca533_SSF_RAW_Curves.txt", "ca533_SSF_RAW_Ratios.txt"}},
        {"ca533.rwl", 0, 1,  // ratios never use PTR
         {"ca533_STD_RAW_Data.txt", "ca533_STD_RAW_Curves.txt", "ca533_STD_RAW_Ratios.txt",
          "ca533_SSF_RAW_Data.txt", "ca533_SSF_RAW_Curves.txt", "ca533_SSF_RAW_Ratios.txt"}},
        {"ca533.rwl", 1, 0,
         {"ca533_STD_RAW_Data.txt", "ca533_STD_RAW_Curves.txt", "ca533_STD_RAW_Resids.txt",
          "ca533_SSF_RAW_Data.txt", "ca533_SSF_RAW_Curves.txt", "ca533_SSF_RAW_Resids.txt"}},
        {"ca533.rwl", 1, 1,
         {"ca533_STD_PTR_Data.txt", "ca533_STD_PTR_Curves.txt", "ca533_STD_PTR_Resids.txt",
          "ca533_SSF_PTR_Data.txt", "ca533_SSF_PTR_Curves.txt", "ca533_SSF_PTR_Resids.txt"}},
        {"plainname", 0, 0,
         {"plainname_STD_RAW_Data.txt", "plainname_STD_RAW_Curves.txt",
          "plainname_STD_RAW_Ratios.txt", "plainname_SSF_RAW_Data.txt",
          "plainname_SSF_RAW_Curves.txt", "plainname_SSF_RAW_Ratios.txt"}},
        {".hidden", 0, 0,
         {"_STD_RAW_Data.txt", "_STD_RAW_Curves.txt", "_STD_RAW_Ratios.txt",
          "_SSF_RAW_Data.txt", "_SSF_RAW_Curves.txt", "_SSF_RAW_Ratios.txt"}},
        {"a.much_longer_extension_than_any_suffix.rwl", 0, 0,
         {"a_STD_RAW_Data.txt", "a_STD_RAW_Curves.txt", "a_STD_RAW_Ratios.txt",
          "a_SSF_RAW_Data.txt", "a_SSF_RAW_Curves.txt", "a_SSF_RAW_Ratios.txt"}},
    };
    for (const Case& k : cases) {
        EngineRun r(small_set(), 1, k.fname);
        r.opt.rbarwin = 0;
        r.opt.convtest = 10.0f;  // converged at the first iteration
        r.opt.iresid = k.iresid;
        r.opt.ipower = k.ipower;
        r.call();
        // Comparing whole sets also catches a file too many, not just a missing one.
        EXPECT_EQ(files_in(r.dir()), k.files) << k.fname << " " << k.iresid << k.ipower;
    }
}

TEST(EngineFiles, FirstPassFilesHoldValuesAndCurvesWithoutTheConstant) {
    // Horizontal mean lines make every first-pass value a hand calculation.
    TestSet set = small_set();
    // Copied before the constant goes in, since the files are expected to show the values without
    // it.
    const TestSet plain = set;
    const float addconst = 0.3f;
    for (int j = 1; j <= set.NS; ++j)
        for (int i = 1; i <= set.length(j); ++i) set.xdata(i, j) += addconst;
    EngineRun r(set, 1, "const.rwl");
    r.general(6);
    r.quick();
    // The data already carry the constant; this tells the engine how much to take off when it
    // writes values and curves. The ratios keep it: a value of 1.0 and a mean of 1.5 with the
    // constant give a curve of 1.2 and a ratio of 1.3 / 1.5 = 0.867.
    r.run.addconst = addconst;
    r.call();

    const auto data = read_series_file(r.dir().path() / "const_STD_RAW_Data.txt");
    const auto curves = read_series_file(r.dir().path() / "const_STD_RAW_Curves.txt");
    const auto ratios = read_series_file(r.dir().path() / "const_STD_RAW_Ratios.txt");
    ASSERT_EQ(data.size(), 5u);
    ASSERT_EQ(curves.size(), 5u);
    ASSERT_EQ(ratios.size(), 5u);
    for (int j = 1; j <= plain.NS; ++j) {
        const int n = plain.length(j);
        double mean = 0.0;
        for (int i = 1; i <= n; ++i) mean += plain.xdata(i, j) + addconst;
        mean /= n;
        const auto& d = data[static_cast<std::size_t>(j - 1)];
        EXPECT_EQ(d.id, std::string(plain.ids(j).trimmed()));
        EXPECT_EQ(d.first, plain.iyrs(j, 1));
        ASSERT_EQ(static_cast<int>(d.values.size()), n);
        for (int i = 1; i <= n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i - 1);
            // The files have three decimals, so rounding alone can be off by 0.0005; the tolerance
            // leaves a little more for float arithmetic.
            EXPECT_NEAR(d.values[k], plain.xdata(i, j), 6e-4) << j << " " << i;
            EXPECT_NEAR(curves[static_cast<std::size_t>(j - 1)].values[k], mean - addconst, 6e-4);
            // The decadal writer shows 0.999 as 1.000 (999 would end the series).
            const double ratio = (plain.xdata(i, j) + addconst) / mean;
            const double shown = std::round(ratio * 1000.0) == 999.0 ? 1.0 : ratio;
            EXPECT_NEAR(ratios[static_cast<std::size_t>(j - 1)].values[k], shown, 6e-4);
        }
    }
    // Every series file begins with the first header line.
    for (const char* f : {"const_STD_RAW_Data.txt", "const_SSF_RAW_Ratios.txt"})
        EXPECT_EQ(lines_of(r.dir().read(f)).at(0), std::string(set.hdr(1).str())) << f;
}

TEST(EngineFiles, RawDataAverageUsesTheValuesAsIndicesAndWritesNoIndexFile) {
    TestSet set = small_set();
    EngineRun r(set, 1, "raw.rwl");
    r.general(0);
    // With the plain mean the first chronology can be recomputed below by simple addition.
    r.opt.meantype = 1;
    r.quick();
    r.call();
    EXPECT_FALSE(r.dir().exists("raw_STD_RAW_Ratios.txt"));
    EXPECT_TRUE(r.dir().exists("raw_STD_RAW_Data.txt"));
    EXPECT_TRUE(r.dir().exists("raw_SSF_RAW_Ratios.txt"));  // written for every curve
    // The engine hands back the mean-line code 6 in place of the 0 it was given.
    EXPECT_EQ(r.out.iopt, engine::CurveChoice::general(6));
    // The first chronology is the plain yearly mean of the values.
    const int ify = set.iyrs(set.NS + 1, 1), nyr = set.iyrs(set.NS + 1, 3);
    for (int y = 1; y <= nyr; ++y) {
        double sum = 0.0;
        int k = 0;
        for (int j = 1; j <= set.NS; ++j) {
            // Turns a row of the span into a ring number of series j: with a span from 1900 and a
            // series from 1905, row 6 gives ring 1. Numbers outside the series mean it has no
            // value that year.
            const int i = ify + y - 1 - set.iyrs(j, 1) + 1;
            if (i >= 1 && i <= set.length(j)) {
                sum += set.xdata(i, j);
                ++k;
            }
        }
        EXPECT_NEAR(r.arrays().crnstd0(y, 1), sum / k, 1e-5) << y;
        EXPECT_EQ(r.arrays().nsamp(y), k);
    }
    EXPECT_EQ(r.charts.titled("Original Non-Variance Stabilized Raw Data Indices").size(), 1u);
}

TEST(EngineFiles, RetryCallWritesNoFirstPassFilesAndDrawsNoFirstCharts) {
    EngineRun r(small_set(), 1, "retry.rwl");
    r.quick();
    r.call();
    // The first call has to come before the retry, because the retry keeps the index spreads found
    // in that first pass; the check at the end compares them.
    const float indsd1 = r.work().kept.indsd(1);
    // Removing the file and clearing the recorded charts makes sure that what is found afterwards
    // can only come from the retry.
    std::filesystem::remove(r.dir().path() / "retry_STD_RAW_Data.txt");
    r.charts.calls.clear();

    r.run.nretry = 1;  // as the main program calls after a rejected iteration
    r.run_to_end();
    EXPECT_FALSE(r.dir().exists("retry_STD_RAW_Data.txt"));
    EXPECT_TRUE(r.dir().exists("retry_SSF_RAW_Data.txt"));
    EXPECT_TRUE(r.charts.titled("Mean Segment Length").empty());
    EXPECT_TRUE(r.charts.titled("Original Non-Variance").empty());
    EXPECT_TRUE(r.charts.titled("Biweights For Standard").empty());
    EXPECT_EQ(r.work().kept.indsd(1), indsd1);
    EXPECT_EQ(r.out.nretry, 0);
}

TEST(EngineFiles, CurvesBelowTheFloorAreRaisedToIt) {
    // A series rising like t^2: its straight line starts below zero.
    TestSet set(2);
    std::vector<float> convex, flat;
    for (int t = 1; t <= 40; ++t) {
        // The least-squares line through 0.001 t^2 for t = 1 to 40 is 0.041 t - 0.287. It is about
        // -0.246 at the first ring and 1.353 at the last, so only the early part needs raising.
        convex.push_back(0.001f * static_cast<float>(t * t));
        flat.push_back(1.0f + 0.1f * static_cast<float>(t % 3));
    }
    set.add("CONVEX", 1950, convex);
    set.add("FLAT", 1950, flat);
    set.close();
    EngineRun r(set, 1, "floor.rwl");
    r.general(3);
    r.quick();
    r.call();
    const auto curves = read_series_file(r.dir().path() / "floor_STD_RAW_Curves.txt");
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_FLOAT_EQ(curves[0].values[0], 0.02f);
    EXPECT_GT(curves[0].values[39], 0.5f);
    // Only the rising series is marked as having touched the floor; the other stays between 1.0
    // and 1.2, and its line never comes near it.
    EXPECT_EQ(r.work().series.floorhit(1, 2), 1);
    EXPECT_EQ(r.work().series.floorhit(2, 2), 0);
}

}  // namespace
}  // namespace engine_test

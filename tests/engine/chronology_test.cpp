// The first chronology: depth counts, series means without the single-series
// years, the running RBAR and the spline-stabilization dialogue.
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Series over years 1001.. given as (first year offset, last year offset),
// offsets counted from 1.
TestSet layout_set(const std::vector<std::pair<int, int>>& spans) {
    std::vector<Layout> l;
    for (const auto& [a, b] : spans) l.push_back({1000 + a, b - a + 1});
    return synthetic_set(l, 3);
}

TEST(EngineChronology, DepthCountsOfTheLowReplicationStart) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> spans;
        int nsingle, nlowrep, ntest, nafter;
    };
    const std::vector<Case> cases = {
        {"three single years, ten below six, 200 years",
         {{1, 200}, {4, 200}, {6, 200}, {8, 200}, {10, 200}, {11, 200}}, 3, 10, 190, 197},
        {"25 years: too few after the low years, back to the single ones",
         {{1, 25}, {2, 25}, {3, 25}, {5, 25}, {8, 25}, {11, 25}}, 1, 1, 24, 24},
        {"below six everywhere", {{1, 50}, {3, 50}, {5, 50}}, 2, 2, 48, 48},
        {"two series in the first year", {{1, 40}, {1, 40}, {5, 40}}, 0, 0, 40, 40},
        {"no year with two series", {{1, 30}, {31, 60}}, 0, 0, 60, 60},
    };
    for (const Case& k : cases) {
        EngineRun r(layout_set(k.spans), 1, "depth.rwl");
        r.quick();
        r.call();
        const engine::Work& w = r.work();
        EXPECT_EQ(w.years.nsingle, k.nsingle) << k.what;
        EXPECT_EQ(w.years.nlowrep, k.nlowrep) << k.what;
        EXPECT_EQ(w.kept.ntest, k.ntest) << k.what;
        EXPECT_EQ(w.kept.nafter, k.nafter) << k.what;
        // A retry finds the same counts.
        r.run.nretry = 1;
        r.rebuild_data();
        r.call();
        EXPECT_EQ(w.years.nlowrep, k.nlowrep) << k.what;
        EXPECT_EQ(w.kept.ntest, k.ntest) << k.what;
    }
}

TEST(EngineChronology, TheSeriesAloneAtTheStartIsAveragedWithoutItsSingleYears) {
    const TestSet set = layout_set({{1, 80}, {6, 80}, {9, 70}});
    EngineRun r(set, 1, "single.rwl");
    r.quick();
    r.call();
    ASSERT_EQ(r.work().years.nsingle, 5);
    double m = 0.0;
    for (int i = 6; i <= 80; ++i) m += set.xdata(i, 1);
    EXPECT_NEAR(r.work().series.sermean(1), m / 75.0, 1e-5);
    double m2 = 0.0;
    for (int i = 1; i <= 75; ++i) m2 += set.xdata(i, 2);
    EXPECT_NEAR(r.work().series.sermean(2), m2 / 75.0, 1e-5);  // its own mean, all rings
}

TEST(EngineChronology, FirstChronologyIsCentredOnOneAndKeptForRetries) {
    EngineRun r(layout_set({{1, 120}, {5, 120}, {9, 110}, {12, 120}}), 1, "centre.rwl");
    r.quick();
    r.call();
    const engine::Work& w = r.work();
    const engine::Arrays& a = r.arrays();
    const int nyr = 120, nsingle = 4;
    ASSERT_EQ(w.years.nsingle, nsingle);
    // Both adjustments only shift the chronology as computed: its mean over
    // the years after the single-series start becomes 1.
    double m0 = 0.0, m = 0.0;
    for (int j = nsingle + 1; j <= nyr; ++j) {
        m0 += a.crnstd0(j, 1);
        m += w.kept.crnzero(j);
    }
    m0 /= nyr - nsingle;
    EXPECT_NEAR(m / (nyr - nsingle), 1.0, 1e-5);
    std::vector<float> zero, std0;
    for (int j = 1; j <= nyr; ++j) {
        EXPECT_NEAR(w.kept.crnzero(j), a.crnstd0(j, 1) - m0 + 1.0, 1e-5) << j;
        zero.push_back(w.kept.crnzero(j));
        std0.push_back(a.crnstd0(j, 1));
    }
    const float mean1 = w.kept.mean1;

    // A retry keeps the first pass's chronology, its counts and its mean.
    r.run.nretry = 1;
    r.rebuild_data();
    r.call();
    for (int j = 1; j <= nyr; ++j) {
        const std::size_t k = static_cast<std::size_t>(j - 1);
        ASSERT_EQ(w.kept.crnzero(j), zero[k]) << j;
        ASSERT_EQ(a.crnstd0(j, 1), std0[k]) << j;
    }
    EXPECT_EQ(w.kept.mean1, mean1);
}

TestSet stabilization_set() {
    std::vector<Layout> l;
    for (int k = 0; k < 10; ++k) l.push_back({1700 + 5 * k, 200 - 5 * k});
    return synthetic_set(l, 5);
}

TEST(EngineChronology, StabilizationMenuAsksAgainUntilAnAcceptedCode) {
    EngineRun r(stabilization_set(), 1, "stab.rwl");
    r.opt.convtest = 10.0f;
    // Not happy; menu 5 (refused), x (does not decode), -101 (more than the
    // whole length), -20; happy; and happy with the signal-free
    // stabilization at the end.
    r.call("N\n5\nx\n-101\n-20\n\n\n");
    EXPECT_EQ(r.out.splstab, -20);
    const std::string menu = " Additional spline variance stabilization?";
    EXPECT_EQ(count_of(r.transcript(), menu), 4);
    EXPECT_EQ(count_of(r.transcript(), "\n The answer must lie between -100 and 9001.\n"), 1);
    EXPECT_EQ(count_of(r.transcript(), " Happy with this spline stabilization? <Y>/N     ==> "), 3);
    // 20 percent of the 200 years.
    const std::string log = r.log();
    EXPECT_NE(log.find("\n DEFAULT AGE-DEPENDENT SPLINE VARIANCE STABILIZATION APPLIED\n"),
              std::string::npos);
    EXPECT_NE(log.find("\n *******************************************************\n\n"
                       " DEFAULT SPLINE VARIANCE STABILIZATION CHANGED TO:   -20\n\n"
                       " *******************************************************\n"),
              std::string::npos);
    EXPECT_EQ(count_of(log, "\n FIXED FILTER SPLINE VARIANCE STABILIZATION APPLIED:   40\n"), 1);
    const auto fixed = r.charts.titled("Spline Detrending of Running RBAR Stabilized Indices");
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_EQ(fixed[0]->legb.substr(0, 20), "Age-Dependent Spline");
    EXPECT_EQ(fixed[1]->legb.substr(0, 20), "Spline in Yrs:    40");
}

TEST(EngineChronology, StabilizationAnswers) {
    struct Case {
        const char* input;
        int splstab;
        int happy_asked;
        int reminders;
    };
    const std::vector<Case> cases = {
        {"\n\n", 1, 2, 0},         // accepted at once (and at the end)
        {"y\nY\n", 1, 2, 0},
        {"/\nq\n\n\n", 1, 4, 2},   // "/" is an ordinary answer here
        {"n\n\n", 0, 1, 0},        // blank menu answer: no further stabilization
    };
    for (const Case& k : cases) {
        EngineRun r(stabilization_set(), 1, "ans.rwl");
        r.opt.convtest = 10.0f;
        r.call(k.input);
        EXPECT_EQ(r.out.splstab, k.splstab) << k.input;
        EXPECT_EQ(count_of(r.transcript(), "Happy with this spline stabilization?"), k.happy_asked)
            << k.input;
        EXPECT_EQ(count_of(r.transcript(), " Y or <RET> for Yes or N for no, okay?"), k.reminders)
            << k.input;
    }
}

TEST(EngineChronology, NoSplineLeavesTheRunningRbarChronology) {
    EngineRun r(stabilization_set(), 1, "rbaronly.rwl");
    r.opt.convtest = 10.0f;
    r.opt.splstab = 0;
    r.call();
    EXPECT_EQ(count_of(r.transcript(), "Happy with"), 0);
    EXPECT_TRUE(r.charts.titled("Spline Detrending").empty());
    // crnstab column 1 as charted: the depth-stabilized chronology moved to
    // a mean of 1 over the years after the single-series start.
    const auto ch = r.charts.titled("Original Vs. Running RBAR Stabilized Standard Indices");
    ASSERT_EQ(ch.size(), 1u);
    const std::vector<float>& stab = ch[0]->series[1];
    ASSERT_EQ(stab.size(), 200u);
    double m = 0.0;
    for (int j = r.work().years.nsingle + 1; j <= 200; ++j) m += stab[static_cast<std::size_t>(j - 1)];
    EXPECT_NEAR(m / (200 - r.work().years.nsingle), 1.0, 1e-5);
    EXPECT_TRUE(r.charts.titled("RBAR Only Vs. Detrended").empty());
}

TEST(EngineChronology, WithoutRbarWindowNothingIsStabilized) {
    EngineRun r(stabilization_set(), 1, "norbar.rwl");
    r.quick();
    for (int j = 1; j <= 200; ++j) r.arrays().crnstab(j, 1) = 7.0f;
    r.call();
    EXPECT_FALSE(r.dir().exists("norbar_Std_RBAR.txt"));
    EXPECT_EQ(count_of(r.transcript(), "running rbar calculations"), 0);
    EXPECT_EQ(count_of(r.transcript(), "Happy with"), 0);
    EXPECT_EQ(count_of(r.log(), "VARIANCE STABILIZATION APPLIED"), 0);
    EXPECT_TRUE(r.charts.titled("Standard Indices Running Average Correlations").empty());
    for (int j = 1; j <= 200; ++j) ASSERT_EQ(r.arrays().crnstab(j, 1), 7.0f) << j;
}

TEST(EngineChronology, SlashAtTheStabilizationMenuEndsTheRun) {
    EngineRun r(stabilization_set(), 1, "slash.rwl");
    r.opt.convtest = 10.0f;
    EXPECT_THROW(r.call("N\n/\n"), std::runtime_error);
    EXPECT_EQ(r.stopped.status, console::kExitNormal);
    EngineRun e(stabilization_set(), 1, "eof.rwl");
    EXPECT_THROW(e.call("N\n"), std::runtime_error);  // end of input at the menu
    EXPECT_EQ(e.stopped.status, console::kExitEndOfInput);
}

TEST(EngineChronology, RbarTablesAndLabelsFollowTheCurveCode) {
    struct Case {
        int iopt, rbarwin;
        const char* table;
        const char* title;
        const char* legend;
    };
    const std::vector<Case> cases = {
        {8, 51, "r_Std_RBAR.txt", "Standard Indices Running Average Correlations",
         "Running RBAR (51 Yrs)"},
        {0, 101, "r_Raw_RBAR.txt", "Raw Data Indices Running Average Correlations",
         "Running RBAR (101 Yrs)"},
    };
    for (const Case& k : cases) {
        EngineRun r(stabilization_set(), 1, "r.rwl");
        r.general(k.iopt);
        r.opt.rbarwin = k.rbarwin;
        r.opt.splstab = 0;
        r.opt.convtest = 10.0f;
        r.call("\n");  // code 0 has become 6: no final detrending
        EXPECT_TRUE(r.dir().exists(k.table)) << k.table;
        EXPECT_TRUE(r.dir().exists("r_Ssf_RBAR.txt"));
        const auto rbar = r.charts.titled(k.title);
        ASSERT_EQ(rbar.size(), 2u) << k.title;  // RBAR, then EPS
        EXPECT_EQ(rbar[0]->lega.substr(0, std::string(k.legend).size()), k.legend);
        EXPECT_EQ(rbar[0]->legb.substr(0, 21), " Constant Sample RBAR");
        EXPECT_EQ(rbar[1]->lega.substr(0, 14), " Running EPS (");
        EXPECT_EQ(rbar[1]->ylab.substr(0, 3), "EPS");
        EXPECT_EQ(rbar[1]->ref.at(0), 0.85f);
    }
}

TEST(EngineChronology, NoRbarWindowGivesNoEpsEither) {
    // 40 years cannot hold a window of 51: runbar finds no RBAR at all, and
    // the EPS chart shows the same "no value" marker instead of numbers
    // made from it (which would lie above 1).
    EngineRun r(synthetic_set({{1900, 40}, {1900, 40}, {1903, 37}, {1905, 35}}), 1, "short.rwl");
    r.opt.convtest = 10.0f;
    r.call("\n\n");
    const auto charts = r.charts.titled("Standard Indices Running Average Correlations");
    ASSERT_EQ(charts.size(), 2u);
    const ChartCall& eps = *charts[1];
    ASSERT_EQ(eps.ylab.substr(0, 3), "EPS");
    for (int k = 0; k < 2; ++k)
        for (float v : eps.series[static_cast<std::size_t>(k)]) ASSERT_EQ(v, -99.9f);
}

TEST(EngineChronology, WithoutTweakTheChronologyIsNotRecentred) {
    EngineRun r(stabilization_set(), 1, "tweak.rwl");
    r.quick();
    r.opt.tweakmean = 'n';
    r.call();
    // The signal-free start is the second adjustment's chronology as it is,
    // only kept from going below zero.
    for (int j = 1; j <= 200; ++j)
        EXPECT_EQ(r.work().history.crnprev(j), std::max(r.work().kept.crnzero(j), 0.0f)) << j;
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// The charts of a first pass, in the order drawn, with their labels, pen
// widths and reference line; a retry draws none of them.
TEST(EngineChronology, FirstPassChartsInOrder) {
    struct Chart {
        const char* routine;
        const char* title;
        const char* ylab;
        const char* lega;
        const char* legb;
        int wida, widb, widc;
        float ref;  // every value of the reference, or its first for noref
    };
    const std::vector<Chart> standard = {
        {"plot1", "Mean Segment Length And Mean Tree Age", "Years", " Mean Segment Length",
         "Mean Approx Tree Age", 1, 1, 0, 0.0f},
        {"spaghetti", "Biweights For Standard Chronology", "Biweights",
         "Iteration:   0  hh,med,hl,min biwgts", "", 0, 0, 0, 1.0f},
        {"plot1", "Original Non-Variance Stabilized Standard Indices", "Indices", "", "", 1, 1, 2,
         1.0f},
        {"plot1", "Standard Indices Running Average Correlations", "RBAR",
         "Running RBAR (51 Yrs)", " Constant Sample RBAR", 1, 2, 2, -999.9f},
        {"plot1", "Standard Indices Running Average Correlations", "EPS",
         " Running EPS (51 Yrs)", "  Constant Sample EPS", 1, 2, 2, 0.85f},
        {"plot1", "Original Vs. Running RBAR Stabilized Standard Indices", "Indices",
         "Original STD Chronology", "Stable STD Chronology", 1, 1, 2, 1.0f},
        {"plot1", "Spline Detrending of Running RBAR Stabilized Indices", "Indices",
         "  Absolute Differences", "Age-Dependent Spline", 1, 2, 1, 0.0f},
        {"plot1", "RBAR Only Vs. Detrended RBAR Stabilized Standard Indices", "Indices",
         "RBAR Stablized STD Crn", "DETR Stablized STD Crn", 1, 1, 2, 1.0f},
    };
    std::vector<Chart> raw = standard;
    raw[1].title = "Biweights For Raw Data Chronology";
    raw[2].title = "Original Non-Variance Stabilized Raw Data Indices";
    raw[3].title = raw[4].title = "Raw Data Indices Running Average Correlations";
    raw[5] = {"plot1", "Original Vs. Running RBAR Stabilized Raw Data Indices", "Indices",
              "Original RAW Chronology", "Stable RAW Chronology", 1, 1, 2, 1.0f};
    raw[7] = {"plot1", "RBAR Only Vs. Detrended RBAR Stabilized Raw Data Indices", "Indices",
              "RBAR Stablized RAW Crn", "DETR Stablized RAW Crn", 1, 1, 2, 1.0f};

    // Series of 200, 195, ... years starting every 5 years from 1700.
    const TestSet set = stabilization_set();
    for (const auto& [iopt, expected] : {std::pair{8, standard}, std::pair{0, raw}}) {
        EngineRun r(set, 1, "order.rwl");
        r.general(iopt);
        r.opt.convtest = 10.0f;
        r.call("\n\n\n");  // happy twice; no final detrending for code 0
        ASSERT_GE(r.charts.calls.size(), expected.size()) << iopt;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const ChartCall& c = r.charts.calls[k];
            const Chart& e = expected[k];
            const std::string where = std::to_string(iopt) + ": " + e.title;
            EXPECT_EQ(c.routine, e.routine) << where;
            EXPECT_EQ(c.title, Text(60, e.title).str()) << where;
            EXPECT_EQ(c.xlab, Text(20, "Years").str()) << where;
            EXPECT_EQ(c.ylab, Text(20, e.ylab).str()) << where;
            EXPECT_EQ(c.lega, Text(36, e.lega).str()) << where;
            EXPECT_EQ(c.legb, Text(36, e.legb).str()) << where;
            EXPECT_EQ(c.n, 200) << where;
            EXPECT_EQ(c.first, 1700) << where;
            if (c.routine == "plot1") {
                EXPECT_EQ(c.wida, e.wida) << where;
                EXPECT_EQ(c.widb, e.widb) << where;
                EXPECT_EQ(c.widc, e.widc) << where;
            } else {
                EXPECT_EQ(c.nser, 4) << where;
            }
            if (e.ref == -999.9f)
                EXPECT_EQ(c.ref.at(0), e.ref) << where;
            else
                for (float v : c.ref) ASSERT_EQ(v, e.ref) << where;
        }
        // Mean segment length and mean ring number of the series in a year:
        // 1700 has the first series alone; 1712 the first three (200, 195
        // and 190 years long, at rings 13, 8 and 3).
        const ChartCall& seg = r.charts.calls[0];
        EXPECT_FLOAT_EQ(seg.series[0][0], 200.0f);
        EXPECT_FLOAT_EQ(seg.series[1][0], 1.0f);
        EXPECT_FLOAT_EQ(seg.series[0][12], 195.0f);
        EXPECT_FLOAT_EQ(seg.series[1][12], 8.0f);
        // The non-stabilized chronology is drawn against a line of ones.
        for (float v : r.charts.calls[2].series[1]) ASSERT_EQ(v, 1.0f);

        // A retry (with code 0 now 6) draws none of these.
        r.charts.calls.clear();
        r.run.nretry = 1;
        r.rebuild_data();
        r.call("\n\n\n");
        for (const std::vector<Chart>& list : {standard, raw})
            for (const Chart& e : list)
                EXPECT_TRUE(r.charts.titled(e.title).empty()) << iopt << ": " << e.title;
    }
}

}  // namespace
}  // namespace engine_test

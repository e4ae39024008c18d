// The regional-curve pass: its questions, the truncation, the warning for a
// curve that goes below zero, the per-iteration charts and the table of
// regional curves.
#include <cstdio>
#include <filesystem>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

TestSet regional_set() {
    return synthetic_set({{1800, 120}, {1810, 110}, {1830, 100}, {1805, 90}, {1840, 80},
                          {1820, 100}, {1850, 70}, {1815, 105}});
}

void regional_options(EngineRun& r) {
    r.regional(-2);
    r.opt.stiff = 10;
    r.opt.rbarwin = 0;
}

// Answers: different detrending, truncate, plot lots.
const std::string kNoNoNo = "\n\n\n";

TEST(EngineRegional, EmptyAnswersRunTheWholeCallAndWriteTheTable) {
    EngineRun r(regional_set(), 1, "rcs.rwl");
    regional_options(r);
    std::string answers;
    for (int k = 0; k < 11; ++k) answers += kNoNoNo;
    const int calls = r.run_to_end(answers);
    EXPECT_FALSE(r.out.new_regional_choice);
    EXPECT_EQ(r.work().regional.iplot, 0);
    // Every call, retries included, fits and charts the curve and asks.
    EXPECT_EQ(r.charts.count("plt1"), calls);
    EXPECT_EQ(r.charts.count("plt2"), calls);
    EXPECT_EQ(count_of(r.transcript(), "Plot lots of tree rings?  [T]rue or <[F]>alse   ==> "),
              calls);
    EXPECT_EQ(r.charts.count("plt3"), 0);
    EXPECT_EQ(r.charts.count("plt4"), 1);
    EXPECT_EQ(r.charts.count("plt5"), 1);

    // One pair for the first fit and one per iteration of the last call.
    const engine::Work& w = r.work();
    EXPECT_EQ(w.regional.ncurve, 1 + r.out.niter + (r.out.nretry == 11 ? 1 : 0));
    const auto table = lines_of(r.dir().read("rcs_RCScurves.txt"));
    ASSERT_EQ(static_cast<int>(table.size()), 1 + w.regional.nbio);
    std::string head = " Bio Year ";
    for (int p = 1; p <= w.regional.ncurve; ++p) head += "   RC     fRC   ";
    EXPECT_EQ(table[0].substr(0, head.size() - 1), head.substr(0, head.size() - 1));
    for (int k = 1; k <= w.regional.nbio; ++k) {
        const std::string& row = table[static_cast<std::size_t>(k)];
        ASSERT_EQ(static_cast<int>(row.size()), 8 * (1 + 2 * w.regional.ncurve)) << k;
        char age[16];
        std::snprintf(age, sizeof age, "%8.2f", static_cast<double>(k));
        EXPECT_EQ(row.substr(0, 8), age);
        char fit[16];
        std::snprintf(fit, sizeof fit, "%8.2f",
                      static_cast<double>(w.regional.rcstore(k, charts::rc_column(2, w.regional.ncurve))));
        EXPECT_EQ(row.substr(row.size() - 8), fit) << k;
    }
}

TEST(EngineRegional, AnyAnswerButFalseAsksForAnotherDetrending) {
    for (const std::string answer : {"n", "T", "/", "x"}) {
        EngineRun r(regional_set(), 1, "again.rwl");
        regional_options(r);
        r.call(answer + "\n");
        EXPECT_TRUE(r.out.new_regional_choice) << answer;
        EXPECT_EQ(r.charts.count("plt2"), 0) << answer;  // the series loop did not run
        EXPECT_FALSE(r.dir().exists("again_SSF_RAW_Data.txt"));
    }
    EngineRun r(regional_set(), 1, "again.rwl");
    regional_options(r);
    r.call("f\n\n\n");
    EXPECT_FALSE(r.out.new_regional_choice);
    EXPECT_EQ(r.charts.count("plt2"), 1);
}

TEST(EngineRegional, TruncationRefitsTheCurveUntilDeclined) {
    EngineRun r(regional_set(), 1, "trunc.rwl");
    regional_options(r);
    r.opt.convtest = 10.0f;
    // No other detrending, truncate at 60; again: no, truncate at 40; then
    // no, no truncation, no plots.
    r.call("\nT\n60\n\nT\n40\n\n\n\n");
    EXPECT_EQ(r.charts.titled("Initial RC and MVF fit").size(), 4u);  // 3 fits and plt2
    EXPECT_EQ(r.charts.count("plt1"), 3);
    EXPECT_EQ(r.work().regional.rctrunc, 40);
    EXPECT_EQ(count_of(r.transcript(), "Enter Biological Year beyond which not to use"), 2);
    EXPECT_EQ(count_of(r.transcript(), "Different RCS detrending?"), 3);
    // Beyond the truncation age the fitted curve is held at its value there.
    const engine::Work& w = r.work();
    const float held = w.regional.rcstore(40, charts::rc_column(2, 1));
    for (int k = 41; k <= w.regional.nbio; ++k) EXPECT_EQ(w.regional.rcstore(k, charts::rc_column(2, 1)), held);
}

TEST(EngineRegional, CurveBelowZeroWarnsOnceAndPauses) {
    // Fast-falling ring widths fitted with a straight line (regional code 4):
    // the line drops below zero at the old ages.
    TestSet set(3);
    for (int k = 0; k < 3; ++k) {
        std::vector<float> v;
        for (int t = 1; t <= 100; ++t)
            v.push_back(0.05f + 5.0f * std::exp(-static_cast<float>(t) / 8.0f) +
                        0.01f * static_cast<float>((t + k) % 4));
        set.add("FALL" + std::to_string(k), 1900 + 2 * k, v);
    }
    set.close();
    EngineRun r(set, 1, "south.rwl");
    regional_options(r);
    r.regional(4);
    r.opt.convtest = 10.0f;
    r.call("\n" + kNoNoNo);
    EXPECT_EQ(count_of(r.transcript(), "**************** WARNING ****************"), 2);
    EXPECT_EQ(count_of(r.transcript(), "    Regional Curve goes south (negative) "), 1);
    EXPECT_EQ(count_of(r.transcript(), "                    Hit RETURN to Continue"), 1);
    // The regional curve is taken as fitted: no floor raises its values.
    const engine::Work& w = r.work();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_LT(w.series.crvfirst(100, i), 0.0f) << i;
        EXPECT_EQ(w.series.floorhit(i, 2), 0) << i;
    }
}

TEST(EngineRegional, PerIterationChartsUntilNoMorePlots) {
    EngineRun r(regional_set(), 1, "plots.rwl");
    regional_options(r);
    r.opt.convtest = 10.0f;  // one iteration
    r.charts.no_more_plots = true;
    r.call("\n\nT\n");
    EXPECT_EQ(r.out.niter, 1);
    EXPECT_EQ(r.charts.titled("Iteration    1  Regional Curve MVF").size(), 1u);
    const auto series = r.charts.titled("Iteration #    1");
    ASSERT_EQ(series.size(), 1u);  // "[n]o more plots" after the first series
    EXPECT_EQ(series[0]->nser, 1);
    EXPECT_EQ(r.work().regional.iplot, 0);
}

TEST(EngineRegional, CurvesAreReadAtEachSeriesBiologicalAges) {
    TestSet set = regional_set();
    const int offsets[] = {5, 0, 12, 3, 0, 20, 7, 1};
    for (int i = 1; i <= set.NS; ++i) set.pith(i) = offsets[i - 1];
    // The regional curve of the set as fitted on its own.
    console::Vec<float> RC(console::maxyrs), fRC(console::maxyrs);
    int nbio = 0, rcshift = 0;
    stats::Cpar cpar;
    stats::RcsCode code = stats::RcsCode::age_spline;
    stats::RcurveWork wk;
    stats::rcurve(set.NS, set.xdata, RC, fRC, set.iyrs, set.pith, nbio, cpar, code, 7.0f, 0, 1, 0,
                  rcshift, 10, wk);
    ASSERT_EQ(rcshift, 0);

    EngineRun r(set, 1, "bio.rwl");
    regional_options(r);
    r.set().usepith = 1;
    r.opt.convtest = 10.0f;  // one iteration
    r.call(kNoNoNo);
    ASSERT_EQ(r.out.niter, 1);
    const engine::Work& w = r.work();
    for (int i = 1; i <= set.NS; ++i)
        for (int j = 1; j <= set.length(i); ++j)
            ASSERT_EQ(w.series.crvfirst(j, i), fRC(offsets[i - 1] + j)) << i << " " << j;

    // The iteration's regional curve is the mean of the signal-free series
    // (as written to the signal-free data file) at each biological age.
    const auto sf = read_series_file(r.dir().path() / "bio_SSF_RAW_Data.txt");
    ASSERT_EQ(static_cast<int>(sf.size()), set.NS);
    std::vector<double> sum(static_cast<std::size_t>(w.regional.nbio) + 1, 0.0);
    std::vector<int> count(static_cast<std::size_t>(w.regional.nbio) + 1, 0);
    for (int i = 1; i <= set.NS; ++i)
        for (std::size_t j = 0; j < sf[static_cast<std::size_t>(i - 1)].values.size(); ++j) {
            const std::size_t age = static_cast<std::size_t>(offsets[i - 1]) + j + 1;
            sum[age] += sf[static_cast<std::size_t>(i - 1)].values[j];
            ++count[age];
        }
    for (int k = 1; k <= w.regional.nbio; ++k) {
        if (count[static_cast<std::size_t>(k)] == 0) continue;
        EXPECT_NEAR(w.regional.rcstore(k, charts::rc_column(1, 2)),
                    sum[static_cast<std::size_t>(k)] / count[static_cast<std::size_t>(k)], 1.0e-3)
            << k;
    }
}

TEST(EngineRegional, RetryCallAsksTheQuestionsAgain) {
    EngineRun r(regional_set(), 1, "rretry.rwl");
    regional_options(r);
    r.opt.convtest = 10.0f;
    r.call(kNoNoNo);
    r.charts.calls.clear();
    const std::string before = r.transcript();
    std::filesystem::remove(r.dir().path() / "rretry_STD_RAW_Data.txt");
    r.run.nretry = 2;  // as the main program calls after a rejected iteration
    r.rebuild_data();
    r.call(kNoNoNo);
    const std::string retry = r.transcript().substr(before.size());
    EXPECT_EQ(r.charts.titled("Initial RC and MVF fit").size(), 2u);  // plt1 and plt2
    EXPECT_TRUE(r.charts.titled("Mean Segment Length").empty());
    EXPECT_EQ(count_of(retry, "Different RCS detrending?"), 1);
    EXPECT_EQ(count_of(retry, "Truncate Regional Curve?"), 1);
    EXPECT_EQ(count_of(retry, "Plot lots of tree rings?"), 1);
    EXPECT_FALSE(r.dir().exists("rretry_STD_RAW_Data.txt"));
}

TEST(EngineRegional, MeanLineCurveIsRefitForEverySeriesFromIterationFive) {
    // The regional mean line (code 6) is its own fall-back: from the fifth
    // iteration each series refits and charts it. Two series end to end keep
    // the chronology still, so a negative threshold runs all 100 iterations.
    EngineRun r(synthetic_set({{1001, 60}, {1051, 60}}), 1, "refit.rwl");
    regional_options(r);
    r.regional(6);
    r.opt.convtest = -1.0f;
    r.call(kNoNoNo);
    ASSERT_EQ(r.out.niter, 100);
    EXPECT_EQ(r.charts.count("plt1"), 1 + 96 * 2);
    EXPECT_EQ(r.charts.titled("Iteration    5  Regional Curve MVF").size(), 1u);
    EXPECT_EQ(r.charts.titled("Iteration #    5").size(), 1u);  // the second series' refit
    EXPECT_EQ(r.charts.titled("Iteration    4").size(), 0u);
    for (int k = 5; k <= 100; ++k) EXPECT_EQ(r.work().series.optser(1, k + 1), 6);
    // The store keeps its 100 pairs and says once that it is full.
    EXPECT_EQ(r.work().regional.ncurve, 100);
    EXPECT_EQ(count_of(r.transcript(), "the store of regional curves is full"), 1);
    const auto table = lines_of(r.dir().read("refit_RCScurves.txt"));
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(count_of(table[0], "   RC     fRC "), 100);
    EXPECT_EQ(table[1].size(), 8u * 201u);
}

TEST(EngineRegional, CallAfterANewChoiceRewritesTheFirstPassFilesWithoutTheFirstChart) {
    EngineRun r(regional_set(), 1, "new.rwl");
    regional_options(r);
    r.quick();
    r.call("T\n");  // ask for another detrending
    ASSERT_TRUE(r.out.new_regional_choice);
    EXPECT_TRUE(console::unit(30).is_open());  // left open holding its header
    r.charts.calls.clear();
    r.regional(4);  // the choice of the regional-curve menu
    r.rebuild_data();
    r.call(kNoNoNo);
    EXPECT_FALSE(r.out.new_regional_choice);
    EXPECT_TRUE(r.charts.titled("Mean Segment Length").empty());
    EXPECT_EQ(read_series_file(r.dir().path() / "new_STD_RAW_Data.txt").size(), 8u);
    EXPECT_EQ(r.charts.titled("Original Non-Variance Stabilized Standard Indices").size(), 1u);
}

}  // namespace
}  // namespace engine_test

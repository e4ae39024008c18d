// The end of a call: outcome lines, the final scaling, the signal-free
// stabilization and the final spline detrending, the regional-curve table
// and the summary charts.
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Each pair is a first year and a length, and all eight series end in 1949 (1800 + 150 - 1, 1840 +
// 110 - 1). The span is therefore 150 years, with series 1 alone in 1800-1804 because the next one
// starts in 1805.
TestSet eight_series() {
    return synthetic_set({{1800, 150}, {1820, 130}, {1850, 100}, {1810, 140}, {1830, 120},
                          {1805, 145}, {1815, 135}, {1840, 110}});
}

// Three series over the whole span of nyr years.
TestSet full_span(int nyr) {
    // All three series start and end together, so each year has three values and there is no thin
    // or single-series start to treat differently.
    return synthetic_set({{1001, nyr}, {1001, nyr}, {1001, nyr}}, static_cast<std::uint32_t>(nyr));
}

// Sums in double and divides the squares by n - 1, so v must hold at least two values; a single
// one would give 0/0.
void mean_sd(const std::vector<float>& v, double& m, double& sd) {
    m = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    double q = 0.0;
    for (float x : v) q += (x - m) * (x - m);
    sd = std::sqrt(q / static_cast<double>(v.size() - 1));
}

// Collects the rows after the low-replication start, 1-based: nlowrep 10 and ntest 140 would give
// rows 11 to 150. Means and spreads in this file are mostly compared over this window, so both
// sides of a comparison must use it.
std::vector<float> test_years(const Mat<float>& m, int col, const engine::Work& w) {
    std::vector<float> v;
    for (int i = w.years.nlowrep + 1; i <= w.years.nlowrep + w.kept.ntest; ++i) v.push_back(m(i, col));
    return v;
}
// The same window for a one-dimensional chronology such as crnzero, so that its spread can be set
// against that of a matrix column.
std::vector<float> test_years(const Vec<float>& x, const engine::Work& w) {
    std::vector<float> v;
    for (int i = w.years.nlowrep + 1; i <= w.years.nlowrep + w.kept.ntest; ++i) v.push_back(x(i));
    return v;
}

TEST(EngineFinal, OutcomeLinesOnConsoleAndLog) {
    EngineRun r(eight_series(), 1, "out.rwl");
    r.opt.rbarwin = 0;
    // So loose a threshold is met at iteration 1, which the assertion on niter confirms before the
    // exact text is compared.
    r.opt.convtest = 0.5f;
    r.call();
    ASSERT_EQ(r.out.niter, 1);
    // The threshold is printed with four decimals and the count right-aligned in two columns,
    // hence two blanks before the 1. The log carries the same record in capitals.
    EXPECT_NE(r.transcript().find("\n Final iteration with convergence (<0.5000 change):  1\n"),
              std::string::npos);
    EXPECT_NE(r.log().find("\n\n FINAL ITERATION WITH CONVERGENCE (<0.5000 CHANGE):  1\n"),
              std::string::npos);
}

TEST(EngineFinal, HundredIterationsGiveTheMaximumLines) {
    // Two series end to end: no year has two series, so the signal-free
    // series are the measurements and the chronology stops moving after the
    // first iteration; a negative threshold is never met.
    EngineRun r(synthetic_set({{1001, 50}, {1051, 50}}), 1, "max.rwl");
    r.opt.rbarwin = 0;
    // In the record this threshold shows as stars: -1.0000 needs seven characters and the field
    // has six, which 0.5000 just fills.
    r.opt.convtest = -1.0f;
    r.call("\n");
    ASSERT_EQ(r.out.niter, 100);
    // Reaching the limit ends the run; it does not ask for a retry with an added constant.
    EXPECT_EQ(r.out.nretry, 0);
    EXPECT_NE(r.transcript().find(
                  "\n Maximum iterations used without converging (<****** change): 100\n\n"
                  " If you are not satisfied, try a simpler (more monotonic) curve fit like a "
                  "negative\n"
                  " exponential curve, or if you were computing ratios, try computing power "
                  "transformed\n"
                  " residuals instead with the same curvefit option that did not converge. Often "
                  "works.\n"),
              std::string::npos);
    EXPECT_NE(r.log().find(
                  "\n\n MAXIMUM ITERATIONS USED WITHOUT CONVERGING (<****** CHANGE): 100\n\n"
                  " IF YOU ARE NOT SATISFIED, TRY A SIMPLER (MORE MONOTONIC) CURVE FIT LIKE A "
                  "NEGATIVE\n"),
              std::string::npos);
    // The trace has one line for each iteration, so this shows that the loop really ran 100 times
    // and did not just print that number.
    EXPECT_EQ(count_lines_starting(r.log(), " Iter "), 100);
}

// The record that follows the loop names how it ended: convergence only
// when the decision statistic really met the threshold.
TEST(EngineFinal, OutcomeLineTellsHowTheLoopEnded) {
    // Each case builds, sets up and runs its own engine, then hands it back by pointer so that its
    // console text and log can still be read by the shared checks below.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<EngineRun>()> run;
        const char* console_start;  // the outcome record on the console, up to the count
        const char* log_start;      // and in the log
    };
    const Case cases[] = {
        {"threshold met",
         [] {
             auto r = std::make_unique<EngineRun>(eight_series(), 1, "met.rwl");
             r->opt.rbarwin = 0;
             r->opt.convtest = 0.5f;
             r->call();
             return r;
         },
         " Final iteration with convergence (<0.5000 change): ",
         " FINAL ITERATION WITH CONVERGENCE (<0.5000 CHANGE): "},
        {"100 iterations",
         [] {
             auto r = std::make_unique<EngineRun>(synthetic_set({{1001, 50}, {1051, 50}}), 1,
                                                  "max.rwl");
             r->opt.rbarwin = 0;
             r->opt.convtest = -1.0f;
             r->call("\n");
             return r;
         },
         " Maximum iterations used without converging (<****** change): ",
         " MAXIMUM ITERATIONS USED WITHOUT CONVERGING (<****** CHANGE): "},
        {"give-up",
         [] {
             auto r = std::make_unique<EngineRun>(eight_series(), 1, "gave.rwl");
             r->opt.rbarwin = 0;
             // With this set the calls go on until the eleventh gives up. The threshold keeps its
             // default, which the expected records show as 0.0001.
             r->run_to_end("\n");
             return r;
         },
         " Final iteration without convergence (<0.0001 change): ",
         " FINAL ITERATION WITHOUT CONVERGENCE (<0.0001 CHANGE): "},
        {"not a number",
         [] {
             auto r = std::make_unique<EngineRun>(eight_series(), 1, "nan.rwl");
             r->opt.rbarwin = 0;
             // No statistic the guarded chronologies give is not a number,
             // but a threshold that is not one is neither met nor exceeded,
             // which ends the loop the same way.
             r->opt.convtest = std::numeric_limits<float>::quiet_NaN();
             r->call("\n");
             // EXPECT and not ASSERT, since a failing ASSERT returns without a value and this
             // lambda has to return a pointer.
             EXPECT_EQ(count_of(r->transcript(), "STATISTIC IS NOT A NUMBER"), 1);
             return r;
         },
         " Final iteration without convergence (<",
         " FINAL ITERATION WITHOUT CONVERGENCE (<"},
    };
    for (const Case& k : cases) {
        const auto r = k.run();
        char count[8];
        // Counts below 100 take two columns and 100 takes three: 1 becomes " 1", and 100 stays
        // "100".
        std::snprintf(count, sizeof count, r->out.niter < 100 ? "%2d" : "%3d", r->out.niter);
        // Gathers the lines that begin with the given text; rfind with position 0 can match only
        // at the start of a line, so the words inside a longer message do not count.
        auto record = [&](const std::string& text, const std::string& start) {
            std::vector<std::string> found;
            for (const std::string& l : lines_of(text))
                if (l.rfind(start, 0) == 0) found.push_back(l);
            return found;
        };
        const auto con = record(r->transcript(), k.console_start);
        const auto log = record(r->log(), k.log_start);
        EXPECT_EQ(con.size(), 1u) << k.name << "\n" << r->transcript();
        EXPECT_EQ(log.size(), 1u) << k.name;
        // The two size checks above do not stop the test, so this keeps con[0] and log[0] from
        // being read when empty and lets the remaining cases run.
        if (con.size() != 1 || log.size() != 1) continue;
        // The end is matched apart from the start because the starts of the not-a-number case stop
        // at "(<", which leaves open how such a threshold is printed.
        EXPECT_TRUE(con[0].ends_with(std::string("change): ") + count)) << k.name << con[0];
        EXPECT_TRUE(log[0].ends_with(std::string("CHANGE): ") + count)) << k.name << log[0];
        // No other outcome record.
        EXPECT_EQ(count_lines_starting(r->transcript(), " Final iteration ") +
                      count_lines_starting(r->transcript(), " Maximum iterations "),
                  1)
            << k.name;
        EXPECT_EQ(count_lines_starting(r->log(), " FINAL ITERATION ") +
                      count_lines_starting(r->log(), " MAXIMUM ITERATIONS "),
                  1)
            << k.name;
    }
}

TEST(EngineFinal, FinalScalingOfAFirstPassCall) {
    EngineRun r(eight_series(), 1, "scale.rwl");
    r.opt.rbarwin = 0;
    r.opt.convtest = 0.5f;
    // A marker value in both columns, set before the call and past the 150 years in use, so that a
    // write by the engine to column 1 shows up in the check further down.
    for (int j = 1; j <= 200; ++j) r.arrays().crnstab(j, 1) = r.arrays().crnstab(j, 2) = 7.0f;
    r.call();
    const engine::Work& w = r.work();
    const engine::Arrays& a = r.arrays();
    double mz, sz, m, sd;
    mean_sd(test_years(w.kept.crnzero, w), mz, sz);
    // A call that ends without retries only shifts the chronology to a mean of 1 and leaves its
    // spread alone: with mz 0.98, a value of 1.10 becomes 1.12. The mean comes from the test
    // years, but the shift applies to all 150 years.
    for (int j = 1; j <= 150; ++j)
        EXPECT_NEAR(a.crnstd(j, 1), w.kept.crnzero(j) - mz + 1.0, 2e-6) << j;
    mean_sd(test_years(a.crnssf, 1, w), m, sd);
    EXPECT_NEAR(m, 1.0, 1e-5);
    // Without a running-RBAR window nothing stabilizes, nothing asks.
    for (int j = 1; j <= 200; ++j) EXPECT_EQ(a.crnstab(j, 1), 7.0f);
    EXPECT_FALSE(r.dir().exists("scale_Ssf_RBAR.txt"));
    EXPECT_EQ(count_of(r.transcript(), "==> "), 0);
    const auto five = r.charts.titled("Robust Original & Signal Free Chronology, Iter =  1");
    ASSERT_EQ(five.size(), 1u);
    // The reference line of the chart lies at 1, the mean that the chronologies were just moved
    // to, in each of the 150 years.
    EXPECT_EQ(five[0]->ref, std::vector<float>(150, 1.0f));
}

TEST(EngineFinal, AfterTheGiveUpTheChronologiesTakeTheFirstOnesSpread) {
    EngineRun r(eight_series(), 1, "spread.rwl");
    // The window for the running RBAR keeps its default here, so the calls ask questions; forty
    // empty lines answer them with their defaults.
    const int calls = r.run_to_end(std::string(40, '\n'));
    ASSERT_EQ(calls, 11);
    const engine::Work& w = r.work();
    const engine::Arrays& a = r.arrays();
    double mz, sz, m, sd;
    // The spread of the first chronology, sz, is the target for all the comparisons below; its
    // mean mz is not needed because the results are centred on 1.
    mean_sd(test_years(w.kept.crnzero, w), mz, sz);
    mean_sd(test_years(a.crnstd, 1, w), m, sd);
    EXPECT_NEAR(m, 1.0, 1e-5);
    EXPECT_NEAR(sd, sz, 1e-5);
    // Both stabilized chronologies standardized to the first one's spread.
    for (int k = 1; k <= 2; ++k) {
        // Column 1 is the stabilized form of the standard chronology and column 2 that of the
        // signal-free one.
        mean_sd(test_years(a.crnstab, k, w), m, sd);
        EXPECT_NEAR(m, 1.0, 1e-5) << k;
        EXPECT_NEAR(sd, sz, 1e-5) << k;
    }
    // The smoothed chronologies of chart 15 come from chronologies of the
    // first one's spread too.
    for (int k = 1; k <= r.out.niter; ++k) {
        std::vector<float> v;
        // Column k of hist is the chronology of iteration k. Only the spread is compared, as the
        // columns need not have a mean of 1.
        for (int i = w.years.nlowrep + 1; i <= w.years.nlowrep + w.kept.ntest; ++i) v.push_back(w.history.hist(i, k));
        mean_sd(v, m, sd);
        EXPECT_NEAR(sd, sz, 1e-5) << k;
    }
}

TEST(EngineFinal, FinalDetrendingOfAMeanLineRun) {
    EngineRun r(full_span(250), 1, "detr.rwl");
    r.general(6);
    // Happy with both stabilizations; detrend: 9 (asked again), -30 (75
    // years), not happy, 10 years, happy.
    r.call("\n\nY\n9\n-30\nN\n10\n\n");
    const std::string menu = " Okay, enter spline detrending in years";
    // The menu comes once for each number read: 9, -30 and 10. The 9 is turned down before a fit
    // is drawn, which is why there are three menus but only two charts and two "Happy" questions.
    EXPECT_EQ(count_of(r.transcript(), menu), 3);
    EXPECT_EQ(count_of(r.transcript(), " Final RCS chronology detrending? Y/<N>"), 1);
    EXPECT_EQ(count_of(r.transcript(), " Happy with the final RCS detrending? <Y>/N"), 2);
    const auto eleven = r.charts.titled("Final Detrending of the RCS Signal Free Indices");
    ASSERT_EQ(eleven.size(), 2u);
    // A negative answer is a percentage of the span: 30 percent of 250 years is 75. A positive
    // one, like the 10 in the next chart, is the length itself.
    EXPECT_EQ(eleven[0]->legb.substr(0, 20), "Spline in Yrs:    75");
    EXPECT_EQ(eleven[1]->legb.substr(0, 20), "Spline in Yrs:    10");
    EXPECT_EQ(eleven[1]->lega.substr(0, 22), " RCS tree-ring indices");
    const auto twelve = r.charts.titled("Final Detrending of the RCS Signal Free Chronology");
    ASSERT_EQ(twelve.size(), 2u);
    // The detrended chronology is the chronology less its 10-year spline,
    // moved to the chronology's mean.
    const std::vector<float>& crn = eleven[1]->series[0];
    // Index 1 picks the second chart of each kind, the accepted 10-year fit. Chart 11 holds the
    // chronology and its spline, and the second series of chart 12 is the result of the
    // subtraction.
    const std::vector<float>& fit = eleven[1]->series[1];
    const std::vector<float>& detr = twelve[1]->series[1];
    const double m = std::accumulate(crn.begin(), crn.end(), 0.0) / 250.0;
    // Adding the mean back keeps the level: a value of 1.20 with a spline of 1.05 and a mean of
    // 1.00 gives 1.15.
    for (std::size_t j = 0; j < 250; ++j) EXPECT_NEAR(detr[j], crn[j] - fit[j] + m, 2e-5) << j;
}

TEST(EngineFinal, NoFinalDetrendingForOtherCodesOrOtherAnswers) {
    // The first two empty lines accept the stabilizations and the third line answers the
    // detrending question. An empty line takes the default N, and "n" and "/" count as a no too.
    for (const std::string input : {"\n\n\n", "\n\nn\n", "\n\n/\n"}) {
        EngineRun r(full_span(120), 1, "nodetr.rwl");
        r.general(6);
        r.call(input);
        EXPECT_TRUE(r.charts.titled("Final Detrending").empty()) << input;
    }
    EngineRun r(full_span(120), 1, "spline.rwl");
    r.call("\n\n");  // code 8: not asked
    EXPECT_EQ(count_of(r.transcript(), "Final RCS chronology detrending?"), 0);
}

TEST(EngineFinal, IterationSplineLengthFollowsTheSpan) {
    // The cases sit on both sides of each limit: 10 years up to a span of 100, 30 up to 500, 50 up
    // to 2000, and 100 beyond that.
    const std::vector<std::pair<int, const char*>> cases = {
        {100, "10-Yr"}, {101, "30-Yr"}, {500, "30-Yr"}, {501, "50-Yr"}, {2000, "50-Yr"},
        {2001, "100-Yr"}};
    for (const auto& [nyr, years] : cases) {
        EngineRun r(full_span(nyr), 1, "spl.rwl");
        r.quick();
        r.call();
        const std::string title = std::string("Signal Free Chronology Iterations: ") + years +
                                  " Splines";
        EXPECT_EQ(r.charts.titled(title).size(), 1u) << nyr;
    }
}

TEST(EngineFinal, SummaryChartsOfTheIterations) {
    EngineRun r(eight_series(), 1, "sum.rwl");
    r.opt.rbarwin = 0;
    r.opt.convtest = 0.0017f;  // met at iteration 5
    r.call();
    const int niter = r.out.niter;
    ASSERT_GE(niter, 4);
    // Without this check the loop could have ended by asking for a retry, and the charts below
    // would not describe a converged run.
    ASSERT_EQ(r.out.nretry, 0);
    char t13[64];
    std::snprintf(t13, sizeof t13, "Iteration Convergence Statistics, Iter =%3d", niter);
    const auto stats = r.charts.titled(t13);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0]->n, niter);
    EXPECT_EQ(stats[0]->first, 1);
    EXPECT_EQ(stats[0]->xlab.substr(0, 10), "Iterations");
    // The two curves are columns 3 and 4 of stathist, the weighted mean and weighted median
    // absolute differences; the unweighted ones in columns 1 and 2 are not compared here.
    EXPECT_EQ(stats[0]->series[0][0], r.work().history.stathist(1, 3));
    EXPECT_EQ(stats[0]->series[1][0], r.work().history.stathist(1, 4));

    // Differences: iteration k centred on -0.1 (niter - k).
    const auto diffs = r.charts.titled("Signal Free Chronology Iteration Differences");
    ASSERT_EQ(diffs.size(), 1u);
    ASSERT_EQ(diffs[0]->nser, niter);
    // The offsets keep the curves apart: with five iterations the first is centred on -0.4 and the
    // last on 0.
    for (int k = 1; k <= niter; ++k) {
        const auto& col = diffs[0]->series[static_cast<std::size_t>(k - 1)];
        const double m = std::accumulate(col.begin(), col.end(), 0.0) / col.size();
        EXPECT_NEAR(m, -0.1 * (niter - k), 1e-5) << k;
    }
    EXPECT_EQ(diffs[0]->ref.at(0), -999.9f);

    const auto smooth = r.charts.titled("Signal Free Chronology Iterations: 30-Yr Splines");
    ASSERT_EQ(smooth.size(), 1u);
    // One curve more than there are iterations, because the chronology before the first iteration
    // is drawn as iteration 0. The 30 years in the title follow from the span of 150.
    EXPECT_EQ(smooth[0]->nser, niter + 1);
    char legb[40];
    std::snprintf(legb, sizeof legb, "  Iteration: %3d", niter);
    EXPECT_EQ(smooth[0]->legb.substr(0, 16), legb);
    EXPECT_EQ(smooth[0]->lega.substr(0, 15), " Iteration:   0");
}

TEST(EngineFinal, ChartsOfAnIndividualCurveRunByMeanType) {
    // Type 1 is the plain mean and type 2 the robust one. Only the robust mean has biweights to
    // chart, and its name goes into the title of chart 5.
    for (int meantype : {1, 2}) {
        EngineRun r(eight_series(), 1, "mt.rwl");
        r.opt.rbarwin = 0;
        r.opt.meantype = meantype;
        r.opt.convtest = 0.5f;
        r.call();
        EXPECT_EQ(r.charts.titled("Biweights For Signal Free Chronology").size(),
                  meantype == 2 ? 1u : 0u);
        EXPECT_EQ(r.charts.count("linguine2"), 3);
        const auto lin = r.charts.titled("Original and Final Signal Free Indices");
        ASSERT_EQ(lin.size(), 1u);
        EXPECT_EQ(lin[0]->lega.substr(0, 14), "Iteration:   0");
        EXPECT_EQ(lin[0]->legb.substr(0, 14), "Iteration:   1");
        const char* five = meantype == 1 ? "Original & Signal Free Chronology, Iter =  1"
                                         : "Robust Original & Signal Free Chronology, Iter =  1";
        EXPECT_EQ(r.charts.titled(five).size(), 1u) << meantype;
    }
}

TEST(EngineFinal, RegionalTableMarksAgesWithoutValues) {
    TestSet set = synthetic_set({{1800, 120}, {1810, 110}, {1830, 100}, {1805, 90}});
    const int offsets[] = {4, 6, 9, 5};
    // The offsets must be in the set before it is handed to EngineRun. The engine's arrays count
    // from 1 and the C array from 0.
    for (int i = 1; i <= set.NS; ++i) set.pith(i) = offsets[i - 1];
    EngineRun r(set, 1, "tab.rwl");
    r.regional(-2);
    r.opt.stiff = 10;
    r.set().usepith = 1;
    r.quick();
    r.call("\n\n\n");
    const engine::Work& w = r.work();
    // The smallest offset, 4, is the shift. The highest age is the largest sum of offset and
    // length: 4 + 120 = 124, against 116, 109 and 95 for the other series.
    ASSERT_EQ(w.regional.rcshift, 4);
    ASSERT_EQ(w.regional.ncurve, 2);
    ASSERT_EQ(w.regional.nbio, 124);
    const auto table = lines_of(r.dir().read("tab_RCScurves.txt"));
    // One heading line and one line for each of the 124 ages. No series has a ring at ages 1 to 4,
    // so these rows carry the missing mark in every column, and age 5 is the first with a value.
    ASSERT_EQ(table.size(), 125u);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(table[static_cast<std::size_t>(k)].substr(8),
                  " -999.00 -999.00 -999.00 -999.00") << k;
    EXPECT_NE(table[5].substr(8, 8), " -999.00");
}

// With a running-RBAR window both chronologies end on a mean of 1 over the
// years after the single-series start, and the stabilized ones are
// standardized to the spread of the chronology each came from: the first
// chronology's (ratios after retries) or their own unstabilized one's.
TEST(EngineFinal, StabilizedChronologiesTakeTheSpreadTheyShould) {
    struct Case {
        int iresid;
        bool retries;
    };
    // All four combinations are needed, since only ratios after retries take the first
    // chronology's spread.
    for (const Case k : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
        TestSet set = eight_series();
        if (k.iresid != 0)  // narrower rings, so that residuals too need retries
            for (int j = 1; j <= set.NS; ++j)
                for (int i = 1; i <= set.length(j); ++i) set.xdata(i, j) *= 0.3f;
        EngineRun r(set, 1, "stab.rwl");
        r.opt.iresid = k.iresid;
        if (k.retries)
            r.run_to_end(std::string(60, '\n'));
        else {
            r.opt.convtest = 0.5f;  // the first iteration ends it
            r.call("\n\n");
        }
        const engine::Work& w = r.work();
        const engine::Arrays& a = r.arrays();
        // Makes sure that each case took the path it stands for: nretryend is above 0 only where
        // retries were wanted.
        ASSERT_EQ(w.history.nretryend > 0, k.retries) << k.iresid;
        ASSERT_NE(w.years.nlowrep, w.years.nsingle);  // the two kinds of mean run over different years
        double m, sd, m0, sd0;
        std::vector<float> after;
        // Series 1 is alone for five years, so this mean runs over rows 6 to 150 and not over the
        // test years used further down.
        for (int i = w.years.nsingle + 1; i <= 150; ++i) after.push_back(a.crnssf(i, 1));
        mean_sd(after, m, sd);
        EXPECT_NEAR(m, 1.0, 2e-6) << k.iresid << k.retries;
        mean_sd(test_years(w.kept.crnzero, w), m0, sd0);
        for (int col = 1; col <= 2; ++col) {
            double mu, su;
            mean_sd(test_years(col == 1 ? a.crnstd : a.crnssf, 1, w), mu, su);
            // For ratios after retries the target is the spread of crnzero; in the other three
            // cases it is that of the chronology the column was made from.
            const double target = k.iresid == 0 && k.retries ? sd0 : su;
            mean_sd(test_years(a.crnstab, col, w), m, sd);
            EXPECT_NEAR(m, 1.0, 2e-6) << k.iresid << k.retries << col;
            EXPECT_NEAR(sd, target, 2e-6) << k.iresid << k.retries << col;
        }
        // The running-RBAR chronology is first set to the level of the last
        // iteration's chronology before its clamp.
        double all = 0.0, tail = 0.0;
        for (int i = 1; i <= 150; ++i) all += w.years.crnrbar(i, 3);
        for (int i = w.years.nsingle + 1; i <= 150; ++i) tail += w.years.crnrbar(i, 3);
        // Shifting the whole series to a mean of mean0 moves its later years by the same amount.
        // With a later mean of 1.02, a mean of 1.00 over all years and mean0 0.98, the result is
        // 1.00.
        const double mb = tail / (150 - w.years.nsingle) - all / 150.0 + w.kept.mean0;
        char line[64];
        std::snprintf(line, sizeof line, "%8.4f\n", mb);
        const std::string t = r.transcript();
        // Takes the last such line, as earlier ones may stand before it in the transcript.
        const std::size_t p = t.rfind(" Orig/Stab Means1: ");
        ASSERT_NE(p, std::string::npos);
        // The label has 19 characters and the first number 8, so the second number starts at p +
        // 27; the 9 characters compared are that number and its line end.
        EXPECT_EQ(t.substr(p + 27, 9), line) << k.iresid << k.retries;
    }
}

}  // namespace
}  // namespace engine_test

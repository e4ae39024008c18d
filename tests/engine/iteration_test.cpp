// The signal-free iteration: the convergence table, the decision statistic
// and its stop rules, the retries with a constant and the give-up, and the
// signal-free series themselves.
#include <algorithm>
#include <cstdio>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

TestSet eight_series() {
    return synthetic_set({{1800, 150}, {1820, 130}, {1850, 100}, {1810, 140}, {1830, 120},
                          {1805, 145}, {1815, 135}, {1840, 110}});
}

struct TraceLine {
    int iter;
    float stat[4];
    char mark[4];
};

// The "Iter" lines of the log, in order.
std::vector<TraceLine> trace(const std::string& log) {
    std::vector<TraceLine> out;
    for (const std::string& l : lines_of(log)) {
        if (l.rfind(" Iter ", 0) != 0) continue;
        TraceLine t{};
        // " Iter " i3, "  Convergence Criteria: ", f13.8 and its mark, then
        // three f14.8 each with its mark.
        EXPECT_EQ(l.size(), 92u) << l;
        EXPECT_EQ(l.substr(9, 24), "  Convergence Criteria: ") << l;
        t.iter = std::stoi(l.substr(6, 3));
        for (int k = 0; k < 4; ++k) {
            const std::size_t p = k == 0 ? 33 : 47 + 15 * static_cast<std::size_t>(k - 1);
            const std::size_t w = k == 0 ? 13 : 14;
            t.stat[k] = std::stof(l.substr(p, w));
            t.mark[k] = l[p + w];
        }
        out.push_back(t);
    }
    return out;
}

std::string warning_line(int iter) {
    std::string s = " WARNING: CONVERGENCE TESTS ARE NOT MONOTONIC DECREASING, ITER:";
    s.resize(66, ' ');
    char n[8];
    std::snprintf(n, sizeof n, "%3d", iter);
    return s + n;
}

TEST(EngineIteration, TraceLinesShowTheStatisticsAndTheirNewMinima) {
    EngineRun r(eight_series(), 1, "trace.rwl");
    r.opt.rbarwin = 0;
    r.call();
    const std::string log = r.log();
    EXPECT_EQ(count_of(log, "\n                                    | -------- SIGNAL FREE "
                            "CONVERGENCE STATISTICS ------- |\n                                    "
                            "UW MN ABSD     UW MD ABSD     WT MN ABSD     WT MD ABSD\n"),
              1);
    const auto t = trace(log);
    // This set's weighted median rises at iteration 7: the call ends for a
    // retry with the previous chronology back and the count one lower.
    ASSERT_EQ(r.out.nretry, 1);
    ASSERT_EQ(static_cast<int>(t.size()), 7);
    EXPECT_EQ(r.out.niter, 6);
    EXPECT_NE(log.find("\n" + warning_line(7) + "\n"), std::string::npos);
    EXPECT_NE(r.transcript().find("\n" + warning_line(7) + "\n"), std::string::npos);
    EXPECT_EQ(count_of(r.transcript(), "Iter "), 0);  // the table goes to the log only
    float best[4] = {9999.0f, 9999.0f, 9999.0f, 9999.0f};
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].iter, static_cast<int>(i) + 1);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(t[i].stat[k], r.work().history.stathist(static_cast<int>(i) + 1, k + 1), 5e-9);
            const bool lower = t[i].stat[k] < best[k];
            EXPECT_EQ(t[i].mark[k], lower ? '*' : ' ') << i << " " << k;
            if (lower) best[k] = t[i].stat[k];
        }
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t[0].mark[k], '*');
    // The rejected iteration's statistic is higher than the one before it.
    EXPECT_GT(r.work().history.stathist(7, 4), r.work().history.stathist(6, 4));
}

TEST(EngineIteration, DecisionStatisticFollowsTheEntryCodeAndTheMedianTweak) {
    struct Case {
        int iopt;
        char tweakmedian;
        int column;  // of the statistic that decides from iteration 2 on
    };
    const std::vector<Case> cases = {{8, 'y', 4}, {8, 'n', 3}, {6, 'y', 2}, {6, 'n', 1},
                                     {1, 'y', 2}, {-5, 'n', 3}, {0, 'y', 2}, {2, 'n', 1}};
    for (const Case& k : cases) {
        auto run = [&](float convtest) {
            auto r = std::make_unique<EngineRun>(eight_series(), 1, "decide.rwl");
            r->opt.rbarwin = 0;
            r->general(k.iopt);
            r->opt.tweakmedian = k.tweakmedian;
            r->opt.convtest = convtest;
            r->call("\n");
            return r;
        };
        const auto first = run(0.0f);
        ASSERT_GE(first->work().history.stathist.rows(), 2);
        const float v = first->work().history.stathist(2, k.column);
        ASSERT_GT(first->work().history.stathist(1, 1), v);  // iteration 1 alone does not converge
        // A statistic equal to the threshold converges; a hair above it does not.
        const auto equal = run(v);
        EXPECT_EQ(equal->out.niter, 2) << k.iopt << k.tweakmedian;
        EXPECT_EQ(equal->out.nretry, 0);
        const auto below = run(std::nextafter(v, 0.0f));
        EXPECT_NE(below->out.niter, 2) << k.iopt << k.tweakmedian;
    }
}

TEST(EngineIteration, RetriesWithAConstantAndGivesUpAtTheEleventh) {
    EngineRun r(eight_series(), 1, "giveup.rwl");
    r.opt.rbarwin = 0;
    const int calls = r.run_to_end("\n");
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(r.out.nretry, 11);
    EXPECT_FLOAT_EQ(r.run.addconst, 1.0f);
    const std::string log = r.log();
    EXPECT_EQ(count_of(log, "| -------- SIGNAL FREE CONVERGENCE STATISTICS ------- |"), 11);
    EXPECT_EQ(count_of(log, " WARNING: CONVERGENCE TESTS ARE NOT MONOTONIC DECREASING"), 11);
    EXPECT_EQ(count_of(r.transcript(), " WARNING: CONVERGENCE TESTS ARE NOT MONOTONIC DECREASING"),
              11);
    EXPECT_NE(r.transcript().find(
                  "\n\n OKAY, ADDING A CONSTANT TO THE DATA USUALLY RESULTS IN CONVERGENCE\n"
                  " EVENTUALLY WHEN USING FLEXIBLE DATA-ADAPTIVE CURVE FITS LIKE THE\n"
                  " SPLINE OR FRIEDMAN SMOOTHER. BUT NOT THIS TIME. EVEN SO, THE FINAL\n"
                  " CONVERGENCE TRACE MAY BE CLOSE ENOUGH TO FLAT TO BE ACCEPTABLE.\n\n"
                  "  Hit return to continue ...\n"),
              std::string::npos);
    // The outcome names the last accepted iteration.
    char line[80];
    std::snprintf(line, sizeof line, " Final iteration without convergence (<0.0001 change): %2d",
                  r.out.niter);
    EXPECT_NE(r.transcript().find(line), std::string::npos);
    EXPECT_EQ(r.work().history.nretryend, 11);
    // The series files were written in the last call: values less its constant.
    const auto data = read_series_file(r.dir().path() / "giveup_STD_RAW_Data.txt");
    ASSERT_EQ(data.size(), 8u);
    EXPECT_NEAR(data[0].values[0], r.set().xdata(1, 1) - 1.0f, 6e-4);  // calendar row 1
}

TEST(EngineIteration, SignalFreeSeriesKeepTheirSingleSeriesYears) {
    // Series 1 alone covers the first ten years: there its signal-free values
    // are its measurements, not rescaled.
    const TestSet set = synthetic_set({{1001, 100}, {1011, 90}, {1011, 80}, {1020, 81}});
    EngineRun r(set, 1, "single.rwl");
    r.quick();
    r.call();
    ASSERT_EQ(r.work().years.nsingle, 10);
    const auto sf = read_series_file(r.dir().path() / "single_SSF_RAW_Data.txt");
    ASSERT_EQ(sf.size(), 4u);
    for (int i = 1; i <= 10; ++i)
        EXPECT_NEAR(sf[0].values[static_cast<std::size_t>(i - 1)], set.xdata(i, 1), 6e-4) << i;
    bool changed = false;
    for (int i = 11; i <= 100; ++i)
        changed = changed || std::fabs(sf[0].values[static_cast<std::size_t>(i - 1)] -
                                       set.xdata(i, 1)) > 0.01f;
    EXPECT_TRUE(changed);
}

TEST(EngineIteration, ResidualSignalFreeSeriesAreShiftedToZero) {
    TestSet set = eight_series();
    for (int j = 1; j <= set.NS; ++j)
        for (int i = 1; i <= set.length(j); ++i) set.xdata(i, j) *= 0.3f;
    EngineRun r(set, 1, "resid.rwl");
    r.opt.rbarwin = 0;
    r.opt.iresid = 1;
    r.opt.convtest = 10.0f;
    r.call();
    const auto sf = read_series_file(r.dir().path() / "resid_SSF_RAW_Data.txt");
    ASSERT_EQ(sf.size(), 8u);
    int at_zero = 0;
    for (const FileSeries& s : sf) {
        const float m = *std::min_element(s.values.begin(), s.values.end());
        EXPECT_GE(m, 0.0f) << s.id;
        at_zero += m == 0.0f;
    }
    EXPECT_GT(at_zero, 0);
}

TEST(EngineIteration, AYearOfAbsentRingsStaysZero) {
    // Every series has an absent ring (0) in 1870: its indices are 0 there
    // and so are the signal-free values, in both branches.
    for (int rcsmode : {0, 1}) {
        TestSet set = eight_series();
        for (int j = 1; j <= set.NS; ++j) set.xdata(1870 - set.iyrs(j, 1) + 1, j) = 0.0f;
        EngineRun r(set, 1, "zero.rwl");
        r.quick();
        if (rcsmode != 0) {
            r.regional(-2);
            r.opt.stiff = 10;
        }
        r.call("\n\n\n");
        EXPECT_EQ(r.out.nretry, 0) << rcsmode;
        const std::string file = r.dir().read("zero_SSF_RAW_Data.txt");
        EXPECT_EQ(file.find('*'), std::string::npos) << rcsmode;
        const auto sf = read_series_file(r.dir().path() / "zero_SSF_RAW_Data.txt");
        ASSERT_EQ(sf.size(), 8u);
        EXPECT_EQ(sf[0].values[70], 0.0f) << rcsmode;
    }
}

TEST(EngineIteration, TheLowReplicationStartIsHeldFromTheFirstIteration) {
    const TestSet set = synthetic_set({{1001, 200}, {1004, 197}, {1006, 195}, {1008, 193},
                                       {1010, 191}, {1011, 190}, {1030, 150}});
    EngineRun r(set, 1, "hold.rwl");
    r.opt.rbarwin = 0;
    r.opt.convtest = 0.0f;
    r.call();
    ASSERT_EQ(r.work().years.nlowrep, 10);
    ASSERT_GE(r.out.niter, 3);
    for (int k = 2; k <= r.out.niter; ++k)
        for (int i = 1; i <= 10; ++i) EXPECT_EQ(r.work().history.hist(i, k), r.work().history.hist(i, 1)) << k;
}

// The first iteration worked out from the definitions, outside the engine:
// the signal-free series of every series from the chronology the iteration
// starts from, and three of the four statistics from the two chronologies.
TEST(EngineIteration, FirstIterationFollowsTheDefinitions) {
    for (int iresid : {0, 1}) {
        const TestSet set = eight_series();  // series 1 alone in 1800-1804
        EngineRun r(set, 1, "defs.rwl");
        r.opt.rbarwin = 0;
        r.opt.convtest = 10.0f;
        r.opt.tweakmean = 'n';   // the iteration starts from the first chronology itself
        r.opt.diffspline = 'n';  // and tests the plain differences
        r.opt.tweakans = 'n';    // of every year
        r.opt.iresid = iresid;
        r.call();
        ASSERT_EQ(r.out.niter, 1);
        const engine::Work& w = r.work();
        const engine::Arrays& a = r.arrays();
        ASSERT_EQ(w.years.nsingle, 5);
        const int ify = 1800, nyr = 150;
        std::vector<double> c(nyr + 1);
        for (int i = 1; i <= nyr; ++i) c[i] = std::max(w.kept.crnzero(i), 0.0f);

        for (int j = 1; j <= set.NS; ++j) {
            const int n = set.length(j), o = set.iyrs(j, 1) - ify;
            std::vector<double> sf(n + 1);
            for (int i = 1; i <= n; ++i) {
                const double x = set.xdata(i, j), cr = c[o + i];
                const bool replicated = a.nsamp(o + i) >= 2;
                sf[i] = !replicated ? x : iresid != 0 ? x - cr : cr > 0.0 ? x / cr : x;
            }
            // Back to the level of the measurements; the series alone at
            // the start keeps its single years.
            const int from = o == 0 ? w.years.nsingle + 1 : 1;
            double ms = 0.0, mx = 0.0;
            for (int i = from; i <= n; ++i) {
                ms += sf[i];
                mx += set.xdata(i, j);
            }
            ms /= n - from + 1;
            mx /= n - from + 1;
            for (int i = from; i <= n; ++i) sf[i] = iresid != 0 ? sf[i] - ms + mx : sf[i] / ms * mx;
            if (iresid != 0) {
                const double low = *std::min_element(sf.begin() + 1, sf.end());
                if (low < 0.0)
                    for (int i = 1; i <= n; ++i) sf[i] -= low;
            }
            for (int i = 1; i <= n; ++i)
                ASSERT_NEAR(w.series.rawlast(i, j), sf[i], 2e-5 * std::max(1.0, std::fabs(sf[i])))
                    << iresid << " series " << j << " ring " << i;
        }

        int dmax = 0;
        for (int i = 1; i <= nyr; ++i) dmax = std::max(dmax, a.nsamp(i));
        double plain = 0.0, weighted = 0.0;
        std::vector<double> d;
        for (int i = 1; i <= nyr; ++i) {
            const double v = std::fabs(c[i] - w.history.hist(i, 1));
            plain += v;
            weighted += std::sqrt(static_cast<double>(a.nsamp(i)) / dmax) * v;
            d.push_back(v);
        }
        std::sort(d.begin(), d.end());
        EXPECT_NEAR(w.history.stathist(1, 1), plain / nyr, 1e-6) << iresid;
        EXPECT_NEAR(w.history.stathist(1, 2), 0.5 * (d[74] + d[75]), 1e-6) << iresid;
        EXPECT_NEAR(w.history.stathist(1, 3), weighted / nyr, 1e-6) << iresid;
        // mean0: the mean of the new chronology (nothing here below 0 to clamp).
        double mean = 0.0;
        for (int i = 1; i <= nyr; ++i) mean += w.history.hist(i, 1);
        EXPECT_NEAR(w.kept.mean0, mean / nyr, 1e-6) << iresid;
    }
}

TEST(EngineIteration, RetryIndicesTakeTheSpreadOfTheFirstPass) {
    EngineRun r(eight_series(), 1, "spread.rwl");
    r.opt.rbarwin = 0;
    r.call("\n");
    ASSERT_EQ(r.out.nretry, 1);  // this set needs a retry (see above)
    r.rebuild_data();
    r.call("\n");
    const engine::Work& w = r.work();
    for (int j = 1; j <= r.set().NS; ++j) {
        const int n = r.set().length(j), o = r.set().iyrs(j, 1) - 1800;
        double m = 0.0, mcalind = 0.0;
        for (int i = 1; i <= n; ++i) {
            m += w.series.indfinal(o + i, j);
            mcalind += w.series.indlast(i, j);
        }
        m /= n;
        mcalind /= n;
        double q = 0.0;
        for (int i = 1; i <= n; ++i) q += (w.series.indfinal(o + i, j) - m) * (w.series.indfinal(o + i, j) - m);
        EXPECT_NEAR(std::sqrt(q / (n - 1)), w.kept.indsd(j), 1e-5) << j;
        EXPECT_NEAR(m, mcalind, 1e-5) << j;  // about their own mean
    }
}

}  // namespace
}  // namespace engine_test

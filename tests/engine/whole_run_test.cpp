// Whole runs: the same results and transcript on one thread and on many,
// and a run of a real data set to its end.
#include <filesystem>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Everything a run leaves behind.
struct Outcome {
    std::string transcript, log;
    std::map<std::string, std::string> files;
    std::vector<float> crnssf, crnstab1, crnstab2;
    int niter = 0, nretry = 0, calls = 0;
};

Outcome run_with(const TestSet& set, int threads, int iopt, int rcsmode,
                 bool sized_by_call = false) {
    EngineRun r(set, threads, "par.rwl", sized_by_call);
    if (rcsmode != 0) {
        r.regional(iopt);
        r.opt.stiff = 10;
    } else {
        r.general(iopt);
    }
    Outcome o;
    o.calls = r.run_to_end(std::string(12, '\n'));
    o.transcript = r.transcript();
    o.log = r.log();
    for (const auto& e : std::filesystem::directory_iterator(r.dir().path()))
        o.files[e.path().filename().string()] = r.dir().read(e.path().filename().string());
    const int nyr = set.iyrs(set.NS + 1, 3);
    for (int j = 1; j <= nyr; ++j) {
        o.crnssf.push_back(r.arrays().crnssf(j, 1));
        o.crnstab1.push_back(r.arrays().crnstab(j, 1));
        o.crnstab2.push_back(r.arrays().crnstab(j, 2));
    }
    o.niter = r.out.niter;
    o.nretry = r.out.nretry;
    return o;
}

// Two runs of curve option iopt that must not differ in anything they leave.
void expect_same(const Outcome& a, const Outcome& b, int iopt) {
    EXPECT_EQ(a.calls, b.calls) << iopt;
    EXPECT_EQ(a.niter, b.niter) << iopt;
    EXPECT_EQ(a.nretry, b.nretry) << iopt;
    EXPECT_EQ(a.transcript, b.transcript) << iopt;
    EXPECT_EQ(a.log, b.log) << iopt;
    EXPECT_EQ(a.files, b.files) << iopt;
    EXPECT_EQ(a.crnssf, b.crnssf) << iopt;
    EXPECT_EQ(a.crnstab1, b.crnstab1) << iopt;
    EXPECT_EQ(a.crnstab2, b.crnstab2) << iopt;
}

TEST(EngineWholeRun, ArraysTheCallSizesGiveWhatFullSizeGives) {
    // Series of different lengths and pith offsets, so that the span, the
    // longest series and the oldest ring all differ.
    TestSet set = engine_workloads::large_set(40, 300, 9, 2);
    for (int j = 1; j <= set.NS; ++j) set.pith(j) = (j * 13) % 40;
    for (const auto& [iopt, rcsmode] : {std::pair{8, 0}, std::pair{-2, 1}}) {
        const Outcome full = run_with(set, 1, iopt, rcsmode);
        const Outcome sized = run_with(set, 1, iopt, rcsmode, true);
        expect_same(full, sized, iopt);
    }
    // The arrays hold the set's span, the working storage its span, its
    // series and (regional curve) its oldest ring.
    EngineRun r(set, 1, "size.rwl", true);
    r.regional(-2);
    r.opt.stiff = 10;
    r.quick();
    r.call(std::string(12, '\n'));
    const int nyr = set.iyrs(set.NS + 1, 3);
    int oldest = 0;
    for (int j = 1; j <= set.NS; ++j) oldest = std::max(oldest, set.pith(j) + set.length(j));
    EXPECT_EQ(r.work().series.xwork.rows(), nyr);
    EXPECT_EQ(r.work().series.xwork.cols(), set.NS);
    EXPECT_EQ(r.work().history.crnhist.rows(), nyr);
    EXPECT_EQ(r.arrays().nsamp.size(), nyr);
    EXPECT_EQ(r.work().series.optser.rows(), set.NS);
    EXPECT_EQ(r.work().regional.rcstore.rows(), oldest);
}

// The working storage and the arrays are kept for later sets that fit them:
// a set whose series start and end inside the years an earlier, longer set
// filled must give what it gives on fresh storage.
TEST(EngineWholeRun, ALaterSetOnTheSameStorageGivesWhatItGivesAlone) {
    const TestSet earlier = synthetic_set({{1800, 200}, {1800, 200}, {1800, 200}, {1800, 200}});
    const TestSet later = synthetic_set({{1850, 60}, {1820, 120}, {1830, 50}, {1825, 110}}, 9);
    EngineRun fresh(later);
    fresh.quick();
    fresh.call();
    EngineRun reused(earlier);
    reused.quick();
    reused.call();
    reused.set() = later;
    reused.call();

    const int nyr = later.iyrs(later.NS + 1, 3);
    for (int i = 1; i <= nyr; ++i) {
        ASSERT_EQ(reused.work().years.segmean(i), fresh.work().years.segmean(i)) << "year row " << i;
        ASSERT_EQ(reused.work().years.agemean(i), fresh.work().years.agemean(i)) << "year row " << i;
        ASSERT_EQ(reused.arrays().crnstd(i, 1), fresh.arrays().crnstd(i, 1)) << "year row " << i;
        ASSERT_EQ(reused.arrays().crnssf(i, 1), fresh.arrays().crnssf(i, 1)) << "year row " << i;
    }
    for (int j = 1; j <= later.NS; ++j)
        for (int i = 1; i <= nyr; ++i)
            ASSERT_EQ(reused.work().series.xwork(i, j), fresh.work().series.xwork(i, j))
                << "series " << j << ", year row " << i;
}

TEST(EngineWholeRun, ManyThreadsGiveWhatOneGives) {
    // Enough values for the series loops to spread over threads; a few
    // series too short for an exponential, whose messages must keep their
    // place in the transcript.
    TestSet set = engine_workloads::large_set(120, 400, 5, 3);  // some 36000 values
    for (int k = 0; k < 3; ++k) {
        std::vector<float> v;
        for (int t = 1; t <= 12; ++t)
            v.push_back(1.0f + 0.05f * static_cast<float>((t * (k + 3)) % 7));
        set.add("SHORT" + std::to_string(k), 1100 + 40 * k, v);
    }
    set.close();
    for (const auto& [iopt, rcsmode] : {std::pair{1, 0}, std::pair{8, 0}, std::pair{-2, 1}}) {
        const Outcome one = run_with(set, 1, iopt, rcsmode);
        const Outcome many = run_with(set, 8, iopt, rcsmode);
        expect_same(one, many, iopt);
        if (iopt == 1) {
            EXPECT_GE(count_of(one.transcript, "no exponential curve fit"), 3);
        }
    }
}

TEST(EngineWholeRun, Ca533RunsToItsEnd) {
    const TestSet set = read_rwl(data_file("ca533.rwl"));
    ASSERT_EQ(set.NS, 34);
    EngineRun r(set, 0, "ca533.rwl");
    const int calls = r.run_to_end(std::string(40, '\n'));
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(r.out.nretry == 0 || r.run.nretry == 11);
    const int ify = set.iyrs(set.NS + 1, 1), nyr = set.iyrs(set.NS + 1, 3);
    for (int y = 1; y <= nyr; ++y) {
        int depth = 0;
        for (int j = 1; j <= set.NS; ++j)
            depth += set.iyrs(j, 1) <= ify + y - 1 && ify + y - 1 <= set.iyrs(j, 2);
        ASSERT_EQ(r.arrays().nsamp(y), depth) << y;
        for (float v : {r.arrays().crnssf(y, 1), r.arrays().crnstab(y, 1), r.arrays().crnstab(y, 2),
                        r.arrays().crnstd0(y, 1)}) {
            ASSERT_TRUE(std::isfinite(v)) << y;
            ASSERT_GE(v, 0.0f) << y;
        }
    }
    for (const char* f : {"ca533_STD_RAW_Data.txt", "ca533_STD_RAW_Curves.txt",
                          "ca533_STD_RAW_Ratios.txt", "ca533_SSF_RAW_Data.txt",
                          "ca533_SSF_RAW_Curves.txt", "ca533_SSF_RAW_Ratios.txt"}) {
        const auto series = read_series_file(r.dir().path() / f);
        ASSERT_EQ(series.size(), 34u) << f;
        EXPECT_EQ(series[0].id, "CAM011") << f;
        EXPECT_EQ(series[0].first, set.iyrs(1, 1)) << f;
    }
    EXPECT_TRUE(r.dir().exists("ca533_Std_RBAR.txt"));
    EXPECT_TRUE(r.dir().exists("ca533_Ssf_RBAR.txt"));
    EXPECT_EQ(count_of(r.log(), "| -------- SIGNAL FREE CONVERGENCE STATISTICS ------- |"), calls);
    EXPECT_EQ(count_of(r.log(), "\n FINAL ITERATION WITH CONVERGENCE") +
                  count_of(r.log(), "\n MAXIMUM ITERATIONS USED"),
              1);
}

// The caller's series set leaves a whole call as it came: the values in
// ring order and the year table with its counts, whichever branch ran
// (the calendar rows the phases work in are the engine's own).
TEST(EngineWholeRun, TheSeriesSetLeavesACallAsItCame) {
    // Series that start after the set's first year, so that ring order and
    // calendar rows differ.
    const TestSet set =
        synthetic_set({{1800, 150}, {1820, 130}, {1835, 115}, {1850, 100}, {1810, 90}});
    struct Case {
        const char* what;
        int iopt, rcsmode, iresid;
    };
    const Case cases[] = {
        {"age-dependent spline, ratios", 8, 0, 0},
        {"age-dependent spline, residuals", 8, 0, 1},
        {"regional curve", -2, 1, 0},
    };
    auto cells = [](const auto& m) {
        return std::vector(m.data(), m.data() + static_cast<std::size_t>(m.rows()) *
                                                    static_cast<std::size_t>(m.cols()));
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EngineRun r(set, 1, "asis.rwl");
        if (k.rcsmode != 0) {
            r.regional(k.iopt);
            r.opt.stiff = 10;
        } else {
            r.general(k.iopt);
        }
        r.opt.iresid = k.iresid;
        r.call(std::string(12, '\n'));
        ASSERT_GE(r.out.niter, 1);
        EXPECT_EQ(cells(r.set().xdata), cells(set.xdata));
        EXPECT_EQ(cells(r.set().iyrs), cells(set.iyrs));
        for (int j = 1; j <= set.NS; ++j) EXPECT_EQ(r.set().iyrs(j, 3), set.length(j)) << j;
    }
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

TEST(EngineWholeRun, DegenerateSetsEndCleanly) {
    struct Case {
        const char* what;
        std::vector<Layout> layout;
    };
    const std::vector<Case> cases = {
        {"one series", {{1901, 80}}},
        {"two series end to end", {{1901, 40}, {1941, 40}}},
        {"a span of three years", {{1901, 3}, {1901, 3}}},
        {"a span shorter than the RBAR window", {{1901, 30}, {1905, 26}, {1901, 20}}},
    };
    for (const Case& k : cases) {
        for (int rcsmode : {0, 1}) {
            EngineRun r(synthetic_set(k.layout), 1, "edge.rwl");
            if (rcsmode != 0) {
                r.regional(-2);
                r.opt.stiff = 10;
            }
            ASSERT_NO_THROW(r.run_to_end(std::string(60, '\n'))) << k.what << " " << rcsmode;
            const int nyr = r.set().iyrs(r.set().NS + 1, 3);
            for (int y = 1; y <= nyr; ++y)
                for (float v : {r.arrays().crnssf(y, 1), r.arrays().crnstab(y, 1),
                                r.arrays().crnstab(y, 2)})
                    ASSERT_TRUE(std::isfinite(v)) << k.what << " " << rcsmode << " " << y;
        }
    }
}

}  // namespace
}  // namespace engine_test

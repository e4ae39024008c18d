/*
 * Checks the sorting, median, biweight and mean routines one by one and then robsum, which applies
 * them to each year of a matrix with years as rows and series as columns. The small tests compare
 * with values worked by hand; the large ones compare robsum with biwgt, mfs and qcksrt called on a
 * single year. Many comparisons are exact, down to the sign of zero, because the order in which
 * the quicksort leaves equal values decides which zero becomes the median. Several routines sort
 * their input in place, so the tests copy a sample before the call when they still need it. Bad
 * input ends in a StopRun exception or a console message, and both are compared as text.
 */
#include "stats/robust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "bench/stats1_workloads.h"
#include "console/capacity.h"
#include "console/stop.h"
#include "tests/stats/console_capture.h"

using console::Mat;
using console::Span;
using console::Vec;
using stats_test::ConsoleCapture;

namespace {

// The span refers to the vector's own storage, so a routine that sorts the span sorts the vector.
// The vector must outlive the span and must not be resized meanwhile.
Span<float> span_of(std::vector<float>& v) { return Span<float>(v.data(), static_cast<int>(v.size())); }

}  // namespace

// ------------------------------------------------------------------ qcksrt

TEST(Qcksrt, SortsLikeAnyCorrectSort) {
    stats1_workloads::Lcg g(3);
    std::vector<std::vector<float>> cases = {
        {},
        {5.0f},
        {2.0f, 1.0f},
        {7, 6, 5, 4, 3, 2, 1},            // largest part sorted by insertion alone
        {8, 7, 6, 5, 4, 3, 2, 1},         // first part that is partitioned
        {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // all equal
        {1, 9, 2, 8, 3, 7, 4, 6, 5, 5, 4, 6, 3, 7, 2, 8, 1, 9},
    };
    // The three long cases cover random order, many repeated values (0 to 16 over and over) and
    // input that is already sorted.
    std::vector<float> big(9001), saw(3001), sorted_in(2000);
    for (float& v : big) v = static_cast<float>(g.next() * 100.0 - 50.0);
    for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<float>(i % 17);
    for (std::size_t i = 0; i < sorted_in.size(); ++i) sorted_in[i] = static_cast<float>(i);
    cases.push_back(big);
    cases.push_back(saw);
    cases.push_back(sorted_in);
    // The loop takes a copy because the sort works in place and the expected result needs the same
    // unsorted values.
    for (std::vector<float> c : cases) {
        std::vector<float> expect = c;
        std::sort(expect.begin(), expect.end());
        stats::qcksrt(static_cast<int>(c.size()), span_of(c));
        EXPECT_EQ(c, expect) << "n = " << c.size();
    }
}

TEST(Qcksrt, AStackTooSmallForTheDeferredPartsStopsTheRun) {
    // 64 values need at least one deferred part: a stack of two entries
    // holds one, none at all stops with a pause.
    std::vector<float> v(64);
    // 37 has no common factor with 64, so the values are 0 to 63 once each in scattered order.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>((i * 37) % 64);
    // Deferring a part takes two entries, its two ends, so a stack of one cannot hold any.
    std::vector<int> none(1);
    try {
        stats::detail::qcksrt(64, span_of(v), Span<int>(none.data(), 1));
        FAIL() << "expected a stop";
    } catch (const console::StopRun& s) {
        EXPECT_EQ(s.message, " nstack must be made larger.");
        EXPECT_TRUE(s.pause);
    }
    // The program's own stack takes the largest array it holds, in any order.
    stats1_workloads::Lcg g(11);
    std::vector<float> big(static_cast<std::size_t>(console::maxyrs) * 3);
    for (float& x : big) x = static_cast<float>(g.next());
    std::vector<float> expect = big;
    std::sort(expect.begin(), expect.end());
    std::vector<int> stack(stats::qcksrt_stack);
    stats::detail::qcksrt(static_cast<int>(big.size()), span_of(big),
                          Span<int>(stack.data(), stats::qcksrt_stack));
    EXPECT_EQ(big, expect);
}

// The first four, 9 8 7 6, are turned round; the other six keep their places although smaller
// values are among them.
TEST(Qcksrt, OnlyTheFirstNAreSorted) {
    std::vector<float> v = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    stats::qcksrt(4, span_of(v));
    EXPECT_EQ(v, (std::vector<float>{6, 7, 8, 9, 5, 4, 3, 2, 1, 0}));
}

TEST(Qcksrt, InsertionKeepsTheOrderOfEqualElements) {
    // +0 and -0 compare equal: a short part keeps them as they came.
    std::vector<float> v = {1.0f, 0.0f, -0.0f, -1.0f};
    stats::qcksrt(4, span_of(v));
    EXPECT_EQ(v[0], -1.0f);
    // Comparing with 0.0f would accept either zero, so the sign bit is needed to tell which one
    // stands first.
    EXPECT_FALSE(std::signbit(v[1]));
    EXPECT_TRUE(std::signbit(v[2]));
    EXPECT_EQ(v[3], 1.0f);
}

// ------------------------------------------------------------------ medians

TEST(Mfs, TukeyHingesForOddAndEvenCounts) {
    struct Case {
        std::vector<float> x;
        float median, lower, upper, lo, hi;
    };
    const Case cases[] = {
        {{6, 1, 5, 2, 4, 3}, 3.5f, 2.0f, 5.0f, 1.0f, 6.0f},
        {{7, 1, 6, 2, 5, 3, 4}, 4.0f, 2.5f, 5.5f, 1.0f, 7.0f},
        {{5, 4, 3, 2, 1}, 3.0f, 2.0f, 4.0f, 1.0f, 5.0f},
        {{9}, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f},
        {{4, 2}, 3.0f, 2.0f, 4.0f, 2.0f, 4.0f},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 4.5f, 2.5f, 6.5f, 1.0f, 8.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> x = c.x;
        float med, up, low, spread, lo, hi;
        // The upper hinge comes before the lower one in the argument list. Both are floats, so a
        // swap would compile without complaint.
        stats::mfs(span_of(x), static_cast<int>(x.size()), med, up, low, spread, lo, hi);
        EXPECT_EQ(med, c.median) << "n = " << x.size();
        EXPECT_EQ(low, c.lower) << "n = " << x.size();
        EXPECT_EQ(up, c.upper) << "n = " << x.size();
        EXPECT_EQ(spread, c.upper - c.lower);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_TRUE(std::is_sorted(x.begin(), x.end()));
    }
}

TEST(Mdian1, MedianAndSortedInput) {
    std::vector<float> four = {4.0f, 1.0f, 3.0f, 2.0f};
    float m = 0.0f;
    // For an even count the median is the mean of the two middle values, here (2 + 3) / 2. The
    // caller's array is left sorted.
    stats::mdian1(span_of(four), 4, m);
    EXPECT_EQ(m, 2.5f);
    EXPECT_EQ(four, (std::vector<float>{1, 2, 3, 4}));
    std::vector<float> five = {10.0f, -1.0f, 7.0f, 3.0f, 5.0f};
    stats::mdian1(span_of(five), 5, m);
    EXPECT_EQ(m, 5.0f);
}

// The median is an input of xmad, not computed by it. The sample is passed as const, and the extra
// array gives the routine room to work without reordering the sample.
TEST(Xmad, MedianAbsoluteDeviationLeavesInputAlone) {
    struct Case {
        std::vector<float> x;
        float med, mad;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 100}, 3.0f, 1.0f},  // deviations 2 1 0 1 97
        {{1, 2, 4, 8}, 3.0f, 1.5f},       // deviations 2 1 1 5
        {{5}, 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const std::vector<float> before = c.x;
        std::vector<float> x = c.x, work(x.size());
        // A median absolute deviation cannot be negative, so -1 would reveal a result that was not
        // set.
        float mad = -1.0f;
        stats::xmad(Span<const float>(x.data(), static_cast<int>(x.size())),
                    static_cast<int>(x.size()), c.med, mad, span_of(work));
        EXPECT_EQ(mad, c.mad);
        EXPECT_EQ(x, before);
    }
}

// ------------------------------------------------------------------ biweights

TEST(Xbiwt, RejectsAFarValueAndLeavesTheInputSorted) {
    // Median 3.5, MAD 1.5; 100 lies beyond 6 and 9 MADs. Values worked by
    // hand (double) from the one-step and eleven-step definitions.
    std::vector<float> x = {5, 1, 4, 100, 2, 3};
    std::vector<float> work(6);
    float t11, s11, t1, s1;
    // The eleven-step pair comes before the one-step pair in the argument list. One step moves the
    // location from the median 3.5 to about 3.05, and the further steps bring it to 3.
    stats::xbiwt(span_of(x), 6, t11, s11, t1, s1, span_of(work));
    EXPECT_NEAR(t1, 3.0498521f, 2e-6f);
    EXPECT_NEAR(s1, 1.8494429f, 2e-6f);
    EXPECT_NEAR(t11, 3.0f, 2e-6f);  // the centre of the symmetric 1..5
    EXPECT_NEAR(s11, 1.7478449f, 2e-6f);
    EXPECT_TRUE(std::is_sorted(x.begin(), x.end()));
}

TEST(Xbiwt, FewValuesOrNoSpreadGiveMedianAndScaledMad) {
    struct Case {
        std::vector<float> x;
        float med, scale;
    };
    // The first sample is short: its deviations 0 1 1 2 97 have the median 1, and the scale is 1.5
    // times that. The second has enough values, but more than half are equal, so the MAD is 0 and
    // distances cannot be measured in MADs.
    const Case cases[] = {
        {{1, 2, 3, 4, 100}, 3.0f, 1.5f},
        {{2, 2, 2, 2, 2, 2, 2, 9}, 2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> x = c.x, work(x.size());
        float t11, s11, t1, s1;
        stats::xbiwt(span_of(x), static_cast<int>(x.size()), t11, s11, t1, s1, span_of(work));
        EXPECT_EQ(t1, c.med);
        EXPECT_EQ(t11, c.med);
        EXPECT_EQ(s1, c.scale);
        EXPECT_EQ(s11, c.scale);
    }
}

// Method 1 is the arithmetic mean with the sample standard deviation, method 2 the biweight. For 1
// to 4 the squared deviations add up to 5, divided by n - 1 = 3.
TEST(Biwgt, MethodsAndShortcuts) {
    struct Case {
        const char* what;
        std::vector<float> x;
        int method;
        float location, scale;
        double tol;
    };
    const Case cases[] = {
        {"mean of 1..4", {4, 1, 3, 2}, 1, 2.5f, std::sqrt(5.0f / 3.0f), 1e-7},
        {"one value", {7.25f}, 2, 7.25f, 0.0f, 0.0},
        {"one value, mean", {7.25f}, 1, 7.25f, 0.0f, 0.0},
        {"five values: median, 1.5 MAD", {1, 2, 3, 4, 100}, 2, 3.0f, 1.5f, 0.0},
        {"no spread: median and MAD", {1, 1, 1, 1, 1, 1, 5}, 2, 1.0f, 0.0f, 0.0},
        // Worked by hand (double): median 3.5, MAD 1.5, four passes; 100 is
        // beyond 7.5 MADs and the location settles on the centre of 1..5.
        {"biweight with a far value", {5, 100, 1, 4, 2, 3}, 2, 3.0000081f, 1.7717946f, 2e-7},
    };
    for (const Case& c : cases) {
        std::vector<float> x = c.x, work(x.size()), w(x.size(), -1.0f);
        float loc = -1.0f, sc = -1.0f;
        stats::biwgt(span_of(x), span_of(work), static_cast<int>(x.size()), c.method, loc, sc,
                     span_of(w));
        // The tolerance is relative, so a tol of 0 demands the exact location. The scale gets an
        // extra 1e-7 because a relative tolerance vanishes where the expected scale is 0.
        EXPECT_NEAR(loc, c.location, c.tol * std::fabs(c.location)) << c.what;
        EXPECT_NEAR(sc, c.scale, c.tol * std::fabs(c.scale) + 1e-7) << c.what;
    }
}

TEST(Biwgt, LargeSampleWithLittleSpreadGivesTheMad) {
    // 3000 values within a few hundred ulps of 1: the MAD (below 1.0e-4) is
    // the scale, the median the location.
    stats1_workloads::Lcg g(21);
    // One even and one odd count, since the two take their median from two middle values or from
    // one.
    for (int n : {3000, 2999}) {
        std::vector<float> x(static_cast<std::size_t>(n));
        // The factor is 2^-23, the spacing of floats just above 1, so the samples differ by whole
        // steps of that size.
        for (float& v : x) v = 1.0f + static_cast<float>(static_cast<int>(g.next() * 600) - 300) * 1.1920929e-7f;
        std::vector<float> sorted = x;
        std::sort(sorted.begin(), sorted.end());
        const int h = n / 2;
        // Indices n - h - 1 and h are 1499 and 1500 for 3000 values. For 2999 values both are
        // 1499, so half the sum is that one value and a single formula serves both counts.
        const float med = 0.5f * (sorted[static_cast<std::size_t>(n - h - 1)] + sorted[static_cast<std::size_t>(h)]);
        std::vector<float> dev(sorted.size());
        for (std::size_t i = 0; i < dev.size(); ++i) dev[i] = std::fabs(sorted[i] - med);
        std::sort(dev.begin(), dev.end());
        // In contrast to the short samples, the expected scale here is the MAD itself and not 1.5
        // times the MAD.
        const float mad = n % 2 ? dev[static_cast<std::size_t>(h)]
                                : (dev[static_cast<std::size_t>(h - 1)] + dev[static_cast<std::size_t>(h)]) * 0.5f;
        // Guards the test itself: if the data spread further, the sample would no longer exercise
        // the shortcut and the comparisons below would mean nothing.
        ASSERT_LT(mad, 1.0e-4f);
        std::vector<float> work(x.size()), w(x.size());
        float loc, sc;
        stats::biwgt(span_of(x), span_of(work), n, 2, loc, sc, span_of(w));
        EXPECT_EQ(loc, med) << n;
        EXPECT_EQ(sc, mad) << n;
        EXPECT_EQ(x, sorted);
    }
}

TEST(Biwgt, FarValueGetsWeightZeroAndSampleIsSorted) {
    std::vector<float> x = {5, 100, 1, 4, 2, 3}, work(6), w(6);
    float loc, sc;
    stats::biwgt(span_of(x), span_of(work), 6, 2, loc, sc, span_of(w));
    EXPECT_EQ(x, (std::vector<float>{1, 2, 3, 4, 5, 100}));
    // Weights follow the sorted sample, not the order of input: 100 came in second but its weight
    // is the last.
    EXPECT_EQ(w[5], 0.0f);  // the weight of 100
    for (int i = 0; i < 5; ++i) {
        // The cutoff is 7.5 * 1.5 = 11.25, so the values 1 and 5, about 2 away from the location,
        // have u near 0.178 and a weight (1 - u^2)^2 near 0.94.
        EXPECT_GT(w[i], 0.9f);
        EXPECT_LE(w[i], 1.0f);
    }
    EXPECT_NEAR(w[0], w[4], 3e-5f);  // 1 and 5 lie nearly symmetric about the location
}

TEST(Biwgt, NoValueStopsTheRun) {
    // The arrays hold one element so that the spans are valid; it is the count of 0 that causes
    // the stop.
    std::vector<float> x(1), work(1), w(1);
    float loc, sc;
    try {
        stats::biwgt(span_of(x), span_of(work), 0, 2, loc, sc, span_of(w));
        FAIL() << "expected a stop";
    } catch (const console::StopRun& s) {
        EXPECT_EQ(s.message, " fatal error in biwgt: n is zero or negative");
        EXPECT_TRUE(s.pause);
    }
}

// ------------------------------------------------------------------ robsum

namespace {

// Outputs of one robsum call, one row per year. The presets -1 and -5 are values that no result in
// these tests takes, so an untouched element can be recognised.
struct RobsumOut {
    Vec<float> mean, scale;
    Vec<int> count;
    // Columns 1 to 4 describe the weights of a year: smallest, lower hinge, median and upper
    // hinge. The largest weight is not kept.
    Mat<float> summary;
    explicit RobsumOut(int nyears)
        : mean(nyears, -1.0f), scale(nyears, -1.0f), count(nyears, -1),
          summary(nyears, 4, -5.0f) {}
};

void run_robsum(const Mat<float>& m, int method, RobsumOut& out, stats::RobsumWork& work) {
    stats::robsum(m, out.summary, m.rows(), m.cols(), out.mean.span(), out.scale.span(),
                  out.count.span(), method, work);
}

}  // namespace

TEST(Robsum, YearsOfEveryKind) {
    const float M = console::rmiss;
    // Rows are years, columns series.
    const std::vector<std::vector<float>> rows = {
        {0.7f, M, M, M, M, M, M},                      // one value
        {1.0f, 2.0f, 3.0f, 100.0f, 4.0f, M, M},        // five values: median, 1.5 MAD
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 5.0f},    // no spread
        {5.0f, 100.0f, 1.0f, M, 4.0f, 2.0f, 3.0f},     // biweight with a far value
    };
    Mat<float> m(4, 7);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 7; ++j) m(i, j) = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    const Mat<float> before = m;
    stats::RobsumWork work(1);
    RobsumOut out(4);
    run_robsum(m, 2, out, work);

    // Robsum must not sort or alter the caller's matrix. The comparison covers the bytes of all 4
    // * 7 cells, so a changed sign of zero would show as well.
    EXPECT_EQ(std::memcmp(m.data(), before.data(), sizeof(float) * 28), 0);  // matrix unchanged
    const int counts[] = {1, 5, 7, 6};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(out.count(i), counts[i - 1]) << "year " << i;
    EXPECT_EQ(out.mean(1), 0.7f);
    EXPECT_EQ(out.scale(1), 0.0f);
    EXPECT_EQ(out.mean(2), 3.0f);
    EXPECT_EQ(out.scale(2), 1.5f);
    EXPECT_EQ(out.mean(3), 1.0f);
    EXPECT_EQ(out.scale(3), 0.0f);
    EXPECT_NEAR(out.mean(4), 3.0000081f, 1e-6f);
    EXPECT_NEAR(out.scale(4), 1.7717946f, 1e-6f);
    // The first three years take a shortcut and have no biweight weights, so the four summary
    // columns are set to 1.
    for (int i = 1; i <= 3; ++i)
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(out.summary(i, c), 1.0f) << i << "," << c;
    EXPECT_EQ(out.summary(4, 1), 0.0f);  // the far value's weight
    EXPECT_GT(out.summary(4, 2), 0.9f);
    EXPECT_LE(out.summary(4, 2), out.summary(4, 3));
    EXPECT_LE(out.summary(4, 3), out.summary(4, 4));

    RobsumOut mean_out(4);
    run_robsum(m, 1, mean_out, work);
    // The plain mean gives the far value its full share: 5 + 100 + 1 + 4 + 2 + 3 = 115 over six
    // values, against about 3 from the biweight.
    EXPECT_NEAR(mean_out.mean(4), 115.0f / 6.0f, 1e-5f);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(mean_out.summary(4, c), 1.0f);
}

// The missing cell lies between valid ones, so the values have to be gathered and not just cut off
// at the first gap.
TEST(Robsum, ArithmeticMeanOfOneToFour) {
    Mat<float> m(1, 5, console::rmiss);
    m(1, 1) = 1.0f;
    m(1, 2) = 2.0f;
    m(1, 4) = 3.0f;
    m(1, 5) = 4.0f;
    stats::RobsumWork work(1);
    RobsumOut out(1);
    run_robsum(m, 1, out, work);
    EXPECT_EQ(out.mean(1), 2.5f);
    EXPECT_FLOAT_EQ(out.scale(1), std::sqrt(5.0f / 3.0f));
    EXPECT_EQ(out.count(1), 4);
}

TEST(Robsum, ParallelYearsMatchTheOneByOneRoutinesBitForBit) {
    // The benchmark workload: 1000 years x 3000 series.
    const Mat<float> m = stats1_workloads::index_matrix(1000, 3000);
    // The same work objects serve both methods, so the second round also shows that nothing left
    // from the first affects the results.
    stats::RobsumWork serial(1), parallel(16);
    for (int method : {1, 2}) {
        RobsumOut a(1000), b(1000);
        run_robsum(m, method, a, serial);
        run_robsum(m, method, b, parallel);
        // 1000 floats or ints of four bytes make 4000 bytes, and the summary with its four columns
        // 16000. Comparing bytes also separates +0 from -0, which EXPECT_EQ would not.
        EXPECT_EQ(std::memcmp(a.mean.data(), b.mean.data(), 4000), 0);
        EXPECT_EQ(std::memcmp(a.scale.data(), b.scale.data(), 4000), 0);
        EXPECT_EQ(std::memcmp(a.count.data(), b.count.data(), 4000), 0);
        EXPECT_EQ(std::memcmp(a.summary.data(), b.summary.data(), 16000), 0);

        // Every year against biwgt and mfs called on that year alone.
        std::vector<float> sample, work(3000), w(3000);
        for (int i = 1; i <= 1000; ++i) {
            sample.clear();
            for (int j = 1; j <= 3000; ++j)
                if (m(i, j) != console::rmiss) sample.push_back(m(i, j));
            const int n = static_cast<int>(sample.size());
            std::vector<float> quick = sample;
            stats::qcksrt(n, span_of(quick));
            float loc, sc;
            stats::biwgt(span_of(sample), span_of(work), n, method, loc, sc, span_of(w));
            if (method == 2) {  // the biweight's sums run over exactly this order
                // The order matters because a floating-point sum depends on the order of its
                // terms: the same values in another order could change the last bits of the mean.
                EXPECT_EQ(std::memcmp(sample.data(), quick.data(), sizeof(float) * n), 0);
            }
            EXPECT_EQ(a.count(i), n);
            EXPECT_EQ(a.mean(i), loc) << "year " << i;
            EXPECT_EQ(a.scale(i), sc) << "year " << i;
            // Years with fewer than six values take the shortcut and keep a summary of 1, so there
            // are no weights to compare.
            if (method == 2 && n >= 6) {
                float med, up, low, spread, lo, hi;
                // Sorts w in place, which does no harm because the next biweight year fills it
                // again.
                stats::mfs(span_of(w), n, med, up, low, spread, lo, hi);
                EXPECT_EQ(a.summary(i, 1), lo);
                EXPECT_EQ(a.summary(i, 2), low);
                EXPECT_EQ(a.summary(i, 3), med);
                EXPECT_EQ(a.summary(i, 4), up);
            }
        }
    }
}

TEST(Robsum, SignedZerosTakeTheMiddlePlaceTheQuicksortGivesThem) {
    // Nine zeros: the quicksort partitions them (pivot from place 2, the
    // scans meeting in the middle) into the order 9 8 7 6 2 5 4 3 1 of
    // their series, so the median, which is the year's mean (MAD 0), is
    // the zero of series 2, whatever its neighbours.
    struct Case {
        std::vector<int> negative;  // series holding -0.0, the others +0.0
        bool negative_mean;
    };
    const Case cases[] = {{{2}, true}, {{5}, false}, {{2, 5}, true}, {{1, 3, 4, 6, 7, 8, 9}, false}};
    stats::RobsumWork work(1);
    for (const Case& c : cases) {
        Mat<float> m(1, 9, 0.0f);
        for (int j : c.negative) m(1, j) = -0.0f;
        RobsumOut out(1);
        run_robsum(m, 2, out, work);
        EXPECT_EQ(out.mean(1), 0.0f);
        // EXPECT_EQ above treats both zeros as equal, so the sign is tested on its own. In the
        // last case seven of the nine zeros are negative, yet the mean is positive because series
        // 2 holds +0.
        EXPECT_EQ(std::signbit(out.mean(1)), c.negative_mean) << "-0 in series " << c.negative[0];
        EXPECT_EQ(out.scale(1), 0.0f);
    }
}

TEST(Robsum, SignedZerosInLongYearsFollowTheQuicksort) {
    // Years long enough for every fast sorting path, most of their values
    // zeros of either sign: the mean (the median, MAD 0) carries the sign
    // the quicksort gives the middle places, and biwgt leaves its sample in
    // the quicksort's order.
    for (int n : {20, 130, 301, 3000}) {
        for (int every : {2, 3, 5}) {
            std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
            for (int i = 0; i < n; ++i) {
                if (i % every == 0) x[static_cast<std::size_t>(i)] = -0.0f;
                // Comes after the choice of zeros and overwrites some of them, so about one value
                // in seven is not zero. That leaves the median and the MAD at 0 while the sort
                // still has real work to do.
                if (i % 7 == 3) x[static_cast<std::size_t>(i)] = i % 2 ? 1.5f : -2.0f;
            }
            std::vector<float> quick = x;
            stats::qcksrt(n, span_of(quick));
            const int h = n / 2;
            // With an even count two zeros are added, and the sum is -0 only if both are -0; a
            // mixed pair gives +0. Both middle places therefore decide the sign.
            const float med = 0.5f * (quick[static_cast<std::size_t>(n - h - 1)] +
                                      quick[static_cast<std::size_t>(h)]);

            Mat<float> m(1, n);
            for (int j = 1; j <= n; ++j) m(1, j) = x[static_cast<std::size_t>(j - 1)];
            stats::RobsumWork work(1);
            RobsumOut out(1);
            run_robsum(m, 2, out, work);
            EXPECT_EQ(std::signbit(out.mean(1)), std::signbit(med)) << n << " " << every;

            std::vector<float> sample = x, scratch(x.size()), w(x.size());
            float loc, sc;
            stats::biwgt(span_of(sample), span_of(scratch), n, 2, loc, sc, span_of(w));
            EXPECT_EQ(std::memcmp(sample.data(), quick.data(), sizeof(float) * x.size()), 0)
                << n << " " << every;
        }
    }
}

TEST(Biwgt, MadOfAnEvenCountIsTheMeanOfTwoSingleValues) {
    // Deviations from the median 0 are 1, 1, 1 + 2^-23 and 4: the middle two
    // are single-precision values, and so is their sum 2 + 2^-23, which
    // rounds to 2. MAD = 1, scale = 1.5 x MAD = 1.5 exactly (a MAD held in
    // double, 1 + 2^-24, would give 1.5000001).
    const float up = 1.0f + 1.1920929e-7f;
    std::vector<float> x = {up, -4.0f, 1.0f, -1.0f}, work(4), w(4);
    float loc = -1.0f, sc = -1.0f;
    stats::biwgt(span_of(x), span_of(work), 4, 2, loc, sc, span_of(w));
    EXPECT_EQ(loc, 0.0f);
    EXPECT_EQ(sc, 1.5f);

    // The same four values as one year of a matrix, since robsum must round its MAD exactly as
    // biwgt does.
    Mat<float> m(1, 4);
    m(1, 1) = up;
    m(1, 2) = -4.0f;
    m(1, 3) = 1.0f;
    m(1, 4) = -1.0f;
    stats::RobsumWork rw(1);
    RobsumOut out(1);
    run_robsum(m, 2, out, rw);
    EXPECT_EQ(out.scale(1), 1.5f);
}

TEST(Robsum, TooManySeriesStops) {
    // One column more than the capacity: 3002 series against the 3001 named in the message.
    Mat<float> m(1, console::maxser + 1, 1.0f);
    stats::RobsumWork work(1);
    RobsumOut out(1);
    ConsoleCapture cap;
    EXPECT_THROW(run_robsum(m, 2, out, work), console::StopRun);
    EXPECT_EQ(cap.text(),
              "\n"
              " Error in Sbr ROBSUM: Max number of series exceeded\n"
              " Maximum allowed:  3001     Number sent:  3002\n"
              " *** Enlarge parameter MAXNUM in Sbr ROBSUM and try again! ***\n");
}

TEST(Robsum, YearWithoutValueStops) {
    Mat<float> m(3, 2, 1.0f);
    // Just the middle year is empty, with usable years on both sides. The stop carries the message
    // of biwgt, as if that routine had been called with no values.
    m(2, 1) = m(2, 2) = console::rmiss;
    stats::RobsumWork work(1);
    RobsumOut out(3);
    try {
        run_robsum(m, 2, out, work);
        FAIL() << "expected a stop";
    } catch (const console::StopRun& s) {
        EXPECT_EQ(s.message, " fatal error in biwgt: n is zero or negative");
    }
}

// NaN and infinity are both treated as missing after the message. Year 1 keeps 2 and 2, year 2
// keeps 4 and 2, which gives the means 2 and 3 from two values each. The messages name the series
// first and appear in order of years.
TEST(Robsum, NonFiniteCellIsNamedAndLeftOut) {
    Mat<float> m(2, 3, 2.0f);
    m(2, 3) = std::numeric_limits<float>::quiet_NaN();
    m(1, 2) = std::numeric_limits<float>::infinity();
    m(2, 1) = 4.0f;
    stats::RobsumWork work(1);
    RobsumOut out(2);
    ConsoleCapture cap;
    run_robsum(m, 1, out, work);
    EXPECT_EQ(cap.text(),
              " robsum: series    2, year    1 of the set holds a value that is not a number;"
              " it is left out of the mean\n"
              " robsum: series    3, year    2 of the set holds a value that is not a number;"
              " it is left out of the mean\n");
    EXPECT_EQ(out.count(1), 2);
    EXPECT_EQ(out.mean(1), 2.0f);
    EXPECT_EQ(out.count(2), 2);
    EXPECT_EQ(out.mean(2), 3.0f);
}

TEST(Robsum, NoYearsDoesNothing) {
    Mat<float> m(1, 1, 1.0f);
    stats::RobsumWork work(1);
    RobsumOut out(1);
    // Called directly because run_robsum takes the number of years from the matrix, which has one
    // row here. The arrays have room for that year, so the presets can be seen to survive.
    stats::robsum(m, out.summary, 0, 1, out.mean.span(), out.scale.span(), out.count.span(), 2,
                  work);
    EXPECT_EQ(out.mean(1), -1.0f);
    EXPECT_EQ(out.count(1), -1);
}

// ------------------------------------------------------------------ mnsd

TEST(Mnsd, MeanAndSampleStandardDeviation) {
    struct Case {
        std::vector<float> x;
        float mean, sd;
    };
    const Case cases[] = {
        {{2, 4, 4, 4, 5, 5, 7, 9}, 5.0f, std::sqrt(32.0f / 7.0f)},
        {{3.5f}, 3.5f, 0.0f},
        {{-1, 1}, 0.0f, std::sqrt(2.0f)},
    };
    for (const Case& c : cases) {
        float mean, sd;
        stats::mnsd(Span<const float>(c.x.data(), static_cast<int>(c.x.size())),
                    static_cast<int>(c.x.size()), mean, sd);
        EXPECT_EQ(mean, c.mean);
        EXPECT_FLOAT_EQ(sd, c.sd);
    }
}

TEST(Mnsd, NoValuesGivesZerosAndSaysSo) {
    ConsoleCapture cap;
    // Preset to 1, so the zeros below must have been written by the call and are not left from
    // before.
    float mean = 1.0f, sd = 1.0f;
    stats::mnsd(Span<const float>(), 0, mean, sd);
    EXPECT_EQ(mean, 0.0f);
    EXPECT_EQ(sd, 0.0f);
    // The search covers just this part of the message, so the surrounding text may change without
    // breaking the test.
    EXPECT_NE(cap.text().find("mnsd: no values"), std::string::npos);
}

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "bench/index_sets.h"
#include "console/arrays.h"
#include "console/units.h"
#include "stats/spectrum.h"

using console::Mat;
using console::Span;
using console::Vec;

namespace {

struct Spectrum {
    Vec<float> stat{2}, acv, freq, spec;
    int ier = -1;
};

Spectrum spectrum_of(Vec<float>& x, int m, std::vector<int> iopt = {}, std::vector<float> rpar = {}) {
    if (iopt.empty()) iopt = {0, x.size(), 1, m, 0, 0};
    if (rpar.empty()) rpar = {1.0f, 0.0f};
    Spectrum s;
    s.acv.resize(std::max(m, 1), -5.0f);
    s.freq.resize(std::max(m + 1, 1), -5.0f);
    s.spec.resize(std::max(m + 1, 1), -5.0f);
    s.stat.fill(-5.0f);
    stats::ftfreq(x.span(), Span<const int>(iopt.data(), 6), Span<const float>(rpar.data(), 2),
                  s.stat.span(), s.acv.span(), s.freq.span(), s.spec.span(), s.ier);
    return s;
}

Vec<float> vec(std::initializer_list<float> v) {
    Vec<float> out(static_cast<int>(v.size()));
    int i = 1;
    for (float f : v) out(i++) = f;
    return out;
}

Vec<float> white_noise(int n, std::uint64_t seed) {
    testsets::Rng rng(seed);
    Vec<float> x(n);
    for (int i = 1; i <= n; ++i) x(i) = static_cast<float>(rng.normal());
    return x;
}

Vec<float> ar1(int n, double phi, std::uint64_t seed) {
    testsets::Rng rng(seed);
    Vec<float> x(n);
    double v = 0.0;
    for (int i = -100; i <= n; ++i) {  // a burn-in forgets the start
        v = phi * v + rng.normal();
        if (i >= 1) x(i) = static_cast<float>(v);
    }
    return x;
}

}  // namespace

// 1, 2, 3, 4 with M = 3, worked by hand: mean 2.5, variance 1.25; lag sums
// 1.25, -1.5, -2.25 over 4, corrected by 4/3, 4/2, 4/1; raw estimates
// (2/pi)(0.625 + c1 cos(pi k/3) + c2 cos(2 pi k/3) + c3 cos(pi k)/2) =
// -0.530516, 1.485446, -0.212207, 0.371362; then Hamming weights.
TEST(Ftfreq, HandWorkedSpectrumOfFourValues) {
    Vec<float> x = vec({1, 2, 3, 4});
    const Spectrum s = spectrum_of(x, 3);
    ASSERT_EQ(s.ier, 0);
    EXPECT_FLOAT_EQ(s.stat(1), 2.5f);
    EXPECT_FLOAT_EQ(s.stat(2), 1.25f);
    const float acv[] = {0.4166667f, -0.75f, -2.25f};
    const float freq[] = {0.0f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f};
    const float spec[] = {0.3968263f, 0.6313146f, 0.3124742f, 0.1029202f};
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(s.acv(k), acv[k - 1], 1e-6f);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_FLOAT_EQ(s.freq(k), freq[k - 1]);
        EXPECT_NEAR(s.spec(k), spec[k - 1], 1e-6f);
    }
    const float centred[] = {-1.5f, -0.5f, 0.5f, 1.5f};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(x(i), centred[i - 1]);  // mean removed in place
}

// White noise of variance 1: c(0) = 1 and every other autocovariance near
// 0, so every density is near (2/pi) x c(0)/2 = 1/pi; the last frequency is
// the Nyquist frequency 0.5 / dt.
TEST(Ftfreq, WhiteNoiseHasDensityOneOverPi) {
    Vec<float> x = white_noise(100000, 42);
    const int m = 30;
    const Spectrum s = spectrum_of(x, m);
    ASSERT_EQ(s.ier, 0);
    EXPECT_NEAR(s.stat(2), 1.0f, 0.01f);
    for (int k = 1; k <= m + 1; ++k)
        EXPECT_NEAR(s.spec(k), 1.0 / std::numbers::pi, 0.03) << "frequency " << s.freq(k);
    EXPECT_EQ(s.freq(m + 1), 0.5f);

    Vec<float> y = white_noise(2000, 43);
    const std::vector<int> iopt{0, 2000, 1, 20, 0, 0};
    const Spectrum half = spectrum_of(y, 20, iopt, {0.5f, 0.0f});
    EXPECT_EQ(half.freq(21), 1.0f);  // Nyquist of dt 0.5
}

// An AR(1) series with coefficient 0.6 has its power at the low
// frequencies: the density at 0 well above the one at 0.5.
TEST(Ftfreq, RedNoiseRisesTowardsLowFrequencies) {
    Vec<float> x = ar1(5000, 0.6, 9);
    const Spectrum s = spectrum_of(x, 30);
    ASSERT_EQ(s.ier, 0);
    // Theory: f(w) = (1/pi) sigma^2 / (1 - 2 phi cos w + phi^2): 6.25/pi at 0, 0.39/pi at pi.
    EXPECT_NEAR(s.spec(1), 6.25 / std::numbers::pi, 0.5);
    EXPECT_NEAR(s.spec(31), 1.0 / 2.56 / std::numbers::pi, 0.05);
}

TEST(Ftfreq, RefusedArgumentsComputeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int n, m;
        std::vector<int> iopt;
        std::vector<float> rpar;
        bool with_nan;
        int ier;
    } cases[] = {
        {3, 3, {0, 3, 1, 3, 0, 0}, {1, 0}, false, 129},      // fewer than 4 values
        {10, 10, {0, 10, 1, 10, 0, 0}, {1, 0}, false, 129},  // M not below n
        {10, 2, {0, 10, 1, 2, 0, 0}, {1, 0}, false, 129},    // M below 3
        {10, 3, {0, 10, 1, 3, 0, 0}, {0, 0}, false, 130},    // dt 0
        {10, 3, {0, 10, 1, 3, 1, 0}, {1, 1}, false, 130},    // prewhitening coefficient 1
        {10, 3, {0, 10, 1, 3, 1, 0}, {1, 0.5f}, false, 131}, // prewhitening not offered
        {10, 3, {1, 10, 1, 3, 0, 0}, {1, 0}, false, 131},
        {10, 3, {0, 10, -1, 3, 0, 0}, {1, 0}, false, 131},
        {10, 3, {0, 10, 1, 3, 0, 1}, {1, 0}, false, 131},
        {10, 3, {0, 10, 1, 3, 0, 0}, {1, 0}, true, 132},     // a value not a number
        {10, 3, {0, 10, 1, 3, 0, 0}, {1, 0}, false, 0},      // M = 3 is accepted
    };
    for (const auto& c : cases) {
        Vec<float> x(c.n);
        for (int i = 1; i <= c.n; ++i) x(i) = static_cast<float>(i * i % 7);
        if (c.with_nan) x(4) = nan;
        const Vec<float> before = x;
        const Spectrum s = spectrum_of(x, c.m, c.iopt, c.rpar);
        EXPECT_EQ(s.ier, c.ier) << "n " << c.n << " M " << c.m;
        if (c.ier != 0) {
            EXPECT_EQ(s.stat(1), -5.0f);
            EXPECT_EQ(s.spec(1), -5.0f);
            for (int i = 1; i <= c.n; ++i) {
                if (c.with_nan && i == 4) continue;
                EXPECT_EQ(x(i), before(i));
            }
        }
    }
}

// ftauto on 1, 2, 3, 4: acf(1) = 0.3125 / 1.25 = 0.25, acf(2) = -0.375 /
// 1.25 = -0.3, pacf(2) = (acf(2) - acf(1)^2) / (1 - acf(1)^2).
TEST(Ftauto, HandWorkedAutocorrelationsAndPartials) {
    const Vec<float> x = vec({1, 2, 3, 4});
    float mean = 0, var = 0;
    Vec<float> acv(3), acf(3), pacf(3), work(3);
    EXPECT_TRUE(stats::ftauto(x.span(), 4, 3, 2, 7, mean, var, acv.span(), acf.span(),
                              pacf.span(), work.span()));
    EXPECT_FLOAT_EQ(mean, 2.5f);
    EXPECT_FLOAT_EQ(var, 1.25f);
    EXPECT_FLOAT_EQ(acv(1), 0.3125f);
    EXPECT_FLOAT_EQ(acv(2), -0.375f);
    EXPECT_FLOAT_EQ(acf(1), 0.25f);
    EXPECT_FLOAT_EQ(acf(2), -0.3f);
    EXPECT_FLOAT_EQ(pacf(1), 0.25f);
    EXPECT_NEAR(pacf(2), (-0.3 - 0.0625) / 0.9375, 1e-6);

    // An even code takes the mean as given: about 0 the lag-1 sum is 2 + 6 + 12.
    float zero = 0;
    EXPECT_TRUE(stats::ftauto(x.span(), 4, 1, 0, 2, zero, var, acv.span(), {}, {}, {}));
    EXPECT_FLOAT_EQ(acv(1), 20.0f / 4.0f);
}

// The partial autocorrelations of an AR(1) series: its coefficient at lag
// 1, about 0 beyond.
TEST(Ftauto, PartialAutocorrelationsOfAr1) {
    const Vec<float> x = ar1(20000, 0.6, 17);
    float mean = 0, var = 0;
    Vec<float> acv(5), acf(5), pacf(5), work(5);
    EXPECT_TRUE(stats::ftauto(x.span(), x.size(), 5, 5, 7, mean, var, acv.span(), acf.span(),
                              pacf.span(), work.span()));
    EXPECT_NEAR(pacf(1), 0.6, 0.02);
    for (int k = 2; k <= 5; ++k) EXPECT_NEAR(pacf(k), 0.0, 0.03) << "lag " << k;
}

TEST(Ftauto, ConstantSeriesHasNoAutocorrelation) {
    const Vec<float> x(6, 3.0f);
    float mean = 0, var = 0;
    Vec<float> acv(2), acf(2, 9.0f), pacf(2, 9.0f), work(2);
    EXPECT_FALSE(stats::ftauto(x.span(), 6, 2, 2, 7, mean, var, acv.span(), acf.span(),
                               pacf.span(), work.span()));
    EXPECT_EQ(var, 0.0f);
    EXPECT_EQ(acf(1), 0.0f);
    EXPECT_EQ(pacf(2), 0.0f);
}

TEST(Tabit, TabSeparatedHeadingAndRows) {
    Mat<float> t(3, 6, 0.0f);
    for (int i = 1; i <= 3; ++i)
        for (int c = 1; c <= 6; ++c) t(i, c) = 0.125f * static_cast<float>(i) + c;
    const test_support::TempDir dir;  // tests run as parallel processes
    const std::string name = "tabit.txt";
    ASSERT_TRUE(console::unit(12).open_unknown(name));
    stats::tabit(t, 2, 6, 7, 12);
    console::unit(12).close(true);
    std::ifstream f(name);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(),
              " ncnt\t     freq\t power# 1\t  dens# 1\t  null# 1\t95% cl# 1\t power# 2\n"
              "    7\t  1.12500\t  2.12500\t  3.12500\t  4.12500\t  5.12500\t  6.12500\n"
              "    8\t  1.25000\t  2.25000\t  3.25000\t  4.25000\t  5.25000\t  6.25000\n");
}

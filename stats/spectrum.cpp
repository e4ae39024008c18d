/*
 * Estimates a series' spectrum from its autocovariances and writes tables of results. ftfreq
 * checks its options, then calls ftauto twice: first for mean and variance, then, with the series
 * centred in place, for the lagged products. Those are rescaled, cosine-transformed in blocks and
 * smoothed inside the output array. tabit is independent of both and formats a finished matrix row
 * by row.
 */
#include "stats/spectrum.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <string>

#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"

namespace stats {

namespace {

// Lags whose cosines are formed together for one frequency.
constexpr int kCosineBlock = 1000;

const console::Format kRowNumber = console::Format::parse("(i5)");
const console::Format kValue = console::Format::parse("(f9.5)");
const console::Format kLabel = console::Format::parse("(a,i2)");
const console::Format kLine = console::Format::parse("(a)");
// Labels of the four columns of each further group of tabit's table.
constexpr const char* kGroupLabels[4] = {" power#", "  dens#", "  null#", "95% cl#"};

}  // namespace

bool ftauto(console::Span<const float> x, int n, int lags, int pacf_lags, int code, float& mean,
            float& variance, console::Span<float> acv, console::Span<float> acf,
            console::Span<float> pacf, console::Span<float> work) {
    assert(n >= 1 && n <= x.size());
    // Held in double for the later sums, so an odd code uses the unrounded mean while the caller
    // receives it rounded.
    double mu = mean;
    if (code % 2 != 0) {
        double sum = 0.0;
        for (int t = 1; t <= n; ++t) sum += x(t);
        mu = sum / n;
        double sq = 0.0;
        for (int t = 1; t <= n; ++t) {
            const double d = x(t) - mu;
            sq += d * d;
        }
        mean = static_cast<float>(mu);
        variance = static_cast<float>(sq / n);
    }
    // The thresholds accumulate and an odd code adds the mean: 5 gives mean, variance, acv and
    // acf, while 4 gives acv and acf from a variance the caller must supply.
    if (code < 2) return true;

    assert(lags < n && lags <= acv.size());
    for (int k = 1; k <= lags; ++k) {
        double sum = 0.0;
        for (int t = 1; t <= n - k; ++t) sum += (x(t + k) - mu) * (x(t) - mu);
        acv(k) = static_cast<float>(sum / n);
    }
    if (code < 4) return true;

    assert(lags <= acf.size());
    const bool defined = variance > 0.0f;
    for (int k = 1; k <= lags; ++k)
        acf(k) = defined ? static_cast<float>(static_cast<double>(acv(k)) / variance) : 0.0f;
    if (code < 6 || pacf_lags < 1) return defined;

    assert(pacf_lags <= lags && pacf_lags <= pacf.size() && pacf_lags <= work.size());
    // Filled first so that the early exits below, including the break in the recursion, leave
    // zeros in the lags not reached.
    pacf.sub(1, pacf_lags).fill(0.0f);
    if (!defined) return false;
    // Durbin-Levinson: phi(1..k) the coefficients of the best predictor of
    // order k, updated in place; pacf(k) = phi(k).
    console::Span<float> phi = work;
    phi(1) = acf(1);
    pacf(1) = acf(1);
    for (int k = 2; k <= pacf_lags; ++k) {
        double num = acf(k);
        double den = 1.0;
        for (int j = 1; j <= k - 1; ++j) {
            num -= static_cast<double>(phi(j)) * acf(k - j);
            den -= static_cast<double>(phi(j)) * acf(j);
        }
        if (!(den > 0.0)) break;  // the lower lags predict the series exactly
        const double pkk = num / den;
        // Each pass updates coefficients j and k - j from copies of both old values, so half the
        // range suffices. For k = 4, j = 1 handles 1 and 3, and j = 2 is its own partner and is
        // written once.
        for (int j = 1; j <= k / 2; ++j) {
            const double a = phi(j);
            const double b = phi(k - j);
            phi(j) = static_cast<float>(a - pkk * b);
            if (j != k - j) phi(k - j) = static_cast<float>(b - pkk * a);
        }
        phi(k) = static_cast<float>(pkk);
        pacf(k) = phi(k);
    }
    return true;
}

void ftfreq(console::Span<float> x, console::Span<const int> iopt, console::Span<const float> rpar,
            console::Span<float> stat, console::Span<float> acv, console::Span<float> freq,
            console::Span<float> spec, int& ier) {
    const int n = iopt(2);
    const int m = iopt(4);
    const float dt = rpar(1);
    const bool prewhiten = iopt(5) != 0;
    if (n < 4 || m >= n || m < 3) {
        ier = ftfreq_bad_size;
        return;
    }
    // Written as negated comparisons so that NaN is rejected as well.
    if (!(dt > 0.0f) || (prewhiten && !(rpar(2) > -1.0f && rpar(2) < 1.0f))) {
        ier = ftfreq_bad_param;
        return;
    }
    if (iopt(1) != 0 || iopt(3) < 0 || prewhiten || iopt(6) != 0) {
        ier = ftfreq_unsupported;
        return;
    }
    assert(n <= x.size() && stat.size() >= 2 && m <= acv.size() && m + 1 <= freq.size() &&
           m + 1 <= spec.size());

    float mean = 0.0f, var = 0.0f;
    (void)ftauto(x, n, 0, 0, 1, mean, var, {}, {}, {}, {});
    if (!std::isfinite(mean) || !std::isfinite(var)) {
        ier = ftfreq_not_finite;
        return;
    }
    ier = 0;
    stat(1) = mean;
    stat(2) = var;
    for (int i = 1; i <= n; ++i) x(i) -= mean;
    // The series is already centred, so the even code takes this zero as the mean and leaves var
    // alone; the variance was stored in stat(2) before.
    float zero = 0.0f;
    (void)ftauto(x, n, m, 0, 2, zero, var, acv, {}, {}, {});
    // ftauto divides by n although lag j has only n - j products; with n = 100 and j = 20 the
    // factor is 1.25. M < n keeps the divisor positive.
    for (int j = 1; j <= m; ++j)
        acv(j) = static_cast<float>(static_cast<double>(acv(j)) * n / (n - j));

    const double c0 = stat(2);
    const double cm = acv(m);
    const double scale = 2.0 * dt / std::numbers::pi;
    std::array<double, kCosineBlock> cosines{};
    for (int k = 0; k <= m; ++k) {
        freq(k + 1) = static_cast<float>(k) / (2.0f * static_cast<float>(m) * dt);
        double sum = 0.5 * c0;
        for (int j0 = 1; j0 <= m - 1; j0 += kCosineBlock) {
            const int len = std::min(kCosineBlock, m - j0);
            // cos(pi j k / M) from j k reduced modulo 2 M, exact in integers.
            for (int q = 0; q < len; ++q) {
                // The product is widened because lag times frequency index can exceed int for
                // large M. For M = 10, j = 7, k = 9, 63 reduces to 3 and the angle to 0.3 pi.
                const long long jk = static_cast<long long>(j0 + q) * k % (2LL * m);
                cosines[static_cast<std::size_t>(q)] =
                    std::cos(std::numbers::pi * static_cast<double>(jk) / m);
            }
            for (int q = 0; q < len; ++q)
                sum += static_cast<double>(acv(j0 + q)) * cosines[static_cast<std::size_t>(q)];
        }
        sum += 0.5 * cm * (k % 2 == 0 ? 1.0 : -1.0);
        spec(k + 1) = static_cast<float>(scale * sum);
    }
    // Hamming weights over the raw estimates, in place.
    float before = spec(1);
    // At either end the neighbour beyond the range mirrors the one inside, so its 0.23 is added to
    // make 0.46. The weights add up to 1 at each frequency, so a flat spectrum stays flat.
    spec(1) = 0.54f * spec(1) + 0.46f * spec(2);
    for (int k = 1; k <= m - 1; ++k) {
        // Saved before the overwrite, because the next frequency needs the unsmoothed left
        // neighbour.
        const float raw = spec(k + 1);
        spec(k + 1) = 0.23f * before + 0.54f * raw + 0.23f * spec(k + 2);
        before = raw;
    }
    spec(m + 1) = 0.46f * before + 0.54f * spec(m + 1);
}

void tabit(const console::Mat<float>& table, int rows, int columns, int first_row, int unit) {
    assert(rows <= table.rows() && columns <= table.cols());
    auto put = [&](const std::string& line) {
        if (console::write(unit, kLine, {line}) != console::WriteStatus::ok)
            console::stop("Error in tabit: the table could not be written to unit " +
                          std::to_string(unit) + " (" + console::unit(unit).name() + ")");
    };
    std::string line = " ncnt";
    std::string field;
    if (columns >= 1) line += "\t     freq";
    // Column 6 opens the second group: (6 - 2) % 4 = 0 selects the power label and (6 - 2) / 4 + 1
    // numbers it 2.
    for (int c = 2; c <= columns; ++c) {
        (void)console::write_string(field, kLabel, {kGroupLabels[(c - 2) % 4], (c - 2) / 4 + 1});
        line += '\t';
        line += field;
    }
    put(line);
    for (int i = 1; i <= rows; ++i) {
        (void)console::write_string(line, kRowNumber, {first_row + i - 1});
        for (int c = 1; c <= columns; ++c) {
            (void)console::write_string(field, kValue, {table(i, c)});
            line += '\t';
            line += field;
        }
        put(line);
    }
}

}  // namespace stats

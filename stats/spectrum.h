// Power spectrum of one series by the Blackman-Tukey method: mean removal,
// autocovariances up to a maximum lag M, a cosine transform of them and
// smoothing with Hamming weights (ftfreq), the autocovariances and related
// statistics it rests on (ftauto), and a text table of spectral results
// (tabit). Sums run in double precision; results are single precision.
#pragma once

#include "console/arrays.h"

namespace stats {

// Error codes of ftfreq.
inline constexpr int ftfreq_bad_size = 129;    // n < 4, M >= n or M < 3
inline constexpr int ftfreq_bad_param = 130;   // dt <= 0, or a prewhitening coefficient outside (-1, 1)
inline constexpr int ftfreq_unsupported = 131; // an option this program does not offer (below)
inline constexpr int ftfreq_not_finite = 132;  // a value of x that is not a finite number

// Blackman-Tukey spectrum of x(1..n).
//   iopt(1..6): (0, n, 1, M, 0, 0) is the one option set computed: iopt(2) n
//     values (4 or more), iopt(4) M the maximum lag and number of frequency
//     intervals (3 <= M < n). Other values of iopt(1), a negative iopt(3), a
//     nonzero iopt(5) (prewhitening) or iopt(6) (keeping the mean) return
//     ftfreq_unsupported.
//   rpar(1) dt the sampling interval (> 0); rpar(2) the prewhitening
//     coefficient, checked only when iopt(5) asks for prewhitening.
// Results: stat(1) the mean, stat(2) the variance (divisor n) = c(0);
// acv(1..M) the autocovariances of lags 1..M with the bias correction
// n / (n - j); freq(k+1) = k / (2 M dt) and spec(k+1) the Hamming-smoothed
// density of the raw estimate
//   s(k) = (2 dt / pi) (c(0) / 2 + sum j=1..M-1 of c(j) cos(pi j k / M)
//          + c(M) cos(pi k) / 2),   k = 0..M.
// x comes back with its mean removed. ier 0 on success; on a failure
// (checks in the order: sizes 129, dt and prewhitening 130, options 131,
// values that are not finite 132) nothing is computed and nothing is
// changed.
void ftfreq(console::Span<float> x, console::Span<const int> iopt, console::Span<const float> rpar,
            console::Span<float> stat, console::Span<float> acv, console::Span<float> freq,
            console::Span<float> spec, int& ier);

// What ftauto computes, by code:
//   odd code: mean = sum x / n and variance = sum (x - mean)^2 / n (code 1
//     nothing else); an even code takes mean (and variance) as given;
//   2 and more: acv(k) = sum t=1..n-k of (x(t+k) - mean)(x(t) - mean) / n,
//     k = 1..lags;
//   4 and more: acf(k) = acv(k) / variance;
//   6 and more: pacf(1..pacf_lags), the partial autocorrelations by the
//     Durbin-Levinson recursion (pacf(1) = acf(1); needs pacf_lags <= lags).
// work holds pacf_lags values (the recursion's coefficients). Returns false,
// with acf and pacf set to 0, when they are asked for and the variance is
// not above 0 (a constant series); pacf from a lag whose recursion has no
// remaining variance on is 0 as well (a series the lower lags predict
// exactly). Spans not asked for by the code may be empty.
bool ftauto(console::Span<const float> x, int n, int lags, int pacf_lags, int code, float& mean,
            float& variance, console::Span<float> acv, console::Span<float> acf,
            console::Span<float> pacf, console::Span<float> work);

// Writes table(1..rows, 1..columns) to the unit as tab-separated text: a
// heading of " ncnt" and "     freq" (column 1) and, for the further columns
// in groups of four, " power#", "  dens#", "  null#" and "95% cl#" each
// followed by the group number under "(i2)"; then one line per row: its
// number (first_row, first_row + 1, ...) under "(i5)" and its values under
// "(f9.5)". A failed write stops the run.
void tabit(const console::Mat<float>& table, int rows, int columns, int first_row, int unit);

}  // namespace stats

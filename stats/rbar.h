// Running mean inter-series correlation (RBAR), expressed population signal
// (EPS) and effective number of series (NEFF) of a set of index series, and
// the two chronologies stabilized with them against changing sample depth.
//
//   pearsn  correlation and least-squares line of two vectors;
//   rrbar   mean of the positive correlations of every pair of series that
//           covers one window of years;
//   runbar  rrbar for every window position over the set's span, the per-year
//           RBAR, EPS and NEFF, the stabilized chronologies and their table.
//
// All correlations are single precision and are exactly those of pearsn for
// the pair over the window's years, whatever the number of threads: the
// window computation shares each series' window mean, deviations and sum of
// squares between its pairs (the values pearsn forms for it with any
// partner) and sums every pair's cross-products over the years in order.
#pragma once

#include <memory>

#include "console/arrays.h"
#include "console/workers.h"

namespace stats {

// RBAR of a window with fewer than 3 positive pair correlations, and of
// every year when no window yields one.
inline constexpr float rbar_none = -99.9f;

// Pearson correlation r of x(1..n) and y(1..n) and the least-squares line of
// y on x, y = a + b x, single precision with sums in index order:
//   xm, ym the means; sxx, syy, sxy the sums of squares and cross-products of
//   the deviations; r = sxy / sqrt(sxx syy);
//   b = sqrt(syy / (n - 1)) / sqrt(sxx / (n - 1)) x r; a = ym - b xm.
// Returns false when r is not a number (a vector constant over the n values,
// n < 2, or values that are not finite); r, a and b then hold what the
// formulas give (not a number) and must not be used.
[[nodiscard]] bool pearsn(console::Span<const float> x, console::Span<const float> y, int n,
                          float& r, float& a, float& b);

// How the window correlations are computed.
enum class RbarMethod {
    fast,   // shared per-series window terms, pairs vectorized, windows in parallel
    plain,  // pearsn on every pair of series for every window, one thread (the
            // reference the fast method is checked and timed against)
};

// Working storage of rrbar and runbar: per worker the list of series that
// cover a window, their window means, deviations and sums of squares, and
// the cross-product sums of the pairs; one result per window position. Sized
// on a call for the set it is given and reused (a later call of the same or
// smaller size allocates nothing). Owned by the caller; the engine keeps one
// for the run.
class RbarWork {
public:
    // Windows spread over pool's workers, which it borrows: the pool must
    // outlive it. The results do not depend on the number of workers.
    explicit RbarWork(console::WorkerPool& pool, RbarMethod method = RbarMethod::fast);
    // With a pool of its own: threads 0 as many workers as the process may
    // use; 1 every window in the calling thread.
    explicit RbarWork(int threads = 0, RbarMethod method = RbarMethod::fast);
    ~RbarWork();
    RbarWork(const RbarWork&) = delete;
    RbarWork& operator=(const RbarWork&) = delete;

    int threads() const;
    RbarMethod method() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Mean of the positive correlations of all pairs of series k < j that cover
// the window of winlen years beginning at first_year (a pair covers it when
// both series have their first year, iyrs(., 1), not after first_year and
// their last year, iyrs(., 2), not before first_year + winlen - 1; a series
// is taken to have values on every year from its first to its last). xwork
// holds the series in calendar rows, row 1 the set's first year IFY =
// iyrs(ns + 1, 1).
//   corr(1..count) receives the positive correlations in pair order (k, then
//     j); it must hold every pair of the set that can cover the window
//     (ns (ns - 1) / 2 always suffices): a shorter list stops the run.
//   count the number of positive correlations (a correlation of 0, negative
//     or not a finite number is not counted).
//   With count >= 3: rbar their mean (double sums rounded to single), sd =
//     sqrt((sum r^2 - count rbar^2) / (count - 1)) (0 where rounding would
//     make it negative), se = sd / sqrt(count). Otherwise rbar, sd and se are
//     all rbar_none.
// A window not inside the rows of xwork is a programming error.
void rrbar(const console::Mat<float>& xwork, console::Span<float> corr,
           const console::Mat<int>& iyrs, int ns, int first_year, int& count, float& rbar,
           float& sd, float& se, int winlen, RbarWork& work);

// Arguments of runbar, in their given order. The capacities maxyrs and
// maxser are the matrices' own dimensions.
struct RunbarArgs {
    const console::Mat<float>& xwork;  // index matrix, calendar rows from IFY (in)
    console::Mat<float>& crnrbar;      // (maxyrs, 3): col 1 the chronology (in), 2-3 stabilized (out)
    const console::Mat<int>& iyrs;     // first and last year of each series; row ns+1 IFY, ILY
    int ns;                            // number of series
    console::Mat<float>& rbseg;        // (maxyrs, 7): one row per window with an RBAR (out)
    console::Mat<float>& rbyear;       // (maxyrs, 5): col 1 the sample depth (in), 2-5 (out)
    int& nseg;                         // windows that yielded an RBAR (out)
    int& winlen;                       // window length in years (in/out: even is raised by one)
    int& overlap;                      // years shared by consecutive windows (in/out)
    int unit;                          // open unit of the table (the engine's 33)
    int quiet;                         // 0: write the console lines
};

// Running RBAR over the span IFY..ILY (NYR rows) and what follows from it.
//  1. An even window length is raised by one and the overlap becomes the old
//     length. Unless quiet: "Running RBAR window length:" and "... overlap:".
//  2. Windows start at IFY and move by winlen - overlap years while they end
//     by ILY; each gets rrbar. nseg counts those with an RBAR; rbseg row nseg
//     holds the centre year (first year + winlen / 2), the count, RBAR, its
//     standard deviation and standard error (columns 1-5). Unless quiet:
//     "Running RBAR segments calculated:".
//  3. rbyear col 2 (RBAR1): each window's RBAR at the row of its centre year;
//     every other row takes the RBAR of the window with the nearest centre
//     (the earlier one on a tie), so the first and last values are carried
//     to the ends and a window without an RBAR inside the span is filled from
//     its neighbours. Col 4 (RBAR2): the mean of col 2 over each stretch of
//     consecutive years whose depth, truncated to an integer, is the same.
//  4. With n the depth, r1, r2 the two RBARs, m the mean of crnrbar col 1
//     (mnsd) and x its value: NEFF = n / ((n - 1) r + 1) into cols 3 and 5;
//     crnrbar cols 2 and 3 = m + (x - m) sqrt(n r / (1 + (n - 1) r)) with r1
//     and r2. A year of depth below 1 keeps x and gets NEFF and EPS 0.
//  5. The table goes to unit: the heading line, then for every year its year,
//     truncated depth, RBAR1, EPS1, NEFF1, RBAR2, EPS2, NEFF2 under
//     "(i5,i7,6f8.3)", EPS = n r / (1 - r + n r).
// No window with an RBAR (a span shorter than the window, or nowhere 3
// covering pairs with positive correlation): a console line says so (also
// when quiet), rbyear cols 2-5 and the table's RBAR, EPS and NEFF hold
// rbar_none, and crnrbar cols 2 and 3 are col 1 unchanged (no stabilization).
// Stops the run with a message for a window length below 1, an overlap that
// leaves no step (winlen - overlap < 1), a set or span beyond the matrices, a
// chronology mean that is not a number, and a failed write of the table.
void runbar(const RunbarArgs& args, RbarWork& work);

}  // namespace stats

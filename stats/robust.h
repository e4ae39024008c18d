// Robust means and order statistics: the per-year mean of a year-by-series
// matrix (robsum) with the Tukey biweight (biwgt), the biweight of a whole
// series (xbiwt), the median absolute deviation (xmad), the median (mdian1),
// the median with hinges and extremes (mfs), the in-place quicksort they
// rest on (qcksrt) and the plain mean and standard deviation (mnsd).
//
// Side effects callers rely on:
//   left sorted ascending: qcksrt (its array), mdian1, mfs, xbiwt (their
//     input), biwgt (its sample);
//   left unchanged: xmad, mnsd, robsum (its matrix).
//
// Precision: single throughout, except inside biwgt, whose sums, means and
// iterates are double and whose results are rounded to single.
//
// Sizes: n >= 1 wherever a median is taken (n < 1 is a programming error,
// checked by assert); work spans hold at least n values.
#pragma once

#include <memory>

#include "console/arrays.h"
#include "console/workers.h"

namespace stats {

// Sorts arr(1..n) ascending in place: quicksort with a pseudo-random
// partitioning element (the generator restarts at every call, so the same
// input always takes the same path), straight insertion for parts of at most
// 7 elements (equal elements keep their order there), the larger part
// always deferred. The deferred parts' bounds are kept on a stack of
// qcksrt_stack entries (two per part); one that would exceed it stops the
// run after "nstack must be made larger." with a pause. It cannot for any
// array this program holds: the stack never holds more than about
// 2 log2(n) entries.
inline constexpr int qcksrt_stack = 10000;
void qcksrt(int n, console::Span<float> arr);

namespace detail {
// qcksrt with the caller's stack (stack.size() entries).
void qcksrt(int n, console::Span<float> arr, console::Span<int> stack);
}  // namespace detail

// Sorts x(1..n) (qcksrt) and gives, with h = n/2, m = (n+1)/2, q = m/2:
//   median      = 0.5 (x(n-h) + x(h+1))
//   lower hinge = 0.5 (x(m-q) + x(q+1)),  upper hinge = 0.5 (x(n-q) + x(n-m+q+1))
//   hinge spread = upper - lower, minimum = x(1), maximum = x(n).
// Tukey's hinges: for 1..6 the hinges are 2 and 5, for 1..7 2.5 and 5.5.
void mfs(console::Span<float> x, int n, float& median, float& upper_hinge,
         float& lower_hinge, float& hinge_spread, float& minimum, float& maximum);

// Sorts x(1..n) (qcksrt); xmed = x(h+1) for odd n, (x(h) + x(h+1)) * 0.5 for
// even n (h = n/2).
void mdian1(console::Span<float> x, int n, float& xmed);

// Median absolute deviation of x(1..n) from the given median xmed (no
// normalizing factor): |x(i) - xmed| is copied into work(1..n) and the median
// of those is taken (the mean of the middle two for even n). x is unchanged;
// work's order afterwards is unspecified.
void xmad(console::Span<const float> x, int n, float xmed, float& mad,
          console::Span<float> work);

// Biweight location and scale of x(1..n) about its median (single
// precision): t1, s1 after one step, t11, s11 after eleven (location tuning
// 6 MAD, scale tuning 9 MAD, MAD fixed). With n <= 5 or MAD <= 1.0e-4 all
// four are the median and 1.5 x MAD. Leaves x sorted (through mdian1); work
// holds at least n values (xmad's deviations).
void xbiwt(console::Span<float> x, int n, float& t11, float& s11, float& t1, float& s1,
           console::Span<float> work);

// Location and scale of sample(1..n) by method: 1 the arithmetic mean and
// sample standard deviation (sums in sample order), 2 the Tukey biweight
// (four passes about the median, tuning 7.5 MAD for location and scale).
// n = 1: location = the value, scale 0. For the biweight with n <= 5 the
// result is the median and 1.5 x MAD; with a MAD below 1.0e-4 the median and
// the MAD. weights(1..n) receives the final biweight weight of each value of
// the sorted sample, or 1.0 for every value where no weights are formed (the
// arithmetic mean, n <= 5, MAD below 1.0e-4).
// Side effects: method 2 leaves sample sorted ascending, zeros of either
// sign where qcksrt would put them (work(1..n) is its
// scratch); method 1 changes neither. The sample holds finite values
// (robsum leaves out any other).
// n < 1 stops the run after "fatal error in biwgt: n is zero or negative"
// with a pause.
void biwgt(console::Span<float> sample, console::Span<float> work, int n, int method,
           float& location, float& scale, console::Span<float> weights);

// Working storage of robsum: one year's sample, its weights and deviations
// for up to maxser series, for every worker of its pool. Sized once at
// construction; owned by the caller (the engine keeps one for the run).
class RobsumWork {
public:
    // Years spread over pool's workers (at most 16), which it borrows: the
    // pool must outlive it.
    explicit RobsumWork(console::WorkerPool& pool);
    // With a pool of its own: threads 0 as many workers as the process may
    // use (at most 16); 1 every year in the calling thread.
    explicit RobsumWork(int threads = 0);
    ~RobsumWork();
    RobsumWork(const RobsumWork&) = delete;
    RobsumWork& operator=(const RobsumWork&) = delete;

    int threads() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Per-year mean of matrix (column j = series j, row i = year i of the set).
// For every year i = 1..nyears the cells of series 1..nseries that are not
// rmiss form the year's sample, in series order:
//   mean(i)  = biwgt location by method (1 arithmetic, 2 biweight),
//   scale(i) = its standard deviation or biweight scale,
//   count(i) = number of values,
//   summary(i, 1..4) = smallest weight, lower hinge, median and upper hinge
//     of the year's biweight weights when it has 6 values or more, else 1.0
//     in all four (so 1.0 also where no weights are formed).
// The matrix is never changed; summary's other columns are not touched.
// Years are independent and may run in parallel; results are identical to
// taking the years one after another.
// A cell that is not finite is left out of its year's sample and named on
// the console (series and year of the set) after the pass.
// nyears < 1 does nothing. More than maxser series, or a year without any
// value, stops the run with the messages of Sbr ROBSUM and biwgt.
void robsum(const console::Mat<float>& matrix, console::Mat<float>& summary, int nyears,
            int nseries, console::Span<float> mean, console::Span<float> scale,
            console::Span<int> count, int method, RobsumWork& work);

// Mean (sum in index order / n) and sample standard deviation
// (sqrt(sum (x - mean)^2 / (n - 1))) of x(1..n), single precision; x is
// unchanged. n = 1: sd = 0. n < 1: mean = sd = 0 with a console message.
void mnsd(console::Span<const float> x, int n, float& mean, float& sd);

}  // namespace stats

#include "stats/rbar.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"
#include "console/units.h"
#include "console/year_table.h"
#include "stats/robust.h"

namespace stats {

namespace {

const console::Format kWindowLines = console::Format::parse(
    "(/1x,'Running RBAR window length: ',t37,i5/ 1x,'Running RBAR window overlap: ',t37,i5)");
const console::Format kSegmentLine =
    console::Format::parse("(1x,'Running RBAR segments calculated: ',t37,i5)");
const console::Format kNoRbarLines = console::Format::parse(
    "(1x,'Running RBAR: no window of',i5,' years has 3 positive pair correlations;'/"
    " 1x,'the chronology is not variance stabilized.')");
const console::Format kTableHeading =
    console::Format::parse("(' YEAR     NC   RBAR1    EPS1   NEFF1   RBAR2    EPS2   NEFF2')");
const console::Format kTableRecord = console::Format::parse("(i5,i7,6f8.3)");

// Lanes of the cross-product kernel: the partners of a series are taken
// eight at a time, each lane summing its own pair over the years in order.
constexpr int kLanes = 8;
// A tile of the kernel: four series against two blocks of partners, so that
// eight independent sums are in flight and every load serves four of them.
constexpr int kTile = 4;
constexpr int kBlock = 2 * kLanes;
// Upper bound of all workers' window storage together.
constexpr long long kScratchBudgetBytes = 512LL << 20;
// Cross-products (about a millisecond of work) that justify one more worker.
constexpr long long kProductsPerWorker = 1LL << 21;

using Vec8 = float __attribute__((vector_size(kLanes * sizeof(float))));

// The two kernels below are written once over these generic vectors, which
// every target compiles (to wider or narrower registers, or to scalars).
// On x86-64 each is built twice, for the baseline and for AVX2, and the AVX2
// one is taken when the processor has it: a plain test at the call, not an
// ifunc resolver, which runs before the sanitizers' runtime is ready. Each
// lane does the same operations in the same order on every path, so the
// tables do not depend on the path taken.
#if defined(__x86_64__) && !defined(__AVX2__)
#define BRISK_AVX2_PATH 1
bool has_avx2() { return __builtin_cpu_supports("avx2"); }
#endif

int round_up_lanes(int c) { return (c + kBlock - 1) / kBlock * kBlock; }

// The positive correlations of one window, summed in pair order.
struct WindowSums {
    int count = 0;
    double sum = 0.0;
    double sumsq = 0.0;

    void add(float r) {
        sum += r;
        sumsq += static_cast<double>(r) * static_cast<double>(r);
    }
};

struct WindowResult {
    int count = 0;
    float rbar = rbar_none;
    float sd = rbar_none;
    float se = rbar_none;
};

WindowResult finish(const WindowSums& s) {
    WindowResult w;
    w.count = s.count;
    if (s.count < 3) return w;
    const double n = s.count;
    w.rbar = static_cast<float>(s.sum / n);
    const double rb = w.rbar;
    // Identical correlations can leave a rounding residue just below 0.
    const double var = std::max(0.0, (s.sumsq - n * rb * rb) / (n - 1.0));
    w.sd = static_cast<float>(std::sqrt(var));
    w.se = w.sd / std::sqrt(static_cast<float>(s.count));
    return w;
}

}  // namespace

// ---------------------------------------------------------------- pearsn

bool pearsn(console::Span<const float> x, console::Span<const float> y, int n, float& r,
            float& a, float& b) {
    assert(n <= x.size() && n <= y.size());
    float sx = 0.0f;
    float sy = 0.0f;
    for (int i = 1; i <= n; ++i) {
        sx += x(i);
        sy += y(i);
    }
    const float fn = static_cast<float>(n);
    const float xm = sx / fn;
    const float ym = sy / fn;
    float sxx = 0.0f;
    float syy = 0.0f;
    float sxy = 0.0f;
    for (int i = 1; i <= n; ++i) {
        const float dx = x(i) - xm;
        const float dy = y(i) - ym;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    r = sxy / std::sqrt(sxx * syy);
    b = std::sqrt(syy / (fn - 1.0f)) / std::sqrt(sxx / (fn - 1.0f)) * r;
    a = ym - b * xm;
    return std::isfinite(r);
}

// ---------------------------------------------------------------- working storage

namespace {

// One worker's storage for one window.
struct Lane {
    std::vector<int> cover;    // covering series, in series order
    std::vector<float> dev;    // deviations from the window mean: winlen rows of ld
    std::vector<float> ss;     // sum of squared deviations of each covering series
    std::vector<float> cross;  // cross-product sums of a tile: kTile rows of ld
    std::vector<float> r;      // correlations of one series with its partners

    void reserve(int ns, int winlen, int ld) {
        cover.reserve(static_cast<std::size_t>(ns));
        const auto need = static_cast<std::size_t>(winlen) * static_cast<std::size_t>(ld);
        if (dev.size() < need) dev.resize(need);
        if (ss.size() < static_cast<std::size_t>(ld)) ss.resize(static_cast<std::size_t>(ld));
        if (cross.size() < static_cast<std::size_t>(kTile * ld))
            cross.resize(static_cast<std::size_t>(kTile * ld));
        if (r.size() < static_cast<std::size_t>(ld)) r.resize(static_cast<std::size_t>(ld));
    }
};

// The series long enough to cover a window, with their first and last
// years side by side: the covering list of a window is drawn from these.
struct Candidates {
    std::vector<int> series, first, last;

    void build(const console::Mat<int>& iyrs, int ns, int winlen) {
        series.clear();
        first.clear();
        last.clear();
        for (int k = 1; k <= ns; ++k) {
            if (console::years_of(iyrs, k) < winlen) continue;
            series.push_back(k);
            first.push_back(iyrs(k, 1));
            last.push_back(iyrs(k, 2));
        }
    }
};

}  // namespace

struct RbarWork::Impl {
    std::unique_ptr<console::WorkerPool> own;  // the pool when none was lent
    console::WorkerPool* pool = nullptr;
    int threads = 1;
    RbarMethod method = RbarMethod::fast;
    std::vector<Lane> lanes;
    Candidates candidates;
    std::vector<WindowResult> windows;  // one per window position
    std::vector<int> centre_rows;       // of the windows with an RBAR, in order
    std::vector<float> centre_rbar;

    Impl(console::WorkerPool& p, RbarMethod m)
        : pool(&p), threads(m == RbarMethod::plain ? 1 : p.size()), method(m) {
        lanes.resize(static_cast<std::size_t>(threads));
    }
};

RbarWork::RbarWork(console::WorkerPool& pool, RbarMethod method)
    : impl_(std::make_unique<Impl>(pool, method)) {}

RbarWork::RbarWork(int threads, RbarMethod method) {
    auto own = std::make_unique<console::WorkerPool>(method == RbarMethod::plain ? 1 : threads);
    impl_ = std::make_unique<Impl>(*own, method);
    impl_->own = std::move(own);
}

RbarWork::~RbarWork() = default;
int RbarWork::threads() const { return impl_->threads; }
RbarMethod RbarWork::method() const { return impl_->method; }

// ---------------------------------------------------------------- one window

namespace {

struct Window {
    int first_year;
    int last_year;
    int row0;  // row of first_year in xwork
    int winlen;
};

// Cross-product sums of the tile of series k0 .. k0+kTile-1 with every
// partner j from the block holding k0 on:
//   cross[t * ld + j] = sum over the window's years, in order, of
//                       dev[i * ld + k0 + t] * dev[i * ld + j].
// Each lane does exactly the multiply and add of pearsn's sxy sum.
[[gnu::always_inline]] inline void cross_tile_body(const float* dev, int winlen, int ld, int k0,
                                                   float* cross) {
    for (int jb = k0 / kBlock * kBlock; jb < ld; jb += kBlock) {
        Vec8 a0 = {}, a1 = {}, a2 = {}, a3 = {}, b0 = {}, b1 = {}, b2 = {}, b3 = {};
        const float* row = dev;
        for (int i = 0; i < winlen; ++i, row += ld) {
            Vec8 u, v;
            std::memcpy(&u, row + jb, sizeof u);
            std::memcpy(&v, row + jb + kLanes, sizeof v);
            const float d0 = row[k0], d1 = row[k0 + 1], d2 = row[k0 + 2], d3 = row[k0 + 3];
            a0 = a0 + u * d0;
            b0 = b0 + v * d0;
            a1 = a1 + u * d1;
            b1 = b1 + v * d1;
            a2 = a2 + u * d2;
            b2 = b2 + v * d2;
            a3 = a3 + u * d3;
            b3 = b3 + v * d3;
        }
        const Vec8* out[2 * kTile] = {&a0, &b0, &a1, &b1, &a2, &b2, &a3, &b3};
        for (int t = 0; t < kTile; ++t) {
            std::memcpy(cross + t * ld + jb, out[2 * t], sizeof(Vec8));
            std::memcpy(cross + t * ld + jb + kLanes, out[2 * t + 1], sizeof(Vec8));
        }
    }
}

#ifdef BRISK_AVX2_PATH
[[gnu::target("avx2")]] void cross_tile_avx2(const float* dev, int winlen, int ld, int k0,
                                              float* cross) {
    cross_tile_body(dev, winlen, ld, k0, cross);
}
#endif

void cross_tile(const float* dev, int winlen, int ld, int k0, float* cross) {
#ifdef BRISK_AVX2_PATH
    if (has_avx2()) return cross_tile_avx2(dev, winlen, ld, k0, cross);
#endif
    cross_tile_body(dev, winlen, ld, k0, cross);
}

// r[j] = sxy[j] / sqrt(sxx ss[j]) for j = from .. to-1, as pearsn forms its
// r (single precision, correctly rounded square root and quotient). The
// arrays hold whole blocks of kBlock, so the blocks around from and to may
// be computed whole (their extra lanes are not read).
void correlations(const float* sxy, float sxx, const float* ss, int from, int to, float* r) {
#if defined(__SSE2__)
    const __m128 vxx = _mm_set1_ps(sxx);
    for (int j = from / 4 * 4; j < to; j += 4) {
        const __m128 prod = _mm_mul_ps(vxx, _mm_loadu_ps(ss + j));
        _mm_storeu_ps(r + j, _mm_div_ps(_mm_loadu_ps(sxy + j), _mm_sqrt_ps(prod)));
    }
#else
    for (int j = from; j < to; ++j) r[j] = sxy[j] / std::sqrt(sxx * ss[j]);
#endif
}

// A correlation enters the mean when it is above 0 and a number, as pearsn
// reports it (an infinite r, from sums of squares whose product underflows,
// is refused there too).
bool counts(float r) { return r > 0.0f && r <= std::numeric_limits<float>::max(); }

// Appends r to the caller's list (rrbar), which must have room.
struct CorrList {
    float* data = nullptr;
    int capacity = 0;
};

void keep(WindowSums& s, float r, CorrList list) {
    if (list.data) {
        if (s.count >= list.capacity)
            console::stop("Error in rrbar: the correlation list holds only " +
                          std::to_string(list.capacity) + " values");
        list.data[s.count] = r;
    }
    ++s.count;
    s.add(r);
}

// The terms pearsn forms for a series whatever its partner, for every
// column q of dev (winlen rows of ld values, the series' window values on
// entry): the mean (the values summed in order, divided by winlen), the
// deviations from it (into dev) and their sum of squares (into ss[q]).
// Eight series at a time, each lane summing its own series in order.
[[gnu::always_inline]] inline void window_terms_body(float* dev, int winlen, int ld, float* ss) {
    const float fn = static_cast<float>(winlen);
    for (int qb = 0; qb < ld; qb += kLanes) {
        Vec8 sum = {};
        for (int i = 0; i < winlen; ++i) {
            Vec8 v;
            std::memcpy(&v, dev + static_cast<std::size_t>(i) * ld + qb, sizeof v);
            sum = sum + v;
        }
        const Vec8 mean = sum / fn;
        Vec8 sq = {};
        for (int i = 0; i < winlen; ++i) {
            float* at = dev + static_cast<std::size_t>(i) * ld + qb;
            Vec8 v;
            std::memcpy(&v, at, sizeof v);
            const Vec8 d = v - mean;
            std::memcpy(at, &d, sizeof d);
            sq = sq + d * d;
        }
        std::memcpy(ss + qb, &sq, sizeof sq);
    }
}

#ifdef BRISK_AVX2_PATH
[[gnu::target("avx2")]] void window_terms_avx2(float* dev, int winlen, int ld, float* ss) {
    window_terms_body(dev, winlen, ld, ss);
}
#endif

void window_terms(float* dev, int winlen, int ld, float* ss) {
#ifdef BRISK_AVX2_PATH
    if (has_avx2()) return window_terms_avx2(dev, winlen, ld, ss);
#endif
    window_terms_body(dev, winlen, ld, ss);
}

WindowSums window_fast(const console::Mat<float>& xwork, const Candidates& cand, const Window& w,
                       Lane& lane, CorrList list) {
    WindowSums s;
    lane.cover.clear();
    const int nc = static_cast<int>(cand.series.size());
    for (int q = 0; q < nc; ++q)
        if (cand.first[q] <= w.first_year && cand.last[q] >= w.last_year)
            lane.cover.push_back(cand.series[q]);
    const int c = static_cast<int>(lane.cover.size());
    if (c < 2) return s;
    const int ld = round_up_lanes(c);
    const int n = w.winlen;
    float* dev = lane.dev.data();
    const std::size_t rows = static_cast<std::size_t>(xwork.rows());
    for (int q = 0; q < c; ++q) {
        const float* x = xwork.data() + static_cast<std::size_t>(lane.cover[q] - 1) * rows +
                         static_cast<std::size_t>(w.row0 - 1);
        for (int i = 0; i < n; ++i) dev[static_cast<std::size_t>(i) * ld + q] = x[i];
    }
    for (int i = 0; i < n; ++i)
        std::fill(dev + static_cast<std::size_t>(i) * ld + c, dev + static_cast<std::size_t>(i + 1) * ld,
                  0.0f);
    float* ss = lane.ss.data();
    window_terms(dev, n, ld, ss);
    float* cross = lane.cross.data();
    for (int k0 = 0; k0 < c - 1; k0 += kTile) {
        cross_tile(dev, n, ld, k0, cross);
        for (int t = 0; t < kTile && k0 + t < c - 1; ++t) {
            const int k = k0 + t;
            const float* sxy = cross + static_cast<std::size_t>(t) * ld;
            const float sxx = ss[k];
            if (list.data) {
                for (int j = k + 1; j < c; ++j) {
                    const float r = sxy[j] / std::sqrt(sxx * ss[j]);
                    if (counts(r)) keep(s, r, list);
                }
                continue;
            }
            float* r_of = lane.r.data();
            correlations(sxy, sxx, ss, k + 1, c, r_of);
            // Without a list the sums run branch-free: adding 0.0 for a
            // correlation that does not count leaves them exactly as
            // skipping it would.
            int count = s.count;
            double sum = s.sum;
            double sumsq = s.sumsq;
            for (int j = k + 1; j < c; ++j) {
                const float r = r_of[j];
                const bool positive = counts(r);
                const double v = positive ? r : 0.0;
                count += positive;
                sum += v;
                sumsq += v * v;
            }
            s.count = count;
            s.sum = sum;
            s.sumsq = sumsq;
        }
    }
    return s;
}

WindowSums window_plain(const console::Mat<float>& xwork, const console::Mat<int>& iyrs, int ns,
                        const Window& w, CorrList list) {
    WindowSums s;
    for (int k = 1; k <= ns - 1; ++k) {
        for (int j = k + 1; j <= ns; ++j) {
            const int first = std::max(iyrs(k, 1), iyrs(j, 1));
            const int last = std::min(iyrs(k, 2), iyrs(j, 2));
            if (w.first_year < first || last < w.first_year + w.winlen - 1) continue;
            float r = 0.0f, a = 0.0f, b = 0.0f;
            if (pearsn(xwork.col(k).sub(w.row0, w.winlen), xwork.col(j).sub(w.row0, w.winlen),
                       w.winlen, r, a, b) &&
                r > 0.0f)
                keep(s, r, list);
        }
    }
    return s;
}

// Workers that fit the storage budget, at least one.
int workers_for(int wanted, int winlen, int ld, int windows) {
    const long long per = (static_cast<long long>(winlen) + kTile + 1) * ld *
                          static_cast<long long>(sizeof(float));
    long long fit = per > 0 ? kScratchBudgetBytes / per : wanted;
    fit = std::max(1LL, std::min<long long>(fit, wanted));
    // Each worker beyond the first should have enough cross-products to
    // gain more than waking it costs.
    const long long products = static_cast<long long>(windows) * winlen * ld * ld / 2;
    fit = std::min(fit, std::max(1LL, products / kProductsPerWorker));
    return static_cast<int>(std::min<long long>(fit, std::max(1, windows)));
}

void check_window_rows(const console::Mat<float>& xwork, const Window& w) {
    assert(w.row0 >= 1 && w.row0 + w.winlen - 1 <= xwork.rows());
    (void)xwork;
    (void)w;
}

}  // namespace

// ---------------------------------------------------------------- rrbar

void rrbar(const console::Mat<float>& xwork, console::Span<float> corr,
           const console::Mat<int>& iyrs, int ns, int first_year, int& count, float& rbar,
           float& sd, float& se, int winlen, RbarWork& work) {
    RbarWork::Impl& im = work.impl();
    const int ify = iyrs(ns + 1, 1);
    const Window w{first_year, first_year + winlen - 1, first_year - ify + 1, winlen};
    check_window_rows(xwork, w);
    const CorrList list{corr.data(), corr.size()};
    WindowSums s;
    if (im.method == RbarMethod::plain) {
        s = window_plain(xwork, iyrs, ns, w, list);
    } else {
        im.candidates.build(iyrs, ns, winlen);
        im.lanes[0].reserve(ns, winlen,
                            round_up_lanes(static_cast<int>(im.candidates.series.size())));
        s = window_fast(xwork, im.candidates, w, im.lanes[0], list);
    }
    const WindowResult res = finish(s);
    count = res.count;
    rbar = res.rbar;
    sd = res.sd;
    se = res.se;
}

// ---------------------------------------------------------------- runbar

namespace {

// Every window position's result into im.windows (an entry per position K,
// first year ify + K step). Windows are independent: workers take them in
// turn and each writes only its own entries, so the results do not depend on
// the number of workers. The calling thread works too and yields between its
// windows; a stop request there ends the other workers after their window.
void compute_windows(const console::Mat<float>& xwork, const console::Mat<int>& iyrs, int ns,
                     int ify, int winlen, int step, int nwin, RbarWork::Impl& im) {
    im.windows.assign(static_cast<std::size_t>(nwin), WindowResult{});
    auto window_of = [&](int k) {
        const int fy = ify + k * step;
        return Window{fy, fy + winlen - 1, fy - ify + 1, winlen};
    };
    if (im.method == RbarMethod::plain) {
        for (int k = 0; k < nwin; ++k) {
            im.windows[static_cast<std::size_t>(k)] =
                finish(window_plain(xwork, iyrs, ns, window_of(k), CorrList{}));
            console::yield();
        }
        return;
    }
    im.candidates.build(iyrs, ns, winlen);
    const int ld = round_up_lanes(static_cast<int>(im.candidates.series.size()));
    const int workers = workers_for(im.threads, winlen, ld, nwin);
    for (int t = 0; t < workers; ++t) im.lanes[static_cast<std::size_t>(t)].reserve(ns, winlen, ld);

    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    auto run = [&](Lane& lane, bool caller) {
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) return;
            const int k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= nwin) return;
            im.windows[static_cast<std::size_t>(k)] =
                finish(window_fast(xwork, im.candidates, window_of(k), lane, CorrList{}));
            if (caller) console::yield();
        }
    };
    im.pool->run(workers, [&](int t) {
        if (t > 0) return run(im.lanes[static_cast<std::size_t>(t)], false);
        try {
            run(im.lanes[0], true);
        } catch (...) {
            stop.store(true);  // a stop request: the others end after their window
            throw;
        }
    });
}

// The set and its span within the matrices' capacities; returns NYR.
int check_capacity(const RunbarArgs& a) {
    const int series_room = std::min(a.xwork.cols(), a.iyrs.rows() - 1);
    if (a.ns < 0 || a.ns > series_room)
        console::stop("Error in runbar: " + std::to_string(a.ns) +
                      " series exceed the capacity of " + std::to_string(series_room));
    const int nyr = console::years_of(a.iyrs, a.ns + 1);
    const int year_room = std::min({a.xwork.rows(), a.crnrbar.rows(), a.rbyear.rows(),
                                    a.rbseg.rows()});
    if (nyr < 1 || nyr > year_room)
        console::stop("Error in runbar: a span of " + std::to_string(nyr) +
                      " years is outside 1 to " + std::to_string(year_room));
    assert(a.crnrbar.cols() >= 3 && a.rbyear.cols() >= 5 && a.rbseg.cols() >= 5);
    return nyr;
}

// Each row takes the RBAR of the window whose centre row is nearest (the
// earlier one on a tie); centres ascend.
void fill_rbar1(console::Mat<float>& rbyear, int nyr, const std::vector<int>& centre,
                const std::vector<float>& value) {
    std::size_t p = 0;
    for (int row = 1; row <= nyr; ++row) {
        while (p + 1 < centre.size() && centre[p + 1] - row < row - centre[p]) ++p;
        rbyear(row, 2) = value[p];
    }
}

// Column 4: the mean of column 2 over each stretch of equal truncated depth.
void fill_rbar2(console::Mat<float>& rbyear, int nyr) {
    int start = 1;
    for (int k = 2; k <= nyr + 1; ++k) {
        if (k <= nyr && static_cast<int>(rbyear(k, 1)) == static_cast<int>(rbyear(k - 1, 1)))
            continue;
        float sum = 0.0f;
        for (int i = start; i <= k - 1; ++i) sum += rbyear(i, 2);
        const float mean = sum / static_cast<float>(k - start);
        for (int i = start; i <= k - 1; ++i) rbyear(i, 4) = mean;
        start = k;
    }
}

float neff(float n, float r) { return n / ((n - 1.0f) * r + 1.0f); }
float eps(float n, float r) { return n * r / (1.0f - r + n * r); }
float stabilized(float x, float m, float n, float r) {
    return m + (x - m) * std::sqrt(n * r / (1.0f + (n - 1.0f) * r));
}

void write_table(const RunbarArgs& a, int ify, int nyr, bool have_rbar) {
    auto fail = [&] {
        console::stop("Error in runbar: the RBAR table could not be written to unit " +
                      std::to_string(a.unit) + " (" + console::unit(a.unit).name() + ")");
    };
    if (console::write(a.unit, kTableHeading) != console::WriteStatus::ok) fail();
    for (int row = 1; row <= nyr; ++row) {
        const float n = a.rbyear(row, 1);
        const float r1 = a.rbyear(row, 2);
        const float r2 = a.rbyear(row, 4);
        float e1 = rbar_none, e2 = rbar_none;
        if (have_rbar) {
            e1 = n < 1.0f ? 0.0f : eps(n, r1);
            e2 = n < 1.0f ? 0.0f : eps(n, r2);
        }
        if (console::write(a.unit, kTableRecord,
                           {ify + row - 1, static_cast<int>(n), r1, e1, a.rbyear(row, 3), r2, e2,
                            a.rbyear(row, 5)}) != console::WriteStatus::ok)
            fail();
    }
}

}  // namespace

void runbar(const RunbarArgs& a, RbarWork& work) {
    RbarWork::Impl& im = work.impl();
    const int nyr = check_capacity(a);
    const int ify = a.iyrs(a.ns + 1, 1);
    const int ily = a.iyrs(a.ns + 1, 2);
    a.nseg = 0;

    if (a.winlen % 2 == 0) {
        a.overlap = a.winlen;
        a.winlen += 1;
    }
    const int step = a.winlen - a.overlap;
    if (a.winlen < 1)
        console::stop("Error in runbar: a window of " + std::to_string(a.winlen) +
                      " years is too short");
    if (step < 1)
        console::stop("Error in runbar: an overlap of " + std::to_string(a.overlap) +
                      " years leaves windows of " + std::to_string(a.winlen) + " years no step");
    if (a.quiet == 0) console::write(kWindowLines, {a.winlen, a.overlap});

    // Window positions that end by ILY: first years ify, ify + step, ...
    const int kmax = (ily - ify + step) / step - 1;
    int nwin = 0;
    while (nwin <= kmax && ify + nwin * step + a.winlen - 1 <= ily) ++nwin;
    compute_windows(a.xwork, a.iyrs, a.ns, ify, a.winlen, step, nwin, im);

    im.centre_rows.clear();
    im.centre_rbar.clear();
    im.centre_rows.reserve(static_cast<std::size_t>(nwin));
    im.centre_rbar.reserve(static_cast<std::size_t>(nwin));
    for (int k = 0; k < nwin; ++k) {
        const WindowResult& w = im.windows[static_cast<std::size_t>(k)];
        if (w.rbar == rbar_none) continue;
        const int centre_year = ify + k * step + a.winlen / 2;
        ++a.nseg;
        a.rbseg(a.nseg, 1) = static_cast<float>(centre_year);
        a.rbseg(a.nseg, 2) = static_cast<float>(w.count);
        a.rbseg(a.nseg, 3) = w.rbar;
        a.rbseg(a.nseg, 4) = w.sd;
        a.rbseg(a.nseg, 5) = w.se;
        im.centre_rows.push_back(centre_year - ify + 1);
        im.centre_rbar.push_back(w.rbar);
    }
    if (a.quiet == 0) console::write(kSegmentLine, {a.nseg});

    if (a.nseg == 0) {
        console::write(kNoRbarLines, {a.winlen});
        for (int row = 1; row <= nyr; ++row) {
            for (int c = 2; c <= 5; ++c) a.rbyear(row, c) = rbar_none;
            a.crnrbar(row, 2) = a.crnrbar(row, 1);
            a.crnrbar(row, 3) = a.crnrbar(row, 1);
        }
        write_table(a, ify, nyr, false);
        return;
    }

    fill_rbar1(a.rbyear, nyr, im.centre_rows, im.centre_rbar);
    fill_rbar2(a.rbyear, nyr);

    float m = 0.0f, sd = 0.0f;
    mnsd(a.crnrbar.col(1), nyr, m, sd);
    if (!std::isfinite(m))
        console::stop("Error in runbar: the chronology to stabilize holds a value that is not a "
                      "finite number");
    for (int row = 1; row <= nyr; ++row) {
        const float n = a.rbyear(row, 1);
        const float r1 = a.rbyear(row, 2);
        const float r2 = a.rbyear(row, 4);
        const float x = a.crnrbar(row, 1);
        if (n < 1.0f) {
            // No series in the year: nothing to scale, the value stays.
            a.rbyear(row, 3) = 0.0f;
            a.rbyear(row, 5) = 0.0f;
            a.crnrbar(row, 2) = x;
            a.crnrbar(row, 3) = x;
            continue;
        }
        a.rbyear(row, 3) = neff(n, r1);
        a.rbyear(row, 5) = neff(n, r2);
        a.crnrbar(row, 2) = stabilized(x, m, n, r1);
        a.crnrbar(row, 3) = stabilized(x, m, n, r2);
    }
    write_table(a, ify, nyr, true);
}

}  // namespace stats

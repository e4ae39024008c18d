#include "stats/robust.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "console/capacity.h"
#include "console/console.h"
#include "console/format.h"
#include "console/stop.h"

namespace stats {

using console::Span;

// A pause shows its text after one blank.
constexpr std::string_view kBiwgtNoValue = " fatal error in biwgt: n is zero or negative";

// ---------------------------------------------------------------- qcksrt

namespace {

constexpr int kInsertionLimit = 7;  // parts with r - l < 7 go to straight insertion

void insertion_sort(Span<float> a, int l, int r) {
    for (int j = l + 1; j <= r; ++j) {
        const float v = a(j);
        int i = j - 1;
        while (i >= l && a(i) > v) {
            a(i + 1) = a(i);
            --i;
        }
        a(i + 1) = v;
    }
}

}  // namespace

void qcksrt(int n, Span<float> arr) {
    // Uninitialized: only the entries pushed are ever read.
    std::array<int, qcksrt_stack> stack;
    detail::qcksrt(n, arr, Span<int>(stack.data(), qcksrt_stack));
}

namespace detail {

void qcksrt(int n, Span<float> a, Span<int> stack) {
    if (n < 2) return;
    assert(n <= a.size());
    int depth = 0;
    int l = 1;
    int r = n;
    float fx = 0.0f;
    for (;;) {
        if (r - l < kInsertionLimit) {
            insertion_sort(a, l, r);
            if (depth == 0) return;
            r = stack(depth--);
            l = stack(depth--);
            continue;
        }
        // Pseudo-random partitioning element: a linear congruential
        // generator in single precision (exact: all values below 2^24).
        fx = std::fmod(fx * 211.0f + 1663.0f, 7875.0f);
        int q = l + static_cast<int>(static_cast<float>(r - l + 1) * fx * 1.2698413e-4f);
        q = std::min(q, r);
        const float v = a(q);
        a(q) = a(l);
        // Hole partition: the hole starts at l; greater elements stay on the
        // right, smaller ones on the left, v goes where the scans meet.
        int i = l;
        int j = r;
        for (;;) {
            while (j > i && a(j) > v) --j;
            if (j == i) break;
            a(i++) = a(j);
            while (i < j && a(i) < v) ++i;
            if (i == j) break;
            a(j--) = a(i);
        }
        a(i) = v;
        // Defer the larger part (the right one on a tie), go on with the smaller.
        if (depth + 2 > stack.size()) console::stop(" nstack must be made larger.", true);
        if (r - i >= i - l) {
            stack(++depth) = i + 1;
            stack(++depth) = r;
            r = i - 1;
        } else {
            stack(++depth) = l;
            stack(++depth) = i - 1;
            l = i + 1;
        }
    }
}

}  // namespace detail

// ---------------------------------------------------------------- medians

void mfs(Span<float> x, int n, float& median, float& upper_hinge, float& lower_hinge,
         float& hinge_spread, float& minimum, float& maximum) {
    assert(n >= 1 && n <= x.size());
    qcksrt(n, x);
    const int h = n / 2;
    const int m = (n + 1) / 2;
    const int q = m / 2;
    minimum = x(1);
    maximum = x(n);
    median = 0.5f * (x(n - h) + x(h + 1));
    lower_hinge = 0.5f * (x(m - q) + x(q + 1));
    upper_hinge = 0.5f * (x(n - q) + x(n - m + q + 1));
    hinge_spread = upper_hinge - lower_hinge;
}

void mdian1(Span<float> x, int n, float& xmed) {
    assert(n >= 1 && n <= x.size());
    qcksrt(n, x);
    const int h = n / 2;
    xmed = (n % 2 == 1) ? x(h + 1) : (x(h) + x(h + 1)) * 0.5f;
}

void xmad(Span<const float> x, int n, float xmed, float& mad, Span<float> work) {
    assert(n >= 1 && n <= x.size() && n <= work.size());
    for (int i = 1; i <= n; ++i) work(i) = std::fabs(x(i) - xmed);
    qcksrt(n, work);
    const int h = n / 2;
    mad = (n % 2 == 1) ? work(h + 1) : (work(h) + work(h + 1)) * 0.5f;
}

void xbiwt(Span<float> x, int n, float& t11, float& s11, float& t1, float& s1,
           Span<float> work) {
    float med = 0.0f;
    float mad = 0.0f;
    mdian1(x, n, med);
    xmad(x, n, med, mad, work);
    if (n <= 5 || mad <= 1.0e-4f) {
        t1 = t11 = med;
        s1 = s11 = 1.5f * mad;
        return;
    }
    const float fn = static_cast<float>(n);
    const float cloc = 6.0f * mad;
    const float cscl = 9.0f * mad;
    float t = med;
    float s = 1.5f * mad;
    for (int k = 1; k <= 11; ++k) {
        float num = 0.0f, den = 0.0f, ssq = 0.0f, sden = 0.0f;
        for (int i = 1; i <= n; ++i) {
            const float d = x(i) - t;
            const float v = d / cloc;
            if (std::fabs(v) < 1.0f) {
                const float a = 1.0f - v * v;
                num += d * (a * a);
                den += a * a;
            }
            const float w = d / cscl;
            if (std::fabs(w) < 1.0f) {
                const float ww = w * w;
                const float b = 1.0f - ww;
                const float b2 = b * b;
                ssq += (d * d) * (b2 * b2);
                sden += b * (1.0f - 5.0f * ww);
            }
        }
        // A window holding no value (impossible while half the values lie
        // within one MAD of the median) keeps the previous step.
        const float tk = den > 0.0f ? t + num / den : t;
        if (sden != 0.0f) s = fn / std::sqrt(fn - 1.0f) * std::sqrt(ssq) / std::fabs(sden);
        if (k == 1) {
            t1 = tk;
            s1 = s;
        }
        t = tk;
    }
    t11 = t;
    s11 = s;
}

// ---------------------------------------------------------------- biwgt

namespace detail {

namespace {

// Whether x[0..n) holds zeros of both signs.
bool mixed_zeros(const float* x, int n) {
    bool pos = false, neg = false;
    for (int i = 0; i < n; ++i) {  // on the bits, so that the loop vectorizes
        std::uint32_t u;
        std::memcpy(&u, &x[i], sizeof u);
        pos |= u == 0u;
        neg |= u == 0x80000000u;
    }
    return pos && neg;
}

// Ascending sort of finite floats by their bits (three passes of 11, 11 and
// 10 bits, a pass skipped when every key shares its digit); scratch holds n
// values. Equal values are equal bits, so the result is the one qcksrt
// gives, except for zeros of both signs, whose places depend on qcksrt's
// partitions: those samples go to qcksrt itself (a median of zeros keeps
// the sign qcksrt leaves in the middle).
void sort_floats(float* x, float* scratch, int n) {
    if (mixed_zeros(x, n)) {
        stats::qcksrt(n, Span<float>(x, n));
        return;
    }
    if (n < 128) {
        std::sort(x, x + n);
        return;
    }
    static_assert(sizeof(float) == sizeof(std::uint32_t));
    auto key = [](float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return (u & 0x80000000u) ? ~u : (u ^ 0x80000000u);
    };
    constexpr int kShift[3] = {0, 11, 22};
    constexpr std::uint32_t kMask[3] = {0x7FFu, 0x7FFu, 0x3FFu};
    std::uint32_t hist[3][2048] = {};
    for (int i = 0; i < n; ++i) {
        const std::uint32_t k = key(x[i]);
        for (int d = 0; d < 3; ++d) ++hist[d][(k >> kShift[d]) & kMask[d]];
    }
    float* src = x;
    float* dst = scratch;
    for (int d = 0; d < 3; ++d) {
        const std::uint32_t first = (key(src[0]) >> kShift[d]) & kMask[d];
        if (hist[d][first] == static_cast<std::uint32_t>(n)) continue;  // one digit for all
        std::uint32_t pos = 0;
        for (std::uint32_t b = 0; b <= kMask[d]; ++b) {
            const std::uint32_t c = hist[d][b];
            hist[d][b] = pos;
            pos += c;
        }
        for (int i = 0; i < n; ++i) {
            const float v = src[i];
            dst[hist[d][(key(v) >> kShift[d]) & kMask[d]]++] = v;
        }
        std::swap(src, dst);
    }
    if (src != x) std::copy(src, src + n, x);
}

// The h-th and (h+1)-th smallest of |x(i) - med| over the sorted x[0..n),
// 0 < h < n: the deviations grow outwards from med on both sides, so a
// merge walk from the middle meets them in ascending order.
void middle_deviations(const float* x, int n, float med, int h, float& dh, float& dh1) {
    int r = static_cast<int>(std::lower_bound(x, x + n, med) - x);
    int l = r - 1;
    float prev = 0.0f, cur = 0.0f;
    for (int k = 0; k <= h; ++k) {
        const float dl = l >= 0 ? std::fabs(x[l] - med) : std::numeric_limits<float>::infinity();
        const float dr = r < n ? std::fabs(x[r] - med) : std::numeric_limits<float>::infinity();
        prev = cur;
        if (dl <= dr) {
            cur = dl;
            --l;
        } else {
            cur = dr;
            ++r;
        }
    }
    dh = prev;
    dh1 = cur;
}

}  // namespace

// The biweight and arithmetic mean of biwgt; returns whether weights(1..n)
// were formed (false: every value counts fully). The sample is sorted by a
// radix sort and the MAD read off by a merge walk: both give exactly the
// values a quicksort of the sample and of its deviations would, so the sums
// below run over the same sorted order and the results are the same.
bool biwgt_impl(Span<float> sample, Span<float> work, int n, int method, float& location,
                float& scale, Span<float> weights) {
    if (n < 1) console::stop(kBiwgtNoValue, true);
    float* x = sample.data();
    if (n == 1) {
        location = x[0];
        scale = 0.0f;
        return false;
    }
    const double dn = static_cast<double>(n);
    if (method != 2) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += x[i];
        const double mean = sum / dn;
        double ssq = 0.0;
        for (int i = 0; i < n; ++i) {
            const double d = x[i] - mean;
            ssq += d * d;
        }
        location = static_cast<float>(mean);
        scale = static_cast<float>(std::sqrt(ssq / (dn - 1.0)));
        return false;
    }

    sort_floats(x, work.data(), n);
    const int h = n / 2;
    const float med = 0.5f * (x[n - h - 1] + x[h]);  // as mfs forms it
    float dh = 0.0f, dh1 = 0.0f;
    middle_deviations(x, n, med, h, dh, dh1);
    // The deviations are single-precision values, and so is the mean of
    // the middle two.
    const double mad = n % 2 == 0 ? (dh + dh1) * 0.5f : dh1;

    if (n <= 5) {
        location = med;
        scale = static_cast<float>(1.5 * mad);
        return false;
    }
    if (mad < 1.0e-4) {
        location = med;
        scale = static_cast<float>(mad);
        return false;
    }

    const double c = 7.5 * mad;
    const double factor = dn / std::sqrt(dn - 1.0);
    double t = med;
    double s = 1.5 * mad;
    for (int pass = 1; pass <= 4; ++pass) {
        double num = 0.0, den = 0.0, ssq = 0.0, sden = 0.0;
        const bool last = pass == 4;
        for (int i = 0; i < n; ++i) {
            const double d = x[i] - t;
            const double u = d / c;
            if (std::fabs(u) < 1.0) {
                const double uu = u * u;
                const double a = 1.0 - uu;
                const double a2 = a * a;
                num += d * a2;
                den += a2;
                ssq += (d * d) * (a2 * a2);
                sden += a * (1.0 - 5.0 * uu);
                if (last) weights.data()[i] = static_cast<float>(a2);
            } else if (last) {
                weights.data()[i] = 0.0f;
            }
        }
        // Zero denominators cannot occur while half the values lie within
        // one MAD of the median; should they, the pass keeps its start.
        const double tk = den > 0.0 ? t + num / den : t;
        if (sden != 0.0) s = factor * std::sqrt(ssq) / std::fabs(sden);
        t = tk;
    }
    location = static_cast<float>(t);
    scale = static_cast<float>(s);
    return true;
}

}  // namespace detail

void biwgt(Span<float> sample, Span<float> work, int n, int method, float& location,
           float& scale, Span<float> weights) {
    assert(n <= sample.size() && (method != 2 || n <= work.size()));
    if (!detail::biwgt_impl(sample, work, n, method, location, scale, weights)) {
        for (int i = 1; i <= n && i <= weights.size(); ++i) weights(i) = 1.0f;
    }
}

// ---------------------------------------------------------------- robsum

namespace {

constexpr int kBlock = 32;          // years gathered together (column reads stay contiguous)
constexpr long kSerialCells = 40000;  // below this many cells threads cost more than they save

struct Worker {
    std::vector<float> samples;  // kBlock samples of up to maxser values
    std::vector<float> weights;
    std::vector<float> work;
    int counts[kBlock];
};

// Smallest weight, lower hinge, median and upper hinge of the weights
// w[0..n) of a sorted sample, as mfs gives them, without sorting: a weight
// falls as its value lies farther from the location on either side, so the
// smaller of the two end weights is always the smallest one left, and taking
// it step by step meets the weights in ascending order.
void weight_summary(const float* w, int n, float& wmin, float& lower, float& median,
                    float& upper) {
    const int h = n / 2;
    const int m = (n + 1) / 2;
    const int q = m / 2;
    const int pos[7] = {1, m - q, q + 1, n - h, h + 1, n - q, n - m + q + 1};
    int order[7] = {0, 1, 2, 3, 4, 5, 6};
    std::sort(order, order + 7, [&](int a, int b) { return pos[a] < pos[b]; });
    float val[7] = {};
    int i = 0, j = n - 1, k = 0;
    float v = 0.0f;
    for (int t : order) {
        while (k < pos[t]) {  // the k-th smallest weight into v
            const bool left = w[i] <= w[j];
            v = left ? w[i] : w[j];
            i += left;
            j -= !left;
            ++k;
        }
        val[t] = v;
    }
    wmin = val[0];
    lower = 0.5f * (val[1] + val[2]);
    median = 0.5f * (val[3] + val[4]);
    upper = 0.5f * (val[5] + val[6]);
}

}  // namespace

struct RobsumWork::Impl {
    std::unique_ptr<console::WorkerPool> own;  // the pool when none was lent
    console::WorkerPool* pool = nullptr;
    int nthreads = 1;
    std::vector<Worker> workers;
    std::vector<int> bad;  // non-finite cells left out, per year

    explicit Impl(console::WorkerPool& p) : pool(&p) {
        nthreads = std::clamp(p.size(), 1, console::max_threads);
        workers.resize(static_cast<std::size_t>(nthreads));
        for (Worker& w : workers) {
            w.samples.resize(static_cast<std::size_t>(kBlock) * console::maxser);
            w.weights.resize(console::maxser);
            w.work.resize(console::maxser);
        }
        bad.resize(console::maxyrs);
    }
};

RobsumWork::RobsumWork(console::WorkerPool& pool) : impl_(std::make_unique<Impl>(pool)) {}

RobsumWork::RobsumWork(int threads) {
    auto own = std::make_unique<console::WorkerPool>(console::thread_count(threads));
    impl_ = std::make_unique<Impl>(*own);
    impl_->own = std::move(own);
}

RobsumWork::~RobsumWork() = default;

int RobsumWork::threads() const { return impl_->nthreads; }

namespace {

struct RobsumJob {
    const console::Mat<float>* matrix;
    console::Mat<float>* summary;
    int nyears, nseries, method;
    Span<float> mean, scale;
    Span<int> count;
    std::vector<int>* bad;
};

void robsum_block(const RobsumJob& job, Worker& wk, int i0) {
    const int len = std::min(kBlock, job.nyears - i0 + 1);
    float* samples = wk.samples.data();
    int* cnt = wk.counts;
    std::fill(cnt, cnt + len, 0);
    int* bad = job.bad->data() + (i0 - 1);
    std::fill(bad, bad + len, 0);
    const int stride = console::maxser;
    for (int j = 1; j <= job.nseries; ++j) {
        const float* col = job.matrix->col(j).data() + (i0 - 1);
        for (int k = 0; k < len; ++k) {
            const float v = col[k];
            if (v == console::rmiss) continue;
            if (!std::isfinite(v)) {
                ++bad[k];
                continue;
            }
            samples[k * stride + cnt[k]++] = v;
        }
    }
    for (int k = 0; k < len; ++k) {
        const int i = i0 + k;
        const int n = cnt[k];
        job.count(i) = n;
        if (n < 1) continue;  // reported by the calling thread, in year order
        float loc = 0.0f, sc = 0.0f;
        const bool formed = detail::biwgt_impl(Span<float>(samples + k * stride, n),
                                               Span<float>(wk.work.data(), n), n, job.method,
                                               loc, sc, Span<float>(wk.weights.data(), n));
        job.mean(i) = loc;
        job.scale(i) = sc;
        float s1 = 1.0f, s2 = 1.0f, s3 = 1.0f, s4 = 1.0f;
        if (n >= 6 && formed) weight_summary(wk.weights.data(), n, s1, s2, s3, s4);
        console::Mat<float>& sm = *job.summary;
        sm(i, 1) = s1;
        sm(i, 2) = s2;
        sm(i, 3) = s3;
        sm(i, 4) = s4;
    }
}

const console::Format kTooManySeries =
    console::Format::parse("(/1x,'Error in Sbr ROBSUM: Max number of series exceeded')");
const console::Format kTooManyCounts =
    console::Format::parse("(1x,'Maximum allowed:',i6,5x,'Number sent:',i6)");
const console::Format kTooManyAdvice =
    console::Format::parse("(1x,'*** Enlarge parameter MAXNUM in Sbr ROBSUM and try again! ***')");
const console::Format kNotFinite = console::Format::parse(
    "(1x,'robsum: series',i5,', year',i5,' of the set holds a value that is not a number;"
    " it is left out of the mean')");

}  // namespace

void robsum(const console::Mat<float>& matrix, console::Mat<float>& summary, int nyears,
            int nseries, Span<float> mean, Span<float> scale, Span<int> count, int method,
            RobsumWork& work) {
    if (nseries > console::maxser) {
        console::write(kTooManySeries);
        console::write(kTooManyCounts, {console::maxser, nseries});
        console::write(kTooManyAdvice);
        console::stop();
    }
    if (nyears < 1) return;
    assert(nyears <= matrix.rows() && nseries <= matrix.cols() && nyears <= summary.rows() &&
           summary.cols() >= 4 && nyears <= mean.size() && nyears <= scale.size() &&
           nyears <= count.size() && nyears <= console::maxyrs);

    RobsumWork::Impl& w = work.impl();
    const RobsumJob job{&matrix, &summary, nyears, std::max(nseries, 0), method,
                        mean,    scale,    count,  &w.bad};
    const int nblocks = (nyears + kBlock - 1) / kBlock;
    const long cells = static_cast<long>(nyears) * std::max(nseries, 1);
    const int nthreads =
        cells < kSerialCells ? 1 : std::min(w.nthreads, nblocks);
    if (nthreads == 1) {
        for (int b = 0; b < nblocks; ++b) robsum_block(job, w.workers[0], 1 + b * kBlock);
    } else {
        std::atomic<int> next{0};
        w.pool->run(nthreads, [&](int t) {
            Worker& wk = w.workers[static_cast<std::size_t>(t)];
            for (int b = next.fetch_add(1); b < nblocks; b = next.fetch_add(1))
                robsum_block(job, wk, 1 + b * kBlock);
        });
    }

    // Reports in year order, as a pass through the years would give them.
    for (int i = 1; i <= nyears; ++i) {
        if (w.bad[i - 1] > 0) {
            for (int j = 1; j <= nseries; ++j) {
                const float v = matrix(i, j);
                if (v != console::rmiss && !std::isfinite(v)) console::write(kNotFinite, {j, i});
            }
        }
        if (count(i) < 1) console::stop(kBiwgtNoValue, true);
    }
}

// ---------------------------------------------------------------- mnsd

void mnsd(Span<const float> x, int n, float& mean, float& sd) {
    if (n < 1) {
        console::write_line(" mnsd: no values; mean and standard deviation set to 0");
        mean = 0.0f;
        sd = 0.0f;
        return;
    }
    float sum = 0.0f;
    for (int i = 1; i <= n; ++i) sum += x(i);
    mean = sum / static_cast<float>(n);
    if (n == 1) {
        sd = 0.0f;
        return;
    }
    float ssq = 0.0f;
    for (int i = 1; i <= n; ++i) {
        const float d = x(i) - mean;
        ssq += d * d;
    }
    sd = std::sqrt(ssq / static_cast<float>(n - 1));
}

}  // namespace stats

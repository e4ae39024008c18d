// Synthetic sets of index series for the running-RBAR tests and benchmark:
// series of varied start years and lengths over a span, each the year's
// common signal plus noise of its own, in calendar rows like the engine's
// index matrix. Deterministic for a seed on every platform (own generator,
// own conversion to normal deviates).
#pragma once

#include <cmath>
#include <cstdint>

#include "console/arrays.h"
#include "console/capacity.h"

namespace testsets {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    int between(int lo, int hi) {  // lo..hi inclusive
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    double normal() {  // Box-Muller
        const double u = 1.0 - uniform();
        const double v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    std::uint64_t s_;
};

struct IndexSet {
    int ns = 0;
    int ify = 0;
    int ily = 0;
    console::Mat<float> xwork;  // rows = span, column j series j in calendar rows (rmiss outside)
    console::Mat<int> iyrs;     // (ns + 1, 3): first year, last year, length; row ns+1 the set
    console::Vec<float> depth;  // series with a value in each year
    console::Vec<float> mean;   // plain mean of the year's values (a chronology)

    int nyr() const { return ily - ify + 1; }
};

// ns series with lengths minlen..maxlen starting anywhere they fit in a span
// of `span` years from year 1001; value = 1 + signal(year) + noise.
// signal_sd and noise_sd set the common and the own variation.
inline IndexSet make_index_set(int ns, int span, int minlen, int maxlen, std::uint64_t seed,
                               double signal_sd = 0.3, double noise_sd = 0.5) {
    IndexSet s;
    s.ns = ns;
    s.ify = 1001;
    s.ily = s.ify + span - 1;
    s.xwork.resize(span, ns, console::rmiss);
    s.iyrs.resize(ns + 1, 3, 0);
    s.depth.resize(span, 0.0f);
    s.mean.resize(span, 0.0f);
    Rng rng(seed);
    console::Vec<double> signal(span);
    for (int i = 1; i <= span; ++i) signal(i) = signal_sd * rng.normal();
    for (int j = 1; j <= ns; ++j) {
        const int len = rng.between(minlen, maxlen);
        const int row0 = rng.between(1, span - len + 1);
        s.iyrs(j, 1) = s.ify + row0 - 1;
        s.iyrs(j, 2) = s.ify + row0 + len - 2;
        s.iyrs(j, 3) = len;
        for (int i = row0; i < row0 + len; ++i) {
            const float v = static_cast<float>(1.0 + signal(i) + noise_sd * rng.normal());
            s.xwork(i, j) = v;
            s.depth(i) += 1.0f;
            s.mean(i) += v;
        }
    }
    for (int i = 1; i <= span; ++i)
        if (s.depth(i) > 0.0f) s.mean(i) /= s.depth(i);
    s.iyrs(ns + 1, 1) = s.ify;
    s.iyrs(ns + 1, 2) = s.ily;
    s.iyrs(ns + 1, 3) = span;
    return s;
}

// runbar's tables for a set: crnrbar column 1 the set's per-year mean (the
// chronology), rbyear column 1 its depth, rbseg empty.
struct RbarTables {
    console::Mat<float> crnrbar, rbseg, rbyear;
    int nseg = -1;
};

inline RbarTables rbar_tables(const IndexSet& s) {
    RbarTables t;
    const int nyr = s.nyr();
    t.crnrbar.resize(nyr, 3, 0.0f);
    t.rbyear.resize(nyr, 5, 0.0f);
    t.rbseg.resize(nyr, 7, 0.0f);
    for (int i = 1; i <= nyr; ++i) {
        t.crnrbar(i, 1) = s.mean(i);
        t.rbyear(i, 1) = s.depth(i);
    }
    return t;
}

}  // namespace testsets

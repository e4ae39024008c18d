// Workloads shared by the statistics benchmarks and their tests, so that a
// fast path measured here is also checked there.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "console/arrays.h"
#include "console/capacity.h"

namespace stats1_workloads {

// Small deterministic generator (no dependence on the library's engines).
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : s_(seed) {}
    // Uniform in [0, 1).
    double next() {
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s_ >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    std::uint64_t s_;
};

// Index matrix of nyears x nseries: series 1 covers every year, the others
// a random stretch of at least 20 years; values about 1.0 with noise and a
// few wild ones; rmiss outside each series' stretch.
inline console::Mat<float> index_matrix(int nyears, int nseries, std::uint64_t seed = 7) {
    console::Mat<float> m(nyears, nseries, console::rmiss);
    Lcg g(seed);
    for (int j = 1; j <= nseries; ++j) {
        int first = 1, last = nyears;
        if (j > 1) {
            const int len = 20 + static_cast<int>(g.next() * (nyears - 20));
            first = 1 + static_cast<int>(g.next() * (nyears - len + 1));
            last = std::min(nyears, first + len - 1);
        }
        for (int i = first; i <= last; ++i) {
            double v = 1.0 + 0.3 * (g.next() + g.next() + g.next() - 1.5);
            if (g.next() < 0.01) v += 3.0 * g.next();  // an occasional wild value
            m(i, j) = static_cast<float>(v);
        }
    }
    return m;
}

// A ring-width-like series: a falling growth curve, a slow cycle and noise.
inline console::Vec<float> ring_series(int n, std::uint64_t seed = 11) {
    console::Vec<float> y(n);
    Lcg g(seed);
    for (int i = 1; i <= n; ++i) {
        const double t = i;
        y(i) = static_cast<float>(0.5 + 2.0 * std::exp(-t / 60.0) +
                                  0.2 * std::sin(2.0 * 3.141592653589793 * t / 37.0) +
                                  0.3 * (g.next() - 0.5));
    }
    return y;
}

}  // namespace stats1_workloads

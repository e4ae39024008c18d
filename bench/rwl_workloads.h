// Synthetic ring-width files in the decadal (Tucson) layout, for whole runs
// of the program in benchmarks and tests: deterministic sets of trees that
// share a climate signal, each with its own declining growth trend.
//
//   long_set()   300 series over the 4601 years -2600 .. 2000 (series 1
//                covers all of them, the others 100 to 1500 years);
//   wide_set()   3000 series of 100 to 500 years inside 1001 .. 2000.
//
// Values are written in hundredths of a millimetre (1 .. 998) and every
// series ends with the 999 marker. Header-only, no dependency on the
// program's code, so that a benchmark and a test build the same bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rwl_workloads {

// A deterministic pseudo-random sequence in [0, 1).
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : s_(seed) {}
    double next() {
        s_ = s_ * 1664525u + 1013904223u;
        return static_cast<double>(s_ >> 8) / 16777216.0;
    }

private:
    std::uint32_t s_;
};

struct Placement {
    int first;  // first year
    int n;      // rings
};

// One line's identifier and year fields: the identifier gives up columns to
// the minus sign of years below -999, as the reader expects.
inline void line_start(std::string& out, const std::string& id, int year) {
    char buf[32];
    if (year >= -999)
        std::snprintf(buf, sizeof buf, "%-8.8s%4d", id.c_str(), year);
    else if (year >= -9999)
        std::snprintf(buf, sizeof buf, "%-7.7s%5d", id.c_str(), year);
    else
        std::snprintf(buf, sizeof buf, "%-6.6s%6d", id.c_str(), year);
    out += buf;
}

inline int mod10(int y) { return ((y % 10) + 10) % 10; }

// One series: values[k] is the ring of year first + k, the 999 marker after
// the last one; a line ends with each decade.
inline void append_series(std::string& out, const std::string& id, int first,
                          const std::vector<int>& values) {
    const int n = static_cast<int>(values.size());
    int year = first;
    int k = 0;
    bool marked = false;
    while (!marked) {
        line_start(out, id, year);
        const int room = 10 - mod10(year);
        int used = 0;
        char buf[16];
        while (used < room && k < n) {
            std::snprintf(buf, sizeof buf, "%6d", values[static_cast<std::size_t>(k)]);
            out += buf;
            ++k;
            ++used;
        }
        if (k == n && used < room) {
            out += "   999";
            marked = true;
        }
        out += '\n';
        year += used;
    }
}

// The file of a set of placements: a common signal per year, a trend
// a exp(-t / b) + c per tree and a little noise per ring.
inline std::string ring_width_file(const std::vector<Placement>& layout, std::uint32_t seed) {
    Lcg r(seed);
    int lo = layout.front().first, hi = lo;
    for (const Placement& p : layout) {
        lo = std::min(lo, p.first);
        hi = std::max(hi, p.first + p.n - 1);
    }
    std::vector<double> signal(static_cast<std::size_t>(hi - lo + 1));
    for (std::size_t y = 0; y < signal.size(); ++y)
        signal[y] = 1.0 + 0.3 * std::sin(0.37 * static_cast<double>(y)) + 0.25 * (r.next() - 0.5);
    std::string out;
    out.reserve(layout.size() * 64 * 8);
    int k = 0;
    for (const Placement& p : layout) {
        ++k;
        const double a = 1.5 + 2.0 * r.next(), b = 20.0 + 60.0 * r.next(), c = 0.4 + 0.4 * r.next();
        std::vector<int> v(static_cast<std::size_t>(p.n));
        for (int t = 1; t <= p.n; ++t) {
            const double trend = a * std::exp(-static_cast<double>(t) / b) + c;
            const double noise = 1.0 + 0.2 * (r.next() - 0.5);
            const double x = trend * signal[static_cast<std::size_t>(p.first - lo + t - 1)] * noise;
            v[static_cast<std::size_t>(t - 1)] =
                std::clamp(static_cast<int>(std::lround(x * 100.0)), 1, 998);
        }
        char id[16];
        std::snprintf(id, sizeof id, "S%05d", k);
        append_series(out, id, p.first, v);
    }
    return out;
}

// ns series of min_len .. max_len rings placed at random in the years
// from..to; with whole_first series 1 covers the whole span instead.
inline std::vector<Placement> placements(int ns, int from, int to, int min_len, int max_len,
                                         bool whole_first, std::uint32_t seed) {
    Lcg r(seed);
    const int span = to - from + 1;
    std::vector<Placement> layout;
    if (whole_first) layout.push_back({from, span});
    while (static_cast<int>(layout.size()) < ns) {
        const int n = std::min(span, min_len + static_cast<int>((max_len - min_len + 1) * r.next()));
        const int first = from + static_cast<int>((span - n + 1) * r.next());
        layout.push_back({first, n});
    }
    return layout;
}

// 300 series over -2600 .. 2000 (4601 years), 100 to 1500 rings each.
inline std::string long_set() { return ring_width_file(placements(300, -2600, 2000, 100, 1500, true, 41), 43); }

// 3000 series of 100 to 500 rings each inside 1001 .. 2000.
inline std::string wide_set() { return ring_width_file(placements(3000, 1001, 2000, 100, 500, false, 51), 53); }

}  // namespace rwl_workloads

// Workloads shared by the curve-fit benchmarks and their tests, so that a
// fast path measured here is also checked there.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bench/stats1_workloads.h"
#include "console/arrays.h"
#include "console/capacity.h"
#include "console/text.h"

namespace stats2_workloads {

using stats1_workloads::Lcg;
using stats1_workloads::ring_series;

// A series set in ring order for the regional curve: column i holds series
// i from row 1 (lengths 80 to 400), pith offsets 0 to 30; the growth of a
// ring depends on its biological age plus noise.
struct RegionalSet {
    console::Mat<float> x;
    console::Mat<int> iyrs;
    console::Vec<int> pith;
    int ns = 0;
};

inline RegionalSet regional_set(int ns, std::uint64_t seed = 5) {
    RegionalSet s{console::Mat<float>(console::maxyrs, ns, console::rmiss),
                  console::Mat<int>(console::maxser, 3, 0), console::Vec<int>(console::maxser, 0),
                  ns};
    Lcg g(seed);
    for (int i = 1; i <= ns; ++i) {
        const int len = 80 + static_cast<int>(g.next() * 321);
        const int first = 1500 + static_cast<int>(g.next() * 300);
        s.pith(i) = static_cast<int>(g.next() * 31);
        s.iyrs(i, 1) = first;
        s.iyrs(i, 2) = first + len - 1;
        s.iyrs(i, 3) = len;
        const double level = 0.7 + 0.6 * g.next();
        for (int j = 1; j <= len; ++j) {
            const double age = s.pith(i) + j;
            s.x(j, i) = static_cast<float>(level * (0.4 + 2.5 * std::exp(-age / 80.0)) *
                                           (0.8 + 0.4 * g.next()));
        }
    }
    return s;
}

// First years, lengths and identifiers of a set for the common interval:
// series of 20 to 500 years ending between 1850 and 2000.
struct SpanSet {
    console::Vec<int> first;
    console::Vec<int> len;
    console::Vec<console::Text> ids;
    int ns = 0;
};

inline SpanSet span_set(int ns, std::uint64_t seed = 9) {
    SpanSet s{console::Vec<int>(ns), console::Vec<int>(ns),
              console::Vec<console::Text>(ns, console::Text(8)), ns};
    Lcg g(seed);
    for (int i = 1; i <= ns; ++i) {
        const int last = 1850 + static_cast<int>(g.next() * 151);
        s.len(i) = 20 + static_cast<int>(g.next() * 481);
        s.first(i) = last - s.len(i) + 1;
        s.ids(i) = "S" + std::to_string(i);
    }
    return s;
}

}  // namespace stats2_workloads

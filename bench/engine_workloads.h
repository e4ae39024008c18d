// Series sets for the engine's benchmark and its tests, so that the
// workload measured there is also checked there: sets built from a shared
// climate signal and per-tree growth trends, and a chart sink that draws
// nothing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/arrays.h"
#include "console/capacity.h"
#include "console/text.h"
#include "console/year_table.h"
#include "engine/varnoch.h"

namespace engine_workloads {

using console::Mat;
using console::Text;
using console::Vec;

// The options an all-default option dialogue leaves: the age-dependent
// spline of 50 years (code 8, with the super smoother's alpha 7 for its
// fall-backs), the biweight mean, a 51-year running RBAR with the
// age-dependent stabilization spline, a threshold of 0.0001 and every
// tweak on.
inline engine::Options dialogue_defaults() {
    engine::Options o;
    o.alpha = 7.0f;
    o.iopt = engine::CurveChoice::general(stats::CurveCode::age_spline);
    o.meantype = 2;
    o.keepopt = 'n';
    o.sfrescale = 'y';
    o.diffspline = 'y';
    o.convtest = 0.0001f;
    o.rbarwin = 51;
    o.splstab = 1;
    o.tweakmean = 'y';
    o.tweakmedian = 'y';
    o.tweakans = 'y';
    o.stiff = 50;
    return o;
}

// A series set as the main program hands it to the engine (ring order).
struct TestSet {
    explicit TestSet(int max_series = 40)
        : xdata(console::maxyrs, max_series + 1, console::rmiss),
          iyrs(max_series + 1, 3, 0),
          ids(max_series + 1, Text(8)),
          hdr(3, Text(100)),
          lastuse(max_series + 1, 0),
          pith(max_series + 1, 0),
          curvemin(max_series + 1, 0.02f) {
        hdr(1) = "Engine test set: synthetic ring widths";
    }

    void add(const std::string& id, int first, const std::vector<float>& v) {
        ++NS;
        ids(NS) = id;
        for (std::size_t k = 0; k < v.size(); ++k) xdata(static_cast<int>(k) + 1, NS) = v[k];
        iyrs(NS, 1) = first;
        iyrs(NS, 2) = first + static_cast<int>(v.size()) - 1;
        iyrs(NS, 3) = static_cast<int>(v.size());
        lastuse(NS) = iyrs(NS, 2);
    }
    // The totals row: the set's first and last year and its span.
    void close() {
        int f = 99999, l = -99999;
        for (int i = 1; i <= NS; ++i) {
            f = std::min(f, iyrs(i, 1));
            l = std::max(l, iyrs(i, 2));
        }
        iyrs(NS + 1, 1) = f;
        iyrs(NS + 1, 2) = l;
        iyrs(NS + 1, 3) = l - f + 1;
    }
    int length(int i) const { return console::years_of(iyrs, i); }
    // The set as an engine call takes it, for the data file fname.
    engine::Series series(const Text& fname) {
        return {.xdata = xdata,
                .NS = NS,
                .iyrs = iyrs,
                .lastuse = lastuse,
                .ids = ids,
                .hdr = hdr,
                .pith = pith,
                .usepith = usepith,
                .curvemin = curvemin,
                .fname = fname};
    }

    Mat<float> xdata;
    Mat<int> iyrs;
    Vec<Text> ids;
    Vec<Text> hdr;
    Vec<int> lastuse;  // every series used to its last year, as the main program hands it over
    Vec<int> pith;
    int usepith = 0;
    Vec<float> curvemin;
    int NS = 0;
};

// A deterministic pseudo-random sequence in [0, 1).
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : s_(seed) {}
    float next() {
        s_ = s_ * 1664525u + 1013904223u;
        return static_cast<float>(s_ >> 8) / 16777216.0f;
    }

private:
    std::uint32_t s_;
};

// Ring widths of trees sharing a climate signal: a declining growth trend
// (a exp(-t / b) + c) times the common signal of the year times a little
// noise of the tree, rounded to hundredths of a millimetre.
struct Layout {
    int first;
    int n;
};
inline TestSet synthetic_set(const std::vector<Layout>& layout, std::uint32_t seed = 7,
                             int spare = 0) {
    TestSet s(static_cast<int>(layout.size()) + spare);
    Lcg r(seed);
    int lo = 99999, hi = -99999;
    for (const Layout& l : layout) {
        lo = std::min(lo, l.first);
        hi = std::max(hi, l.first + l.n - 1);
    }
    std::vector<float> signal(static_cast<std::size_t>(hi - lo + 1));
    for (std::size_t y = 0; y < signal.size(); ++y)
        signal[y] = 1.0f + 0.3f * std::sin(0.37f * static_cast<float>(y)) +
                    0.25f * (r.next() - 0.5f);
    int k = 0;
    for (const Layout& l : layout) {
        ++k;
        const float a = 1.5f + 2.0f * r.next(), b = 20.0f + 60.0f * r.next(),
                    c = 0.4f + 0.4f * r.next();
        std::vector<float> v(static_cast<std::size_t>(l.n));
        for (int t = 1; t <= l.n; ++t) {
            const float trend = a * std::exp(-static_cast<float>(t) / b) + c;
            const float noise = 1.0f + 0.2f * (r.next() - 0.5f);
            const float x = trend * signal[static_cast<std::size_t>(l.first - lo + t - 1)] * noise;
            v[static_cast<std::size_t>(t - 1)] = std::round(x * 100.0f) / 100.0f;
        }
        s.add("TR" + std::to_string(1000 + k), l.first, v);
    }
    s.close();
    return s;
}


// A large set: ns series of 50 to 600 rings placed at random in a span of
// nyr years (series 1 covers all of it, so no year is empty), with room for
// `spare` more.
inline TestSet large_set(int ns, int nyr, std::uint32_t seed = 11, int spare = 0) {
    Lcg r(seed);
    std::vector<Layout> layout;
    layout.push_back({1001, nyr});
    for (int i = 2; i <= ns; ++i) {
        const int n = std::min(nyr, 50 + static_cast<int>(550.0f * r.next()));
        const int first = 1001 + static_cast<int>(static_cast<float>(nyr - n + 1) * r.next());
        layout.push_back({first, n});
    }
    return synthetic_set(layout, seed, spare);
}

// Charts that draw nothing.
class NoCharts : public engine::Charts {
public:
    void plot1(const charts::Plot1Args&) override {}
    void spaghetti(const charts::SpaghettiArgs&) override {}
    void linguine2(const charts::Linguine2Args&) override {}
    void plt1(console::Span<const float>, console::Span<const float>, int, int, float,
              const Text&, int) override {}
    void plt2(const Mat<float>&, int, const Mat<int>&, float, const Text&) override {}
    void plt3(const charts::Plt3Args&) override {}
    void plt4(const Mat<float>&, int, int, int, float) override {}
    void plt5(const Mat<float>&, int, int, int, float) override {}
};

}  // namespace engine_workloads

// Running RBAR with a 51-year window on synthetic sets of 1000 and 3000
// series (start years and lengths of 100-500 years over a 1500-year span):
// the fast computation on every core and on one, and the plain loop of
// pearsn over every pair and window in one thread. Each fast run checks that
// its tables are bit for bit those of the plain loop and reports its
// speed-up over it ("speedup", when the plain run of the same set ran
// first, as it does in the registration order below).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench/index_sets.h"
#include "console/arrays.h"
#include "console/units.h"
#include "stats/rbar.h"

namespace {

constexpr int kWindow = 51;
constexpr int kUnit = 33;

using Tables = testsets::RbarTables;

std::map<int, testsets::IndexSet> sets;

const testsets::IndexSet& set_of(int ns) {
    auto it = sets.find(ns);
    if (it == sets.end())
        it = sets.emplace(ns, testsets::make_index_set(ns, 1500, 100, 500, 1000 + ns)).first;
    return it->second;
}

Tables run(const testsets::IndexSet& s, stats::RbarWork& work) {
    Tables t = testsets::rbar_tables(s);
    int winlen = kWindow, overlap = kWindow - 1;
    const std::string name = "/tmp/bench_runbar_table.txt";
    if (!console::unit(kUnit).open_unknown(name)) std::abort();
    stats::runbar({.xwork = s.xwork,
                   .crnrbar = t.crnrbar,
                   .iyrs = s.iyrs,
                   .ns = s.ns,
                   .rbseg = t.rbseg,
                   .rbyear = t.rbyear,
                   .nseg = t.nseg,
                   .winlen = winlen,
                   .overlap = overlap,
                   .unit = kUnit,
                   .quiet = 1},
                  work);
    console::unit(kUnit).close(false);
    return t;
}

bool same(const console::Mat<float>& a, const console::Mat<float>& b) {
    return std::memcmp(a.data(), b.data(), sizeof(float) * a.rows() * a.cols()) == 0;
}

struct Reference {
    Tables tables;
    double seconds = 0.0;  // 0 when not timed by the plain benchmark
};
std::map<int, Reference> references;

const Reference& reference(int ns) {
    auto it = references.find(ns);
    if (it == references.end()) {
        stats::RbarWork plain(1, stats::RbarMethod::plain);
        it = references.emplace(ns, Reference{run(set_of(ns), plain), 0.0}).first;
    }
    return it->second;
}

void BM_runbar_plain(benchmark::State& state) {
    const int ns = static_cast<int>(state.range(0));
    const testsets::IndexSet& s = set_of(ns);
    stats::RbarWork work(1, stats::RbarMethod::plain);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Tables t = run(s, work);
        const double sec =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        references[ns] = Reference{std::move(t), sec};
    }
    state.counters["windows"] = references[ns].tables.nseg;
}

void BM_runbar_fast(benchmark::State& state) {
    const int ns = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const testsets::IndexSet& s = set_of(ns);
    const Reference& ref = reference(ns);
    stats::RbarWork work(threads);
    Tables t;
    double total = 0.0;
    long runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        t = run(s, work);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    if (t.nseg != ref.tables.nseg || !same(t.rbyear, ref.tables.rbyear) ||
        !same(t.crnrbar, ref.tables.crnrbar) || !same(t.rbseg, ref.tables.rbseg)) {
        state.SkipWithError("tables differ from the plain pearsn loop");
        return;
    }
    state.counters["threads"] = work.threads();
    if (ref.seconds > 0.0 && runs > 0) state.counters["speedup"] = ref.seconds / (total / runs);
}

}  // namespace

BENCHMARK(BM_runbar_plain)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_runbar_fast)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({3000, 0})
    ->Args({3000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Curve fits per second for one series (the engine fits every series on
// every signal-free iteration), the regional curve of a large set, lowess
// of a long regional curve, and the common-interval search of a full set.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "bench/stats2_workloads.h"
#include "console/console.h"
#include "stats/comint.h"
#include "stats/curvefits.h"
#include "stats/lowess.h"
#include "stats/rcurve.h"

namespace {

using console::Vec;

// Times curve fits, a regional curve, lowess and the common-interval search on synthetic sets.
// Each benchmark builds its input and work storage before the loop, so that mainly the stats call
// is measured and storage is reused between calls. The curve benchmarks take their curve code, or
// for lowess the series length, from the registered argument. Comint works through the console
// terminal instead, which is pointed at string streams first.
void Curvefits(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const int n = 500;
    const Vec<float> y = stats2_workloads::ring_series(n);
    Vec<float> curve(n);
    auto work = std::make_unique<stats::CurvefitsWork>();
    const console::Text id(8, "BENCH");
    for (auto _ : state) {
        // Built anew from the number on each pass, so that every fit starts from the same code
        // whatever the call does to its argument.
        stats::CurveCode c = stats::curve_code(code);
        stats::curvefits(y, curve, n, n, id, c, 7.0f, 10, 0, *work);
        benchmark::DoNotOptimize(curve.data());
    }
    // One pass fits one series, so passes per second are series per second: 2000 passes in 0.5 s
    // show as 4000.
    state.counters["series_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Curvefits)->Arg(1)->Arg(4)->Arg(8)->Arg(-5)->Arg(-67);

void Rcurve(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const stats2_workloads::RegionalSet s = stats2_workloads::regional_set(1000);
    Vec<float> rc(console::maxyrs), frc(console::maxyrs);
    auto work = std::make_unique<stats::RcurveWork>();
    for (auto _ : state) {
        stats::RcsCode c = stats::rcs_code(code);
        int nbio = 0, rcshift = 0;
        stats::Cpar cpar;
        stats::rcurve(s.ns, s.x, rc, frc, s.iyrs, s.pith, nbio, cpar, c, 7.0f, -30, 1, 0, rcshift,
                      10, *work);
        benchmark::DoNotOptimize(frc.data());
    }
}
BENCHMARK(Rcurve)->Arg(-2)->Arg(-4)->Arg(7);

void Lowess(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Vec<float> y = stats2_workloads::ring_series(n);
    Vec<float> ys(n);
    stats::LowessWork work;
    for (auto _ : state) {
        stats::lowess(y, ys, n, 0.3f, work);
        benchmark::DoNotOptimize(ys.data());
    }
}
BENCHMARK(Lowess)->Arg(500)->Arg(9001);

void Comint(benchmark::State& state) {
    const stats2_workloads::SpanSet s = stats2_workloads::span_set(3000);
    std::istringstream in;
    std::ostringstream out;
    console::term().set_streams(in, out, false);
    for (auto _ : state) {
        // Emptied on each pass; otherwise the captured text would grow with the number of passes.
        out.str("");
        stats::comint(s.first, s.ids, s.len, s.ns);
    }
}
BENCHMARK(Comint);

}  // namespace

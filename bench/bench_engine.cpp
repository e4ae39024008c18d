// Whole engine calls on large synthetic sets: the first pass, the first
// chronology with its running RBAR and stabilization, the signal-free
// iteration to its end and the final phase, with every file written.
// Counters: iterations of the call, seconds per iteration.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bench/engine_workloads.h"
#include "console/console.h"
#include "console/units.h"

namespace {

using engine_workloads::TestSet;

// Makes a temporary folder named after the process id the working directory for its lifetime, so
// relative names such as bench_log.txt land there. Declared before the other engine objects in
// engine_call, it is destroyed after them.
class Folder {
public:
    Folder() {
        dir_ = std::filesystem::temp_directory_path() /
               ("brisk-bench-engine-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // Saved before the change of directory; taken afterwards, it would name the folder the
        // destructor deletes.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~Folder() {
        // Units are closed and the old directory restored first, so that the folder is no longer
        // in use when it is removed.
        console::close_all_units();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path dir_, previous_;
};

void engine_call(benchmark::State& state, int rbarwin, int rcsmode) {
    const int ns = static_cast<int>(state.range(0));
    const int nyr = static_cast<int>(state.range(1));
    Folder folder;
    // The engine leaves the set as it takes it: every call starts from the same data.
    TestSet set = engine_workloads::large_set(ns, nyr);
    engine::Arrays arrays(console::maxyrs);
    engine::Work work;
    const console::Text fname(50, "bench.rwl");
    engine_workloads::NoCharts charts;
    if (!console::unit(9).open_unknown("bench_log.txt", true)) {
        state.SkipWithError("cannot open the log");
        return;
    }
    std::ostringstream out;
    int niter = 0;
    for (auto _ : state) {
        // Options, pass state and scripted input are rebuilt for each pass with the clock stopped;
        // arrays and work are reused.
        state.PauseTiming();
        engine::Options opt = engine_workloads::dialogue_defaults();
        opt.rbarwin = rbarwin;
        // Nonzero swaps the default general age spline for the regional one and lowers its
        // stiffness from 50 to 10.
        if (rcsmode != 0) {
            opt.iopt = engine::CurveChoice::regional(stats::RcsCode::age_spline);
            opt.stiff = 10;
        }
        engine::PassState run;
        // Sixty-four empty lines, each a bare Return for a prompt.
        std::istringstream in(std::string(64, '\n'));
        out.str("");
        console::term().set_streams(in, out, false);
        state.ResumeTiming();
        engine::Series s = set.series(fname);
        niter = engine::varnoch(s, arrays, opt, run, work, charts).niter;
    }
    // The string streams are local, so the terminal gets the standard ones back before they go.
    console::term().set_streams(std::cin, std::cout, false);
    state.counters["iterations"] = niter;
    // The rate is niter times passes over elapsed time, then inverted: 5 iterations in one 20 s
    // pass give 4 s.
    state.counters["s_per_iteration"] = benchmark::Counter(
        static_cast<double>(niter), benchmark::Counter::kIsIterationInvariantRate |
                                        benchmark::Counter::kInvert);
}

void BM_EngineCall(benchmark::State& state) { engine_call(state, 51, 0); }
void BM_EngineCallNoRbar(benchmark::State& state) { engine_call(state, 0, 0); }
void BM_EngineCallRegional(benchmark::State& state) { engine_call(state, 51, 1); }

}  // namespace

// Args are series, then years.
BENCHMARK(BM_EngineCall)->Args({1000, 1000})->Args({3000, 1000})->Unit(benchmark::kSecond)
    ->UseRealTime()->Iterations(1);
BENCHMARK(BM_EngineCallNoRbar)->Args({3000, 1000})->Unit(benchmark::kSecond)->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_EngineCallRegional)->Args({3000, 1000})->Unit(benchmark::kSecond)->UseRealTime()
    ->Iterations(1);

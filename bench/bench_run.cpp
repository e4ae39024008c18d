// Whole runs of the built program: a default run (ratios, no screening,
// every default answer) on ca533, on a long synthetic set (300 series over
// 4601 years) and on a wide one (3000 series of 100 to 500 years); ca533
// also confined to one CPU; and the long set's load up to the processing
// menu. Time is the wall time of the run (for the load: until the menu
// shows); counters peak_rss_MB, the program's peak resident set size, and
// child_cpu_s, its user and system CPU time.
// BRISK_BENCH_EXE names another build of the program to run instead (for
// side-by-side figures of two builds under the same load).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/rwl_workloads.h"
#include "bench/run_program.h"

namespace {

std::string data_file(const std::string& name) {
    std::ifstream in(std::string(BRISK_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& set_text(int which) {
    static const std::string ca533 = data_file("ca533.rwl");
    static const std::string long_set = rwl_workloads::long_set();
    static const std::string wide_set = rwl_workloads::wide_set();
    return which == 0 ? ca533 : which == 1 ? long_set : wide_set;
}

std::string program() {
    const char* other = std::getenv("BRISK_BENCH_EXE");
    return other != nullptr && *other != '\0' ? other : BRISK_EXE;
}

const char* const kNames[] = {"ca533.rwl", "long.rwl", "wide.rwl"};

// The default dialogue: the file, decadal ring widths, ratios, then Return
// at every later prompt.
std::string default_answers(const std::string& file) {
    return file + "\n1\nr\n" + std::string(400, '\n');
}

void measure(benchmark::State& state, const run_program::Run& r, bool to_marker) {
    long rss = 0;
    double cpu = 0;
    for (auto _ : state) {
        const run_program::Outcome o = run_program::run(r);
        const bool ok = to_marker ? o.marker_s >= 0 : o.status == 0;
        if (!ok) {
            state.SkipWithError("the run did not get where it should");
            return;
        }
        state.SetIterationTime(to_marker ? o.marker_s : o.wall_s);
        rss = std::max(rss, o.peak_rss_kb);
        cpu += o.cpu_s;
    }
    state.counters["peak_rss_MB"] = static_cast<double>(rss) / 1024.0;
    state.counters["child_cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// range(0): 0 ca533, 1 long set, 2 wide set; range(1): CPUs (0: all allowed).
void BM_DefaultRun(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    run_program::Run r;
    r.exe = program();
    r.files[kNames[which]] = set_text(which);
    r.input = default_answers(kNames[which]);
    r.cpus = static_cast<int>(state.range(1));
    measure(state, r, false);
}

void BM_LoadToMenu(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    run_program::Run r;
    r.exe = program();
    r.files[kNames[which]] = set_text(which);
    r.input = std::string(kNames[which]) + "\n1\nr\n";  // then the end of input at the menu
    r.marker = "Series processing options";
    measure(state, r, true);
}

// The fastest of the repetitions: on a shared machine the run least
// disturbed by others.
double fastest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

BENCHMARK(BM_DefaultRun)
    ->ArgNames({"set", "cpus"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadToMenu)
    ->ArgNames({"set"})
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);

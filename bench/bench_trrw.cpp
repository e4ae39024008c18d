// Loading a full decadal ring-width file (3000 series of 500 years) through
// the input-format menu, and writing the set back: megabytes per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/trrw_workload.h"
#include "console/console.h"
#include "console/units.h"
#include "series/loaddat.h"

namespace {

// Times the loading of a decadal file by series::loaddat and the writing of the same kind of set.
// Both go through one console unit, so each pass closes it before the next opens it. The load
// benchmark first writes its own input file, and both remove their file at the end.
constexpr int kUnit = 10;

std::string bench_file() {
    return (std::filesystem::temp_directory_path() / ("brisk_bench_trrw_" + std::to_string(::getpid()) + ".rwl"))
        .string();
}

void write_workload(const std::string& name) {
    auto set = std::make_unique<series::SeriesSet>();
    trrw_workload::fill(*set);
    if (!console::unit(kUnit).open_unknown(name)) std::abort();
    trrw_workload::write_set(*set, kUnit);
    console::unit(kUnit).close();
}

void LoadDecadalFile(benchmark::State& state) {
    const std::string name = bench_file();
    write_workload(name);
    // Measured after write_workload has closed the unit, when the whole file is in place.
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(name));
    auto set = std::make_unique<series::SeriesSet>();
    std::ostringstream shown;
    for (auto _ : state) {
        // Each load consumes its answer to the format menu, so every pass needs a new stream.
        std::istringstream answers("1\n");
        console::term().set_streams(answers, shown, false);
        series::LoadMemory memory;
        int ierr = 0;
        if (!console::unit(kUnit).open_old(name)) std::abort();
        series::loaddat(*set, kUnit, ierr, memory);
        console::unit(kUnit).close();
        // A failed or partial load would yield a meaningless speed, so the program stops instead.
        if (ierr != 0 || set->NS != trrw_workload::series_count) std::abort();
        shown.str("");
    }
    // The answer streams are gone by now and shown is local, so the terminal goes back to the
    // standard streams.
    console::term().set_streams(std::cin, std::cout, false);
    state.SetBytesProcessed(state.iterations() * bytes);
    std::filesystem::remove(name);
}

void WriteDecadalFile(benchmark::State& state) {
    auto set = std::make_unique<series::SeriesSet>();
    trrw_workload::fill(*set);
    // The suffix keeps this file apart from the input of LoadDecadalFile, which has the same
    // process number.
    const std::string name = bench_file() + ".out";
    for (auto _ : state) {
        if (!console::unit(kUnit).open_unknown(name)) std::abort();
        trrw_workload::write_set(*set, kUnit);
        console::unit(kUnit).close();
    }
    // Each pass writes the same set from the start, so the last file's size stands for all of
    // them: 10 passes of 20 MB count as 200 MB.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(name)));
    std::filesystem::remove(name);
}

BENCHMARK(LoadDecadalFile)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteDecadalFile)->Unit(benchmark::kMillisecond);

}  // namespace

// Speed of the chronology statistics: the splines and the super smoother
// must grow linearly with the series length; robsum runs once per
// signal-free iteration over every year and series.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/stats1_workloads.h"
#include "stats/robust.h"
#include "stats/spline.h"
#include "stats/supsmu.h"

namespace {

// Times spline2, supsmu and robsum on synthetic data, with inputs and work storage made before the
// loops. The two smoothers run at lengths 100, 1000 and 9000 and report each length, from which
// the library fits a linear cost. robsum keeps one matrix size and varies the thread argument
// instead.
void BM_spline2_age_dependent(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const console::Vec<float> y = stats1_workloads::ring_series(n);
    console::Vec<int> s(n);
    // The stiffness rises by one per ring: 20 at the first, 119 at the hundredth.
    for (int i = 1; i <= n; ++i) s(i) = 20 + i - 1;
    console::Vec<float> curve(n);
    stats::SplineWork work;
    for (auto _ : state) {
        stats::spline2(n, y.span(), curve.span(), s.span(), work);
        benchmark::DoNotOptimize(curve.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_spline2_age_dependent)->Arg(100)->Arg(1000)->Arg(9000)->Complexity(benchmark::oN);

void BM_supsmu_cross_validated(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const console::Vec<float> y = stats1_workloads::ring_series(n);
    // Unit weights and abscissas 1 to n describe evenly spaced rings that all count alike.
    console::Vec<float> x(n), w(n, 1.0f), out(n);
    for (int i = 1; i <= n; ++i) x(i) = static_cast<float>(i);
    stats::SupsmuWork work;
    for (auto _ : state) {
        // In the super smoother a span of 0 asks for the span to be chosen by cross-validation; 7
        // is the alpha that favours smoother curves.
        stats::supsmu(n, x.span(), y.span(), w.span(), 1, 0.0f, 7.0f, out.span(), work);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_supsmu_cross_validated)->Arg(100)->Arg(1000)->Arg(9000)->Complexity(benchmark::oN);

void BM_robsum_biweight(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int nyears = 1000, nseries = 3000;
    const console::Mat<float> m = stats1_workloads::index_matrix(nyears, nseries);
    console::Mat<float> summary(nyears, 4);
    console::Vec<float> mean(nyears), scale(nyears);
    console::Vec<int> count(nyears);
    stats::RobsumWork work(threads);
    for (auto _ : state) {
        stats::robsum(m, summary, nyears, nseries, mean.span(), scale.span(), count.span(), 2,
                      work);
        benchmark::DoNotOptimize(mean.data());
    }
    // Read back from the work object because the argument 0 is not itself a thread count.
    state.counters["threads"] = work.threads();
}
BENCHMARK(BM_robsum_biweight)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Times every kernel side by side in one run, so that ratios between them mean something on a
// shared, noisy machine. The textbook kernel is quadratic: its time at 100000 is about 25 times
// its time at 20000 and is not measured (it takes minutes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "cpu_features.h"
#include "pi_decimals.h"
#include "spigot_kernels.h"
#include "textbook_spigot.h"

namespace {

template <std::string (*compute)(std::uint64_t)>
void time_kernel(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    std::string decimals = compute(count);
    benchmark::DoNotOptimize(decimals.data());
  }
}

void time_avx2(benchmark::State& state) {
  if (!cpu_has_avx2()) {
    state.SkipWithError("this processor has no AVX2");
    return;
  }
  time_kernel<avx2_pi_decimals>(state);
}

}  // namespace

// The counts every kernel is timed at; the textbook one stops at 20000.
void up_to_20000(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
}
void up_to_100000(benchmark::internal::Benchmark* b) {
  up_to_20000(b);
  b->Arg(100000);
}

BENCHMARK(time_kernel<textbook_pi_decimals>)->Name("textbook")->Apply(up_to_20000);
BENCHMARK(time_kernel<scalar_pi_decimals>)->Name("scalar")->Apply(up_to_100000);
BENCHMARK(time_avx2)->Name("avx2")->Apply(up_to_100000);
BENCHMARK(time_kernel<pi_decimals>)->Name("pi_decimals")->Apply(up_to_100000);

BENCHMARK_MAIN();

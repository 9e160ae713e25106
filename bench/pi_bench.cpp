// Times every kernel side by side in one run, so that ratios between them mean something on a
// shared, noisy machine. The textbook kernel is quadratic: its time at 100000 is about 25 times
// its time at 20000 and is not measured (it takes minutes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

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

BENCHMARK(time_kernel<textbook_pi_decimals>)
    ->Name("textbook")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(time_kernel<scalar_pi_decimals>)
    ->Name("scalar")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(time_avx2)->Name("avx2")->Arg(1000)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(time_kernel<pi_decimals>)
    ->Name("pi_decimals")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

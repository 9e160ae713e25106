// Times every kernel side by side in one run, so that ratios between them mean something on a
// shared, noisy machine. The textbook spigot is quadratic: its time at 100000 is about 25 times
// its time at 20000, and is not measured (docs/measurements.md gives it). A kernel this
// processor cannot run is listed, skipped, with the reason.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "compared_kernels.h"

namespace {

void time_kernel(benchmark::State& state, decimals_source decimals_of, bool (*runs_here)()) {
  if (!runs_here()) {
    state.SkipWithError("this processor or its operating system cannot run this kernel");
    return;
  }
  const auto count = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    std::string decimals = decimals_of(count);
    benchmark::DoNotOptimize(decimals.data());
  }
}

// The counts every kernel is timed at; the textbook one stops at 20000.
void up_to_20000(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
}
void up_to_100000(benchmark::internal::Benchmark* b) {
  up_to_20000(b);
  b->Arg(100000);
}

}  // namespace

int main(int argc, char** argv) {
  for (const spigot_kernel& kernel : compared_kernels()) {
    const bool quadratic = kernel.decimals_of == textbook_pi_decimals;
    benchmark::RegisterBenchmark(kernel.name, time_kernel, kernel.decimals_of, kernel.runs_here)
        ->Apply(quadratic ? up_to_20000 : up_to_100000);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
